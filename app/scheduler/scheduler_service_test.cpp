#include "app/scheduler/scheduler_service.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "app/instances/project_presence_registry.hpp"
#include "app/scheduler/testing/scheduler_rigs.hpp"
#include "base/files.hpp"
#include "testing/dates.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::scheduler {
namespace {

namespace fs = std::filesystem;
using projects::RecurringSchedule;
using projects::ScheduleEvent;
using projects::ScheduleTarget;
using projects::ScheduleTrigger;
using RunStatus = ScheduleEvent::RunStatus;
using std::chrono::seconds;

using quarnel::testing::dateAt;

ScheduleEvent hourlyEvent(const std::string& name, const std::string& testName, base::Date nextRunAt) {
  ScheduleEvent event;
  event.id = base::Uuid::random();
  event.name = name;
  event.target = ScheduleTarget::testsByName({testName});
  event.trigger = ScheduleTrigger::every({RecurringSchedule::IntervalType::hourly, 0, 15, std::nullopt});
  event.createdAt = dateAt("2026-03-01T00:00:00Z");
  event.nextRunAt = nextRunAt;
  return event;
}

ScheduleEvent onRequestEvent(const std::string& name, const std::string& testName) {
  auto event = hourlyEvent(name, testName, {});
  event.trigger = ScheduleTrigger::onRequest();
  event.nextRunAt.reset();
  return event;
}

// Local time is UTC for the fixture's life.
struct UtcZone {
  UtcZone() {
    zone.emplace("TZ", "UTC");
    tzset();
  }
  ~UtcZone() {
    zone.reset();
    tzset();
  }
  std::optional<quarnel::testing::ScopedEnvironment> zone;
};

class SchedulerServiceTest : public ::testing::Test {
 protected:
  SchedulerServiceTest() {
    for (const char* name : {"Login", "Checkout", "Search"}) window.tests.push_back(testing::oneStepTest(name));
    window.install(service.executor());
  }

  std::vector<ScheduleEvent> stored() const { return storage.loadEvents(project); }
  std::vector<std::string> ranTests() const {
    std::vector<std::string> names;
    for (const auto& run : window.runs)
      for (const auto& test : run) names.push_back(test->name());
    return names;
  }
  // Saved as a user would have saved them, then served.
  void serve(const std::vector<ScheduleEvent>& events) {
    storage.saveEvents(events, project);
    service.setProject(project);
  }

  // Before the instances start their bus threads and put back after they end: those threads
  // read the environment, and a setenv beside a getenv on another thread can crash.
  UtcZone zone;
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  base::ManualClock clock{dateAt("2026-03-04T10:20:00Z")};
  quarnel::testing::ManualExecutor main;
  quarnel::testing::TestInstance instance{home.root() / "data", clock};
  quarnel::testing::TestInstance other{home.root() / "data", clock};
  int announcements = 0;
  SchedulerStorage storage{[this](const fs::path&, const fs::path&) { ++announcements; }};
  testing::ScriptedRunPreparation preparation;
  bool signedIn = true;
  SchedulerService service{SchedulerServiceCollaborators{
      .mainExecutor = main, .clock = clock, .storage = storage, .preparation = preparation, .claims = instance.registry,
      .isAuthenticated = [this] { return signedIn; }, .activeDeviceKey = {}, .onProjectChanged = {},
      .loadSettings = {}}};
  testing::ScriptedWindow window;
};

TEST_F(SchedulerServiceTest, ADueEventRunsThroughTheExecutorAndItsRunIsRecorded) {
  auto due = hourlyEvent("Hourly", "Login", dateAt("2026-03-04T10:15:00Z"));
  serve({due, hourlyEvent("Later", "Search", dateAt("2026-03-04T11:15:00Z"))});
  std::vector<bool> executing;
  auto watch = service.isExecuting.subscribe([&](bool value) { executing.push_back(value); });

  main.advance(seconds(2));  // the check after a project switch
  EXPECT_EQ(ranTests(), std::vector<std::string>{"Login"});
  EXPECT_EQ(executing, (std::vector<bool>{true, false}));
  EXPECT_FALSE(service.executingEventId.value());
  EXPECT_FALSE(service.lastError.value());

  auto record = stored().at(0);
  EXPECT_EQ(record.lastRunAt, clock.now());
  EXPECT_EQ(record.lastRunStatus, RunStatus::success);
  EXPECT_EQ(record.lastRunWasInfrastructure, false);
  EXPECT_EQ(record.nextRunAt, dateAt("2026-03-04T11:15:00Z"));
  EXPECT_EQ(service.events.value().at(0), record);
  EXPECT_EQ(stored().at(1), service.events.value().at(1));

  main.advance(seconds(60));  // nothing is due any more
  EXPECT_EQ(window.runs.size(), 1u);
}

TEST_F(SchedulerServiceTest, ARetriableResultStaysDueAndIsTriedAtEveryCheck) {
  auto due = hourlyEvent("Pinned", "Login", dateAt("2026-03-04T10:15:00Z"));
  due.pinnedDevice = projects::PinnedDevice{"SIM-1", "iPhone"};
  serve({due});
  preparation.device = RunPreparation::DeviceOutcome::noDevice;

  main.advance(seconds(2));
  main.advance(seconds(60));
  EXPECT_EQ(preparation.calls, (std::vector<std::string>{"device Pinned", "device Pinned"}));
  EXPECT_EQ(stored(), std::vector{due});  // nothing recorded, nextRunAt kept
  EXPECT_FALSE(service.lastError.value());  // timer runs are quiet about it

  preparation.device = RunPreparation::DeviceOutcome::ready;
  main.advance(seconds(60));
  EXPECT_EQ(stored().at(0).lastRunStatus, RunStatus::success);
}

TEST_F(SchedulerServiceTest, SeveralDueEventsRunOnePerCheckInListOrder) {
  serve({hourlyEvent("First", "Login", dateAt("2026-03-04T10:15:00Z")),
         hourlyEvent("Second", "Checkout", dateAt("2026-03-04T10:15:00Z"))});
  main.advance(seconds(2));
  EXPECT_EQ(ranTests(), std::vector<std::string>{"Login"});
  main.advance(seconds(60));
  EXPECT_EQ(ranTests(), (std::vector<std::string>{"Login", "Checkout"}));
}

TEST_F(SchedulerServiceTest, NothingStartsWhileTheGateIsHeldSignedOutOrInAnOutage) {
  auto due = hourlyEvent("Hourly", "Login", dateAt("2026-03-04T10:15:00Z"));
  serve({due});
  auto hold = service.gate().tryAcquireHold();
  ASSERT_TRUE(hold);
  main.advance(seconds(2));
  EXPECT_TRUE(window.runs.empty());
  service.runEventNow(due, nullptr);
  EXPECT_EQ(service.lastError.value(), "Another execution is in progress");
  EXPECT_EQ(service.gate().waiterCount(), 0u);
  hold->release();

  signedIn = false;
  service.checkDueEvents();
  main.runDue();
  signedIn = true;
  preparation.outage = true;
  service.checkDueEvents();
  main.runDue();
  EXPECT_TRUE(window.runs.empty());

  preparation.outage = false;
  main.advance(seconds(60));
  EXPECT_EQ(window.runs.size(), 1u);
}

TEST_F(SchedulerServiceTest, AnEventClaimedByAnotherInstanceDoesNotRun) {
  auto due = hourlyEvent("Hourly", "Login", dateAt("2026-03-04T10:15:00Z"));
  serve({due});
  auto elsewhere = other.registry.tryAcquire(instances::ClaimKind::scheduleEvent, due.id.string(), 30);
  ASSERT_TRUE(elsewhere);

  main.advance(seconds(2));
  EXPECT_TRUE(window.runs.empty());
  EXPECT_FALSE(service.lastError.value());  // quiet
  service.runEventNow(due, nullptr);
  EXPECT_EQ(service.lastError.value(), "'Hourly' is currently running in another Quarnel window.");
  EXPECT_FALSE(service.isExecuting.value());

  // The other instance records its run and saves; this one hears of it and reloads.
  SchedulerStorage theirs(nullptr);
  theirs.updateEvent(due.id, project, [&](ScheduleEvent& event) { event.recordRun(RunStatus::success, false, clock.now()); });
  service.handleBusEvent(instances::CrossProcessBusEvent::projectSavedFile(
      instances::ProjectPresenceRegistry::standardizedPath(project), "Schedules/schedules.json"));
  EXPECT_FALSE(service.lastError.value());
  EXPECT_EQ(service.events.value().at(0).nextRunAt, dateAt("2026-03-04T11:15:00Z"));
}

TEST_F(SchedulerServiceTest, ASaveOfAnotherProjectOrAnotherFileReloadsNothing) {
  serve({onRequestEvent("A", "Login")});
  storage.saveEvents({}, project);  // as if another instance emptied it
  service.lastError.set(std::string("Build failed: x"));
  for (auto event : {instances::CrossProcessBusEvent::projectSavedFile("/elsewhere", "Schedules/schedules.json"),
                     instances::CrossProcessBusEvent::projectSavedFile(
                         instances::ProjectPresenceRegistry::standardizedPath(project), "settings.json")})
    service.handleBusEvent(event);
  EXPECT_EQ(service.events.value().size(), 1u);
  service.handleBusEvent(instances::CrossProcessBusEvent::projectSavedFile(
      instances::ProjectPresenceRegistry::standardizedPath(project), "Schedules/schedules.json"));
  EXPECT_TRUE(service.events.value().empty());
  EXPECT_EQ(service.lastError.value(), "Build failed: x");  // only the running-elsewhere message is cleared
}

TEST_F(SchedulerServiceTest, TriggerRunsWaitTheirTurnAndFindEventsByIdOrName) {
  auto a = onRequestEvent("Nightly Smoke", "Login");
  auto b = onRequestEvent("Checkout", "Checkout");
  auto disabled = onRequestEvent("Off", "Search");
  disabled.isEnabled = false;
  serve({a, b, disabled});

  service.runEventNamed("nightly SMOKE", false, std::nullopt, nullptr);
  EXPECT_EQ(ranTests(), std::vector<std::string>{"Login"});
  service.runEventNamed("Missing", false, std::nullopt, nullptr);
  EXPECT_EQ(service.lastError.value(), "Event 'Missing' not found");
  service.runEvent(base::Uuid::random(), false, std::nullopt, nullptr);
  EXPECT_EQ(service.lastError.value(), "Event not found");

  // Behind a holder: queued, then all enabled events under one hold, in list order.
  window.runs.clear();
  auto hold = service.gate().tryAcquireHold();
  bool allDone = false;
  service.runAllEnabledEvents(false, std::nullopt, [&] { allDone = true; });
  EXPECT_EQ(service.gate().waiterCount(), 1u);
  hold->release();
  main.runDue();
  EXPECT_TRUE(allDone);
  EXPECT_EQ(ranTests(), (std::vector<std::string>{"Login", "Checkout"}));
  EXPECT_FALSE(service.isExecuting.value());
  EXPECT_EQ(stored().at(1).lastRunStatus, RunStatus::success);
  EXPECT_FALSE(stored().at(2).lastRunAt);
}

TEST_F(SchedulerServiceTest, ImportsAndEditsRecomputeTheNextRunAndSave) {
  auto hourly = hourlyEvent("Hourly", "Login", dateAt("2026-03-01T00:15:00Z"));
  serve({hourly});
  auto replacement = hourly;
  replacement.name = "Renamed";
  replacement.lastRunStatus = RunStatus::failed;
  auto added = onRequestEvent("Manual", "Search");
  added.nextRunAt = dateAt("2026-03-09T00:00:00Z");
  service.importEvents({replacement, added});
  auto events = stored();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "Renamed");
  EXPECT_EQ(events[0].lastRunStatus, RunStatus::failed);
  EXPECT_EQ(events[0].nextRunAt, dateAt("2026-03-04T11:15:00Z"));
  EXPECT_FALSE(events[1].nextRunAt);

  service.toggleEventEnabled(hourly.id);
  clock.advance(std::chrono::hours(3));
  EXPECT_EQ(stored()[0].nextRunAt, dateAt("2026-03-04T11:15:00Z"));  // kept while off
  EXPECT_FALSE(service.nextScheduledRun());
  service.toggleEventEnabled(hourly.id);
  EXPECT_EQ(stored()[0].nextRunAt, dateAt("2026-03-04T14:15:00Z"));
  EXPECT_EQ(service.nextScheduledRun(), dateAt("2026-03-04T14:15:00Z"));

  service.deleteEvent(added.id);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(SchedulerServiceTest, ARunThatEndsAfterItsEventWentOrItsFileBrokeKeepsTheFileSound) {
  auto a = onRequestEvent("A", "Login");
  serve({a});
  // The run holds its completion until the file has changed under it.
  std::function<void()> finishRun;
  service.executor().onExecuteTests = [&](const projects::TestList&, base::CancellationToken, std::function<void()> done) {
    finishRun = done;
  };

  service.runEventNow(a, nullptr);
  storage.saveEvents({}, project);  // deleted in another instance meanwhile
  finishRun();
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(service.events.value().empty());

  serve({a});
  service.runEventNow(a, nullptr);
  base::writeFileAtomically(SchedulerStorage::schedulesFile(project), "{not json");
  finishRun();
  auto rewritten = stored();
  ASSERT_EQ(rewritten.size(), 1u);
  EXPECT_EQ(rewritten[0].lastRunAt, clock.now());
}

// Stopping the event under way reaches the window's run through the cancellation it was handed;
// the next run gets a fresh one.
TEST_F(SchedulerServiceTest, CancellingTheRunningEventReachesTheWindowsRun) {
  auto a = onRequestEvent("A", "Login");
  serve({a});
  std::vector<base::CancellationToken> given;
  std::function<void()> finishRun;
  service.executor().onExecuteTests = [&](const projects::TestList&, base::CancellationToken cancellation,
                                          std::function<void()> done) {
    given.push_back(cancellation);
    finishRun = done;
  };
  service.cancelRunningEvent();  // nothing runs: nothing happens
  service.runEventNow(a, nullptr);
  ASSERT_EQ(given.size(), 1u);
  EXPECT_FALSE(given[0].isCancelled());
  service.cancelRunningEvent();
  EXPECT_TRUE(given[0].isCancelled());
  finishRun();
  service.runEventNow(a, nullptr);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_FALSE(given[1].isCancelled());
  finishRun();
}

TEST_F(SchedulerServiceTest, WithoutAProjectARunSaysSo) {
  service.executeEvent(onRequestEvent("A", "Login"), std::nullopt, true, std::nullopt, nullptr);
  EXPECT_EQ(service.lastError.value(), "No project selected");
}

}  // namespace
}  // namespace quarnel::scheduler

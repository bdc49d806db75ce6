/*
 * Drives the monitor against real schedule files in a temporary home, with a manual clock and a
 * manual executor in place of real time. Each monitor test saves events under a project folder,
 * calls openProject() to start the monitor, then either advances the executor to fire queued
 * checks or calls checkDueEvents() directly. Results are read from the pending prompt, the
 * recorded switches, the shown ids and the stored files. The last test covers the dialog texts
 * without a monitor.
 */
#include "app/scheduler/global_schedule_monitor.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "testing/dates.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::scheduler {
namespace {

namespace fs = std::filesystem;
using projects::RecurringSchedule;
using projects::ScheduleEvent;
using projects::ScheduleTarget;
using projects::ScheduleTrigger;
using std::chrono::minutes;
using std::chrono::seconds;

using quarnel::testing::dateAt;

// Every call draws a new random id, so events with equal names stay distinct to the monitor. The
// caller's nextRunAt sets how late the event is against the fixture clock.
ScheduleEvent hourly(const std::string& name, base::Date nextRunAt) {
  ScheduleEvent event;
  event.id = base::Uuid::random();
  event.name = name;
  event.target = ScheduleTarget::testsByName({"Login", "Checkout"});
  event.trigger = ScheduleTrigger::every({RecurringSchedule::IntervalType::hourly, 0, 0, std::nullopt});
  event.createdAt = dateAt("2026-03-01T00:00:00Z");
  event.nextRunAt = nextRunAt;
  return event;
}

class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() {
    // Pins local time to UTC so that computed run times do not depend on the machine; tzset()
    // makes the C library pick up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    // NoMarker gets no metadata.json, so the scan has to pass over it.
    for (const char* name : {"Alpha", "Beta", "NoMarker"}) fs::create_directories(root / name);
    base::writeFileAtomically(root / "Alpha" / "metadata.json", "{}");
    base::writeFileAtomically(root / "Beta" / "metadata.json", "{}");
  }
  ~MonitorTest() override {
    unsetenv("TZ");
    tzset();
  }
  // The provider reads the member at call time, so it reports whatever is open when a check runs.
  // Calling this again restarts the monitor and retires the earlier tick chain.
  void openProject(std::optional<std::string> name) {
    open = name;
    monitor.start(
        [this]() -> std::optional<projects::Project> {
          if (!open) return std::nullopt;
          projects::Project project;
          project.name = *open;
          return project;
        },
        [this](const std::string& project) { switches.push_back(project); });
  }

  quarnel::testing::TemporaryHome home;
  fs::path root = home.root() / "Projects";
  base::ManualClock clock{dateAt("2026-03-04T10:02:00Z")};  // two minutes after the hour
  quarnel::testing::ManualExecutor main;
  SchedulerStorage storage{nullptr};
  bool signedIn = true, executing = false;
  std::optional<std::string> open;
  std::vector<std::string> switches;
  // Declared last because it holds references to the executor, clock and storage above: it is
  // built after them and destroyed before them.
  GlobalScheduleMonitor monitor{GlobalScheduleMonitorCollaborators{
      main, clock, storage, [this] { return root; }, [this] { return signedIn; }, [this] { return executing; }}};
};

TEST_F(MonitorTest, WithNothingOpenItSwitchesToTheProjectOfADueEvent) {
  auto due = hourly("Nightly", dateAt("2026-03-04T10:00:00Z"));
  storage.saveEvents({due}, root / "Alpha");
  storage.saveEvents({due}, root / "NoMarker");  // not a project: never looked at
  openProject(std::nullopt);
  // Three seconds reach the first check but not the 60-second tick.
  main.advance(seconds(3));
  EXPECT_EQ(switches, std::vector<std::string>{"Alpha"});
  EXPECT_FALSE(monitor.pendingSchedule.value());
  EXPECT_TRUE(monitor.shownEventIds().count(due.id));

  main.advance(seconds(60));  // shown: not again
  EXPECT_EQ(switches.size(), 1u);
  monitor.clearPromptState("Alpha");
  EXPECT_TRUE(monitor.shownEventIds().empty());
}

TEST_F(MonitorTest, AnotherProjectOpenRaisesOnePromptAndEventsOfTheOpenProjectAreLeftToTheScheduler) {
  auto inAlpha = hourly("Alpha hourly", dateAt("2026-03-04T10:00:00Z"));
  storage.saveEvents({inAlpha}, root / "Alpha");
  // Just as due as Alpha's event, so only the open-project rule keeps it from being prompted.
  storage.saveEvents({hourly("Beta hourly", dateAt("2026-03-04T10:00:00Z"))}, root / "Beta");
  openProject("Beta");
  main.advance(seconds(3));
  ASSERT_TRUE(monitor.pendingSchedule.value());
  EXPECT_EQ(monitor.pendingSchedule.value()->projectName, "Alpha");
  EXPECT_EQ(monitor.pendingSchedule.value()->event.id, inAlpha.id);
  auto first = *monitor.pendingSchedule.value();
  main.advance(seconds(120));  // a waiting prompt stops the checks
  // Each prompt gets a random id, so an equal id proves that the two ticks in between did not
  // replace it.
  EXPECT_EQ(monitor.pendingSchedule.value()->id, first.id);
  EXPECT_TRUE(switches.empty());

  monitor.handleAction(PendingScheduleAction::switchAndRun());
  EXPECT_EQ(switches, std::vector<std::string>{"Alpha"});
  EXPECT_FALSE(monitor.pendingSchedule.value());
}

TEST_F(MonitorTest, AnEventMoreThanFiveMinutesLateIsMovedOnWithoutAPrompt) {
  // Both sides of the limit: due at 09:57 is exactly five minutes late and prompts, while 09:56 is
  // over it and moves to 11:00, the next full hour after 10:02.
  for (auto [late, prompted] : std::vector<std::pair<int, bool>>{{5, true}, {6, false}}) {
    SCOPED_TRACE(late);
    auto event = hourly("Nightly", clock.now() - minutes(late));
    storage.saveEvents({event}, root / "Alpha");
    openProject("Beta");
    monitor.checkDueEvents();
    EXPECT_EQ(monitor.pendingSchedule.value().has_value(), prompted);
    if (!prompted) {
      EXPECT_EQ(storage.loadEvents(root / "Alpha").at(0).nextRunAt, dateAt("2026-03-04T11:00:00Z"));
      // Skipping changes only the next occurrence and does not count as a run.
      EXPECT_FALSE(storage.loadEvents(root / "Alpha").at(0).lastRunAt);
    }
    // A prompt left pending would make the next round's check return early.
    monitor.pendingSchedule.set(std::nullopt);
  }
}

TEST_F(MonitorTest, ASnoozedEventWaitsAndIsThenSkippedWhenItHasGrownLate) {
  storage.saveEvents({hourly("Nightly", dateAt("2026-03-04T10:00:00Z"))}, root / "Alpha");
  openProject("Beta");
  monitor.checkDueEvents();
  // Snoozed at 10:02 for five minutes, so it rests until 10:07.
  monitor.handleAction(PendingScheduleAction::snooze(5));
  clock.advance(minutes(4));
  monitor.checkDueEvents();
  EXPECT_FALSE(monitor.pendingSchedule.value());
  // At 10:06 the event is already six minutes late yet untouched, because the snooze is tested
  // before the lateness.
  EXPECT_EQ(storage.loadEvents(root / "Alpha").at(0).nextRunAt, dateAt("2026-03-04T10:00:00Z"));
  clock.advance(minutes(2));
  // At 10:08 the snooze is over and the event is eight minutes late, so it moves to 11:00 instead
  // of prompting again.
  monitor.checkDueEvents();
  EXPECT_FALSE(monitor.pendingSchedule.value());
  EXPECT_EQ(storage.loadEvents(root / "Alpha").at(0).nextRunAt, dateAt("2026-03-04T11:00:00Z"));
}

TEST_F(MonitorTest, SwitchAndRunDuringARunSnoozesAMinuteAndSkippingAGoneEventWritesNothing) {
  auto event = hourly("Nightly", dateAt("2026-03-04T10:00:00Z"));
  storage.saveEvents({event}, root / "Alpha");
  openProject("Beta");
  monitor.checkDueEvents();
  executing = true;
  monitor.handleAction(PendingScheduleAction::switchAndRun());
  EXPECT_TRUE(switches.empty());
  monitor.checkDueEvents();  // a run holds the gate: nothing
  executing = false;
  monitor.checkDueEvents();  // still snoozed
  EXPECT_FALSE(monitor.pendingSchedule.value());
  // Reaches 10:03, the exact end of the snooze, which already counts as over; three minutes late
  // is still within the limit.
  clock.advance(seconds(60));
  monitor.checkDueEvents();
  ASSERT_TRUE(monitor.pendingSchedule.value());

  storage.saveEvents({}, root / "Alpha");  // deleted meanwhile
  auto before = base::readFile(SchedulerStorage::schedulesFile(root / "Alpha"));
  monitor.handleAction(PendingScheduleAction::skip());
  // Comparing the raw file shows that skipping a missing event leaves the stored schedules
  // unchanged.
  EXPECT_EQ(base::readFile(SchedulerStorage::schedulesFile(root / "Alpha")), before);
  EXPECT_TRUE(monitor.shownEventIds().count(event.id));
}

TEST_F(MonitorTest, NothingIsReadWhileSignedOut) {
  storage.saveEvents({hourly("Nightly", dateAt("2026-03-04T10:00:00Z"))}, root / "Alpha");
  signedIn = false;
  openProject(std::nullopt);
  // Long enough for the first check and one tick. With nothing open, either would have switched to
  // Alpha had the user been signed in.
  main.advance(seconds(63));
  EXPECT_TRUE(switches.empty());
}

TEST(DueRunDialogModel, ReadsThePromptAndItsSnoozeOptions) {
  // 59 and 60 straddle the change to hours, 90 shows the remainder being dropped, and 120 is the
  // first plural.
  for (auto [minutes, label] : std::vector<std::pair<int, const char*>>{
           {5, "5 min"}, {59, "59 min"}, {60, "1 hour"}, {90, "1 hour"}, {120, "2 hours"}}) {
    EXPECT_EQ(DueRunDialogModel::snoozeLabel(minutes), label);
  }
  std::vector<std::string> options;
  for (int minutes : DueRunDialogModel::kSnoozeOptions) options.push_back(DueRunDialogModel::snoozeLabel(minutes));
  EXPECT_EQ(options, (std::vector<std::string>{"5 min", "15 min", "30 min", "1 hour"}));

  PendingSchedule pending;
  pending.projectName = "Alpha";
  pending.event = hourly("Nightly", {});
  pending.event.targetPlatform = core::TargetPlatform::android;
  auto rows = DueRunDialogModel::rows(pending);
  // The two come from the test names Login and Checkout that hourly() puts in the target.
  EXPECT_EQ(rows.target, "2 Tests");
  EXPECT_EQ(rows.targetSymbol, "phone.and.waveform");
  EXPECT_EQ(DueRunDialogModel::rows(std::nullopt).targetSymbol, "questionmark.circle");
  EXPECT_FALSE(DueRunDialogModel::canSwitchAndRun(true));
}

}  // namespace
}  // namespace quarnel::scheduler

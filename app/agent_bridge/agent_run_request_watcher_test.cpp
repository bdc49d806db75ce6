#include "app/agent_bridge/agent_run_request_watcher.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/agent_run_ownership.hpp"
#include "app/agent_bridge/agent_services.hpp"
#include "app/agent_bridge/request_archive.hpp"
#include "app/agent_bridge/testing/feedback_world.hpp"
#include "app/instances/singleton_leader_elector.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/result_envelope_texts.hpp"
#include "testing/gate.hpp"
#include "testing/inline_executor.hpp"
#include "testing/instances/child_process.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr auto kA = "aaaaaaaa-1111-4222-8333-444455556666";
constexpr auto kB = "bbbbbbbb-1111-4222-8333-444455556666";

using rig::envelopeJson;

// The scheduler as the run path sees it: a first-come gate and an executor that answers
// with the result the test scripts, announcing the phases the real one announces.
class ScriptedScheduler final : public projects::WindowScheduling, projects::ScheduledRunExecutor, projects::RunGate {
 public:
  projects::ScheduledRunExecutor& executor() override { return *this; }
  projects::RunGate& executionGate() override { return *this; }
  void setProject(const std::optional<fs::path>& folder) override { currentProjectPath = folder; }
  void runEventNow(const projects::ScheduleEvent&, std::function<void()> done) override {
    if (done) done();
  }

  void acquire(std::function<void()> granted) override {
    if (held) return waiters.push_back(std::move(granted));
    held = true;
    granted();
  }
  void release() override {
    if (waiters.empty()) {
      held = false;
      return;
    }
    auto next = std::move(waiters.front());
    waiters.pop_front();
    next();
  }

  void execute(projects::ExecutionRequest request, std::function<void(projects::ExecutionResult)> done) override {
    requests.push_back(request);
    if (buildsFirst) request.onPhase(false);
    if (result.testsRun > 0) request.onPhase(true);
    if (hold) {
      pending = [done, r = result] { done(r); };
      return;
    }
    done(result);
  }

  projects::ExecutionResult result;
  bool buildsFirst = false;
  bool hold = false;
  std::function<void()> pending;
  bool held = false;
  std::deque<std::function<void()>> waiters;
  std::vector<projects::ExecutionRequest> requests;
};

class RecordingPaths final : public AgentRequestPaths {
 public:
  void explore(const core::AgentExploreRequest& request, base::CancellationToken, std::function<void()> done) override {
    order.push_back("explore " + request.requestId);
    done();
  }
  void library(const core::AgentLibraryRequest& request, base::CancellationToken, std::function<void()> done) override {
    order.push_back("library " + request.requestId);
    done();
  }
  std::vector<std::string> order;
};

class WatcherTest : public ::testing::Test, protected rig::FeedbackWorld {
 protected:
  WatcherTest() {
    fs::create_directories(projectsRoot / "Shop");
    fs::create_directories(requests);
  }

  ScriptedScheduler scheduler;
  DeferredTargetReadiness readiness;
  fs::path projectsRoot = home.root() / "Projects";
  ProjectResolver resolver{feedback, scheduler, readiness, [this] { return projectsRoot; }};
  AgentRunExecution runs{feedback, scheduler, resolver, clock,
                         UserStorageWait{main, {.userActivated = [this] { return userActive; },
                                                .signInPending = [this] { return signInStored; }}}};
  bool userActive = false;
  bool signInStored = false;
  RecordingPaths paths;
  // The rules of the watcher, with its reads and their results at once on this thread; the
  // reads' own thread is the slow-read case's.
  testing::InlineExecutor now;
  AgentRunRequestWatcher watcher{main, clock, feedback, activity, runs, paths, {.worker = &now, .results = &now}};
  fs::path requests = core::AgentPaths::agentRunRequestsDirectory();

  fs::path dropRun(const std::string& id, core::AgentRunRequest::Target target = core::AgentRunRequest::Target::allSuites(),
                   std::string project = "Shop") {
    core::AgentRunRequest request;
    request.requestId = id;
    request.projectName = std::move(project);
    request.target = std::move(target);
    request.write();
    return core::AgentRunRequest::fileURL(id);
  }
  void dropCancel(const std::string& id) { base::writeFileAtomically(requests / (id + ".cancel"), ""); }
  // The running request's one test passes and the run ends; returns the request's envelope.
  nlohmann::json finishWithOnePassedTest(const std::string& id) {
    history::TestRunRecord record;
    record.testId = base::Uuid::random();
    record.status = history::TestRunStatus::passed;
    feedback.recordTestResult(record, std::nullopt);
    scheduler.pending();
    main.runDue();
    return envelopeJson(id);
  }
};

// A read that takes its time (a slow or hung disk) happens beside the main loop, which runs on
// meanwhile; the request is taken once the read ends.
TEST_F(WatcherTest, ASlowReadOfARequestFileNeverHoldsTheMainLoop) {
  std::atomic<int> reads{0};
  testing::Gate gate;
  AgentRunRequestWatcher slow{main, clock, feedback, activity, runs, paths,
                              {.read = [&](const fs::path& file, std::size_t bound) {
                                ++reads;
                                gate.wait();
                                return base::readForeignFile(file, bound);
                              }}};
  testing::Gate::Opener opener{gate};  // before the watcher joins its reading thread
  scheduler.hold = true;
  dropRun(kA);
  slow.scanRequests();
  ASSERT_TRUE(testing::eventually([&] { return reads == 1; }));
  dropRun(kB);
  slow.scanRequests();  // asked while the first is under way: runs after it
  bool loopRan = false;
  main.post([&] { loopRan = true; });
  main.runDue();
  EXPECT_TRUE(loopRan);
  EXPECT_FALSE(slow.runningRequest());
  EXPECT_TRUE(fs::exists(core::AgentRunRequest::fileURL(kA)));

  gate.open();
  ASSERT_TRUE(main.runUntil([&] { return slow.runningRequest().has_value() && slow.queue().size() == 1; }));
  EXPECT_EQ(slow.runningRequest()->id, kA);
  EXPECT_FALSE(fs::exists(core::AgentRunRequest::fileURL(kA)));
  EXPECT_FALSE(fs::exists(core::AgentRunRequest::fileURL(kB)));
  EXPECT_EQ(reads, 2);  // each file once
}

TEST_F(WatcherTest, ACancelMarkerFoundWithItsRequestInOneScanComesFirstAndFindsNothing) {
  dropCancel(kA);
  auto file = dropRun(kA);
  scheduler.hold = true;
  watcher.scanRequests();
  main.runDue();
  EXPECT_FALSE(fs::exists(requests / (std::string(kA) + ".cancel")));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(processedRunRequestsDirectory() / file.filename()));
  ASSERT_TRUE(watcher.runningRequest());
  EXPECT_EQ(watcher.runningRequest()->id, kA);
  EXPECT_EQ(envelopeJson(kA)["message"], core::envelope_message::waitingForRunGate);
}

TEST_F(WatcherTest, QueuePositionsCountTheRunsAheadAndCancelsEndWaitingAndRunningRequests) {
  scheduler.hold = true;
  dropRun(kA);
  watcher.scanRequests();  // kA is next to start: no queued report
  EXPECT_EQ(envelopeJson(kA)["status"], "received");
  main.runDue();  // kA executes and holds the executor
  dropRun(kB);
  watcher.scanRequests();
  EXPECT_EQ(envelopeJson(kB)["message"], "Queued behind 1 run.");
  main.advance(AgentActivityWriter::kRewriteInterval);  // changes this close are written once
  auto snapshot = core::AgentActivity::read();
  ASSERT_TRUE(snapshot && snapshot->active);
  EXPECT_EQ(snapshot->active->requestId, kA);
  ASSERT_EQ(snapshot->queued.size(), 1u);
  EXPECT_EQ(snapshot->queued[0].position, 1);

  int sessionStops = 0;
  watcher.stopAuthoringSession = [&] { ++sessionStops; };
  dropCancel(kB);
  watcher.scanRequests();
  EXPECT_EQ(sessionStops, 0);  // a waiting request has no session to stop
  dropCancel(kA);
  watcher.scanRequests();
  EXPECT_EQ(sessionStops, 1);  // the executing run's cancel stops the authoring session too
  EXPECT_EQ(envelopeJson(kB)["status"], "cancelled");
  EXPECT_EQ(envelopeJson(kB)["message"], core::envelope_message::cancelledWhileQueued);
  EXPECT_EQ(envelopeJson(kA)["status"], "queued");  // still executing until its task ends

  scheduler.pending();
  main.runDue();
  EXPECT_EQ(envelopeJson(kA)["status"], "cancelled");
  EXPECT_EQ(envelopeJson(kA)["message"], core::envelope_message::cancelledDuringExecution);
  EXPECT_FALSE(watcher.runningRequest());
  EXPECT_FALSE(watcher.isDraining());
  EXPECT_FALSE(scheduler.held);  // the gate went back before the outcome
}

// Cancelled while another run holds the gate: the request still takes the gate in its turn and
// hands its event to the executor, and only its outcome is suppressed.
TEST_F(WatcherTest, ARequestCancelledWhileItWaitsForTheGateStillTakesItInItsTurn) {
  scheduler.held = true;  // a scheduled run of this instance holds the gate
  dropRun(kA);
  watcher.scanRequests();
  main.runDue();
  EXPECT_EQ(envelopeJson(kA)["message"], core::envelope_message::waitingForRunGate);
  ASSERT_EQ(scheduler.waiters.size(), 1u);
  dropCancel(kA);
  watcher.scanRequests();
  main.runDue();
  EXPECT_TRUE(scheduler.requests.empty());

  scheduler.release();
  main.runDue();
  ASSERT_EQ(scheduler.requests.size(), 1u);
  EXPECT_TRUE(scheduler.requests[0].cancellation.isCancelled());
  EXPECT_FALSE(scheduler.held);
  EXPECT_EQ(envelopeJson(kA)["status"], "cancelled");
  EXPECT_EQ(envelopeJson(kA)["message"], core::envelope_message::cancelledDuringExecution);
  EXPECT_FALSE(watcher.isDraining());
}

TEST_F(WatcherTest, RequestsOfOneScanRunInListingOrderRunsFirst) {
  core::AgentLibraryRequest library;
  library.requestId = kB;
  library.write();
  scheduler.result.testsRun = 0;
  scheduler.result.error = "No tests found for target";
  dropRun(kA);
  watcher.scanRequests();
  main.runDue();
  EXPECT_EQ(envelopeJson(kA)["status"], "blocked");
  EXPECT_EQ(paths.order, std::vector<std::string>{"library " + std::string(kB)});
}

TEST_F(WatcherTest, UndecodableOrUnsafeFilesAreAnsweredOnlyUnderAUuidAndArchived) {
  struct Case {
    std::string fileName;
    std::string content;
    std::optional<std::string> answeredId;
  };
  const std::string upper = "CCCCCCCC-1111-4222-8333-444455556666";
  const std::vector<Case> cases{
      {std::string(kA) + ".runrequest.json", "{not json", kA},
      {"not-a-uuid.runrequest.json", "{not json", std::nullopt},
      {upper + ".explorerequest.json", "[]", upper},  // ids keep their case
      // A record whose id would climb out of the results folder.
      {std::string(kB) + ".runrequest.json",
       json{{"schemaVersion", 1}, {"requestId", "../../escaped"}, {"projectName", "Shop"},
            {"target", {{"type", "allSuites"}}}, {"createdAt", "2026-12-16T10:00:00Z"}}
           .dump(),
       kB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    base::writeFileAtomically(requests / c.fileName, c.content);
    watcher.scanRequests();
    EXPECT_FALSE(fs::exists(requests / c.fileName));
    EXPECT_TRUE(fs::exists(processedRunRequestsDirectory() / c.fileName));
    if (c.answeredId) {
      auto envelope = envelopeJson(*c.answeredId);
      EXPECT_EQ(envelope["status"], "error");
      EXPECT_EQ(envelope["requestId"], *c.answeredId);
    }
  }
  EXPECT_TRUE(watcher.queue().empty());
  EXPECT_FALSE(fs::exists(home.root() / "escaped.json"));
  EXPECT_FALSE(fs::exists(core::AgentPaths::applicationSupport() / "escaped.json"));
  std::size_t envelopes = 0;
  for (auto& entry : fs::directory_iterator(core::AgentPaths::agentResultsDirectory())) envelopes += entry.is_regular_file();
  EXPECT_EQ(envelopes, 3u);
}

TEST_F(WatcherTest, ArchivingReplacesAnOlderFileOfTheSameName) {
  auto file = dropRun(kA);
  auto archived = processedRunRequestsDirectory() / file.filename();
  fs::create_directories(archived.parent_path());
  base::writeFileAtomically(archived, "old");
  scheduler.hold = true;
  watcher.scanRequests();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(*base::readFile(archived), "old");
  // The next scan finds nothing to take again.
  watcher.scanRequests();
  EXPECT_EQ(watcher.queue().size(), 1u);
}

TEST_F(WatcherTest, ADuplicateWaitingIdIsArchivedAndNotQueuedTwice) {
  dropRun(kA);
  watcher.scanRequests();
  dropRun(kA);
  watcher.scanRequests();
  EXPECT_EQ(watcher.queue().size(), 1u);
}

// MARK: run outcomes

TEST_F(WatcherTest, RunOutcomesBecomeTheirTerminalEnvelopes) {
  using Target = core::AgentRunRequest::Target;
  struct Case {
    const char* name;
    Target target;
    int testsRun;
    std::optional<std::string> error;
    std::string status;
    std::string message;
    std::optional<std::string> code;
    std::optional<std::string> blockedMessage;
  };
  const std::vector<Case> cases{
      {"suite without tests", Target::suiteByName("Smoke"), 0, "No tests found for target", "blocked",
       "No tests matched suite 'Smoke' in project 'Shop'. (No tests found for target)", "unknownTest",
       "No tests matched suite 'Smoke'."},
      {"named tests, no error", Target::testsByName({"Login", "Buy"}), 0, std::nullopt, "blocked",
       "No tests matched test(s) 'Login', 'Buy' in project 'Shop'.", "unknownTest",
       "No tests matched test(s) 'Login', 'Buy'."},
      {"no device", Target::allSuites(), 0, "No Android device available — none running", "blocked",
       "No Android device available — none running", "noDeviceConnected", "No Android device available — none running"},
      {"not configured", Target::allSuites(), 0, "Android project not configured for automation", "blocked",
       "Android project not configured for automation", "missingAppIdentifier",
       "The project is missing its build identity (project path / app identifier) — pass them via create_test or "
       "configure them in Quarnel."},
      {"build failed", Target::allSuites(), 0, "Build failed: exit 1", "buildFailed", "Build failed: exit 1",
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scheduler.result = {};
    scheduler.result.testsRun = c.testsRun;
    scheduler.result.error = c.error;
    dropRun(kA, c.target);
    watcher.scanRequests();
    main.runDue();
    auto envelope = envelopeJson(kA);
    EXPECT_EQ(envelope["status"], c.status);
    EXPECT_EQ(envelope["message"], c.message);
    EXPECT_EQ(envelope.contains("blocked"), c.code.has_value());
    if (c.code) {
      EXPECT_EQ(envelope["blocked"]["code"], *c.code);
      EXPECT_EQ(envelope["blocked"]["message"], *c.blockedMessage);
    }
    EXPECT_EQ(scheduler.lastError.value(), c.error);
  }
}

TEST_F(WatcherTest, ARunThatRanTestsCompletesWithTheirResults) {
  scheduler.buildsFirst = true;
  scheduler.hold = true;
  scheduler.result.testsRun = 1;
  scheduler.result.status = projects::ScheduleEvent::RunStatus::success;
  dropRun(kA);
  watcher.scanRequests();
  main.runDue();
  EXPECT_EQ(envelopeJson(kA)["status"], "running");
  ASSERT_EQ(scheduler.requests.size(), 1u);
  EXPECT_EQ(scheduler.requests[0].event.name, "Direct Trigger");
  auto envelope = finishWithOnePassedTest(kA);
  EXPECT_EQ(envelope["status"], "passed");
  EXPECT_EQ(envelope["message"], "1/1 test passed.");
  EXPECT_EQ(envelope["summary"]["testsRun"], 1);
}

TEST_F(WatcherTest, PlatformTextsCountOnlyWhenSpelledExactly) {
  auto settings = projects::ProjectSettings{};
  settings.activePlatform = core::TargetPlatform::android;
  base::writeFileAtomically(projectsRoot / "Shop" / "settings.json", settings.encoded());
  for (auto [text, want] : std::vector<std::pair<std::string, core::TargetPlatform>>{
           {"iOS", core::TargetPlatform::iOS}, {"IOS", core::TargetPlatform::android}}) {
    SCOPED_TRACE(text);
    core::AgentRunRequest request;
    request.requestId = kA;
    request.projectName = "Shop";
    request.targetPlatform = text;
    request.write();
    watcher.scanRequests();
    main.runDue();
    ASSERT_FALSE(scheduler.requests.empty());
    EXPECT_EQ(scheduler.requests.back().event.targetPlatform, want);
  }
}

TEST_F(WatcherTest, AnUnknownProjectIsBlockedBeforeTheGate) {
  for (std::string name : {"Nope", "..", "a/b", ""}) {
    SCOPED_TRACE(name);
    dropRun(kA, core::AgentRunRequest::Target::allSuites(), name);
    watcher.scanRequests();
    main.runDue();
    auto envelope = envelopeJson(kA);
    EXPECT_EQ(envelope["status"], "blocked");
    EXPECT_EQ(envelope["message"], "No Quarnel project named '" + name +
                                       "' was found. Check the exact name or create it first (create_test creates "
                                       "projects).");
    EXPECT_EQ(envelope["blocked"]["code"], "unknownProject");
  }
  EXPECT_TRUE(scheduler.requests.empty());
}

// What a run needs that depends on neither its project nor its device (the text engine's load)
// starts as the request is taken: also for a request that its project then stops.
TEST_F(WatcherTest, EveryRunRequestStartsItsDeviceFreeWorkAsItIsTaken) {
  int taken = 0;
  runs.runTaken = [&] {
    ++taken;
    EXPECT_TRUE(scheduler.requests.empty());  // before the run reaches the gate
  };
  dropRun(kA, core::AgentRunRequest::Target::allSuites(), "Nope");
  watcher.scanRequests();
  main.runDue();
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(envelopeJson(kA)["status"], "blocked");
}

TEST(ProjectFolders, AnExactNameWinsOverACaseInsensitiveMatch) {
  testing::TemporaryHome home;
  auto root = home.root() / "Projects";
  fs::create_directories(root / "shop");
  EXPECT_EQ(ProjectResolver::locateProjectFolder(root, "SHOP"), root / "shop");
  fs::create_directories(root / "SHOP");
  EXPECT_EQ(ProjectResolver::locateProjectFolder(root, "SHOP"), root / "SHOP");
}

// Names are matched as a person reads them: an accent typed as one letter finds the folder
// whose accent is its own combining character, in another case.
TEST(ProjectFolders, ANameFindsAFolderComposedOtherwise) {
  testing::TemporaryHome home;
  auto root = home.root() / "Projects";
  fs::create_directories(root / "Cafe\u0301");
  EXPECT_EQ(ProjectResolver::locateProjectFolder(root, "CAF\u00c9"), root / "Cafe\u0301");
}

// A name is one folder of the projects root: a backslash is part of it, while a separator or a
// step out of the root names no project.
TEST(ProjectFolders, ANameIsExactlyOneFolderName) {
  testing::TemporaryHome home;
  auto root = home.root() / "Projects";
  fs::create_directories(root / "Shop\\EU");
  fs::create_directories(root / "Shop" / "EU");
  fs::create_directories(home.root() / "Outside");
  EXPECT_EQ(ProjectResolver::locateProjectFolder(root, "Shop\\EU"), root / "Shop\\EU");
  for (const std::string& name : std::vector<std::string>{"Shop/EU", "..", ".", "", "../Outside", std::string("Shop\0EU", 7)})
    EXPECT_FALSE(ProjectResolver::locateProjectFolder(root, name)) << name;
}

// MARK: directory events

TEST_F(WatcherTest, ARenamedRequestFileWakesTheWatcherEvenAfterTheFolderWasRecreated) {
  scheduler.hold = true;
  watcher.installWatcher();
  ASSERT_TRUE(watcher.isWatching());
  auto drop = [&](const std::string& id) {
    core::AgentRunRequest request;
    request.requestId = id;
    request.projectName = "Shop";
    auto staged = home.root() / (id + ".staged");
    base::writeFileAtomically(staged, request.toJson().dump());
    fs::rename(staged, requests / (id + ".runrequest.json"));
  };
  drop(kA);
  ASSERT_TRUE(main.runUntil([&] { return envelopeJson(kA).is_object(); }));

  fs::remove_all(requests);
  ASSERT_TRUE(main.runUntil([&] { return fs::exists(requests); }, std::chrono::seconds(10)));
  drop(kB);
  ASSERT_TRUE(main.runUntil([&] { return envelopeJson(kB).is_object(); }));
  watcher.removeWatcher();
}


// MARK: files the program does not own

constexpr auto kC = "cccccccc-1111-4222-8333-444455556666";

TEST_F(WatcherTest, AFifoOrADeviceLinkUnderARequestNameIsSetAsideAndTheNextRequestIsAnswered) {
  // A plain open of the FIFO would wait for a writer for ever; a read of /dev/zero, for ever too.
  ASSERT_EQ(::mkfifo((requests / (std::string(kA) + ".runrequest.json")).c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", requests / (std::string(kB) + ".runrequest.json"));
  scheduler.hold = true;
  dropRun(kC);
  watcher.scanRequests();
  for (auto id : {kA, kB}) {
    SCOPED_TRACE(id);
    auto name = std::string(id) + ".runrequest.json";
    EXPECT_FALSE(fs::exists(fs::symlink_status(requests / name)));
    EXPECT_TRUE(fs::exists(fs::symlink_status(processedRunRequestsDirectory() / name)));
    EXPECT_EQ(envelopeJson(id)["status"], "error");
  }
  ASSERT_EQ(watcher.queue().size(), 1u);
  EXPECT_EQ(envelopeJson(kC)["status"], "received");
  // The next scan, as every later start, meets none of them again.
  watcher.scanRequests();
  EXPECT_EQ(watcher.queue().size(), 1u);
}

// The watcher judges how recently a file changed on its own clock.
void touchAt(const fs::path& file, base::Date when) {
  auto since = when.time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds.count();
  times[0].tv_nsec = times[1].tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count();
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(WatcherTest, ARequestWrittenInTwoPartsIsTakenOnceWhole) {
  core::AgentRunRequest request;
  request.requestId = kA;
  request.projectName = "Shop";
  const auto text = request.toJson().dump();
  const auto file = requests / (std::string(kA) + ".runrequest.json");
  {
    std::ofstream first(file, std::ios::binary);
    first << text.substr(0, text.size() / 2);
  }
  touchAt(file, clock.now());
  scheduler.hold = true;
  watcher.scanRequests();
  EXPECT_TRUE(fs::exists(file));  // left for a later scan
  EXPECT_FALSE(envelopeJson(kA).is_object());
  EXPECT_TRUE(watcher.queue().empty());
  clock.advance(std::chrono::seconds(3));
  {
    std::ofstream rest(file, std::ios::binary | std::ios::app);
    rest << text.substr(text.size() / 2);
  }
  touchAt(file, clock.now());
  main.advance(kUnsettledGrace);  // the later scan it asked for
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(watcher.queue().size() + (watcher.runningRequest() ? 1 : 0), 1u);
  EXPECT_NE(envelopeJson(kA)["status"], "error");
}

TEST_F(WatcherTest, AFileThatStaysUnparsableIsRefusedOnceItHasSettled) {
  const auto file = requests / (std::string(kA) + ".runrequest.json");
  base::writeFileAtomically(file, "{\"requestId\":");
  touchAt(file, clock.now());
  watcher.scanRequests();
  EXPECT_TRUE(fs::exists(file));
  clock.advance(kUnsettledGrace + std::chrono::seconds(1));
  main.advance(kUnsettledGrace + std::chrono::seconds(1));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(envelopeJson(kA)["status"], "error");
  EXPECT_EQ(envelopeJson(kA)["message"], core::envelope_message::runRequestUndecodable);
}

TEST_F(WatcherTest, ARequestWhoseIdIsNotItsFileNameIsRefusedUnderItsName) {
  core::AgentRunRequest request;
  request.requestId = kB;  // a duplicate key or a hand-made file: the id differs from the name
  request.projectName = "Shop";
  base::writeFileAtomically(requests / (std::string(kA) + ".runrequest.json"), request.toJson().dump());
  watcher.scanRequests();
  EXPECT_TRUE(watcher.queue().empty());
  EXPECT_EQ(envelopeJson(kA)["status"], "error");
  EXPECT_NE(envelopeJson(kA)["message"].get<std::string>().find("does not match its file name"), std::string::npos);
  EXPECT_FALSE(envelopeJson(kB).is_object());
}

TEST_F(WatcherTest, ArchivedRequestsAreTheOwnersAloneAndNeverLeaveThroughALink) {
  scheduler.hold = true;
  dropRun(kA);
  watcher.scanRequests();
  struct stat info {};
  ASSERT_EQ(::stat((processedRunRequestsDirectory() / (std::string(kA) + ".runrequest.json")).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // run parameters may be passwords

  const auto outside = home.root() / "outside";
  fs::create_directories(outside);
  fs::remove_all(processedRunRequestsDirectory());
  fs::create_directory_symlink(outside, processedRunRequestsDirectory());
  dropRun(kB);
  watcher.scanRequests();
  EXPECT_FALSE(fs::exists(requests / (std::string(kB) + ".runrequest.json")));  // consumed all the same
  EXPECT_TRUE(fs::is_empty(outside));
}

// A run's parameters may be passwords: the run gets them, the archive keeps their names alone,
// and a request that never parsed is not kept where it names parameters.
TEST_F(WatcherTest, ArchivedRunRequestsKeepNoParameterValue) {
  core::AgentRunRequest request;
  request.requestId = kA;
  request.projectName = "Shop";
  request.params = std::map<std::string, std::string>{{"password", "hunter2"}, {"user", "ada@example.com"}};
  request.write();
  scheduler.hold = true;
  watcher.scanRequests();
  main.runDue();
  ASSERT_EQ(scheduler.requests.size(), 1u);
  EXPECT_EQ(scheduler.requests[0].parameterOverrides, request.params);
  const auto archived = processedRunRequestsDirectory() / (std::string(kA) + ".runrequest.json");
  EXPECT_FALSE(fs::exists(core::AgentRunRequest::fileURL(kA)));
  const auto text = base::readFile(archived).value_or("");
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_EQ(text.find("ada@example.com"), std::string::npos) << text;
  auto kept = json::parse(text);
  EXPECT_EQ(kept["params"], (json{{"password", "<redacted>"}, {"user", "<redacted>"}}));
  EXPECT_EQ(kept["projectName"], "Shop");
  struct stat info {};
  ASSERT_EQ(::stat(archived.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Refused requests are archived the same way, parsed or not.
  struct Case {
    const char* id;
    std::string content;
  };
  for (const auto& c : std::vector<Case>{
           {kB, R"({"schemaVersion": 1, "requestId": "bbbbbbbb-1111-4222-8333-444455556666", "params": {"pin": "4321"}})"},
           {"cccccccc-1111-4222-8333-444455556666", R"({"requestId": "x", "params": {"pin": "4321"})"},
       }) {
    SCOPED_TRACE(c.id);
    const auto name = std::string(c.id) + ".runrequest.json";
    base::writeFileAtomically(requests / name, c.content);
    fs::last_write_time(requests / name, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    watcher.scanRequests();
    EXPECT_FALSE(fs::exists(requests / name));
    EXPECT_EQ(envelopeJson(c.id)["status"], "error");
    const auto refused = base::readFile(processedRunRequestsDirectory() / name).value_or("");
    EXPECT_FALSE(refused.empty());
    EXPECT_EQ(refused.find("4321"), std::string::npos) << refused;
  }
}

// Not only when a request arrives: the watching instance prunes on its own every hour.
TEST_F(WatcherTest, TheArchiveIsPrunedHourlyWhileNoRequestComes) {
  watcher.installWatcher();  // as on becoming the leader: one scan, one prune
  main.runDue();
  const auto processed = processedRunRequestsDirectory();
  fs::create_directories(processed);
  const auto old = processed / (std::string(kA) + ".runrequest.json");
  base::writeFileAtomically(old, "{}");
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  // The loop's time and the watcher's clock go on together, as they do outside a test.
  auto pass = [&](std::chrono::minutes minutes) {
    clock.advance(minutes);
    main.advance(minutes);
  };
  pass(std::chrono::minutes(30));
  EXPECT_TRUE(fs::exists(old));  // pruned when it started watching, half an hour ago
  pass(std::chrono::minutes(31));
  EXPECT_FALSE(fs::exists(old));
  watcher.removeWatcher();
}

TEST_F(WatcherTest, ArchivedRequestsGoAfterAWeek) {
  const auto processed = processedRunRequestsDirectory();
  fs::create_directories(processed);
  const auto old = processed / (std::string(kA) + ".runrequest.json");
  const auto recent = processed / (std::string(kB) + ".runrequest.json");
  const auto other = processed / "notes.txt";
  for (const auto& file : {old, recent, other}) base::writeFileAtomically(file, "{}");
  const auto now = std::chrono::system_clock::now();
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  EXPECT_EQ(pruneArchive(processed, now), 1);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(other));  // not one of ours
}

// MARK: a flood of requests

TEST_F(WatcherTest, AQueueOfHundredsCostsWritesLinearInItsLength) {
  auto writesFor = [&](int count) {
    rig::FeedbackWorld world;  // a home and a center of its own
    ScriptedScheduler local;
    DeferredTargetReadiness ready;
    fs::create_directories(world.home.root() / "Projects" / "Shop");
    fs::create_directories(core::AgentPaths::agentRunRequestsDirectory());
    ProjectResolver projects{world.feedback, local, ready, [&] { return world.home.root() / "Projects"; }};
    AgentRunExecution execution{world.feedback, local, projects, world.clock, UserStorageWait{world.main, {}}};
    RecordingPaths none;
    AgentRunRequestWatcher flood{world.main, world.clock, world.feedback, world.activity, execution, none};
    local.result.testsRun = 0;
    local.result.error = "No tests found for target";
    for (int i = 0; i < count; ++i) {
      core::AgentRunRequest request;
      request.requestId = base::Uuid::random().string();
      request.projectName = "Shop";
      request.write();
    }
    flood.scanRequests();
    world.main.runDue();
    EXPECT_TRUE(flood.queue().empty());
    return world.feedback.envelopeWrites();
  };
  // Each request is written a bounded number of times, whatever waits behind or ahead of it
  // (received, queued, its moves among the first positions, waiting for the gate, its end);
  // before, every queued or finished request rewrote every waiting one: 80 * 80 writes and
  // more. The benchmark under bench/ takes this to a thousand.
  constexpr std::size_t kWritesPerRequest = 16;
  EXPECT_LE(writesFor(80), 80 * kWritesPerRequest);
}

// MARK: a leader that is gone

TEST_F(WatcherTest, TakingTheRoleClosesRunsLeftLiveByAGoneLeader) {
  core::AgentRunResult::Fields live;
  live.requestId = kA;
  live.source = std::string(core::envelope_source::runTest);
  live.status = core::AgentRunStatus::running;
  live.updatedAt = clock.now();
  core::AgentRunResult(live).write();
  auto import = live;
  import.requestId = kB;
  import.source = std::string(core::envelope_source::createTest);  // the importer's, maybe alive elsewhere
  core::AgentRunResult(import).write();

  watcher.installWatcher();
  EXPECT_EQ(envelopeJson(kA)["status"], "error");
  EXPECT_EQ(envelopeJson(kA)["message"], core::envelope_message::restartedDuringRun);
  EXPECT_EQ(envelopeJson(kB)["status"], "running");
  watcher.removeWatcher();
}


TEST_F(WatcherTest, ALeaderKilledMidRunHasItsRunAnsweredByTheNextLeader) {
  // The leader is a real process of its own that marks its run as its own; killed, it can
  // answer nothing any more, and its mark names an instance that is gone.
  base::SystemClock real;
  const auto root = home.root() / "coordination";
  quarnel::testing::ChildProcess leader(QUARNEL_RUN_CARRIER_HELPER, {root.string(), kA});
  ASSERT_TRUE(leader.waitForLine("CARRYING"));
  ASSERT_EQ(envelopeJson(kA)["status"], "running");

  quarnel::testing::RunningTestInstance self(root, real);
  AgentRunRequestWatcher next{main, clock, feedback, activity, runs, paths};
  next.start(self.registry, self.bus);
  main.runDue();
  EXPECT_FALSE(next.isLeader());
  EXPECT_TRUE(AgentRunOwnership::answeredByLiveInstance(self.registry, kA));
  EXPECT_EQ(envelopeJson(kA)["status"], "running");  // a live leader's run is left alone

  leader.kill(SIGKILL);
  leader.wait();
  // Within the takeover: the election's next poll.
  const auto takeover = instances::SingletonLeaderElector::kPollInterval + std::chrono::seconds(5);
  ASSERT_TRUE(main.runUntil([&] { return envelopeJson(kA)["status"] == "error"; },
                            std::chrono::duration_cast<std::chrono::seconds>(takeover)));
  EXPECT_TRUE(next.isLeader());
  EXPECT_EQ(envelopeJson(kA)["message"], core::envelope_message::restartedDuringRun);
  EXPECT_FALSE(fs::exists(AgentRunOwnership::markerFile(kA)));  // the gone leader's mark is swept
}

// An instance that gives the role up while it lives (the watcher goes first when it quits)
// goes on with the run it had taken. The leader after it closes the runs nobody answers, and
// leaves that one to finish with its own result.
TEST_F(WatcherTest, ALeaderThatGivesTheRoleUpAliveFinishesItsRunWithItsOwnResult) {
  base::SystemClock real;
  const auto root = home.root() / "coordination";
  quarnel::testing::RunningTestInstance first(root, real), second(root, real);
  AgentRunOwnership firstOwns(first.registry);
  feedback.setOwnership(&firstOwns);
  struct Unset {
    AgentRunFeedbackCenter& center;
    ~Unset() { center.setOwnership(nullptr); }
  } unset{feedback};
  core::AgentRunResult::Fields unanswered;  // left live by a build that marked nothing
  unanswered.requestId = kB;
  unanswered.source = std::string(core::envelope_source::runTest);
  unanswered.status = core::AgentRunStatus::running;
  unanswered.updatedAt = clock.now();

  auto leading = std::make_unique<AgentRunRequestWatcher>(main, clock, feedback, activity, runs, paths,
                                                          base::ForeignReads{.worker = &now, .results = &now});
  leading->start(first.registry, first.bus);
  ASSERT_TRUE(main.runUntil([&] { return leading->isWatching(); }));
  scheduler.hold = true;
  scheduler.result.testsRun = 1;
  scheduler.result.status = projects::ScheduleEvent::RunStatus::success;
  dropRun(kA);
  leading->scanRequests();
  main.runDue();
  ASSERT_EQ(envelopeJson(kA)["status"], "running");
  core::AgentRunResult(unanswered).write();

  // The second instance's part: its own center, run path and watcher, on the same home.
  AgentActivityWriter secondActivity{sources, clock, main};
  AgentRunFeedbackCenter secondFeedback{main, clock, secondActivity, credits};
  ScriptedScheduler secondScheduler;
  ProjectResolver secondResolver{secondFeedback, secondScheduler, readiness, [this] { return projectsRoot; }};
  AgentRunExecution secondRuns{secondFeedback, secondScheduler, secondResolver, clock, UserStorageWait{main, {}}};
  RecordingPaths secondPaths;
  AgentRunRequestWatcher next{main, clock, secondFeedback, secondActivity, secondRuns, secondPaths};
  next.start(second.registry, second.bus);
  main.runDue();
  EXPECT_FALSE(next.isLeader());

  leading.reset();  // the role goes back at once; the run goes on
  ASSERT_TRUE(main.runUntil([&] { return next.isWatching(); }));
  EXPECT_EQ(envelopeJson(kB)["status"], "error");
  EXPECT_EQ(envelopeJson(kB)["message"], core::envelope_message::restartedDuringRun);
  EXPECT_EQ(envelopeJson(kA)["status"], "running");
  EXPECT_TRUE(fs::exists(AgentRunOwnership::markerFile(kA)));

  auto envelope = finishWithOnePassedTest(kA);
  EXPECT_EQ(envelope["status"], "passed");
  EXPECT_EQ(envelope["message"], "1/1 test passed.");
  EXPECT_FALSE(fs::exists(AgentRunOwnership::markerFile(kA)));
  EXPECT_TRUE(secondScheduler.requests.empty());  // the new leader ran nothing of it
}

// At start-up with nobody leading, the runs nobody answers are closed and a live instance's
// are not; when that instance dies later, the leader closes its run at its next look.
TEST_F(WatcherTest, AtStartUpOnlyTheRunsNobodyAnswersCloseAndAGoneCarriersRunClosesLater) {
  base::SystemClock real;
  const auto root = home.root() / "coordination";
  quarnel::testing::ChildProcess carrier(QUARNEL_RUN_CARRIER_HELPER, {root.string(), kA, "without-role"});
  ASSERT_TRUE(carrier.waitForLine("CARRYING"));
  core::AgentRunResult::Fields unanswered;
  unanswered.requestId = kB;
  unanswered.source = std::string(core::envelope_source::runTest);
  unanswered.status = core::AgentRunStatus::running;
  unanswered.updatedAt = clock.now();
  core::AgentRunResult(unanswered).write();

  quarnel::testing::RunningTestInstance self(root, real);
  AgentServices services({.main = main, .clock = clock, .claims = self.registry, .bus = self.bus,
                          .scheduler = scheduler, .projectsRoot = [this] { return projectsRoot; },
                          .activitySources = sources, .credits = credits, .appVersion = AppVersion(std::nullopt)});
  services.start();
  EXPECT_EQ(services.recovery().closed, 1);
  EXPECT_EQ(envelopeJson(kB)["status"], "error");
  EXPECT_EQ(envelopeJson(kA)["status"], "running");
  ASSERT_TRUE(main.runUntil([&] { return services.watcher().isWatching(); }));
  main.advance(AgentRunRequestWatcher::kAbandonedRunCheckInterval);
  EXPECT_EQ(envelopeJson(kA)["status"], "running");  // still answered

  carrier.kill(SIGKILL);
  carrier.wait();
  main.advance(AgentRunRequestWatcher::kAbandonedRunCheckInterval);
  EXPECT_EQ(envelopeJson(kA)["status"], "error");
  EXPECT_EQ(envelopeJson(kA)["message"], core::envelope_message::restartedDuringRun);
  EXPECT_FALSE(fs::exists(AgentRunOwnership::markerFile(kA)));
}

// MARK: the device is prepared once the project has loaded

namespace {

// Holds each answer until the test gives it.
class HeldReadiness final : public AgentTargetReadiness {
 public:
  void selectPlatform(core::TargetPlatform platform) override { selected.push_back(platform); }
  void verifySimulatorAppIdentity(const std::optional<std::string>&, const std::optional<std::string>&,
                                  const fs::path&, std::function<void(std::optional<AppProblem>)> done) override {
    events.push_back("verify");
    done(std::nullopt);
  }
  void waitForAgentTargetDevice(core::TargetPlatform, const projects::ProjectSettings& settings,
                                std::function<void(bool)> done) override {
    events.push_back("device for " + settings.avdName.value_or("-"));
    deviceDone = std::move(done);
  }
  std::vector<core::TargetPlatform> selected;
  std::vector<std::string> events;
  std::function<void(bool)> deviceDone;
};

}  // namespace

TEST_F(WatcherTest, TheDeviceIsAskedForOnlyOnceTheProjectHasLoaded) {
  base::writeFileAtomically(projectsRoot / "Shop" / projects::ProjectSettings::kFileName,
                            R"({"activePlatform": "android", "avdName": "Pixel"})");
  struct Case {
    const char* what;
    std::optional<std::string> platform;
    bool verifyInstalledBuild;
    bool loads;
    std::vector<std::string> afterLoad;
  };
  const std::vector<Case> cases{
      {"android from the settings", std::nullopt, true, true, {"device for Pixel"}},
      {"android asked for", "android", false, true, {"device for Pixel"}},
      {"iOS without the installed-build check", "iOS", false, true, {"device for Pixel"}},
      {"iOS checking its installed build", "iOS", true, true, {"verify", "device for Pixel"}},
      {"a project that does not load", "android", false, false, {}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    core::AgentRunRequest request;
    request.requestId = kA;
    request.projectName = "Shop";
    feedback.trackRunRequest(request);
    HeldReadiness held;
    ProjectResolver projects{feedback, scheduler, held, [this] { return projectsRoot; }};
    std::function<void(bool)> loadDone;
    projects.projectLoader = [&](const std::string&, std::function<void(bool)> done) { loadDone = std::move(done); };
    std::optional<std::optional<WorkContext>> resolved;
    projects.resolve({.requestId = kA,
                      .projectName = "Shop",
                      .targetPlatform = each.platform,
                      .provisionDevice = true,
                      .verifyInstalledBuild = each.verifyInstalledBuild},
                     {}, [&](std::optional<WorkContext> context) { resolved = std::move(context); });
    ASSERT_TRUE(loadDone);
    EXPECT_TRUE(held.events.empty()) << "no device is asked for before the project has loaded";
    EXPECT_TRUE(held.selected.empty()) << "nor is the platform switched";
    EXPECT_FALSE(resolved);
    loadDone(each.loads);
    EXPECT_EQ(held.events, each.afterLoad);
    if (!each.loads) {
      ASSERT_TRUE(resolved);
      EXPECT_FALSE(*resolved);
      EXPECT_TRUE(held.selected.empty());
      auto envelope = envelopeJson(kA);
      EXPECT_EQ(envelope["status"], "blocked");
      EXPECT_EQ(envelope["message"], "Project 'Shop' exists but could not be loaded.");
      EXPECT_EQ(envelope["blocked"]["code"], "unknownProject");
      continue;
    }
    EXPECT_FALSE(resolved) << "nothing goes on before the device is ready";
    ASSERT_TRUE(held.deviceDone);
    held.deviceDone(true);
    ASSERT_TRUE(resolved && *resolved);
    EXPECT_EQ((*resolved)->projectPath, projectsRoot / "Shop");
    EXPECT_EQ(held.selected, std::vector{(*resolved)->platform});
  }
}

}  // namespace
}  // namespace quarnel::agent_bridge

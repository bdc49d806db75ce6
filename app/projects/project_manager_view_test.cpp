/*
 * Runs real project windows over project folders on disk, with recording peers standing in for the
 * scheduler, monitors, importer and agent feedback. The fixture builds a window from services that
 * share those peers; configureServices installs the window's callbacks into them, and a test then
 * calls a callback as the peer would. Much of the work is queued on the main executor, so tests
 * drain it with runDue or runUntil before they check results. Direct runs also pass through the
 * scheduler's gate, which a test can hold to control the order of events. The scheduler's project
 * is separate from the window's loaded project, and direct runs depend on the scheduler's.
 */
#include "app/projects/project_manager_view.hpp"

#include <filesystem>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/projects/testing/project_fixtures.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "app/projects/project_file_manager.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;
using internal::nestedTest;

// The process-wide peers, shared by every window of a test, over real project folders.
class ProjectWindowWiring : public ::testing::Test, protected internal::WindowServicePeers {
 protected:
  ProjectWindowServices servicesFor() {
    ProjectWindowServices services = windowServices(clock);
    // Answers inside the call, so a direct run gets past its device check without a turn of the
    // main loop. deviceReady is read at the time of asking, so a test can change it after the
    // window is made.
    services.waitForAgentTargetDevice = [this](TargetPlatform asked, const ProjectSettings& settings,
                                               std::function<void(bool)> done) {
      devicesAskedFor.emplace_back(asked, settings);
      done(deviceReady);
    };
    return services;
  }

  // Windows made here share the fixture's editor. A test that needs to tell two windows apart
  // builds the second one itself with another editor.
  std::unique_ptr<ProjectManagerView> makeWindow() {
    auto view = std::make_unique<ProjectManagerView>(servicesFor(), editor);
    view->closeAccountPanel = [this] { ++accountPanelCloses; };
    return view;
  }

  fs::path writeProject(const std::string& name, const std::vector<model::TestPtr>& tests) {
    return internal::writeProjectFolder(files, root, name, tests);
  }

  // Refreshes the list first so that a folder written a moment ago can be found by name. A failed
  // ASSERT_TRUE returns from this helper only; the calling test carries on.
  void open(ProjectManagerView& view, const std::string& name) {
    view.viewModel()->refreshAvailableProjects();
    bool done = false;
    view.viewModel()->loadProject(name, view.dragDropViewModel(), true, [&done] { done = true; });
    ASSERT_TRUE(main.runUntil([&done] { return done; }));
  }

  // Gives the loader's own answer, or an empty optional when none came within ten seconds. An
  // empty optional equals neither true nor false, so a timeout fails both kinds of expectation.
  std::optional<bool> loadThroughFileWatcher(const std::string& name) {
    std::optional<bool> answer;
    fileWatcher.projectLoader(name, [&answer](bool open) { answer = open; });
    main.runUntil([&answer] { return answer.has_value(); }, std::chrono::seconds(10));
    return answer;
  }

  // Must stay above root: members are initialised in declaration order, and currentProjectsRoot()
  // has to run with the temporary home in place.
  testing::TemporaryHome home;
  fs::path root = currentProjectsRoot();
  // A fixed start, 24 * 365 * 40 = 350,400 hours after the default date. It moves only when told
  // to, so a creation time can be compared with clock.now() exactly.
  base::ManualClock clock{base::Date{} + std::chrono::hours(24 * 365 * 40)};
  int accountPanelCloses = 0;
  bool deviceReady = true;
  // One entry for each device wait, in order. An empty list shows that a run stopped before it got
  // as far as asking for a device.
  std::vector<std::pair<TargetPlatform, ProjectSettings>> devicesAskedFor;
  std::shared_ptr<internal::RecordingEditor> editor = std::make_shared<internal::RecordingEditor>();
};

// A window is not made without the neighbours its project changes and loads need; the error
// names the one missing.
TEST_F(ProjectWindowWiring, AMissingRequiredNeighbourIsNamed) {
  struct Case {
    const char* message;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*remove)(ProjectWindowServices&);
  };
  // The first two cases clear a member of services.model and expect the view model's name in the
  // error; the third clears one of the window's own services and expects the window's name.
  for (const auto& [message, remove] : std::vector<Case>{
           {"ProjectManagerViewModel needs the too-new notice centre",
            [](ProjectWindowServices& services) { services.model.schemaCompatibility = nullptr; }},
           {"ProjectManagerViewModel needs the authoring sessions",
            [](ProjectWindowServices& services) { services.model.authoring = nullptr; }},
           {"ProjectManagerView needs the preview's connection reset",
            [](ProjectWindowServices& services) { services.resetCaptureConnectionState = nullptr; }},
       }) {
    SCOPED_TRACE(message);
    // Built anew for each case, so exactly one neighbour is missing and the message cannot come
    // from an earlier removal.
    auto services = servicesFor();
    remove(services);
    try {
      ProjectManagerView view(std::move(services), editor);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "the window was made";
    } catch (const Error& refused) {
      EXPECT_STREQ(refused.what(), message);
    }
  }
}

// The same installed providers are asked before and after a load. They must answer empty first and
// then with the loaded project, which shows that they read the models at each call and hold no
// snapshot from installation.
TEST_F(ProjectWindowWiring, ShowingTheWindowInstallsProvidersThatAnswerFromItsModels) {
  fs::path folder = writeProject("Shop", {nestedTest("Log in", 1, 0)});
  auto window = makeWindow();
  window->configureServices();

  EXPECT_EQ(templateLoads, 1);
  EXPECT_EQ(monitor.starts, 1);
  EXPECT_EQ(fileWatcher.elections, 1);
  EXPECT_EQ(importer.watchStarts, 1);
  EXPECT_TRUE(window->viewModel()->isAutoLoadEnabled.value());
  EXPECT_FALSE(monitor.activeProjectProvider());
  EXPECT_FALSE(platform.currentProjectPathProvider());
  EXPECT_FALSE(fileWatcher.projectLookup());
  EXPECT_FALSE(contextWriter.currentProjectProvider());
  EXPECT_EQ(runRequestWatcher.editorProvider(), editor);
  EXPECT_TRUE(scheduler.executor().testProvider().empty());

  // The loader installed when the window is shown refreshes the list first.
  EXPECT_EQ(loadThroughFileWatcher("Shop"), true);
  EXPECT_EQ(monitor.activeProjectProvider()->name, "Shop");
  EXPECT_EQ(platform.currentProjectPathProvider(), folder);
  EXPECT_EQ(fileWatcher.projectLookup(), (std::pair<std::string, fs::path>{"Shop", folder}));
  EXPECT_EQ(contextWriter.currentProjectProvider(), "Shop");
  EXPECT_EQ(scheduler.executor().testProvider(), editor->tests);
  // A name with no project folder must be answered with false; leaving the watcher without an
  // answer would fail here as a timeout.
  EXPECT_EQ(loadThroughFileWatcher("Missing"), false);

  bool ran = false;
  // The scheduler's executor hands the tests to the window's editor, and the completion callback
  // has to come back once the main executor is drained.
  scheduler.executor().onExecuteTests(editor->tests, {}, [&ran] { ran = true; });
  main.runDue();
  EXPECT_TRUE(ran);
  ASSERT_EQ(editor->runs.size(), 1u);
  EXPECT_EQ(editor->runs[0], editor->tests);
}

// The watcher asks from its own thread; the load happens on the main executor.
TEST_F(ProjectWindowWiring, TheFileWatcherMayAskFromItsOwnThread) {
  writeProject("Shop", {nestedTest("A", 1)});
  auto window = makeWindow();
  window->configureServices();
  // -1 means not answered yet, 0 refused and 1 opened. It is atomic because the callback is
  // created on one thread and may be called on another.
  std::atomic<int> answer{-1};
  std::thread watcher([&] { fileWatcher.projectLoader("Shop", [&answer](bool open) { answer = open ? 1 : 0; }); });
  watcher.join();
  // The asking thread has ended and the main executor has not been run, so an answer here would
  // mean that the load ran on the watcher's thread.
  EXPECT_EQ(answer, -1);
  ASSERT_TRUE(main.runUntil([&answer] { return answer != -1; }, std::chrono::seconds(10)));
  EXPECT_EQ(answer, 1);
}

// The load is followed by an explicit handleProjectChange, and the expectations cover both
// together. The election count is 2 because configureServices already made one.
TEST_F(ProjectWindowWiring, AProjectChangeRewiresTheSchedulerMonitorAndWatcher) {
  fs::path folder = writeProject("Shop", {});
  auto window = makeWindow();
  window->configureServices();
  open(*window, "Shop");
  window->handleProjectChange();

  EXPECT_EQ(captureResets, 1);
  EXPECT_EQ(scheduler.projectsSet, (std::vector<std::optional<fs::path>>{folder}));
  EXPECT_EQ(monitor.clearedPrompts, (std::vector<std::string>{"Shop"}));
  EXPECT_EQ(fileWatcher.elections, 2);

  // From now on the loader does not refresh the list: a project made since is not found.
  writeProject("Later", {});
  EXPECT_EQ(loadThroughFileWatcher("Later"), false);
  // Refreshing by hand makes the same folder loadable, which proves that the refusal above came
  // from the old list and not from the folder.
  window->viewModel()->refreshAvailableProjects();
  EXPECT_EQ(loadThroughFileWatcher("Later"), true);

  // Closing is also a project change: the capture connection is reset a second time, and the
  // scheduler is given an empty path so that it does not keep the old folder.
  window->viewModel()->closeProject(*editor);
  window->handleProjectChange();
  EXPECT_EQ(captureResets, 2);
  EXPECT_EQ(scheduler.projectsSet.back(), std::nullopt);
}

TEST_F(ProjectWindowWiring, TheScheduleMonitorSwitchesProjectsThroughARefreshedList) {
  auto window = makeWindow();
  window->configureServices();
  // Written after configureServices, so the switch can find it only by refreshing the list itself.
  writeProject("Shop", {nestedTest("A", 1)});
  monitor.onSwitchToProject("Shop");
  // The result of the wait is not checked here; on a timeout the assertion on the loaded project
  // fails instead.
  main.runUntil([&] { return editor->currentProject.has_value(); }, std::chrono::seconds(10));
  ASSERT_TRUE(window->viewModel()->project.value());
  EXPECT_EQ(window->viewModel()->project.value()->name, "Shop");
}

// configureServices is not called, so these effects come from handleAuthenticationChange alone.
// Templates are loaded on both changes, giving 1 and then 2, while the account panel closes on
// sign-out only.
TEST_F(ProjectWindowWiring, SignInRefreshesSignOutClosesTheProjectAndThePanel) {
  writeProject("Shop", {});
  auto window = makeWindow();
  window->handleAuthenticationChange(true);
  EXPECT_TRUE(window->viewModel()->availableProjects.value().contains("Shop"));
  EXPECT_EQ(templateLoads, 1);
  EXPECT_EQ(accountPanelCloses, 0);

  open(*window, "Shop");
  window->handleAuthenticationChange(false);
  EXPECT_FALSE(window->viewModel()->project.value());
  EXPECT_FALSE(editor->currentProject);
  EXPECT_EQ(templateLoads, 2);
  EXPECT_EQ(accountPanelCloses, 1);
}

// Providers are replaced, not stacked: closing the second window does not bring the first one's
// back. They stay installed and must cope with their window being gone until another window
// configures its services.
TEST_F(ProjectWindowWiring, TheWindowShownLastOwnsEveryProviderAndAClosedOneAnswersNothing) {
  writeProject("Shop", {nestedTest("A", 1)});
  auto first = makeWindow();
  first->configureServices();
  auto otherEditor = std::make_shared<internal::RecordingEditor>();
  auto second = std::make_unique<ProjectManagerView>(servicesFor(), otherEditor);
  second->configureServices();
  EXPECT_EQ(runRequestWatcher.editorProvider(), otherEditor);

  second.reset();
  // Drops the test's own reference too, so that it does not keep the closed window's editor alive.
  otherEditor.reset();
  EXPECT_EQ(loadThroughFileWatcher("Shop"), false);
  EXPECT_FALSE(monitor.activeProjectProvider());
  EXPECT_FALSE(platform.currentProjectPathProvider());
  EXPECT_FALSE(contextWriter.currentProjectProvider());

  // The auto-run callback of the closed window is still installed. The agent waiting on this
  // request must get an error and not silence.
  importer.lastRequestId = "req-9";
  importer.pendingOnAutoRun({});
  ASSERT_EQ(feedback.failures.size(), 1u);
  EXPECT_EQ(feedback.failures[0].status, core::AgentRunStatus::error);
  EXPECT_EQ(feedback.failures[0].message, "Something went wrong starting the run.");

  // Showing the first window again is what gives it the providers back.
  first->configureServices();
  EXPECT_EQ(loadThroughFileWatcher("Shop"), true);
}

TEST_F(ProjectWindowWiring, AnAutomaticRunThatCannotStartTellsTheAgentWhy) {
  writeProject("Empty", {});
  auto window = makeWindow();
  struct Case {
    const char* name;
    std::optional<std::string> project;
    std::optional<std::string> requestId;
    std::optional<std::string> want;
  };
  // The order matters because one window serves all cases: the first must run before any project
  // is open, and the later two open Empty.
  for (const auto& c : std::vector<Case>{
           {"no project", std::nullopt, "r1", "The imported project could not be opened for the run."},
           {"no tests", "Empty", "r2", "The imported project has no tests to run."},
           {"no request id", "Empty", std::nullopt, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    feedback.failures.clear();
    if (c.project) open(*window, *c.project);
    importer.lastRequestId = c.requestId;
    // A test is passed in every case, yet Empty does not contain it. The "no tests" answer
    // therefore depends on the open project and not on the list being non-empty.
    window->runImportedTests({nestedTest("A", 1)});
    main.runDue();
    if (c.want) {
      ASSERT_EQ(feedback.failures.size(), 1u);
      EXPECT_EQ(feedback.failures[0].requestId, *c.requestId);
      EXPECT_EQ(feedback.failures[0].status, core::AgentRunStatus::error);
      EXPECT_EQ(feedback.failures[0].message, *c.want);
      EXPECT_FALSE(feedback.failures[0].blocked);
    } else {
      EXPECT_TRUE(feedback.failures.empty());
    }
    // Each of these runs must stop before a device is asked for and before anything reaches the
    // executor.
    EXPECT_TRUE(devicesAskedFor.empty());
    EXPECT_TRUE(scheduler.recordingExecutor().requests.empty());
  }
}

// The tests are passed in the reverse of their project order, and both the reported ids and the
// executed requests must follow the passed order.
TEST_F(ProjectWindowWiring, AnAutomaticRunExecutesEachTestAsADirectTriggerEventHoldingTheGateOnlyMeanwhile) {
  auto first = nestedTest("Log in", 1, 0);
  auto second = nestedTest("Check out", 1, 1);
  fs::path folder = writeProject("Shop", {first, second});
  ProjectSettings stored;
  stored.activePlatform = TargetPlatform::android;
  stored.avdName = "Pixel";
  settingsStorage.save(stored, folder);
  platform.platform = TargetPlatform::android;
  auto window = makeWindow();
  open(*window, "Shop");
  // Gives the scheduler the loaded project. Without a scheduler project the direct run would skip
  // its tests.
  window->handleProjectChange();
  importer.lastRequestId = "req-1";

  window->runImportedTests({second, first});
  EXPECT_TRUE(devicesAskedFor.empty());  // starts from the main loop
  main.runDue();

  ASSERT_EQ(devicesAskedFor.size(), 1u);
  EXPECT_EQ(devicesAskedFor[0].first, TargetPlatform::android);
  EXPECT_EQ(devicesAskedFor[0].second, stored);
  ASSERT_EQ(feedback.started.size(), 1u);
  EXPECT_EQ(feedback.started[0], (std::pair<std::string, std::vector<base::Uuid>>{"req-1", {second->id(), first->id()}}));
  const auto& requests = scheduler.recordingExecutor().requests;
  ASSERT_EQ(requests.size(), 2u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& event = requests[i].event;
    EXPECT_EQ(event.name, "Direct Trigger");
    EXPECT_TRUE(event.isEnabled);
    EXPECT_EQ(event.target, ScheduleTarget::singleTest(i == 0 ? second->id() : first->id()));
    EXPECT_EQ(event.trigger, ScheduleTrigger::onRequest());
    EXPECT_EQ(event.targetPlatform, TargetPlatform::android);
    EXPECT_FALSE(event.pinnedDevice);
    EXPECT_EQ(event.createdAt, clock.now());
    // The event is made for this run alone, so it carries no run history and no next time.
    EXPECT_FALSE(event.lastRunAt || event.nextRunAt || event.lastRunStatus || event.lastRunWasInfrastructure);
    EXPECT_EQ(requests[i].settings, stored);
    EXPECT_EQ(requests[i].buildFirst, false);
    EXPECT_FALSE(requests[i].parameterOverrides || requests[i].onPhase);
    EXPECT_TRUE(scheduler.recordingExecutor().gateHeldDuringExecution[i]);
  }
  EXPECT_NE(requests[0].event.id, requests[1].event.id);
  // The gate is taken once per test, not once per run: two tests give two acquires and two
  // releases.
  EXPECT_EQ(scheduler.gate().acquires, 2);
  EXPECT_EQ(scheduler.gate().releases, 2);
  EXPECT_FALSE(scheduler.gate().held);
  EXPECT_EQ(feedback.completed, (std::vector<std::string>{"req-1"}));
  EXPECT_FALSE(scheduler.lastError.value());
}

// A test that waits for the gate while the window changes project runs with the settings of the
// project it then runs in; with no project left it is skipped with the window's error.
TEST_F(ProjectWindowWiring, ADirectRunReadsTheSettingsOfTheProjectItHasOnceTheGateIsItsOwn) {
  fs::path shop = writeProject("Shop", {});
  fs::path other = writeProject("Other", {});
  ProjectSettings shopSettings;
  shopSettings.avdName = "Shop phone";
  settingsStorage.save(shopSettings, shop);
  ProjectSettings otherSettings;
  otherSettings.avdName = "Other phone";
  settingsStorage.save(otherSettings, other);
  auto window = makeWindow();
  scheduler.setProject(shop);
  auto& executor = scheduler.recordingExecutor();
  scheduler.gate().acquire([] {});  // another run holds the gate
  // With the gate taken, the run has to wait before its first test. The Project passed here still
  // names Shop, while the settings must come from the scheduler's project at the time the gate is
  // won.
  window->runImportedTestsDirectly(Project{base::Uuid::random(), "Shop", shop, {}}, std::nullopt,
                                   {base::Uuid::random(), base::Uuid::random()});
  EXPECT_TRUE(executor.requests.empty());
  scheduler.setProject(other);
  // Keeps the first test unanswered after the release, which leaves room to close the project
  // between the two tests.
  executor.holdAnswers = true;
  scheduler.gate().release();
  ASSERT_EQ(executor.requests.size(), 1u);
  EXPECT_EQ(executor.requests[0].settings.avdName, "Other phone");
  scheduler.currentProjectPath.reset();  // the project closes while the first test runs
  // Answering the first test lets the run go on to the second. That one finds no project, so the
  // request count stays at 1 and the gate must still end up free.
  executor.held[0].first(executor.held[0].second);
  main.runDue();
  EXPECT_EQ(executor.requests.size(), 1u);
  EXPECT_EQ(scheduler.lastError.value(), ProjectManagerView::kNoProjectSelected);
  EXPECT_FALSE(scheduler.gate().held);
}

TEST_F(ProjectWindowWiring, AScheduledRunWaitingOnTheGateGoesBetweenTwoTestsOfADirectRun) {
  fs::path folder = writeProject("Shop", {});
  auto window = makeWindow();
  scheduler.setProject(folder);
  auto& executor = scheduler.recordingExecutor();
  executor.holdAnswers = true;
  bool done = false;
  window->runImportedTestsDirectly(Project{base::Uuid::random(), "Shop", folder, {}}, std::nullopt,
                                   {base::Uuid::random(), base::Uuid::random()}, [&done] { done = true; });
  ASSERT_EQ(executor.requests.size(), 1u);
  bool otherRan = false;
  // Queues behind the first test, which is still unanswered and so still holds the gate.
  scheduler.gate().acquire([&] { otherRan = true; });
  EXPECT_FALSE(otherRan);

  // Meant for the second request; the first is already held with its own result, which is given
  // "App crashed" below. lastError should thus go from "App crashed" to empty to "Build failed".
  executor.nextError = "Build failed";
  auto [answer, result] = executor.held[0];
  result.error = "App crashed";
  answer(result);
  EXPECT_TRUE(otherRan);  // the waiter gets the gate before the run's second test
  EXPECT_EQ(scheduler.lastError.value(), "App crashed");
  // Draining the main loop must not start the second test, because the waiter now holds the gate
  // and keeps it until the test releases it.
  main.runDue();
  EXPECT_EQ(executor.requests.size(), 1u);
  scheduler.gate().release();
  EXPECT_EQ(executor.requests.size(), 2u);
  EXPECT_FALSE(scheduler.lastError.value());  // cleared once the next test holds the gate
  executor.held[1].first(executor.held[1].second);
  main.runDue();
  EXPECT_TRUE(done);
  EXPECT_EQ(scheduler.lastError.value(), "Build failed");
}

// A run with a request id is refused when no device is ready, and the word in the message follows
// the platform: simulator for iOS, emulator for Android. A run without an id has no agent to tell
// and goes ahead.
TEST_F(ProjectWindowWiring, WithoutADeviceTheAgentIsToldItIsBlockedUnlessNobodyAsked) {
  fs::path folder = writeProject("Shop", {});
  scheduler.setProject(folder);
  deviceReady = false;
  auto window = makeWindow();
  for (auto [asked, word] : std::vector<std::pair<TargetPlatform, std::string>>{{TargetPlatform::iOS, "simulator"},
                                                                               {TargetPlatform::android, "emulator"}}) {
    SCOPED_TRACE(word);
    platform.platform = asked;
    feedback.failures.clear();
    bool done = false;
    window->runImportedTestsDirectly(Project{base::Uuid::random(), "Shop", folder, {}}, "req-2", {base::Uuid::random()},
                                     [&done] { done = true; });
    EXPECT_TRUE(done);
    ASSERT_EQ(feedback.failures.size(), 1u);
    const auto& failure = feedback.failures[0];
    EXPECT_EQ(failure.status, core::AgentRunStatus::blocked);
    EXPECT_EQ(failure.message, "Quarnel could not provision a " + word + " for the run.");
    ASSERT_TRUE(failure.blocked);
    EXPECT_EQ(failure.blocked->code, "noDeviceConnected");
    EXPECT_EQ(failure.blocked->message,
              "Quarnel tried to boot + connect a " + word +
                  " itself and failed — either none exists on this machine (create one in Xcode/Android Studio) or it "
                  "failed to boot. Do NOT boot devices out-of-band; fix the device list and call run_test again.");
    EXPECT_TRUE(feedback.started.empty());
    EXPECT_TRUE(feedback.completed.empty());
  }
  EXPECT_TRUE(scheduler.recordingExecutor().requests.empty());

  // deviceReady is still false; only the missing request id differs from the runs above, and this
  // time the test reaches the executor.
  window->runImportedTestsDirectly(Project{base::Uuid::random(), "Shop", folder, {}}, std::nullopt, {base::Uuid::random()});
  main.runDue();
  EXPECT_EQ(scheduler.recordingExecutor().requests.size(), 1u);
}

// Covers three skipped tests and an empty list. Both must report completion, or the agent would
// wait for a run that has nothing left to do.
TEST_F(ProjectWindowWiring, WithoutASchedulerProjectEveryTestIsSkippedAndTheRunStillCompletes) {
  auto window = makeWindow();
  for (std::size_t count : {3u, 0u}) {
    SCOPED_TRACE(count);
    feedback.completed.clear();
    std::vector<base::Uuid> ids;
    for (std::size_t i = 0; i < count; ++i) ids.push_back(base::Uuid::random());
    window->runImportedTestsDirectly(Project{base::Uuid::random(), "Shop", root / "Shop", {}}, "req-3", ids);
    main.runDue();
    EXPECT_EQ(feedback.completed, (std::vector<std::string>{"req-3"}));
  }
  // Read after both passes, so the error must still stand once the empty run has finished.
  EXPECT_EQ(scheduler.lastError.value(), "No project selected");
  EXPECT_TRUE(scheduler.recordingExecutor().requests.empty());
  // With no project to run in, the gate is not even asked for, so skipped tests cannot delay other
  // runs.
  EXPECT_EQ(scheduler.gate().acquires, 0);
}

}  // namespace
}  // namespace quarnel::projects

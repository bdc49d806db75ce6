#include "app/shell/application_services.hpp"
#include "app/shell/testing/whole_application.hpp"
#include "app/shell/scheduling_services.hpp"
#include "app/shell/account_services.hpp"
#include "app/shell/agent_group.hpp"
#include "app/shell/editor_runs.hpp"
#include "app/shell/instance_services.hpp"
#include "app/shell/platform_services.hpp"
#include "app/shell/preview_services.hpp"
#include "app/shell/project_services.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "testing/capturing_log_sink.hpp"
#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_services.hpp"
#include "app/exploration/planner_context.hpp"
#include "app/exploration/round_support.hpp"
#include "app/instances/launch_guards.hpp"
#include "app/ui/authoring/author_tests_view_model.hpp"
#include "app/ui/authoring/authoring_looks.hpp"
#include "base/serial_queue.hpp"
#include "app/agent_bridge/coding_client_integration.hpp"
#include "app/automation/automation_command_center.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/projects/project_manager_view.hpp"
#include "app/scheduler/scheduler_service.hpp"
#include "app/shell/engine_services.hpp"
#include "app/shell/internal/adapters.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/healing/transcript_store.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/injection/analysis_view_model.hpp"
#include "app/injection/event_injection_mode.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/costs/cost_estimation_service.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/inference/local/local_support_manager.hpp"
#include "app/automation/engine_hooks.hpp"
#include "app/history/editor_run_data.hpp"
#include "app/history/history_storage.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/segmentation_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/environment/runtime_config.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/hardware_claim_watcher.hpp"
#include "app/instances/project_presence_registry.hpp"
#include "app/instances/sibling_auth_bridge.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/direct_stream/logind_sleep_signal.hpp"
#include "app/platform/direct_stream/scrcpy_frame_source.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/direct_stream/wake_recovery.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/projects/project.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "app/suites/suite_service.hpp"
#include "base/files.hpp"
#include "base/secret_store.hpp"
#include "core/agent_paths.hpp"
#include "core/explore_request.hpp"
#include "core/result_envelope.hpp"
#include "core/run_request.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/h264/h264_fixture.hpp"
#include "testing/backend/loopback_backend.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/logind/logind_standin.hpp"
#include "testing/manual_executor.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"
#include "testing/vision/screens.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::shell {
namespace {
TEST_F(WholeApplication, StartsSignsInOpensAProjectAndStopsInOrder) {
  backend.addUser("ada@example.com", "correct horse", true);
  testing::BackendResponse runtimeConfig;
  runtimeConfig.body = R"({"schemaVersion":1})";
  backend.setRuntimeConfig(runtimeConfig);
  ApplicationServices app(inputs());

  // The coordinator is up, and the start-up made the folders and fetched the configuration.
  EXPECT_TRUE(app.instances().coordinator().isStarted());
  EXPECT_TRUE(app.instances().claims().isStarted());
  EXPECT_TRUE(app.instances().bus().isStarted());
  EXPECT_TRUE(app.instances().authBridge().isStarted());
  EXPECT_TRUE(app.instances().hardwareClaimWatcher().isStarted());
  EXPECT_TRUE(sleepSignal->subscribed);
  EXPECT_TRUE(fs::is_directory(home.dataHome() / "Quarnel" / "AgentImports"));
  EXPECT_TRUE(fs::is_directory(projects::currentProjectsRoot()));
  // The runtime configuration is a launch task: nothing was fetched while the start-up ran,
  // and the task posted then fetches it on a worker once the main loop runs.
  EXPECT_EQ(backend.count("GET /runtime-config.json"), 0);
  EXPECT_FALSE(app.account().runtimeConfig()->currentPayload());
  main->runDue();
  EXPECT_TRUE(eventually([&] { return backend.count("GET /runtime-config.json") == 1; }));
  // The platform configuration reads a project's platform through the settings storage.
  ASSERT_NE(app.platform().configuration().projectSettings, nullptr);
  // The registry the client runs on has both engines, and the settings' manager shares them.
  EXPECT_TRUE(app.account().inferenceClient()->dependencies().localModels->engine());
  EXPECT_TRUE(app.account().inferenceClient()->dependencies().localModels->claudeEngine());
  ASSERT_TRUE(app.account().costScopes());

  fs::path shop = writeProject(app.projects().projectFiles());
  auto window = app.makeWindow();
  auto& screen = window->presentation();
  window->shown();
  EXPECT_EQ(screen.face(), projects::ProjectWindowFace::signInLanding);

  // Sign-in blocks its own thread; the flag reaches the window through the main loop.
  auto signIn = std::async(std::launch::async, [&] { app.account().auth().signIn("ada@example.com", "correct horse"); });
  ASSERT_TRUE(main->runUntil([&] { return app.account().auth().isAuthenticatedObservable().value(); }));
  signIn.get();
  EXPECT_EQ(screen.face(), projects::ProjectWindowFace::actionsLanding);
  EXPECT_TRUE(window->viewModel()->availableProjects.value().contains("Shop"));

  window->presentation().showOpenProjectDialog();
  auto* dialog = screen.openProjectDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->select("Shop");
  dialog->open();
  ASSERT_TRUE(main->runUntil([&] { return window->viewModel()->project.value().has_value(); }));
  EXPECT_EQ(screen.face(), projects::ProjectWindowFace::projectScreen);
  EXPECT_EQ(app.projects().editor()->currentProject->name, "Shop");
  // The window is this instance's presence in the project.
  EXPECT_EQ(app.instances().presence().boundProjectPath(), instances::ProjectPresenceRegistry::standardizedPath(shop));
  // The window points the root's scheduler at the project it opened.
  ASSERT_TRUE(app.scheduling().scheduler().currentProjectPath);
  EXPECT_EQ(instances::ProjectPresenceRegistry::standardizedPath(*app.scheduling().scheduler().currentProjectPath),
            instances::ProjectPresenceRegistry::standardizedPath(shop));
  // The engine's hook records into the editor's project, and the editor's reset takes it away.
  auto finished = model::Test::make(base::Uuid::random(), "Recorded", {}, 0);
  ASSERT_TRUE(app.projects().runRecorder());
  app.projects().runRecorder()->recordTestRun(*finished, app.projects().editor()->currentProject->path, std::nullopt);
  // Drafted where the run ended, saved on the main loop.
  ASSERT_TRUE(main->runUntil([&] { return app.projects().editorRunData().hasRunHistory(*finished); }));
  const fs::path captures = app.projects().editor()->currentProject->path / "Captures" / finished->id().string();
  fs::create_directories(captures / "session");
  app.projects().editorRunData().resetTestData(*finished);
  EXPECT_FALSE(app.projects().editorRunData().hasRunHistory(*finished));
  EXPECT_FALSE(fs::exists(captures));
  // Scheduled runs show their progress on the overlay the window reads.
  EXPECT_EQ(app.scheduling().scheduler().executor().progress, &app.scheduling().runProgress());

  window->gone();
  EXPECT_FALSE(app.instances().presence().boundProjectPath());
  window.reset();

  app.shutDown();
  EXPECT_EQ(app.shutDownSteps(), (std::vector<std::string>{"hardwareClaimWatcher", "authBridge", "presence", "bus",
                                                            "claimsRegistry", "sleepObserver"}));
  EXPECT_FALSE(app.instances().coordinator().isStarted());
  EXPECT_FALSE(sleepSignal->subscribed);
  app.shutDown();  // once
  EXPECT_EQ(app.shutDownSteps().size(), 6u);
}

// The running record is written off the launch's path; one stopped straight after its start
// still leaves no record of itself behind for the next launch's single-instance check.
TEST_F(WholeApplication, AStopRightAfterTheStartLeavesNoRunningRecord) {
  const auto records = instances::RunningInstances::folder(home.dataHome() / "Quarnel");
  for (int round = 0; round < 3; ++round) {
    ApplicationServices app(inputs());
    app.shutDown();
    std::error_code error;
    EXPECT_TRUE(!fs::exists(records, error) || fs::is_empty(records, error)) << "round " << round;
  }
}

TEST_F(WholeApplication, AgentServicesRecoverThenTakeRequestsAsTheLeader) {
  ApplicationServices app(inputs());
  core::AgentRunResult::Fields left;
  left.requestId = "11111111-2222-4333-8444-555566667777";
  left.source = "run_test";
  left.status = core::AgentRunStatus::running;
  left.updatedAt = clock->now();
  core::AgentRunResult(left).write();

  app.startAgentServices();
  EXPECT_EQ(app.agents().bridge()->recovery().closed, 1);
  EXPECT_TRUE(fs::exists(core::AgentPaths::agentActivityFile()));
  ASSERT_TRUE(main->runUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));

  core::AgentRunRequest request;
  request.requestId = "aaaaaaaa-2222-4333-8444-555566667777";
  request.projectName = "Nowhere";
  request.write();
  auto envelope = core::AgentRunResult::fileURL(request.requestId);
  ASSERT_TRUE(main->runUntil([&] {
    auto result = core::AgentRunResult::read(envelope);
    return result && result->terminal();
  }));
  EXPECT_EQ(core::AgentRunResult::read(envelope)->status(), "blocked");
  app.shutDown();
}

TEST_F(WholeApplication, TheEngineDrawsTouchesWhereTheInterfaceShowsThem) {
  auto in = inputs();
  auto touches = std::make_shared<automation::TouchIndicators>();
  in.touchIndicators = touches;
  ApplicationServices app(std::move(in));
  EXPECT_EQ(&app.engine().commandCenter().touchIndicators(), touches.get());
  app.shutDown();
}

// An emulator an earlier run booted and left behind, which no window claims, is shut down by
// a launch task once the launch has returned.
TEST_F(WholeApplication, AnOrphanedEmulatorFromAnEarlierRunIsShutDownAfterTheLaunch) {
  const auto orphan = testing::AndroidStandIn::uniqueAVDName("Orphan");
  android.defineAVD(orphan);
  android.startEmulatorProcess(orphan);
  ASSERT_TRUE(android.waitForDevice(orphan));
  platform::BootLedger::record("avd-" + orphan);
  ApplicationServices app(inputs());
  ASSERT_TRUE(main->runUntil([&] { return platform::BootLedger::entries("avd-").empty(); }));
  EXPECT_TRUE(app.platform().emulators().runningAVDNames().empty());
  app.shutDown();
}

// logind's sleep signal, sent on a bus of the test's own, takes the engine's emulator down
// before the sleep and binds it again once the wake has settled.
TEST_F(WholeApplication, ALogindSleepDropsTheEmulatorAndTheWakeBindsItAgain) {
  testing::PrivateBus bus;
  auto in = inputs();
  auto logind = std::make_shared<platform::direct_stream::LogindSleepSignal>(
      *main, platform::direct_stream::LogindSleepSignal::Options{.busAddress = bus.address()});
  in.sleepSignal = logind;
  in.devicePreview = true;  // as in the window: an emulator's frames reach it as polled screencaps
  const auto avd = testing::AndroidStandIn::uniqueAVDName("Sleeper");
  android.defineAVD(avd);
  ApplicationServices app(std::move(in));
  // Booted by the program itself, as a person's first run would: one it did not launch is refused.
  ASSERT_TRUE(app.platform().emulators().startEmulator(avd));
  ASSERT_TRUE(app.platform().emulators().waitForBoot(avd, 30));
  app.platform().emulators().release(avd);
  ASSERT_EQ(logind->waitWhile(platform::direct_stream::LogindSleepSignal::Status::connecting, std::chrono::seconds(10)),
            platform::direct_stream::LogindSleepSignal::Status::listening);
  app.platform().configuration().setCurrentPlatform(platform::TargetPlatform::android);
  auto& coordinator = app.engine().activeTarget();
  const auto target = coordinator.defaultTarget();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->key, avd);
  coordinator.activate(*target, 0);
  ASSERT_TRUE(coordinator.hasCurrentTarget());

  testing::LogindStandIn login(bus.address());
  login.prepareForSleep({true});
  ASSERT_TRUE(main->runUntil([&] { return !coordinator.hasCurrentTarget(); }));
  // The drop's teardown stops the preview asking the sleeping device for screens.
  ASSERT_TRUE(main->runUntil([&] { return !app.preview()->analysis().isPolling(); }));
  login.prepareForSleep({false});
  ASSERT_TRUE(main->runUntil([&] { return app.devices().sleepObserver()->hasResumeTask(); }));
  main->advance(platform::direct_stream::SystemSleepObserver::wakeSettleDelay + std::chrono::milliseconds(100));
  // The re-activation lists the devices and binds off the main loop, answering on it.
  ASSERT_TRUE(main->runUntil([&] { return coordinator.current() && !coordinator.isActivating(); }));
  EXPECT_EQ(coordinator.current()->key, avd);
  EXPECT_FALSE(app.devices().sleepObserver()->reconnectOnWake());
  // What a person sees: the preview shows the emulator's screens again.
  EXPECT_TRUE(app.preview()->analysis().isPolling());
  EXPECT_TRUE(app.preview()->analysis().isSimulatorConnected());
  coordinator.deactivate();
  app.shutDown();
}

// A declared outage holds what runs unattended: the scheduler's device side answers that it
// is on, and a trigger file dropped meanwhile is set aside rather than run.
TEST_F(WholeApplication, ADeclaredOutageHoldsScheduledRunsAndSetsTriggerFilesAside) {
  ApplicationServices app(inputs());
  bool outage = false;
  app.setOutageProbe([&] { return outage; });
  EXPECT_FALSE(app.engine().runPreparation().outageActive());
  outage = true;
  EXPECT_TRUE(app.engine().runPreparation().outageActive());

  const fs::path triggers = environment::userDataRoot() / "Triggers";
  fs::create_directories(triggers);
  base::writeFileAtomically(triggers / "nightly.trigger.json",
                            R"({"projectName":"Shop","buildFirst":false,"run":"allEnabled"})");
  app.scheduling().fileWatcher().scanTriggerFiles();
  const fs::path deferred = environment::userDataRoot() / "Processed" / "deferred-outage";
  ASSERT_TRUE(main->runUntil([&] { return fs::is_directory(deferred) && !fs::is_empty(deferred); }));
  EXPECT_FALSE(fs::exists(triggers / "nightly.trigger.json"));
  EXPECT_FALSE(app.scheduling().scheduler().isExecuting.value());
  app.shutDown();
}

// A schedule event that falls due during an outage is held, not skipped: it stays due and
// runs at the first check after the outage ends.
TEST_F(WholeApplication, AnOutageHoldsADueScheduleEventThatRunsWhenTheOutageEnds) {
  backend.addUser("ada@example.com", "correct horse", true);
  ApplicationServices app(inputs());
  auto signIn = std::async(std::launch::async, [&] { app.account().auth().signIn("ada@example.com", "correct horse"); });
  ASSERT_TRUE(main->runUntil([&] { return app.account().auth().isAuthenticatedObservable().value(); }));
  signIn.get();
  bool outage = true;
  app.setOutageProbe([&] { return outage; });
  fs::path shop = writeProject(app.projects().projectFiles());
  auto& scheduler = app.scheduling().scheduler();
  scheduler.setProject(shop);
  auto event = projects::ProjectManagerView::directTriggerEvent(base::Uuid::random(), core::TargetPlatform::android,
                                                               clock->now());
  event.name = "Nightly";
  event.trigger = projects::ScheduleTrigger::every({.intervalType = projects::RecurringSchedule::IntervalType::daily});
  scheduler.importEvents({event});
  ASSERT_TRUE(scheduler.events.value().at(0).nextRunAt);
  std::vector<base::Uuid> started;
  auto watching = scheduler.executingEventId.subscribe([&](const std::optional<base::Uuid>& id) {
    if (id) started.push_back(*id);
  });
  clock->advance(std::chrono::hours(25));

  scheduler.checkDueEvents();
  main->runDue();
  EXPECT_TRUE(started.empty());
  const auto held = scheduler.events.value().at(0);
  EXPECT_FALSE(held.lastRunAt) << "held, not recorded as skipped";
  ASSERT_TRUE(held.nextRunAt);
  EXPECT_LE(*held.nextRunAt, clock->now()) << "still due";

  outage = false;
  scheduler.checkDueEvents();
  ASSERT_TRUE(main->runUntil([&] { return !started.empty(); }));
  EXPECT_EQ(started.front(), event.id);
  ASSERT_TRUE(main->runUntil([&] { return !scheduler.isExecuting.value() && scheduler.events.value().at(0).lastRunAt; }));
  app.shutDown();
}

// The setup screen's clients are looked for in the user's home, never somewhere fixed.
TEST_F(WholeApplication, CodingClientSetupLooksInTheUsersHome) {
  ApplicationServices app(inputs());
  auto& setup = app.agents().aiIntegration();
  setup.refreshDetections();
  ASSERT_TRUE(main->runUntil([&] { return !setup.detections().empty(); }));
  for (const auto& detection : setup.detections()) {
    EXPECT_EQ(detection.configPath.string().rfind(home.root().string(), 0), 0u) << detection.configPath;
  }
  app.shutDown();
}

TEST_F(WholeApplication, ARefusedLaunchLeavesNothingRunning) {
  testing::ScopedEnvironment authorized("QUARNEL_AUTHORIZED_BY_PRIMARY_PID", "1");
  ApplicationInputs in = inputs();
  in.probe = [](const fs::path&) { return instances::FileSystemFacts{0, "nfs4"}; };
  int alerts = 0;
  in.presentAlert = [&](const std::string&, const std::string&) { ++alerts; };
  EXPECT_THROW(ApplicationServices app(std::move(in)), LaunchRefusedError);
  EXPECT_EQ(alerts, 1);
  EXPECT_FALSE(sleepSignal->subscribed);
}

// Tokens live in the store a graph is handed, never in the process: a later graph with a store
// of its own starts signed out, and one handed the first store again resumes its session.
TEST_F(WholeApplication, ReadsItsTokensFromTheStoreItIsHanded) {
  backend.addUser("ada@example.com", "correct horse", true);
  ApplicationInputs first = inputs();
  const auto kept = first.secretStore;
  {
    ApplicationServices app(std::move(first));
    auto& auth = app.account().auth();
    auto signIn = std::async(std::launch::async, [&] { auth.signIn("ada@example.com", "correct horse"); });
    ASSERT_TRUE(main->runUntil([&] { return auth.isAuthenticatedObservable().value(); }));
    signIn.get();
    app.shutDown();
  }
  EXPECT_TRUE(environment::QuarnelKeychain(kept).holdsSession());
  {
    ApplicationServices fresh(inputs());
    EXPECT_FALSE(fresh.account().auth().hasStoredSession());
    EXPECT_FALSE(fresh.account().auth().isAuthenticated());
    fresh.shutDown();
  }
  ApplicationInputs again = inputs();
  again.secretStore = kept;
  ApplicationServices resumed(std::move(again));
  EXPECT_TRUE(resumed.account().auth().isAuthenticated());
  resumed.shutDown();
}

TEST_F(WholeApplication, MissingInputsAreNamedAtConstruction) {
  ApplicationInputs in = inputs();
  in.secretStore = nullptr;
  try {
    ApplicationServices app(std::move(in));
    FAIL() << "made a graph without a secret store";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "ApplicationServices needs a secret store");
  }
}


// Counts the holds a run takes and gives back.

TEST_F(EngineRuns, ADirectTriggerRunsTestsOnTheDeviceAndRecordsHowTheyEnded) {
  ApplicationServices app(engineInputs());
  const auto avd = defineLoginEmulator();
  const fs::path shop = projects::currentProjectsRoot() / "Shop";
  fs::create_directories(shop);
  auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email"), typing("ada"), tapOn("Log in")}, 0);
  auto broken = model::Test::make(base::Uuid::random(), "Checkout", {tapOn("Checkout")}, 0);
  app.projects().editor()->tests = {login, broken};
  app.scheduling().scheduler().setProject(shop);

  auto passed = trigger(app, login);
  EXPECT_EQ(passed.status, projects::ScheduleEvent::RunStatus::success) << passed.error.value_or("");
  // The preparation booted the emulator and bound it as the engine's target.
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  ASSERT_FALSE(serial.empty());
  EXPECT_EQ(passed.testsRun, 1);
  EXPECT_EQ(passed.testsPassed, 1);
  EXPECT_EQ(deviceLog(serial), (std::vector<std::string>{"tap", "text ada", "tap"}));
  EXPECT_EQ(android.deviceState(serial)["fields"]["e1"], "ada");
  // The run held the idle inhibitor and the test-run claim, and gave both back.
  EXPECT_EQ(inhibitor->reasons, (std::vector<std::string>{"Quarnel test run: Log in"}));
  EXPECT_EQ(inhibitor->held.load(), 0);
  EXPECT_TRUE(app.instances().claims().holders(instances::ClaimKind::testRun).empty());
  auto runs = history::HistoryStorage::readRunsFile(history::HistoryStorage::runsFile(login->id(), shop));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].status, history::TestRunStatus::passed);
  // The record names the capture session the run was recorded in.
  auto session = capture::CaptureStorage::latestSession(login->id(), shop);
  ASSERT_TRUE(session);
  EXPECT_EQ(runs[0].captureSessionId, session->id);

  android.clearLog(serial);
  auto failed = trigger(app, broken);
  EXPECT_EQ(failed.status, projects::ScheduleEvent::RunStatus::failed);
  EXPECT_EQ(failed.testsRun, 1);
  EXPECT_EQ(failed.testsPassed, 0);
  EXPECT_TRUE(deviceLog(serial).empty());
  auto brokenRuns = history::HistoryStorage::readRunsFile(history::HistoryStorage::runsFile(broken->id(), shop));
  ASSERT_EQ(brokenRuns.size(), 1u);
  EXPECT_EQ(brokenRuns[0].status, history::TestRunStatus::failed);
  EXPECT_EQ(inhibitor->held.load(), 0);
  EXPECT_TRUE(app.instances().claims().holders(instances::ClaimKind::testRun).empty());
  app.shutDown();
}

// Each tap of a run shows on the preview and is stamped on the bound frame stream, whose health
// check then restarts a stream that stops answering instead of replaying its last frame.
TEST_F(EngineRuns, TheTapsOfARunReachThePreviewAndTheFrameStream) {
  struct Taps final : automation::TouchIndicators {
    void showTap(double x, double y) override {
      std::lock_guard lock(mutex);
      points.emplace_back(x, y);
    }
    std::size_t count() {
      std::lock_guard lock(mutex);
      return points.size();
    }
    std::mutex mutex;
    std::vector<std::pair<double, double>> points;
  };
  auto taps = std::make_shared<Taps>();
  auto in = engineInputs();
  in.touchIndicators = taps;
  ApplicationServices app(std::move(in));
  defineLoginEmulator();
  const fs::path shop = projects::currentProjectsRoot() / "Shop";
  fs::create_directories(shop);
  auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email"), typing("ada"), tapOn("Log in")}, 0);
  app.projects().editor()->tests = {login};
  app.scheduling().scheduler().setProject(shop);
  const auto started = clock->now();

  auto result = trigger(app, login);
  ASSERT_EQ(result.status, projects::ScheduleEvent::RunStatus::success) << result.error.value_or("");
  EXPECT_EQ(taps->count(), 2u);
  for (const auto& [x, y] : taps->points) {
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 1);
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 1);
  }
  auto& stream = app.devices().screenCapture();
  ASSERT_TRUE(stream.directTargetKey());
  ASSERT_TRUE(stream.directLastInputAt);
  EXPECT_GE(*stream.directLastInputAt, started);
  app.shutDown();
}

// The window's road: the preview connects the emulator through the one connection road and
// shows its screen; with no stream server to push, the screen arrives as screencaps.
class PreviewRuns : public EngineRuns {
 protected:
  // Connects `avd` as the quick-connect panel does; true once the preview shows a frame.
  bool connectInPreview(ApplicationServices& app, const std::string& avd) {
    bool connected = false;
    loop->post([&] {
      auto& connection = app.engine().previewConnection();
      connection.selectedAVDName.set(avd);
      connection.connectEmulator([&] { connected = true; });
    });
    if (!serveUntil([&] { return connected; })) return false;
    EXPECT_EQ(app.engine().previewConnection().connectionPhase.value().kind, injection::ConnectionPhase::Kind::connected);
    return serveUntil([&] { return app.preview()->analysis().image.value() != nullptr; });
  }
  ApplicationInputs previewInputs() {
    auto in = engineInputs();
    in.devicePreview = true;
    return in;
  }
  // Starts `login` from the editor as its header's run button does, serves until it ends, and
  // checks that it passed with the device receiving the tap, the typed text and the second tap.
  void expectTheEditorRunTypesTheLogin(ui::editor::DragDropViewModel& editor, const model::TestPtr& login,
                                       const std::string& serial) {
    bool started = false;
    loop->post([&] {
      editor.runTest(login);
      started = editor.currentRunningTest != nullptr;
    });
    ASSERT_TRUE(serveUntil([&] { return started && !editor.currentRunningTest; }));
    EXPECT_EQ(login->passed(), model::RunningStatus::success);
    EXPECT_EQ(deviceLog(serial), (std::vector<std::string>{"tap", "text ada", "tap"}));
    EXPECT_EQ(android.deviceState(serial)["fields"]["e1"], "ada");
  }
};

TEST_F(PreviewRuns, WithoutAStreamServerTheEmulatorsScreencapsFillThePreview) {
  ApplicationServices app(previewInputs());
  const auto avd = defineLoginEmulator();
  fs::remove(resources / platform::direct_stream::ScrcpyFrameSource::serverResourceName);
  ASSERT_TRUE(connectInPreview(app, avd));
  auto* preview = &app.preview()->analysis();
  EXPECT_TRUE(preview->isPolling());
  EXPECT_TRUE(preview->connected.value());
  // A screencap is the device's whole screen, PNG-encoded.
  ASSERT_TRUE(preview->image.value());
  EXPECT_FALSE(preview->image.value()->encoded.empty());
  EXPECT_EQ(app.preview()->injectionMode()->activeMode.value(), injection::EventInjectionMode::adbInput);
  EXPECT_TRUE(app.preview()->injectionMode()->isAgentReady.value());
  app.shutDown();
}

// A run the editor starts goes once the previewed connection is usable, and its taps arrive
// at the previewed device; without a device the run is refused rather than left waiting.
TEST_F(PreviewRuns, AnEditorRunStartsOnceTheConnectedEmulatorShowsAndTapsIt) {
  ApplicationServices app(previewInputs());
  const auto avd = defineLoginEmulator();
  auto editor = std::dynamic_pointer_cast<ui::editor::DragDropViewModel>(app.projects().editor());
  ASSERT_TRUE(editor);
  auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email"), typing("ada"), tapOn("Log in")}, 0);
  editor->tests = {login};

  loop->post([&] { editor->runTest(login); });
  ASSERT_TRUE(serveUntil([&] { return true; }));
  EXPECT_FALSE(editor->currentRunningTest);
  EXPECT_TRUE(editor->runBlocker.has_value());
  EXPECT_FALSE(app.preview()->runConnectionWait().isWaiting());
  editor->runBlocker.reset();

  ASSERT_TRUE(connectInPreview(app, avd));
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  ASSERT_FALSE(serial.empty());
  android.clearLog(serial);
  expectTheEditorRunTypesTheLogin(*editor, login, serial);
  app.shutDown();
}

// Connecting an emulator in the preview over an adb that takes a second and a half to list its
// devices: the boot check, the claim, the serial, the injector's binding and the default target
// all ask adb off the main loop, which keeps running its tasks the whole time.
TEST_F(PreviewRuns, TheMainLoopTurnsWhileASlowAdbConnectsTheEmulator) {
  ApplicationServices app(previewInputs());
  const auto avd = defineLoginEmulator();
  android.slowDownDeviceListing(std::chrono::milliseconds(1500));
  using Clock = std::chrono::steady_clock;
  Clock::duration longest{};
  auto last = Clock::now();
  bool ticking = true;
  std::function<void()> tick = [&] {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
    if (ticking) loop->postAfter(std::chrono::milliseconds(20), tick);
  };
  loop->post(tick);
  ASSERT_TRUE(connectInPreview(app, avd));
  ticking = false;
  ASSERT_TRUE(app.engine().activeTarget().current());
  EXPECT_EQ(app.engine().activeTarget().current()->key, avd);
  EXPECT_LT(longest, std::chrono::milliseconds(1000))
      << "the main loop stood still for " << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()
      << " ms";
  app.shutDown();
}

// The preview's run wait reads the connection at its once-a-second checks only: a frame and the
// input channel coming up between two checks start the waiting run at the next one, not the
// moment they are shown.
TEST_F(PreviewRuns, AWaitingRunStartsAtTheNextCheckAfterTheConnectionComes) {
  ApplicationServices app(previewInputs());
  auto* preview = app.preview();
  bool started = false;
  loop->post([&] {
    preview->runConnectionWait().begin([&] { started = true; }, [] {}, [] {});
  });
  loop->postAfter(std::chrono::milliseconds(300), [&] {
    preview->analysis().image.set(std::make_shared<injection::PreviewFrame>());
    auto& mode = *preview->injectionMode();
    mode.activeMode.set(injection::EventInjectionMode::adbInput);
    mode.isAgentAvailable.set(true);
    mode.isAgentReady.set(true);
    EXPECT_TRUE(preview->runConnectionWait().isWaiting()) << "the run started as the connection came";
    EXPECT_FALSE(started);
  });
  // That the next check comes within the second is timed in the wait's own tests on a manual
  // loop; here only that it comes.
  ASSERT_TRUE(serveUntil([&] { return started; }));
  EXPECT_FALSE(preview->runConnectionWait().isWaiting());
  app.shutDown();
}

// A test that says "$user" and holds a value for it types the value: the window's run applies
// the test's own parameter values, as the run blocker that let it start read them.
TEST_F(PreviewRuns, AnEditorRunTypesTheValueOfTheTestsOwnParameter) {
  ApplicationServices app(previewInputs());
  const auto avd = defineLoginEmulator();
  auto editor = std::dynamic_pointer_cast<ui::editor::DragDropViewModel>(app.projects().editor());
  ASSERT_TRUE(editor);
  auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email"), typing("$user"), tapOn("Log in")}, 0);
  login->setParameterValues({{"user", "ada"}});
  editor->tests = {login};
  ASSERT_TRUE(connectInPreview(app, avd));
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  ASSERT_FALSE(serial.empty());
  android.clearLog(serial);

  expectTheEditorRunTypesTheLogin(*editor, login, serial);
  EXPECT_EQ(login->toolboxItems()[1]->interaction()->prompt(), "$user");
  app.shutDown();
}

// While a session writes tests with AI, a test another test runs heals in full though neither
// asks for it: the program's log shows its failed step taken to the healing planner, which it is
// not outside a session.
TEST_F(PreviewRuns, ANestedTestHealsWhileAnAuthoringSessionIsUnderWay) {
  auto sink = std::make_shared<testing::CapturingLogSink>();
  auto previous = base::setLogSink(sink);
  ApplicationServices app(previewInputs());
  signIn(app);
  const auto avd = defineLoginEmulator();
  auto editor = std::dynamic_pointer_cast<ui::editor::DragDropViewModel>(app.projects().editor());
  ASSERT_TRUE(editor);
  // A Run Test step that names no test fails as a step that healing may take on.
  auto broken = std::make_shared<model::RunTestInteraction>();
  broken->setTitle("Open the basket");
  auto inner = model::Test::make(base::Uuid::random(), "Basket", {model::ToolboxItem::make("RUN TEST", broken)}, 1);
  auto runsInner = std::make_shared<model::RunTestInteraction>();
  runsInner->setReferencedTestId(inner->id());
  auto outer = model::Test::make(base::Uuid::random(), "Checkout", {model::ToolboxItem::make("RUN TEST", runsInner)}, 0);
  editor->tests = {outer, inner};
  ASSERT_TRUE(connectInPreview(app, avd));
  const auto runOuter = [&] {
    bool started = false;
    loop->post([&] {
      editor->runTest(outer);
      started = editor->currentRunningTest != nullptr;
    });
    ASSERT_TRUE(serveUntil([&] { return started && !editor->currentRunningTest; }));
    EXPECT_EQ(outer->passed(), model::RunningStatus::failed);
  };
  const auto said = [&](const std::string& text) { return sink->lines().find(text) != std::string::npos; };

  runOuter();
  EXPECT_TRUE(said("test 'Basket' is Strict and no ancestor raised it to Full Test")) << sink->lines();
  EXPECT_FALSE(said("planner")) << "no session: the nested test fails as it is";

  auto session = exploration::AuthoringSessionState::make(*app.engine().authoringSessions(), loop.get());
  session->markStarted();
  ASSERT_TRUE(serveUntil([&] { return app.engine().authoringSessions()->isAuthoring(); }));
  runOuter();
  // The planner was asked (the stand-in backend cannot take its screenshot, so it fails).
  EXPECT_TRUE(said("[SelfHealing] \u26A0\uFE0F [HealingCoordinator] planner failed")) << sink->lines();
  session->markFinished();
  ASSERT_TRUE(serveUntil([&] { return !app.engine().authoringSessions()->isAuthoring(); }));
  app.shutDown();
  base::setLogSink(previous);
}

// Without a stream server the screencaps the preview polls are the target's frames: a run the
// editor starts on that connection passes its steps instead of being refused for a missing stream.
TEST_F(PreviewRuns, AnEditorRunOnAnEmulatorWithoutAStreamServerPassesItsSteps) {
  ApplicationServices app(previewInputs());
  const auto avd = defineLoginEmulator();
  fs::remove(resources / platform::direct_stream::ScrcpyFrameSource::serverResourceName);
  auto editor = std::dynamic_pointer_cast<ui::editor::DragDropViewModel>(app.projects().editor());
  ASSERT_TRUE(editor);
  auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email"), typing("ada"), tapOn("Log in")}, 0);
  editor->tests = {login};
  ASSERT_TRUE(connectInPreview(app, avd));
  ASSERT_TRUE(app.preview()->analysis().isPolling());
  EXPECT_FALSE(app.devices().screenCapture().directTargetKey()) << "no stream is started that can only fail";
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  ASSERT_FALSE(serial.empty());
  android.clearLog(serial);

  expectTheEditorRunTypesTheLogin(*editor, login, serial);
  app.shutDown();
}

// Booting an emulator takes minutes on a real machine: the window's loop keeps serving while
// the preparation waits for the boot, and the answer still arrives on the loop.
TEST_F(EngineRuns, BootingTheRunDeviceLeavesTheMainLoopServing) {
  ApplicationServices app(engineInputs());
  // Thirty reads of the boot property before the device says it has booted.
  const auto avd = defineLoginEmulator(30);
  projects::ScheduleEvent event = projects::ProjectManagerView::directTriggerEvent(
      base::Uuid::random(), core::TargetPlatform::android, clock->now());
  projects::ProjectSettings settings;
  std::optional<scheduler::RunPreparation::DeviceOutcome> outcome;
  std::thread::id answeredOn;
  bool servedDuringBoot = false;
  loop->post([&] {
    app.engine().runPreparation().prepareDevice(event, settings, [&](scheduler::RunPreparation::DeviceOutcome done) {
      outcome = done;
      answeredOn = std::this_thread::get_id();
    });
  });
  // Each check is a task on the main loop: one that sees the boot under way shows the loop
  // was not held by it.
  EXPECT_TRUE(serveUntil([&] {
    // Read through the stand-in itself: the emulator manager belongs to the preparation now.
    if (!outcome && !servedDuringBoot) {
      if (auto serial = android.waitForDevice(avd))
        if (android.deviceState(*serial).value("bootPropertyReads", 0) <= 30) servedDuringBoot = !outcome;
    }
    return outcome.has_value();
  }));
  EXPECT_TRUE(servedDuringBoot);
  EXPECT_EQ(outcome.value_or(scheduler::RunPreparation::DeviceOutcome::noDevice),
            scheduler::RunPreparation::DeviceOutcome::ready);
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  app.shutDown();
}

TEST_F(EngineRuns, WithoutADeviceARunEndsRetriablySayingSoAndRunsNothing) {
  ApplicationServices app(engineInputs());
  auto test = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email")}, 0);
  app.projects().editor()->tests = {test};
  auto result = trigger(app, test);
  EXPECT_EQ(result.status, projects::ScheduleEvent::RunStatus::failed);
  EXPECT_EQ(result.error, scheduler::noDeviceText(core::TargetPlatform::android));
  EXPECT_TRUE(result.retriable);
  EXPECT_TRUE(result.wasInfrastructure);
  EXPECT_EQ(result.testsRun, 0);
  EXPECT_TRUE(inhibitor->reasons.empty());
  app.shutDown();
}

TEST_F(EngineRuns, AnEmulatorStartedOutsideTheApplicationIsNotTakenAndTheRunMayBeRetried) {
  ApplicationServices app(engineInputs());
  const auto avd = defineLoginEmulator();
  const auto serial = android.addRunningDevice(avd);
  android.clearLog(serial);
  auto test = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email")}, 0);
  app.projects().editor()->tests = {test};
  auto result = trigger(app, test);
  EXPECT_EQ(result.status, projects::ScheduleEvent::RunStatus::failed);
  const std::string prefix(scheduler::kDeviceNotAcquiredPrefix);
  EXPECT_EQ(result.error.value_or("").substr(0, prefix.size()), prefix);
  EXPECT_NE(result.error.value_or("").find("already running outside Quarnel"), std::string::npos);
  EXPECT_TRUE(result.retriable);
  EXPECT_TRUE(result.wasInfrastructure);
  EXPECT_TRUE(deviceLog(serial).empty());
  EXPECT_TRUE(inhibitor->reasons.empty());
  EXPECT_TRUE(app.instances().claims().holders(instances::ClaimKind::emulator).empty());
  app.shutDown();
}

// The road of an agent request: a run request file dropped into the exchange folder is
// picked up by the leader's watcher, run on the device through the engine, and answered with
// a passed envelope holding each test's result, its steps and where its screenshots are.
TEST_F(EngineRuns, ARunRequestFileRunsOnTheDeviceAndEndsPassedWithEachTestsResult) {
  ApplicationServices app(engineInputs());
  const auto avd = defineLoginEmulator();
  const fs::path shop = projects::currentProjectsRoot() / "Shop";
  fs::create_directories(shop);
  auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email"), typing("ada"), tapOn("Log in")}, 0);
  auto other = model::Test::make(base::Uuid::random(), "Checkout", {tapOn("Checkout")}, 1);
  app.projects().editor()->tests = {login, other};  // the window shows the project
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));

  auto file = requestLogInRun("aaaaaaaa-2222-4333-8444-555566667777");
  ASSERT_TRUE(serveUntil([&] {
    auto result = core::AgentRunResult::read(file);
    return result && result->terminal();
  }));

  auto envelope = nlohmann::json::parse(*base::readFile(file));
  SCOPED_TRACE(envelope.dump(2));
  EXPECT_EQ(envelope["status"], "passed");
  EXPECT_EQ(envelope["source"], "run_test");
  ASSERT_EQ(envelope["tests"].size(), 1u);
  const auto& result = envelope["tests"][0];
  EXPECT_EQ(result["testId"], login->id().string());
  EXPECT_EQ(result["status"], "passed");
  EXPECT_EQ(result["steps"].size(), 3u);
  // The trace points at the capture session the run's screenshots went to.
  ASSERT_TRUE(result.contains("trace"));
  EXPECT_TRUE(fs::is_directory(result["trace"]["artifactsDir"].get<std::string>()));
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  EXPECT_EQ(deviceLog(serial), (std::vector<std::string>{"tap", "text ada", "tap"}));
  // Once the request has ended the activity snapshot shows nothing running.
  ASSERT_TRUE(serveUntil([&] {
    auto activity = base::readFile(core::AgentPaths::agentActivityFile());
    return activity && !nlohmann::json::parse(*activity).contains("active");
  }));
  app.shutDown();
}

// A program started for an agent takes the waiting request before its window is past the
// gates: the request waits, received, for the project screen, which opens the project, and then
// runs the project's test rather than answering that no test matched.
TEST_F(EngineRuns, ARunRequestTakenBeforeTheProjectScreenShowsWaitsForItThenRunsTheProjectsTest) {
  ApplicationServices app(engineInputs());
  const auto avd = defineLoginEmulator();
  auto login = writeLogInProject(app);
  auto window = app.makeWindow();
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));

  auto file = requestLogInRun("bbbbbbbb-2222-4333-8444-555566667777");
  ASSERT_TRUE(serveUntil([&] {
    auto result = core::AgentRunResult::read(file);
    return result && (result->status() == "received" || result->terminal());
  }));
  ASSERT_EQ(core::AgentRunResult::read(file)->status(), "received") << base::readFile(file).value_or("");

  window->shown();
  ASSERT_TRUE(serveUntil([&] {
    auto result = core::AgentRunResult::read(file);
    return result && result->terminal();
  }));
  auto envelope = nlohmann::json::parse(*base::readFile(file));
  SCOPED_TRACE(envelope.dump(2));
  EXPECT_EQ(envelope["status"], "passed");
  ASSERT_EQ(envelope["tests"].size(), 1u);
  EXPECT_EQ(envelope["tests"][0]["testId"], login->id().string());
  EXPECT_EQ(deviceLog(app.platform().emulators().serialForAVD(avd).value_or("")), (std::vector<std::string>{"tap", "text ada", "tap"}));
  window->gone();
  app.shutDown();
}

// The road of an explore request: the agent's goal is decomposed by the inference service, the
// goal is explored on the stand-in emulator through the engine (relaunch, planner, tap,
// evaluator), and the authored test lands in the project, its suite and the final envelope.
class ExploreRequests : public InferenceRuns {
 protected:
  // Launcher, login and home of the app under test; tapping "Log in" shows the orders.
  std::string defineShopEmulator() {
    auto login = testing::android::scenarioScreen(testing::vision::loginScreen(0.5));
    login["package"] = "com.example.shop";
    login["elements"][1]["field"] = true;
    login["elements"][testing::vision::kLoginButtonElement]["tap"] = {{"goTo", "home"}};
    testing::Screen orders{.width = 540, .height = 1200, .background = {255, 255, 255}, .elements = {}};
    orders.elements.push_back({.text = "Your orders", .frame = {40, 120, 460, 70}, .fontSize = 36});
    auto home = testing::android::scenarioScreen(orders);
    home["package"] = "com.example.shop";
    nlohmann::json launcher{{"package", "com.google.android.apps.nexuslauncher"},
                            {"background", {20, 20, 20}},
                            {"elements", nlohmann::json::array()}};
    return defineLoginEmulator(0, nlohmann::json{{"width", 540},
                                                 {"height", 1200},
                                                 {"start", "launcher"},
                                                 {"launcher", "launcher"},
                                                 {"packages", {{"com.example.shop", {{"launch", "login"}}}}},
                                                 {"screens", {{"launcher", launcher}, {"login", login}, {"home", home}}}});
  }

  // Signed in, the project "Shop" (an Android app) open in the editor as a window leaves it,
  // its device preview shown: the preview hands out the engine's command center, by which an
  // explore request finds the engine it drives.
  fs::path openShop(ApplicationServices& app) {
    signIn(app);
    const fs::path shop = projects::currentProjectsRoot() / "Shop";
    fs::create_directories(shop);
    projects::ProjectSettings settings;
    settings.applicationId = "com.example.shop";
    settings.activePlatform = core::TargetPlatform::android;
    app.projects().projectSettings().save(settings, shop);
    loop->post([&app, shop] {
      app.projects().editor()->currentProject = projects::Project{base::Uuid::random(), "Shop", shop, {}};
      app.projects().suiteService().setProject(shop);
      app.platform().configuration().loadPlatform(shop);
      app.platform().configuration().currentCommandCenterProvider = [&app] { return &app.engine().commandCenter(); };
    });
    app.startAgentServices();
    EXPECT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));
    return shop;
  }

  nlohmann::json explore(const std::string& requestId, std::optional<double> maxCreditSpend) {
    core::AgentExploreRequest request;
    request.requestId = requestId;
    request.projectName = "Shop";
    request.goal = "Sign in and see my orders";
    request.targetPlatform = "android";
    request.maxCreditSpend = maxCreditSpend;
    request.write();
    auto file = core::AgentRunResult::fileURL(requestId);
    EXPECT_TRUE(serveUntil([&] {
      auto result = core::AgentRunResult::read(file);
      return result && result->terminal();
    }));
    return nlohmann::json::parse(base::readFile(file).value_or("{}"));
  }

  // One goal without a suite; each answer of the service costs half a credit.
  void scriptOneGoal() {
    const std::string credits = R"({"credits":{"used":0.5,"remaining":99,"creditToDollar":0.01}})";
    stand.script("goalDecomposition",
                 {testing::InferenceBackend::answer(
                     R"({"testGoals":[{"name":"Sign in","goalStatement":"Sign in and reach the orders","rationale":"one flow"}]})",
                     credits)});
    stand.script("goalPlanner", {testing::InferenceBackend::answer(R"({"waypoints":[]})", credits)});
    stand.script("explorationPlanner",
                 {testing::InferenceBackend::answer(
                     R"({"observation":"The login screen","nextAction":{"actionName":"tap","params":{"description":"Log in"}},)"
                     R"("expectedOutcome":"The orders show"})",
                     credits)});
    stand.script("progressEvaluation",
                 {testing::InferenceBackend::answer(
                     R"({"verdict":"advanced-and-complete","completionPercent":90,"reasoning":"The orders show"})", credits)});
    // The relaunch's check that the app shows.
    stand.respond("visualCheck", [this](const testing::InferenceBackend::PromptRequest&) {
      auto serial = android.waitForDevice(avd);
      const bool shown = serial && android.deviceState(*serial).value("screen", std::string()) != "launcher";
      return testing::InferenceBackend::answer(nlohmann::json{{"boolValue", shown}}.dump(), R"({"credits":{"used":0.5}})");
    });
  }

  std::string avd;
};

TEST_F(ExploreRequests, AnExploreRequestAuthorsATestOnTheDeviceAndFilesItInTheAgentSuite) {
  ApplicationServices app(inferenceInputs());
  avd = defineShopEmulator();
  scriptOneGoal();
  const auto shop = openShop(app);
  // The published context shows the signed-in workspace and, as yet, no device.
  auto context = [] { return nlohmann::json::parse(base::readFile(core::AgentPaths::agentContextFile()).value_or("{}")); };
  ASSERT_TRUE(serveUntil([&] { return context().value("currentProjectName", "") == "Shop"; }));
  EXPECT_FALSE(context().contains("device"));

  auto envelope = explore("bbbbbbbb-2222-4333-8444-555566667777", std::nullopt);
  SCOPED_TRACE(envelope.dump(2));
  EXPECT_EQ(envelope["status"], "authored");
  EXPECT_EQ(envelope["source"], "explore_flow");
  ASSERT_EQ(envelope["authoredTests"].size(), 1u);
  const auto& authored = envelope["authoredTests"][0];
  EXPECT_EQ(authored["testName"], "Sign in");
  EXPECT_EQ(authored["stepCount"], 1);
  EXPECT_EQ(authored["completionPercent"], 90);

  // The test is the editor's and on disk: the tap alone, the scaffold taken away again.
  const auto id = base::Uuid::parse(authored["testId"].get<std::string>());
  ASSERT_TRUE(id);
  auto loaded = projects::loadTestFolder(projects::testFolderURL(shop, *id));
  ASSERT_TRUE(loaded.test);
  EXPECT_EQ(loaded.test->name(), "Sign in");
  ASSERT_EQ(loaded.test->toolboxItems().size(), 1u);
  EXPECT_EQ(loaded.test->toolboxItems()[0]->interaction()->prompt(), "Log in");
  EXPECT_EQ(loaded.test->testDescription(), "Authored by Quarnel exploration — goal: Sign in and reach the orders");
  ASSERT_EQ(app.projects().editor()->tests.size(), 1u);
  EXPECT_EQ(app.projects().editor()->tests[0]->id(), *id);

  // Filed in the suite named "Agent", made for it, and stored with the project's suites.
  auto suites = nlohmann::json::parse(base::readFile(shop / "Suites" / "suites.json").value_or("{}"));
  ASSERT_EQ(suites["suites"].size(), 1u);
  EXPECT_EQ(suites["suites"][0]["name"], "Agent");
  ASSERT_EQ(suites["memberships"].size(), 1u);
  EXPECT_EQ(suites["memberships"][0]["testIds"][0], id->string());

  // The engine booted the emulator, relaunched the app and tapped it; the app was closed after.
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  ASSERT_FALSE(serial.empty());
  EXPECT_EQ(deviceLog(serial), std::vector<std::string>{"tap"});
  EXPECT_EQ(android.deviceState(serial).value("screen", std::string()), "launcher");
  // The emulator the session bound is the device the context now names.
  ASSERT_TRUE(serveUntil([&] { return context().contains("device"); }));
  EXPECT_EQ(context()["device"]["platform"], "android");
  EXPECT_EQ(context()["device"]["name"], avd);
  EXPECT_EQ(context()["device"]["state"], "booted");
  // No session is left counted, so the next request may start one.
  EXPECT_EQ(app.agents().windowAuthoring().tracker.activeSessionCount.value(), 0);
  app.shutDown();
}

TEST_F(ExploreRequests, ASmallCreditCapStopsTheSessionBeforeItsFirstGoal) {
  ApplicationServices app(inferenceInputs());
  scriptOneGoal();
  openShop(app);

  // The decomposition alone spends half a credit.
  auto envelope = explore("cccccccc-2222-4333-8444-555566667777", 0.25);
  SCOPED_TRACE(envelope.dump(2));
  EXPECT_EQ(envelope["status"], "blocked");
  EXPECT_EQ(envelope["blocked"]["code"], "budgetExceeded");
  EXPECT_EQ(envelope["blocked"]["message"], std::string(agent_bridge::AgentExplorePath::kBudgetMessage));
  EXPECT_FALSE(envelope.contains("authoredTests"));
  EXPECT_TRUE(app.projects().editor()->tests.empty());
  EXPECT_TRUE(stand.functionRequests().size() == 1u);  // nothing but the decomposition
  app.shutDown();
}

// Two goals of one request that both sign in: the shared run of steps becomes a template of
// the project, and each authored test now runs it in one step.
TEST_F(ExploreRequests, ARecurringSubflowOfTheSessionsTestsBecomesATemplate) {
  ApplicationServices app(inferenceInputs());
  avd = defineShopEmulator();
  scriptOneGoal();
  using testing::InferenceBackend;
  stand.script("goalDecomposition",
               {InferenceBackend::answer(R"({"testGoals":[{"name":"Sign in","goalStatement":"Sign in","rationale":"r"},)"
                                         R"({"name":"Sign in again","goalStatement":"Sign in once more","rationale":"r"}]})")});
  auto tap = [](const std::string& target) {
    return InferenceBackend::answer(nlohmann::json{{"observation", "The login screen"},
                                                   {"nextAction", {{"actionName", "tap"}, {"params", {{"description", target}}}}},
                                                   {"expectedOutcome", "Closer to the orders"}}
                                        .dump());
  };
  stand.script("explorationPlanner", {tap("Email"), tap("Log in"), tap("Email"), tap("Log in")});
  const auto keepGoing = InferenceBackend::answer(R"({"verdict":"advanced-keep-going","completionPercent":50,"reasoning":"r"})");
  const auto complete = InferenceBackend::answer(R"({"verdict":"advanced-and-complete","completionPercent":100,"reasoning":"r"})");
  stand.script("progressEvaluation", {keepGoing, complete, keepGoing, complete});
  stand.script("extractSessionUDIs",
               {InferenceBackend::answer(R"({"udis":[{"name":"Sign in with email","occurrences":[)"
                                         R"({"testName":"Sign in","fromIndex":0,"toIndex":1},)"
                                         R"({"testName":"Sign in again","fromIndex":0,"toIndex":1}]}]})")});
  openShop(app);

  auto envelope = explore("dddddddd-2222-4333-8444-555566667777", std::nullopt);
  SCOPED_TRACE(envelope.dump(2));
  EXPECT_EQ(envelope["status"], "authored");
  ASSERT_EQ(envelope["authoredTests"].size(), 2u);
  for (const auto& authored : envelope["authoredTests"]) EXPECT_EQ(authored["stepCount"], 1);
  EXPECT_NE(envelope["message"].get<std::string>().find("Factored 1 reusable UDI from recurring sub-flows: 'Sign in with email'."),
            std::string::npos);
  const auto templates = app.scheduling().templates().templates();
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0].name, "Sign in with email");
  EXPECT_EQ(templates[0].toolboxItems.size(), 2u);
  ASSERT_EQ(app.projects().editor()->tests.size(), 2u);
  for (const auto& test : app.projects().editor()->tests) {
    ASSERT_EQ(test->toolboxItems().size(), 1u);
    EXPECT_EQ(test->toolboxItems()[0]->interaction()->kind(), model::InteractionKind::userDefined);
  }
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  EXPECT_EQ(deviceLog(serial), (std::vector<std::string>{"tap", "tap", "tap", "tap"}));
  app.shutDown();
}

// Shutting down while a goal is being explored: the explore worker stops waiting on the main
// loop and the engine's goal is cancelled, so the shut-down joins both and returns.
TEST_F(ExploreRequests, ShuttingDownDuringAGoalStopsTheSessionAndReturns) {
  ApplicationServices app(inferenceInputs());
  avd = defineShopEmulator();
  scriptOneGoal();
  std::atomic<bool> planning{false};
  stand.respond("explorationPlanner", [&](const testing::InferenceBackend::PromptRequest&) {
    planning = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // still in flight when the shut-down begins
    return testing::InferenceBackend::answer(
        R"({"observation":"The login screen","nextAction":{"actionName":"tap","params":{"description":"Log in"}},)"
        R"("expectedOutcome":"The orders show"})");
  });
  openShop(app);
  core::AgentExploreRequest request;
  request.requestId = "eeeeeeee-2222-4333-8444-555566667777";
  request.projectName = "Shop";
  request.goal = "Sign in and see my orders";
  request.targetPlatform = "android";
  request.write();
  // A request refused before its goal ends at once: waiting on the planner alone would wait out
  // the whole deadline.
  const auto resultFile = core::AgentRunResult::fileURL(request.requestId);
  auto ended = [&] {
    auto result = core::AgentRunResult::read(resultFile);
    return result && result->terminal();
  };
  ASSERT_TRUE(serveUntil([&] { return planning.load() || ended(); }));
  ASSERT_TRUE(planning.load()) << base::readFile(resultFile).value_or("");

  app.shutDown();
  auto result = core::AgentRunResult::read(core::AgentRunResult::fileURL(request.requestId));
  ASSERT_TRUE(result);
  EXPECT_NE(result->status(), "authored");
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  EXPECT_TRUE(deviceLog(serial).empty());  // the cancelled goal tapped nothing
}

// The window's authoring over the session loop the root hands it, as the program composes it:
// the goal asked for, the setup banner while the emulator is booted and bound, the goal's
// rounds filling the editor's test with a reasoning tile each, and the authored test on disk.
// The stand-in answers from the session script a person watches the window with.
TEST_F(ExploreRequests, TheWindowsAuthoringAuthorsATestFromTheSessionScript) {
  ApplicationServices app(inferenceInputs());
  avd = defineShopEmulator();
  stand.scriptFromFile(testing::sourcePath("testing/inference_backend/scripts/sign-in-session.json"));
  const auto shop = openShop(app);

  base::SerialQueue work("authoring");
  auto road = app.agents().windowAuthoring();
  auto authoring = ui::authoring::AuthorTestsViewModel::create(ui::authoring::windowAuthorTestsServices(
      road, loop.get(), &work, [] { return core::TargetPlatform::android; }));
  // The editor on the main loop, as the window hands it to the authoring model.
  auto& editor = dynamic_cast<ApplicationEditor&>(*app.projects().editor()).agentEditor();

  // What the column shows: the panel at each change of the session's state, the activity
  // lines, and (sampled on the main loop) whether a reasoning tile stood among the steps.
  auto& state = *authoring->sessionState;
  std::set<ui::authoring::OverlayPanel> panels;
  std::vector<std::string> activities;
  auto panel = [&](const auto&) { panels.insert(ui::authoring::overlayPanel(state.isRunning.value(), state.currentGoalName.value())); };
  auto running = state.isRunning.subscribe(panel);
  auto goal = state.currentGoalName.subscribe(panel);
  auto activity = state.activityLabel.subscribe([&](const std::string& label) { activities.push_back(label); });
  bool sawReasoningTile = false;
  auto look = [&] {
    for (const auto& test : app.projects().editor()->tests)
      for (const auto& step : test->toolboxItems())
        sawReasoningTile = sawReasoningTile || exploration::isReasoningTile(*step);
  };
  loop->post([&] {
    authoring->promptText.set("  Sign in and see my orders \n");
    ASSERT_TRUE(authoring->canStartAuthoring());
    authoring->startAuthoring(editor);
  });
  ASSERT_TRUE(serveUntil([&] {
    look();
    return authoring->sessionCompletionMarker.value().has_value();
  }));
  EXPECT_EQ(authoring->startupError.value(), std::nullopt);
  EXPECT_TRUE(panels.count(ui::authoring::OverlayPanel::setupBanner));
  EXPECT_TRUE(panels.count(ui::authoring::OverlayPanel::hud));
  EXPECT_TRUE(panels.count(ui::authoring::OverlayPanel::none));
  EXPECT_NE(std::find(activities.begin(), activities.end(), "Connecting Quarnel to the emulator…"), activities.end())
      << ::testing::PrintToString(activities);
  EXPECT_TRUE(sawReasoningTile);

  // The goal was asked for with the trimmed prompt and ended complete.
  std::vector<nlohmann::json> decompositions;
  std::vector<std::int64_t> distilled;  // the positions the distillation was asked about
  for (const auto& request : stand.functionRequests()) {
    auto envelope = nlohmann::json::parse(request.body, nullptr, false);
    const auto type = envelope.value("promptType", "");
    if (type == "goalDecomposition") decompositions.push_back(envelope);
    if (type == "distillAuthoredTest")
      for (const auto& step : envelope["params"]["committedSteps"]) distilled.push_back(step.value("index", -1));
  }
  ASSERT_EQ(decompositions.size(), 1u);
  EXPECT_EQ(decompositions[0]["params"]["userPrompt"], "Sign in and see my orders");
  EXPECT_EQ(distilled, (std::vector<std::int64_t>{2, 3}));  // where the script keeps them
  const auto& outcomes = authoring->goalOutcomes.value().outcomes;
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<exploration::GoalComplete>(outcomes[0]));
  EXPECT_EQ(std::get<exploration::GoalComplete>(outcomes[0]).completionPercent, 95);

  // The authored test is the editor's and on disk (the editor writes on a queue of its own):
  // the two taps, without scaffold or tiles.
  ASSERT_EQ(authoring->authoredTestIds.value().size(), 1u);
  const auto id = authoring->authoredTestIds.value().front();
  model::TestPtr written;
  std::vector<std::string> steps;
  EXPECT_TRUE(serveUntil([&] {
    written = projects::loadTestFolder(projects::testFolderURL(shop, id)).test;
    steps.clear();
    if (written)
      for (const auto& step : written->toolboxItems()) steps.push_back(exploration::ExplorationRoundRunner::describeStep(*step));
    return steps.size() >= 2;
  }));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->name(), "Sign in");
  EXPECT_EQ(steps, (std::vector<std::string>{"Tap: Email", "Tap: Log in"}));
  ASSERT_EQ(app.projects().editor()->tests.size(), 1u);
  EXPECT_EQ(app.projects().editor()->tests[0]->id(), id);

  // The emulator was booted and tapped twice; nothing is left counted or shown.
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  ASSERT_FALSE(serial.empty());
  EXPECT_EQ(deviceLog(serial), (std::vector<std::string>{"tap", "tap"}));
  EXPECT_FALSE(authoring->sessionState->isRunning.value());
  EXPECT_EQ(road.tracker.activeSessionCount.value(), 0);
  EXPECT_EQ(road.tracker.activeAuthoringTestId.value(), std::nullopt);
  app.shutDown();
}

// The run history reads the healing transcript through the root's reader: each incident's
// outcome, the reasoning of its last round, and the records of one run's scope only.
TEST(TranscriptReader, GivesTheRunHistoryTheIncidentsOfEachRun) {
  base::ManualClock clock;
  healing::SelfHealingTranscriptStore store(clock);
  internal::TranscriptReader reader(store);
  const auto owner = base::Uuid::random();
  const auto scope = store.beginRunRecordScope(owner);
  EXPECT_EQ(reader.currentRunRecordScope(), scope);
  auto incident = [&](std::int64_t step, std::vector<std::string> reasons, healing::HealingIncidentOutcome outcome) {
    healing::HealingIncident made;
    made.stepIndex = step;
    made.stepTitle = "Tap";
    made.ownerTestId = owner;
    store.beginIncident(made);
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      healing::HealingRound round;
      round.roundNumber = static_cast<int>(i) + 1;
      round.reasoning = reasons[i];
      store.appendRound(round, made.id);
    }
    if (outcome.kind != healing::HealingIncidentOutcome::Kind::inProgress) store.completeIncident(made.id, outcome);
  };
  incident(2, {"A dialog covers the button", "Dismissed it"}, healing::HealingIncidentOutcome::exhausted(2));
  store.endRunRecordScope(scope);
  incident(5, {}, healing::HealingIncidentOutcome::inProgress());

  const auto live = reader.incidents();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].stepIndex, 2);
  EXPECT_EQ(live[0].ownerTestId, owner);
  EXPECT_EQ(live[0].runRecordScopeId, scope);
  EXPECT_EQ(live[0].outcome, history::LiveHealingIncident::Outcome::exhausted);
  EXPECT_EQ(live[0].exhaustedRounds, 2);
  EXPECT_EQ(live[0].lastRoundReasoning, "Dismissed it");
  EXPECT_EQ(live[1].outcome, history::LiveHealingIncident::Outcome::inProgress);
  EXPECT_FALSE(live[1].lastRoundReasoning);
  EXPECT_FALSE(live[1].runRecordScopeId);
  // The finished incident of the scope, coded as its stored record.
  const auto coded = reader.incidentRecords(scope);
  ASSERT_EQ(coded.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(coded[0].json)["stepIndex"], 2);
}

}  // namespace
}  // namespace quarnel::shell

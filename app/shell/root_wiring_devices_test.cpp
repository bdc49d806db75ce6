// What the root hands the device, stream and capture services, seen as a person or an agent
// sees it: the capture session's files of a run, the agent's context file, the focus the
// preview is told to draw.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/testing/whole_application.hpp"
#include "app/automation/engine_state.hpp"
#include "app/capture/capture_service.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/model/action_interactions.hpp"
#include "app/projects/project_window.hpp"
#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"
#include "app/healing/healing_records.hpp"
#include "core/context_snapshot.hpp"
#include "testing/gradle/gradle_standin.hpp"

namespace quarnel::shell {
namespace {

model::ToolboxItemPtr dragAcross(base::NormalizedPoint from, base::NormalizedPoint to) {
  auto drag = std::make_shared<model::DragInteraction>();
  drag->setMode(core::DragMode::hardcoded);
  drag->setFrom(from);
  drag->setTo(to);
  drag->setTitle("Drag");
  return model::ToolboxItem::make("DRAG", drag);
}

// The Shop project with `test` as its one test, open in the editor and the scheduler, as the
// project window leaves them once the project is shown; returns the project's folder.
fs::path openInShop(ApplicationServices& app, const model::TestPtr& test) {
  const fs::path shop = projects::currentProjectsRoot() / "Shop";
  fs::create_directories(shop);
  app.projects().editor()->tests = {test};
  app.scheduling().scheduler().setProject(shop);
  return shop;
}

// The window's graph, its preview connected to `avd` as the quick-connect panel connects it.
class PreviewedRuns : public EngineRuns {
 protected:
  ApplicationInputs previewedInputs() {
    auto in = engineInputs();
    in.devicePreview = true;
    return in;
  }
  bool connect(ApplicationServices& app, const std::string& avd) {
    bool connected = false;
    loop->post([&] {
      auto& connection = app.engine().previewConnection();
      connection.selectedAVDName.set(avd);
      connection.connectEmulator([&] { connected = true; });
    });
    return serveUntil([&] { return connected; });
  }
};

// The run's drag shows where the recording is read: the frame saved before the drag carries the
// drag from its start to its end, and its picture is on disk. (The video draws the same marker;
// whether a frame of this short run reaches it depends on the recording's timer.)
TEST_F(EngineRuns, ADragOfARunIsRecordedOnItsFrame) {
  ApplicationServices app(engineInputs());
  defineLoginEmulator();
  auto test = model::Test::make(base::Uuid::random(), "Swipe the card", {dragAcross({0.2, 0.5}, {0.8, 0.5})}, 0);
  const fs::path shop = openInShop(app, test);

  // Step frames are the stream's newest frame, and a run may begin before the stream's first
  // frame is drawn: a first run binds the device, and once its frame is in, the run to read.
  ASSERT_EQ(trigger(app, test).status, projects::ScheduleEvent::RunStatus::success);
  ASSERT_TRUE(serveUntil([&] { return app.engine().context().latestScreenshot() != nullptr; }));
  auto result = trigger(app, test);
  ASSERT_EQ(result.status, projects::ScheduleEvent::RunStatus::success) << result.error.value_or("");
  auto session = capture::CaptureStorage::latestSession(test->id(), shop);
  ASSERT_TRUE(session);
  const auto folder = capture::CaptureStorage::sessionFolder(*session, shop);
  std::optional<capture::CapturedTouch> drawn;
  for (const auto& frame : session->frames) {
    if (frame.status != capture::CapturedFrameStatus::beforeStep || !frame.touches) continue;
    EXPECT_TRUE(fs::is_regular_file(folder / frame.imageFileName)) << frame.imageFileName;
    for (const auto& touch : *frame.touches)
      if (touch.endX) drawn = touch;
  }
  ASSERT_TRUE(drawn) << "no frame of the run carries the drag";
  EXPECT_NEAR(drawn->x, 0.2, 1e-9);
  EXPECT_NEAR(drawn->y, 0.5, 1e-9);
  EXPECT_NEAR(drawn->endX.value_or(0), 0.8, 1e-9);
  EXPECT_NEAR(drawn->endY.value_or(0), 0.5, 1e-9);
  app.shutDown();
}

// The root hands the engine the stop key: held down, a run ends at its first step as cancelled
// by the user; let go, the same test runs again and passes.
TEST_F(EngineRuns, AHeldStopKeyStopsARunAndTheNextRunAfterItsReleaseRunsNormally) {
  ApplicationServices app(engineInputs());
  defineLoginEmulator();
  auto test = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email")}, 0);
  openInShop(app, test);
  std::vector<std::string> actions;
  auto watch = app.engine().commandCenter().watchStatus(
      &automation::EngineStatus::currentAction, [&](const std::optional<std::string>& action) {
        if (action) actions.push_back(*action);
      });

  stopKeyHeld->store(true);
  auto stopped = trigger(app, test);
  EXPECT_NE(stopped.status, projects::ScheduleEvent::RunStatus::success);
  EXPECT_EQ(test->toolboxItems()[0]->runningStatus(), model::RunningStatus::failed);
  EXPECT_NE(std::find(actions.begin(), actions.end(), "Test cancelled by user"), actions.end());

  stopKeyHeld->store(false);
  auto again = trigger(app, test);
  EXPECT_EQ(again.status, projects::ScheduleEvent::RunStatus::success) << again.error.value_or("");
  EXPECT_EQ(test->toolboxItems()[0]->runningStatus(), model::RunningStatus::success);
  app.shutDown();
}

// A tap marks its target for the preview's focus frame, widened to a square a person finds:
// the pane is told a rectangle around the tapped field, not the whole screen, whose sides are
// at least a fifth of the shorter side of the frame the engine sees.
TEST_F(EngineRuns, ATapTellsThePreviewToFrameThePaddedTarget) {
  ApplicationServices app(engineInputs());
  defineLoginEmulator();
  auto test = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email")}, 0);
  openInShop(app, test);
  std::vector<base::NormalizedRect> shown;
  // What the window's pane subscribes to for its focus veil (main executor).
  auto watch = app.engine().commandCenter().watchStatus(
      &automation::EngineStatus::currentFocusROI, [&](const std::optional<base::NormalizedRect>& focus) {
        if (focus) shown.push_back(*focus);
      });

  auto result = trigger(app, test);
  ASSERT_EQ(result.status, projects::ScheduleEvent::RunStatus::success) << result.error.value_or("");
  auto frame = app.engine().context().latestScreenshot();
  ASSERT_TRUE(frame);
  const double width = frame->pixelWidth(), height = frame->pixelHeight();
  const double side = 0.2 * std::min(width, height);
  auto framesTheTarget = [&](const base::NormalizedRect& focus) {
    return focus.width < 0.5 && focus.height < 0.5 && focus.width * width >= side - 1e-6 &&
           focus.height * height >= side - 1e-6 && focus.x >= 0 && focus.y >= 0 && focus.maxX() <= 1 + 1e-9 &&
           focus.maxY() <= 1 + 1e-9;
  };
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), framesTheTarget)) << shown.size() << " focus rectangles shown";
  app.shutDown();
}

// An emulator that quits outside the program is no longer called booted: the next context an
// agent reads says the device is shut down, with nothing asking the emulator manager meanwhile.
TEST_F(PreviewedRuns, AnEmulatorThatQuitsIsShutDownInTheNextAgentContext) {
  ApplicationServices app(previewedInputs());
  const auto avd = defineLoginEmulator();
  ASSERT_TRUE(connect(app, avd));
  app.startAgentServices();
  const auto contextFile = core::AgentPaths::agentContextFile();
  auto deviceState = [&]() -> std::string {
    auto context = core::AgentContext::read(contextFile);
    if (!context || !context->device) return "";
    return context->device->state;
  };
  ASSERT_TRUE(serveUntil([&] { return deviceState() == "booted"; }));

  auto pid = app.platform().emulators().launchedProcess(avd);
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(*pid, SIGKILL), 0);
  // Read through the published name alone: no operation of the manager runs until the context
  // is written again.
  ASSERT_TRUE(serveUntil([&] { return !app.platform().emulators().runningEmulatorName(); }));
  loop->post([&] { app.agents().scheduleContextWrite(); });
  EXPECT_TRUE(serveUntil([&] { return deviceState() == "shutdown"; }));
  app.shutDown();
}

// The agent context names the device the preview shows: once the tester picks another emulator,
// the context names that one although the engine is still bound to the first.
TEST_F(PreviewedRuns, TheAgentContextNamesThePreviewsPickOverTheBoundDevice) {
  ApplicationServices app(previewedInputs());
  const auto avd = defineLoginEmulator();
  const auto other = testing::AndroidStandIn::uniqueAVDName("Other");
  android.defineAVD(other);
  ASSERT_TRUE(connect(app, avd));
  app.startAgentServices();
  const auto contextFile = core::AgentPaths::agentContextFile();
  auto named = [&]() -> std::pair<std::string, bool> {
    auto context = core::AgentContext::read(contextFile);
    if (!context || !context->device) return {"", false};
    return {context->device->name, context->device->connected};
  };
  ASSERT_TRUE(serveUntil([&] { return named() == std::pair{avd, true}; }));

  loop->post([&] { app.engine().previewConnection().selectedAVDName.set(other); });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  EXPECT_TRUE(serveUntil([&] { return named().first == other || std::chrono::steady_clock::now() > giveUp; }) &&
              named().first == other)
      << "the context still names " << named().first;
  ASSERT_TRUE(app.engine().activeTarget().current());
  EXPECT_EQ(app.engine().activeTarget().current()->key, avd);
  app.shutDown();
}

// A run the user starts needs the preview's established connection: while the preview still
// boots its device the editor's runs see none; once the preview is connected they see it.
TEST_F(PreviewedRuns, TheEditorsRunsSeeADeviceOnlyOnceThePreviewIsConnected) {
  ApplicationServices app(previewedInputs());
  const auto avd = defineLoginEmulator();
  auto& runs = app.projects().editorRuns();
  auto& phase = app.engine().previewConnection().connectionPhase;
  loop->post([&] { phase.set({injection::ConnectionPhase::Kind::booting, {}}); });
  ASSERT_TRUE(serveUntil([&] { return phase.value().kind == injection::ConnectionPhase::Kind::booting; }));
  EXPECT_FALSE(runs.isDeviceConnected());

  ASSERT_TRUE(connect(app, avd));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  EXPECT_TRUE(serveUntil([&] { return runs.isDeviceConnected() || std::chrono::steady_clock::now() > giveUp; }) &&
              runs.isDeviceConnected());
  app.shutDown();
}

// An iOS build shuts every simulator down first, so the live preview lets go of its device
// before that: the preview shows no device and its connection is back at the start.
TEST_F(PreviewedRuns, AnIOSBuildDisconnectsTheLivePreviewBeforeItsCleanUp) {
  ApplicationServices app(previewedInputs());
  const auto avd = defineLoginEmulator();
  ASSERT_TRUE(connect(app, avd));
  auto& analysis = app.preview()->analysis();
  ASSERT_TRUE(serveUntil([&] { return analysis.isSimulatorConnected(); }));
  const fs::path sources = home.root() / "ShopApp";
  fs::create_directories(sources / "Shop.xcodeproj");
  // The build runs off the main loop, as the run preparation runs it; how it ends (this machine
  // has no Xcode) is not the point.
  auto building = std::async(std::launch::async, [&] {
    try {
      (void)app.devices().buildRouter().buildAndPrepare(
          {.xcodeProjectPath = sources.string(), .bundleIdentifier = "com.example.shop"}, platform::TargetPlatform::iOS);
    } catch (const std::exception&) {
    }
  });
  ASSERT_TRUE(serveUntil([&] { return building.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_FALSE(analysis.isSimulatorConnected());
  EXPECT_EQ(app.engine().previewConnection().connectionPhase.value().kind,
            injection::ConnectionPhase::Kind::disconnected);
  app.shutDown();
}

// Opening another project shows none of the previous one's device frames: the preview the first
// project's device filled is empty once the second project opens.
TEST_F(PreviewedRuns, OpeningAnotherProjectClearsThePreviewsFrame) {
  ApplicationServices app(previewedInputs());
  const auto avd = defineLoginEmulator();
  writeProject(app.projects().projectFiles());
  const fs::path other = projects::currentProjectsRoot() / "Other";
  projects::Project second{base::Uuid::random(), "Other", other, {}};
  app.projects().projectFiles().saveData(second.encoded(), other / "metadata.json");
  signIn(app);
  auto window = app.makeWindow();
  window->shown();
  auto open = [&](const std::string& name) {
    window->presentation().showOpenProjectDialog();
    auto* dialog = window->presentation().openProjectDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->select(name);
    dialog->open();
    ASSERT_TRUE(serveUntil([&] {
      const auto& project = window->viewModel()->project.value();
      return project && project->name == name;
    }));
  };
  open("Shop");
  ASSERT_TRUE(connect(app, avd));
  auto& analysis = app.preview()->analysis();
  ASSERT_TRUE(serveUntil([&] { return analysis.image.value() != nullptr; }));

  open("Other");
  EXPECT_EQ(analysis.image.value(), nullptr);
  window->gone();
  window.reset();
  app.shutDown();
}

// A stream that starves while a run is recorded pauses the recording: the session's file says
// the capture paused for the famine.
TEST_F(PreviewedRuns, AStarvingStreamPausesTheRecordingOfTheRun) {
  ApplicationServices app(previewedInputs());
  const auto avd = defineLoginEmulator();
  ASSERT_TRUE(connect(app, avd));
  const fs::path shop = projects::currentProjectsRoot() / "Shop";
  fs::create_directories(shop);
  const auto testId = base::Uuid::random();
  auto& capture = app.projects().captureService();
  loop->post([&] { (void)capture.startSession(testId, "Starving", shop); });
  ASSERT_TRUE(serveUntil([&] { return capture.currentSession().has_value(); }));
  // The stand-in device's stream sends its few frames and holds: time passes without another
  // one until the stream is starving.
  ASSERT_TRUE(serveUntil([&] {
    clock->advance(std::chrono::seconds(1));
    return capture.streamFamineShedActive.value();
  }));
  loop->post([&] { (void)capture.finishSession(capture::CaptureSessionStatus::completed); });
  ASSERT_TRUE(serveUntil([&] { return !capture.currentSession(); }));
  auto session = capture::CaptureStorage::latestSession(testId, shop);
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->capturePausedStreamFamine);
  app.shutDown();
}

// A step the planner calls redundant is healed without a retry: the healing incident names the
// picture the capture session saved when the step failed (the one the planner is shown when a
// round has no screenshot of its own), and the skipped step still gets its after-step frame.
TEST_F(InferenceRuns, TheIncidentNamesTheSavedFailureFrameAndASkippedStepGetsItsAfterStepFrame) {
  ApplicationServices app(inferenceInputs());
  defineLoginEmulator();
  signIn(app);
  const std::string noConsensus =
      R"({"agreementScore":0,"modelsResponding":2,"contributingModels":[],"perModelResults":[]})";
  stand.respond("touchTargetTriangulation", [&](const auto&) { return testing::InferenceBackend::answer(noConsensus); });
  stand.respond("selfHealingPlanner", [](const testing::InferenceBackend::PromptRequest&) {
    return testing::InferenceBackend::answer(
        R"({"reasoning":"The checkout is already done","healingSteps":[],"skipFailedStep":true})");
  });
  auto test = model::Test::make(base::Uuid::random(), "Checkout", {tapOn("Email"), tapOn("Checkout")}, 0);
  test->setSelfHealingMode(model::SelfHealingMode::fullTest);
  const fs::path shop = openInShop(app, test);

  auto result = trigger(app, test);
  EXPECT_EQ(result.status, projects::ScheduleEvent::RunStatus::success) << result.error.value_or("");
  auto session = capture::CaptureStorage::latestSession(test->id(), shop);
  ASSERT_TRUE(session);
  const auto folder = capture::CaptureStorage::sessionFolder(*session, shop);
  std::optional<fs::path> failureFrame;
  bool afterStepFrame = false;
  for (const auto& frame : session->frames) {
    if (frame.stepIndex != 1) continue;
    if (frame.status == capture::CapturedFrameStatus::onFailure) failureFrame = folder / frame.imageFileName;
    if (frame.status == capture::CapturedFrameStatus::afterStep) afterStepFrame = true;
  }
  ASSERT_TRUE(failureFrame);
  EXPECT_TRUE(afterStepFrame) << "the skipped step has no after-step frame";
  EXPECT_TRUE(vision::ImageUtils::imageFromData(base::readFile(*failureFrame).value_or("")));
  // The incident, read on the engine's strand where the transcript lives.
  std::promise<std::optional<fs::path>> named;
  app.engine().post([&] {
    std::optional<fs::path> url;
    for (const auto& incident : app.projects().healingTranscript().incidents())
      if (incident.stepIndex == 1) url = incident.failureSnapshotURL;
    named.set_value(url);
  });
  auto url = named.get_future().get();
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, *failureFrame);
  EXPECT_TRUE(fs::is_regular_file(*url));
  app.shutDown();
}

// A build fills the app's name into the open project's open-app steps that an agent wrote
// with the placeholder, so the project's tests start the app just built.
TEST_F(EngineRuns, ABuildFillsTheAppNameIntoTheOpenProjectsSteps) {
  ApplicationServices app(engineInputs());
  const auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  android.defineAVD(avd);
  android.addRunningDevice(avd);
  const fs::path jdk = home.root() / "jdk";
  testing::makeStandInJDK(jdk);
  testing::ScopedEnvironment javaHome{"JAVA_HOME", jdk.string()};
  const fs::path sources = home.root() / "ShopApp";
  testing::makeGradleProject(sources, {{"applicationId", "com.example.shop"}});
  auto open = std::make_shared<model::BuiltInInteraction>();
  open->setCommand(core::BuiltInCommand::openApplication);
  open->setPrompt("{{APP_NAME}}");
  auto test = model::Test::make(base::Uuid::random(), "Open", {model::ToolboxItem::make("OPEN APP", open)}, 0);
  app.projects().editor()->currentProject =
      projects::Project{base::Uuid::random(), "Shop", projects::currentProjectsRoot() / "Shop", {test}};
  projects::ProjectSettings settings;
  settings.androidProjectPath = sources.string();
  settings.applicationId = "com.example.shop";

  std::optional<bool> built;
  loop->post([&] {
    app.engine().runPreparation().build(settings, core::TargetPlatform::android, base::CancellationToken(),
                                        [&](const auto& result) { built = result.has_value(); });
  });
  ASSERT_TRUE(serveUntil([&] { return built.has_value(); }));
  ASSERT_TRUE(*built);
  EXPECT_TRUE(serveUntil([&] { return open->prompt() == "com.example.shop"; })) << open->prompt();
  app.shutDown();
}

// Before any simulator is picked, the engine looks for the app under test on the simulator the
// platform configuration resolves for commands: here the only one booted.
TEST_F(EngineRuns, TheAppUnderTestIsFoundOnTheOnlyBootedSimulatorWhenNoneIsPicked) {
  xcrun.setSimulators({{"devices",
                        {{testing::kStandinRuntime,
                          {{{"udid", "C0FFEE00-0000-4000-8000-000000000001"},
                            {"name", "iPhone 15"},
                            {"state", "Booted"},
                            {"isAvailable", true},
                            {"apps", {{"com.apple.Maps", {{"CFBundleName", "Maps"}}},
                                      {"com.example.shop", {{"CFBundleName", "Shop"}}}}}}}}}}});
  ApplicationServices app(engineInputs());
  ASSERT_FALSE(app.platform().configuration().activeSimulatorUDID);
  std::promise<std::optional<std::string>> picked;
  app.engine().post([&] { picked.set_value(app.engine().commandCenter().pickInstalledSimulatorApp()); });
  EXPECT_EQ(picked.get_future().get(), "com.example.shop");
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell

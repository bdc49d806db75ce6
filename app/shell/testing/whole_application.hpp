// The whole graph of one instance on a temporary home, as the program's root makes it: the
// loopback backend, the stand-in simulators and Android tools on PATH, and a main loop the test
// drives. The root's own tests build on it, so that what a test proves is what the program wires.
#pragma once

#include "app/shell/application_services.hpp"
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
#include <gtest/gtest.h>

namespace quarnel::shell {
namespace fs = std::filesystem;

// Sleep and wake notices as logind would send them; the test sends none.
class QuietSleepSignal final : public platform::direct_stream::SystemSleepSignal {
 public:
  void subscribe(Handlers handlers) override {
    this->handlers = std::move(handlers);
    subscribed = true;
  }
  void unsubscribe() override { subscribed = false; }
  Handlers handlers;
  bool subscribed = false;
};

// Waits for work on another thread to show, up to a generous deadline.
inline bool eventually(const std::function<bool()>& condition) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string bootstrapDocument(const std::string& origin) {
  return R"({"schema":"quarnel-bootstrap/v1","env":"prod",)"
         R"("aws":{"region":"us-east-1","userPoolId":"us-east-1_Loopback","userPoolClientId":"loopback-client",)"
         R"("webUserPoolClientId":"web-client","identityPoolId":"us-east-1:00000000-0000-0000-0000-000000000001"},)"
         R"("endpoints":{"httpApiBaseUrl":")" + origin + R"(/api","inferenceFunctionUrl":")" + origin +
         R"(/function","segmentationFunctionUrl":")" + origin + R"(/function","runtimeConfigUrl":")" + origin +
         R"(/runtime-config.json"},"meta":{"generatedAt":"2026-01-01T00:00:00Z"}})";
}

// The whole graph of one instance on a temporary home, with the loopback backend, the
// stand-in simulators and Android tools on PATH, and a main loop the test drives.
class WholeApplication : public ::testing::Test {
 protected:
  ApplicationInputs inputs() {
    ApplicationInputs in;
    in.baseRoot = home.dataHome() / "Quarnel";
    in.mainExecutor = main;
    in.clock = clock;
    in.backingScaleFactor = backingScaleFactorOf(std::nullopt);  // no screen here
    in.secretStore = base::makeSessionOnlyStore();
    in.transport = environment::makeCurlTransport();
    in.makeEditor = [](EditorServices services) { return ui::editor::DragDropViewModel::create(std::move(services)); };
    environment::ServiceEndpoints endpoints;
    endpoints.cognitoUserPoolEndpoint = backend.origin() + "/";
    endpoints.cognitoIdentityEndpoint = backend.origin() + "/";
    endpoints.productionWebsite = endpoints.devWebsite = endpoints.qaWebsite = backend.origin();
    in.serviceEndpoints = endpoints;
    in.bootstrap =
        environment::BootstrapConfigClient::decodeAndValidate(bootstrapDocument(backend.origin()),
                                                              environment::QuarnelEnvironment::prod);
    in.identity = instances::InstanceIdentity::make(::getpid());
    in.sleepSignal = sleepSignal;
    in.stopKeyHeld = [held = stopKeyHeld] { return held->load(); };
    in.presentAlert = [this](const std::string& message, const std::string& informativeText) {
      refusalAlerts.push_back(message + "|" + informativeText);
    };
    in.runtimeConfigLoop = false;  // one fetch; the loop would sleep on the manual clock
    in.resourceDirectory = home.root() / "Resources";
    return in;
  }

  // A project "Shop" with one test in the projects root the window lists.
  fs::path writeProject(const projects::ProjectFileManager& files) {
    fs::path folder = projects::currentProjectsRoot() / "Shop";
    auto test = model::Test::make(base::Uuid::random(), "Log in", {}, 0);
    projects::Project project{base::Uuid::random(), "Shop", folder, {test}};
    files.saveData(project.encoded(), folder / "metadata.json");
    projects::writeTestFolder(*test, folder, files);
    return folder;
  }

  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  testing::AndroidStandIn android;
  testing::LoopbackBackend backend;
  std::shared_ptr<testing::ManualExecutor> main = std::make_shared<testing::ManualExecutor>();
  std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(base::SystemClock().now());
  std::shared_ptr<QuietSleepSignal> sleepSignal = std::make_shared<QuietSleepSignal>();
  // The stop key (Escape) as the test holds it down; up unless a test presses it.
  std::shared_ptr<std::atomic<bool>> stopKeyHeld = std::make_shared<std::atomic<bool>>(false);
  // The alerts of refused launches, as "message|informative text".
  std::vector<std::string> refusalAlerts;
};

class CountingInhibitor final : public automation::SleepInhibitor {
 public:
  struct Counted final : Hold {
    explicit Counted(std::atomic<int>& held) : held(held) { ++held; }
    ~Counted() override { --held; }
    std::atomic<int>& held;
  };
  std::unique_ptr<Hold> begin(const std::string& reason) override {
    reasons.push_back(reason);
    return std::make_unique<Counted>(held);
  }
  std::atomic<int> held{0};
  std::vector<std::string> reasons;
};

inline model::ToolboxItemPtr tapOn(const std::string& target) {
  auto interaction = std::make_shared<model::TapInteraction>();
  interaction->setPrompt(target);
  interaction->setTitle("Tap");
  interaction->setTapCount(1);
  return model::ToolboxItem::make("TAP", interaction);
}

inline model::ToolboxItemPtr typing(const std::string& text) {
  auto input = std::make_shared<model::InputInteraction>();
  input->setPrompt(text);
  return model::ToolboxItem::make("INPUT", input);
}

// The whole graph on a real main loop, so the engine's worker, the device tools and the
// loop's timers meet as in the application; the clock stays manual, so the engine's pauses
// pass at once. A stand-in Android emulator shows a rendered login screen.
class EngineRuns : public WholeApplication {
 protected:
  ApplicationInputs engineInputs() {
    ApplicationInputs in = inputs();
    in.mainExecutor = loop;
    in.sleepInhibitor = inhibitor;
    return in;
  }

  // Serves the loop on this thread until `done` holds; false when a generous deadline passed.
  bool serveUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool met = false;
    std::function<void()> check = [&] {
      met = done();
      if (met || std::chrono::steady_clock::now() > giveUp) return loop->stop();
      loop->postAfter(std::chrono::milliseconds(5), check);
    };
    loop->post(check);
    loop->run();
    return met;
  }

  // An emulator the run preparation boots. It streams a short test pattern when the engine
  // binds it and holds the connection: the frame stream is up, while the engine reads the
  // screen itself.
  std::string defineLoginEmulator(int bootPolls = 0, std::optional<nlohmann::json> shown = std::nullopt) {
    auto login = testing::android::scenarioScreen(testing::vision::loginScreen(0.5));
    login["elements"][1]["field"] = true;
    const auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
    nlohmann::json scenario = shown ? *shown
                                    : nlohmann::json{{"width", 540}, {"height", 1200}, {"start", "login"},
                                                     {"screens", {{"login", login}}}};
    const fs::path stream = home.root() / "pattern.h264";
    const auto encoded = testing::h264::encodeStream({.width = 64, .height = 48, .frameCount = 6});
    std::ofstream(stream, std::ios::binary)
        .write(reinterpret_cast<const char*>(encoded.annexB.data()), static_cast<std::streamsize>(encoded.annexB.size()));
    fs::create_directories(resources);
    std::ofstream(resources / platform::direct_stream::ScrcpyFrameSource::serverResourceName) << "stand-in server";
    android.defineAVD(avd, {{"scenario", android.writeScenario(avd + ".json", scenario)},
                            {"bootPolls", bootPolls},
                            {"scrcpy", {{"stream", stream.string()}, {"afterStream", "hold"}}}});
    return avd;
  }

  std::vector<std::string> deviceLog(const std::string& serial) const { return android.inputLog(serial); }

  // Signed in to the loopback backend (or `at`) as a user with an account.
  void signIn(ApplicationServices& app) { signIn(app, backend); }
  void signIn(ApplicationServices& app, testing::LoopbackBackend& at) {
    at.addUser("ada@example.com", "correct horse", true);
    auto signIn = std::async(std::launch::async, [&] { app.account().auth().signIn("ada@example.com", "correct horse"); });
    EXPECT_TRUE(serveUntil([&] { return app.account().auth().isAuthenticatedObservable().value(); }));
    signIn.get();
  }
  // Signed in with the user's own storage in force, as the account panel puts it on a sign-in:
  // a stored token without an active user reads as a sign-in still being restored, which an
  // agent's request waits out. Data written before this stays in the shared root.
  void signInAsTheAccountPanelDoes(ApplicationServices& app) {
    signIn(app);
    activateUser(app);
  }
  void activateUser(ApplicationServices& app) { environment::setCurrentUserId(app.account().auth().storedUserId()); }
  ~EngineRuns() override { environment::setCurrentUserId(std::nullopt); }

  // The project "Shop" on disk with its one test "Log in" (tap "Email", type "ada", tap "Log in").
  model::TestPtr writeLogInProject(ApplicationServices& app) {
    const fs::path shop = projects::currentProjectsRoot() / "Shop";
    auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email"), typing("ada"), tapOn("Log in")}, 0);
    projects::Project project{base::Uuid::random(), "Shop", shop, {login}};
    app.projects().projectFiles().saveData(project.encoded(), shop / "metadata.json");
    projects::writeTestFolder(*login, shop, app.projects().projectFiles());
    return login;
  }

  // An agent's run request for the test "Log in" of the project "Shop" on Android, written to
  // the exchange folder; answers the file its result envelope goes to.
  static std::filesystem::path requestLogInRun(const std::string& requestId, bool buildFirst = false) {
    core::AgentRunRequest request;
    request.requestId = requestId;
    request.projectName = "Shop";
    request.target = core::AgentRunRequest::Target::testsByName({"Log in"});
    request.targetPlatform = "android";
    request.buildFirst = buildFirst;
    request.clientName = "claude-code";
    request.write();
    return core::AgentRunResult::fileURL(requestId);
  }

  // One "Direct Trigger" event for the test through the scheduler's executor, as an agent's
  // or the window's direct run hands it over.
  projects::ExecutionResult trigger(ApplicationServices& app, const model::TestPtr& test) {
    projects::ExecutionRequest request;
    request.event = projects::ProjectManagerView::directTriggerEvent(test->id(), core::TargetPlatform::android,
                                                                      clock->now());
    request.buildFirst = false;
    std::optional<projects::ExecutionResult> result;
    app.scheduling().scheduler().executor().execute(std::move(request),
                                                    [&](projects::ExecutionResult done) { result = done; });
    EXPECT_TRUE(serveUntil([&] { return result.has_value(); }));
    return result.value_or(projects::ExecutionResult{});
  }

  std::shared_ptr<base::IoContextExecutor> loop = std::make_shared<base::IoContextExecutor>();
  std::shared_ptr<CountingInhibitor> inhibitor = std::make_shared<CountingInhibitor>();
  fs::path resources = home.root() / "Resources";
  testing::ScopedEnvironment resourcesDirectory{"QUARNEL_RESOURCES_DIR", resources.string()};
};

// The run engine signed in to a backend whose inference function a test scripts (`stand`).
class InferenceRuns : public EngineRuns {
 protected:
  ApplicationInputs inferenceInputs() {
    ApplicationInputs in = engineInputs();
    environment::ServiceEndpoints endpoints;
    endpoints.cognitoUserPoolEndpoint = stand.origin() + "/";
    endpoints.cognitoIdentityEndpoint = stand.origin() + "/";
    endpoints.productionWebsite = endpoints.devWebsite = endpoints.qaWebsite = stand.origin();
    in.serviceEndpoints = endpoints;
    in.bootstrap = environment::BootstrapConfigClient::decodeAndValidate(bootstrapDocument(stand.origin()),
                                                                         environment::QuarnelEnvironment::prod);
    return in;
  }
  // Signed in to the stand-in's backend.
  void signIn(ApplicationServices& app) { EngineRuns::signIn(app, stand.backend()); }

  testing::InferenceBackend stand;
};

}  // namespace quarnel::shell

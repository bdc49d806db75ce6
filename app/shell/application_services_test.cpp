#include "app/shell/application_services.hpp"
#include "app/shell/scheduling_services.hpp"

#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/agent_bridge/agent_services.hpp"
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
#include "app/environment/runtime_config.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/hardware_claim_watcher.hpp"
#include "app/instances/project_presence_registry.hpp"
#include "app/instances/sibling_auth_bridge.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/direct_stream/wake_recovery.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/projects/project.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "app/suites/suite_service.hpp"
#include "base/installed.hpp"
#include "base/files.hpp"
#include "base/secret_store.hpp"
#include "core/agent_paths.hpp"
#include "core/result_envelope.hpp"
#include "core/run_request.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/backend/loopback_backend.hpp"
#include "testing/manual_executor.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::shell {
namespace {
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
bool eventually(const std::function<bool()>& condition) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string bootstrapDocument(const std::string& origin) {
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
    in.secretStore = base::makeSessionOnlyStore();
    in.transport = environment::makeCurlTransport();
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
};

TEST_F(WholeApplication, StartsSignsInOpensAProjectAndStopsInOrder) {
  backend.addUser("ada@example.com", "correct horse", true);
  testing::BackendResponse runtimeConfig;
  runtimeConfig.body = R"({"schemaVersion":1})";
  backend.setRuntimeConfig(runtimeConfig);
  ApplicationServices app(inputs());

  // The coordinator is up, and the start-up made the folders and fetched the configuration.
  EXPECT_TRUE(app.coordinator().isStarted());
  EXPECT_TRUE(app.claimsRegistry().isStarted());
  EXPECT_TRUE(app.bus().isStarted());
  EXPECT_TRUE(app.authBridge().isStarted());
  EXPECT_TRUE(app.hardwareClaimWatcher().isStarted());
  EXPECT_TRUE(sleepSignal->subscribed);
  EXPECT_TRUE(fs::is_directory(home.dataHome() / "Quarnel" / "AgentImports"));
  EXPECT_TRUE(fs::is_directory(projects::currentProjectsRoot()));
  // The runtime configuration is a launch task: nothing was fetched while the start-up ran,
  // and the task posted then fetches it on a worker once the main loop runs.
  EXPECT_EQ(backend.count("GET /runtime-config.json"), 0);
  EXPECT_FALSE(app.runtimeConfig().currentPayload());
  main->runDue();
  EXPECT_TRUE(eventually([&] { return backend.count("GET /runtime-config.json") == 1; }));
  // The platform configuration reads a project's platform through the settings storage.
  ASSERT_NE(app.platformConfiguration().projectSettings, nullptr);
  // The accessors the rest of the application may call read this graph.
  EXPECT_EQ(environment::QuarnelAuthManager::shared().get(), &app.auth());
  EXPECT_EQ(&instances::ClaimsRegistry::shared(), &app.claimsRegistry());
  EXPECT_EQ(&instances::CrossProcessBus::shared(), &app.bus());
  EXPECT_EQ(&instances::MultiInstanceCoordinator::shared(), &app.coordinator());
  EXPECT_EQ(&environment::AnalyticsClient::shared(), &app.analytics());
  EXPECT_EQ(inference::InferenceClient::shared().get(), &app.inferenceClient());
  EXPECT_EQ(inference::LocalModelRegistry::shared(), app.inferenceClient().dependencies().localModels);
  // The registry the client runs on has both engines, and the settings' manager shares them.
  EXPECT_TRUE(inference::LocalModelRegistry::shared()->engine());
  EXPECT_TRUE(inference::LocalModelRegistry::shared()->claudeEngine());
  EXPECT_EQ(&projects::ProjectSettingsStorage::shared(), &app.projectSettings());
  EXPECT_NO_THROW(suites::SuiteService::shared());
  EXPECT_NO_THROW(history::HistoryStorage::shared());
  EXPECT_NO_THROW(model::SchemaCompatibilityCenter::shared());
  EXPECT_EQ(&costs::CostEstimationService::shared(), &app.costs());
  ASSERT_TRUE(app.costScopes());

  fs::path shop = writeProject(app.projectFiles());
  auto window = app.makeWindow();
  auto& screen = window->presentation();
  window->shown();
  EXPECT_EQ(screen.face(), projects::ProjectWindowFace::signInLanding);

  // Sign-in blocks its own thread; the flag reaches the window through the main loop.
  auto signIn = std::async(std::launch::async, [&] { app.auth().signIn("ada@example.com", "correct horse"); });
  ASSERT_TRUE(main->runUntil([&] { return app.auth().isAuthenticatedObservable().value(); }));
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
  EXPECT_EQ(app.editor()->currentProject->name, "Shop");
  // The window is this instance's presence in the project.
  EXPECT_EQ(app.presence().boundProjectPath(), instances::ProjectPresenceRegistry::standardizedPath(shop));
  // The window points the root's scheduler at the project it opened.
  ASSERT_TRUE(app.scheduling().scheduler().currentProjectPath);
  EXPECT_EQ(instances::ProjectPresenceRegistry::standardizedPath(*app.scheduling().scheduler().currentProjectPath),
            instances::ProjectPresenceRegistry::standardizedPath(shop));
  // The engine's hook records into the editor's project, and the editor's reset takes it away.
  auto finished = model::Test::make(base::Uuid::random(), "Recorded", {}, 0);
  ASSERT_TRUE(app.runRecorder());
  app.runRecorder()->recordTestRun(*finished, app.editor()->currentProject->path, std::nullopt);
  EXPECT_TRUE(app.editorRunData().hasRunHistory(*finished));
  app.editorRunData().resetTestData(*finished);
  EXPECT_FALSE(app.editorRunData().hasRunHistory(*finished));
  // Scheduled runs show their progress on the overlay the window reads.
  EXPECT_EQ(app.scheduling().scheduler().executor().progress, &app.scheduling().runProgress());

  window->gone();
  EXPECT_FALSE(app.presence().boundProjectPath());
  window.reset();

  app.shutDown();
  EXPECT_EQ(app.shutDownSteps(), (std::vector<std::string>{"hardwareClaimWatcher", "authBridge", "presence", "bus",
                                                            "claimsRegistry", "sleepObserver"}));
  EXPECT_FALSE(app.coordinator().isStarted());
  EXPECT_FALSE(sleepSignal->subscribed);
  app.shutDown();  // once
  EXPECT_EQ(app.shutDownSteps().size(), 6u);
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
  EXPECT_EQ(app.agentServices().recovery().closed, 1);
  EXPECT_TRUE(fs::exists(core::AgentPaths::agentActivityFile()));
  ASSERT_TRUE(main->runUntil([&] { return app.agentServices().watcher().isWatching(); }));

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

// Outside a running graph, the accessors name what is missing instead of making a default.
TEST_F(WholeApplication, AccessorsFailClearlyWithoutAnApplication) {
  { ApplicationServices app(inputs()); }
  struct Case {
    const char* service;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"ClaimsRegistry", [] { instances::ClaimsRegistry::shared(); }},
      {"CrossProcessBus", [] { instances::CrossProcessBus::shared(); }},
      {"SiblingAuthBridge", [] { instances::SiblingAuthBridge::shared(); }},
      {"HardwareClaimWatcher", [] { instances::HardwareClaimWatcher::shared(); }},
      {"MultiInstanceCoordinator", [] { instances::MultiInstanceCoordinator::shared(); }},
      {"ProjectSettingsStorage", [] { projects::ProjectSettingsStorage::shared(); }},
      {"AnalyticsClient", [] { environment::AnalyticsClient::shared(); }},
      {"QuarnelAuthManager", [] { environment::QuarnelAuthManager::shared(); }},
      {"IdentityPoolClient", [] { environment::IdentityPoolClient::shared(); }},
      {"RuntimeConfigClient", [] { environment::RuntimeConfigClient::shared(); }},
      {"InferenceClient", [] { inference::InferenceClient::shared(); }},
      {"SegmentationClient", [] { inference::SegmentationClient::shared(); }},
      {"InferenceMetaTracker", [] { inference::InferenceMetaTracker::shared(); }},
      {"LocalModelRegistry", [] { inference::LocalModelRegistry::shared(); }},
      {"LocalSupportManager", [] { inference::LocalSupportManager::shared(); }},
      {"PlatformCommandRouter", [] { platform::PlatformCommandRouter::shared(); }},
      {"ProcessRunner", [] { platform::ProcessRunner::shared(); }},
      {"DelayConfiguration", [] { platform::DelayConfiguration::shared(); }},
      {"SuiteService", [] { suites::SuiteService::shared(); }},
      {"HistoryStorage", [] { history::HistoryStorage::shared(); }},
      {"SchemaCompatibilityCenter", [] { model::SchemaCompatibilityCenter::shared(); }},
      {"CostEstimationService", [] { costs::CostEstimationService::shared(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    try {
      c.call();
      ADD_FAILURE() << "answered without an application";
    } catch (const NotInstalledError& error) {
      EXPECT_EQ(error.what(), std::string(c.service) + ".shared used before the application installed it");
    }
  }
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

}  // namespace
}  // namespace quarnel::shell

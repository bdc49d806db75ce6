// The engine benchmarks' world: a temporary home, the loopback backend with a signed-in
// inference client, stand-in Android devices booted from rendered screens, the real adb
// injector and screencap, and the engine over a project "Shop". The engine's work runs on one
// long-lived worker, as the engine's strand runs through a test: per-thread state (the text
// recogniser's loaded model) is made once, not once per call. Engine pauses go to a manual
// clock, so the figures are work, not waits.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/untracked_costs.hpp"
#include "app/automation/automation_command_center.hpp"
#include "app/automation/engine_hooks.hpp"
#include "app/automation/testing/engine_strand.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/testing/recording_auth_events.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/usage_booking.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/image_utils.hpp"
#include "base/secret_store.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/screencap_source.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/inline_executor.hpp"
#include "testing/manual_executor.hpp"
#include "testing/screen_render/screen_render.hpp"

namespace quarnel::bench {

// The benchmarks run outside any session that writes tests with AI.
inline const automation::AuthoringActivity& noAuthoring() {
  static const struct final : automation::AuthoringActivity {
    bool isAuthoring() const override { return false; }
  } none;
  return none;
}

// The stand-in devices' screen, in device pixels.
constexpr int kScreenWidth = 1080, kScreenHeight = 2400;

struct EngineWorld {
  std::filesystem::path root;
  automation::rig::EngineStrand strand;  // the engine's worker
  platform::ProcessRunner runner;
  std::unique_ptr<quarnel::testing::InferenceBackend> stand;
  environment::AnalyticsClient analytics;
  std::shared_ptr<environment::QuarnelAuthManager> auth;
  std::shared_ptr<inference::InferenceClient> client;
  std::shared_ptr<inference::InferenceMetaTracker> tracker = std::make_shared<inference::InferenceMetaTracker>();
  std::shared_ptr<quarnel::testing::ManualExecutor> main = std::make_shared<quarnel::testing::ManualExecutor>();
  base::ManualClock clock{std::chrono::system_clock::from_time_t(1'800'000'000)};
  base::ManualClock deviceClock;
  std::unique_ptr<projects::ProjectFileManager> files;
  std::unique_ptr<quarnel::testing::AndroidStandIn> android;
  platform::DelayConfiguration delays;
  std::unique_ptr<platform::PlatformCommandRouter> router;
  std::shared_ptr<injection::ADBEventInjector> injector;
  std::unique_ptr<automation::AutomationCommandCenter> engine;

  // `name` names the temporary home ("/tmp/quarnel-<name>-…").
  explicit EngineWorld(const std::string& name) {
    std::string pattern = "/tmp/quarnel-" + name + "-XXXXXX";
    root = ::mkdtemp(pattern.data());
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(variable, (root / variable).c_str(), 1);
    }
    // In a sanitized build the device tools are sanitized too, and the renderer's font caches
    // make every screencap end in a leak report and exit status 1: the engine then saw no
    // screen at all. Leaks of the stand-ins are not what these figures measure.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = sanitizer && *sanitizer ? std::string(sanitizer) + ":detect_leaks=0" : "detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    signIn();
    android = std::make_unique<quarnel::testing::AndroidStandIn>();
    router = std::make_unique<platform::PlatformCommandRouter>(runner, delays, deviceClock);
    router->currentPlatform = platform::TargetPlatform::android;
    injector = std::make_shared<injection::ADBEventInjector>(runner, delays, deviceClock, *router);
    files = std::make_unique<projects::ProjectFileManager>([this] { return root / "Projects"; }, nullptr);

    automation::AutomationCommandCenter::Dependencies deps;
    deps.mainExecutor = main;
    deps.clock = &clock;
    deps.backingScaleFactor = vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    deps.fileManager = files.get();
    deps.inference = client;
    deps.metaTracker = tracker;
    deps.delays = &delays;
    deps.currentPlatform = [] { return core::TargetPlatform::android; };
    engine = std::make_unique<automation::AutomationCommandCenter>(std::move(deps));
    engine->setEventInjector(injector);
    engine->update(&automation::ActiveRun::currentResolution, {double(kScreenWidth), double(kScreenHeight)});
    std::filesystem::create_directories(root / "Projects" / "Shop");
    engine->configureProjectDirectory(root / "Projects" / "Shop");
  }
  ~EngineWorld() {
    engine.reset();
    android.reset();
    stand.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  EngineWorld(const EngineWorld&) = delete;
  EngineWorld& operator=(const EngineWorld&) = delete;

  // A running stand-in device that shows `screen`.
  std::string boot(const std::string& name, const quarnel::testing::Screen& screen) {
    const auto avd = quarnel::testing::AndroidStandIn::uniqueAVDName(name);
    nlohmann::json scenario{{"width", kScreenWidth}, {"height", kScreenHeight}, {"start", "main"},
                            {"screens", {{"main", quarnel::testing::android::scenarioScreen(screen)}}}};
    android->defineAVD(avd, {{"scenario", android->writeScenario(avd + ".json", scenario)}});
    return android->addRunningDevice(avd);
  }

  // Binds the injector and the screenshot source to one of the devices.
  void use(const std::string& serial) {
    injector->setIdentity(injection::InjectorIdentity::emulator("Bench"));
    injector->setBoundSerial(serial);
    if (!injector->bind()) throw std::runtime_error("the stand-in device did not bind");
    engine->setRequestFreshScreenshot(quarnel::testing::adbScreencapSource(runner, serial));
  }

  // Runs `work` on the engine's worker while this thread serves the main executor.
  template <class F>
  auto onEngine(F work) {
    return strand.run(*main, work, std::chrono::seconds(600), [] {});
  }

  std::size_t aiCalls() const { return stand->functionRequests().size(); }
  void forgetMemory() { std::filesystem::remove_all(root / "Projects" / "Shop" / "visual_brain"); }

 private:
  void signIn() {
    stand = std::make_unique<quarnel::testing::InferenceBackend>();
    auto origin = stand->origin();
    environment::ServiceEndpoints endpoints;
    endpoints.cognitoUserPoolEndpoint = endpoints.cognitoIdentityEndpoint = origin + "/";
    endpoints.productionWebsite = endpoints.devWebsite = endpoints.qaWebsite = origin;
    std::shared_ptr<base::SecretStore> secrets = base::makeSessionOnlyStore();
    auto config = environment::BootstrapConfigClient::decodeAndValidate(
        R"({"schema":"quarnel-bootstrap/v1","env":"prod","aws":{"region":"us-east-1","userPoolId":"us-east-1_Loopback",)"
        R"("userPoolClientId":"loopback-client","webUserPoolClientId":"web-client",)"
        R"("identityPoolId":"us-east-1:00000000-0000-0000-0000-000000000001"},"endpoints":{"httpApiBaseUrl":")" +
            origin + R"(/api","inferenceFunctionUrl":")" + stand->inferenceFunctionUrl() +
            R"(","segmentationFunctionUrl":")" + stand->inferenceFunctionUrl() + R"(","runtimeConfigUrl":")" + origin +
            R"(/runtime-config.json"},"meta":{"generatedAt":"2026-01-01T00:00:00Z"}})",
        environment::QuarnelEnvironment::prod);
    environment::QuarnelConfig::configure(*config);
    auto transport = environment::makeCurlTransport();
    auto systemClock = std::make_shared<base::SystemClock>();
    auth = environment::QuarnelAuthManager::create(
        {transport, systemClock, std::make_shared<quarnel::testing::InlineExecutor>(),
         std::make_shared<environment::test::RecordingAuthEvents>(), environment::makeProcessLocalRefreshLock(),
         &analytics, secrets, endpoints});
    stand->backend().addUser("bench@example.com", "Correct-Horse-9");
    auth->signIn("bench@example.com", "Correct-Horse-9");
    inference::InferenceClient::Dependencies deps;
    deps.transport = transport;
    deps.identityPoolClient = environment::IdentityPoolClient::create(transport, systemClock, endpoints.cognitoIdentityEndpoint);
    deps.refreshTokensCoalesced = [this] { auth->refreshTokensCoalesced(); };
    deps.idToken = [keychain = environment::QuarnelKeychain(secrets)] { return keychain.read("idToken"); };
    deps.clock = systemClock;
    deps.localModels = std::make_shared<inference::LocalModelRegistry>();
    deps.costs = quarnel::bench::untrackedCosts();
    deps.metaTracker = tracker;
    deps.analytics = &analytics;
    client = inference::InferenceClient::create(std::move(deps));
    tracker->setMainExecutor(main);
  }
};

}  // namespace quarnel::bench

// A visual check from visual memory against the same check through the AI stand-in, on the
// stand-in Android device (a rendered 1080 x 2400 login screen) and the loopback inference
// backend, with the AI calls each made and one screenshot for scale. Engine pauses (the post-tap
// settle before each capture) go to a manual clock, so the figures are work, not waits.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>

#include "app/automation/automation_command_center.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/usage_booking.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/projects/project_file_manager.hpp"
#include "base/secret_store.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/screencap_source.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/manual_executor.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::InferenceBackend;

constexpr int kWidth = 1080, kHeight = 2400;
constexpr const char* kCondition = "the Log in button is visible";

const platform::ProcessRunner runner;

// The engine on a stand-in device, signed in to the loopback backend.
struct World {
  fs::path root;
  std::unique_ptr<InferenceBackend> stand;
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
  std::unique_ptr<AutomationCommandCenter> engine;
  std::string serial;

  World() {
    char pattern[] = "/tmp/quarnel-checks-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(name, (root / name).c_str(), 1);
    }
    signIn();
    android = std::make_unique<quarnel::testing::AndroidStandIn>();
    serial = boot("login", testing::vision::loginScreen(1.0));
    router = std::make_unique<platform::PlatformCommandRouter>(runner, delays, deviceClock);
    router->currentPlatform = platform::TargetPlatform::android;
    injector = std::make_shared<injection::ADBEventInjector>(runner, delays, deviceClock, *router);
    files = std::make_unique<projects::ProjectFileManager>([this] { return root / "Projects"; }, nullptr);

    AutomationCommandCenter::Dependencies deps;
    deps.mainExecutor = main;
    deps.clock = &clock;
    deps.fileManager = files.get();
    deps.inference = client;
    deps.metaTracker = tracker;
    deps.delays = &delays;
    deps.currentPlatform = [] { return core::TargetPlatform::android; };
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
    engine->setEventInjector(injector);
    engine->setCurrentResolution({double(kWidth), double(kHeight)});
    fs::create_directories(root / "Projects" / "Shop");
    engine->configureProjectDirectory(root / "Projects" / "Shop");
    use(serial);
    // The check answers from the screen the device shows: the login screen is up.
    stand->respond("visualCheck", [this](const InferenceBackend::PromptRequest&) {
      const bool up = android->deviceState(serial).value("screen", std::string()) == "main";
      return InferenceBackend::answer(json{{"boolValue", up}, {"reasoning", "the Log in button is shown"}}.dump());
    });
  }
  ~World() {
    engine.reset();
    android.reset();
    stand.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  void signIn() {
    stand = std::make_unique<InferenceBackend>();
    auto origin = stand->origin();
    environment::ServiceEndpoints endpoints;
    endpoints.cognitoUserPoolEndpoint = endpoints.cognitoIdentityEndpoint = origin + "/";
    endpoints.productionWebsite = endpoints.devWebsite = endpoints.qaWebsite = origin;
    environment::QuarnelConfig::setServiceEndpoints(endpoints);
    environment::QuarnelKeychain::setStore(base::makeSessionOnlyStore());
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
        {transport, systemClock, nullptr, nullptr, environment::makeProcessLocalRefreshLock(), &analytics});
    stand->backend().addUser("bench@example.com", "Correct-Horse-9");
    auth->signIn("bench@example.com", "Correct-Horse-9");
    inference::InferenceClient::Dependencies deps;
    deps.transport = transport;
    deps.identityPoolClient = environment::IdentityPoolClient::create(transport, systemClock);
    deps.refreshTokensCoalesced = [this] { auth->refreshTokensCoalesced(); };
    deps.clock = systemClock;
    deps.localModels = std::make_shared<inference::LocalModelRegistry>();
    deps.costs = inference::makeUntrackedCostAccounting();
    deps.metaTracker = tracker;
    deps.analytics = &analytics;
    client = inference::InferenceClient::create(std::move(deps));
    tracker->setMainExecutor(main);
  }

  std::string boot(const std::string& name, const testing::Screen& screen) {
    const auto avd = quarnel::testing::AndroidStandIn::uniqueAVDName(name);
    json scenario{{"width", kWidth}, {"height", kHeight}, {"start", "main"},
                  {"screens", {{"main", testing::android::scenarioScreen(screen)}}}};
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

  // Runs `work` on a worker while this thread serves the main executor.
  template <class F>
  auto onEngine(F work) {
    std::atomic<bool> finished{false};
    auto done = std::async(std::launch::async, [&] {
      struct Flag {
        std::atomic<bool>& finished;
        quarnel::testing::ManualExecutor& main;
        ~Flag() {
          finished.store(true);
          main.post([] {});
        }
      } flag{finished, *main};
      return work();
    });
    main->runUntil([&] { return finished.load(); }, std::chrono::seconds(600));
    main->runDue();
    return done.get();
  }

  std::size_t aiCalls() const { return stand->functionRequests().size(); }
  void forgetMemory() { fs::remove_all(root / "Projects" / "Shop" / "visual_brain"); }
};

World& world() {
  static World instance;
  return instance;
}

// Times `step` with the AI requests it made per iteration.
template <class Step>
void measure(benchmark::State& state, Step step) {
  auto& w = world();
  const auto before = w.aiCalls();
  for (auto _ : state) {
    if (!step(w)) state.SkipWithError("the check did not pass");
  }
  state.counters["ai_calls"] = benchmark::Counter(double(w.aiCalls() - before), benchmark::Counter::kAvgIterations);
}

bool passes(World& w, bool memory, ImagePtr screenshot = nullptr) {
  return w.onEngine([&] { return w.engine->evaluateVisualCheck(kCondition, memory, true, true, screenshot); }) ==
         VisualCheckOutcome::passed();
}

void BM_OneScreenshot(benchmark::State& state) {
  measure(state, [](World& w) { return w.engine->captureScreenshot() != nullptr; });
}
BENCHMARK(BM_OneScreenshot)->Unit(benchmark::kMillisecond)->Iterations(30);

// Capture, region mask, upload and the AI's answer, every time.
void BM_VisualCheckThroughAI(benchmark::State& state) {
  measure(state, [](World& w) { return passes(w, false); });
}
BENCHMARK(BM_VisualCheckThroughAI)->Unit(benchmark::kMillisecond)->Iterations(20);

// Capture, region mask, the remembered record read and the screen hashes compared; no request.
void BM_VisualCheckFromMemory(benchmark::State& state) {
  auto& w = world();
  w.forgetMemory();
  if (!passes(w, true)) state.SkipWithError("the first check did not pass");
  measure(state, [](World& w) { return passes(w, true); });
}
BENCHMARK(BM_VisualCheckFromMemory)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same two on a screenshot taken once, so that the device's capture does not hide the work.
void BM_VisualCheckThroughAIOnAGivenScreen(benchmark::State& state) {
  const auto screen = world().engine->captureScreenshot();
  measure(state, [&screen](World& w) { return passes(w, false, screen); });
}
BENCHMARK(BM_VisualCheckThroughAIOnAGivenScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_VisualCheckFromMemoryOnAGivenScreen(benchmark::State& state) {
  auto& w = world();
  const auto screen = w.engine->captureScreenshot();
  w.forgetMemory();
  if (!passes(w, true, screen)) state.SkipWithError("the first check did not pass");
  measure(state, [&screen](World& w) { return passes(w, true, screen); });
}
BENCHMARK(BM_VisualCheckFromMemoryOnAGivenScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace quarnel::automation

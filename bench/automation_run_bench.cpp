// A whole 50-step tap test through the run engine on the stand-in Android device (the rendered
// 1080 x 2400 login screen read by real Tesseract and OpenCV, the loopback inference backend):
// the first run, which analyses each target once and remembers it, and a second run that
// replays every tap from visual memory, each with its AI calls and milliseconds per step,
// against raw injected taps of the same points and one screenshot. Engine pauses (the start
// delay, the closing pause, settle waits) go to a manual clock, so the figures are work, not
// waits.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/test_execution.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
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
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_records.hpp"
#include "app/vision/vision_service.hpp"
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

const platform::ProcessRunner runner;

void addIcon(testing::Screen& screen, int x, int y, testing::ElementShape glyph) {
  screen.elements.push_back({.text = "", .frame = {x, y, 120, 120}, .shape = testing::ElementShape::roundedRectangle,
                             .fill = {0, 110, 90}});
  screen.elements.push_back({.text = "", .frame = {x + 24, y + 24, 72, 72}, .shape = glyph, .fill = {255, 255, 255}});
}

// A row of like icons under a title; the ring is the third.
testing::Screen toolbar() {
  testing::Screen screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  screen.elements.push_back({.text = "Choose a tool", .frame = {80, 240, 920, 140}, .fontSize = 72});
  const testing::ElementShape glyphs[] = {testing::ElementShape::plusIcon, testing::ElementShape::starIcon,
                                          testing::ElementShape::ringIcon, testing::ElementShape::triangleIcon};
  for (int i = 0; i < 4; ++i) addIcon(screen, 120 + i * 240, 800, glyphs[i]);
  return screen;
}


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
  std::string loginSerial, toolbarSerial;
  base::NormalizedRect ringBox;
  std::int64_t ringId = 0;

  World() {
    char pattern[] = "/tmp/quarnel-run-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(name, (root / name).c_str(), 1);
    }
    signIn();
    android = std::make_unique<quarnel::testing::AndroidStandIn>();
    loginSerial = boot("login", testing::vision::loginScreen(1.0));
    toolbarSerial = boot("toolbar", toolbar());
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
    use(toolbarSerial);
    findRing();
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

  // The ring icon's tile as the engine numbers it: the same grid over the same screenshot.
  void findRing() {
    const auto image = engine->captureScreenshot();
    const auto png = *vision::ImageUtils::pngData(*image);
    vision::VisionService vision;
    vision.detectEmbeddedImages(*image);
    auto [annotated, lines] = vision.recognizeText(png);
    vision.detectContours(*vision::ImageUtils::pngData(annotated), lines, engine->regionRect(core::RegionOfInterest::all));
    auto [grid, tiles] = vision::ImageUtils::makeGridImageAsync(png, vision.detectContoursObservations.value(), 1000);
    const double x = (120 + 2 * 240 + 60.0) / kWidth, y = (800 + 60.0) / kHeight;
    double smallest = 2;
    for (const auto& tile : tiles.value_or(std::vector<vision::GridTile>{})) {
      const auto& b = tile.contour.boundingBox;
      if (x >= b.minX() && x <= b.maxX() && y >= b.minY() && y <= b.maxY() && b.area() < smallest) {
        smallest = b.area();
        ringId = tile.id;
        ringBox = b;
      }
    }
    if (ringId == 0) throw std::runtime_error("no tile holds the ring icon");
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

constexpr int kSteps = 50;
const char* const kTargets[] = {"Email", "Password", "Log in", "Forgot password?"};

std::shared_ptr<model::Test> fiftyTaps() {
  model::ToolboxItems steps;
  for (int i = 0; i < kSteps; ++i) {
    auto tap = std::make_shared<model::TapInteraction>();
    tap->setPrompt(kTargets[i % 4]);
    tap->setTapCount(1);
    tap->setMemoryEnabled(true);
    steps.push_back(model::ToolboxItem::make("TAP", tap));
  }
  return model::Test::make(base::Uuid::random(), "Fifty taps", std::move(steps), 0);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One iteration is the whole comparison; the counters carry the figures.
void BM_FiftyStepTapTestTwice(benchmark::State& state) {
  auto& w = world();
  w.use(w.loginSerial);
  TestExecution execution(*w.engine, {});
  for (auto _ : state) {
    w.forgetMemory();
    auto test = fiftyTaps();
    const auto runOnce = [&](double& msPerStep, double& calls) {
      const auto before = w.aiCalls();
      const auto start = std::chrono::steady_clock::now();
      const bool passed = w.onEngine([&] { return execution.runTest(test, nullptr, {}); });
      msPerStep = millisecondsSince(start) / kSteps;
      calls = double(w.aiCalls() - before);
      if (!passed) state.SkipWithError("the test did not pass");
    };
    double firstMs = 0, firstCalls = 0, memoryMs = 0, memoryCalls = 0;
    runOnce(firstMs, firstCalls);
    runOnce(memoryMs, memoryCalls);
    if (!w.engine->memoryReplayOccurredThisRun()) state.SkipWithError("the second run did not replay from memory");

    // The same points, tapped raw, and one screenshot.
    std::vector<base::NormalizedRect> squares;
    for (const auto& step : test->toolboxItems()) {
      const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, step->interaction()->prompt());
      const auto memory = w.engine->visualBrain().loadAction(key, kWidth, kHeight);
      if (!memory) {
        state.SkipWithError("a step left no memory");
        return;
      }
      const auto& p = memory->normalizedCoordinate;
      squares.push_back({p.x - 0.01, p.y - 0.01, 0.02, 0.02});
    }
    auto start = std::chrono::steady_clock::now();
    for (const auto& square : squares) w.injector->tap(square);
    const double rawMs = millisecondsSince(start) / kSteps;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) (void)w.engine->captureScreenshot();
    const double screenshotMs = millisecondsSince(start) / 10;

    state.counters["first_ms_per_step"] = firstMs;
    state.counters["first_ai_calls"] = firstCalls;
    state.counters["memory_ms_per_step"] = memoryMs;
    state.counters["memory_ai_calls"] = memoryCalls;
    state.counters["raw_tap_ms"] = rawMs;
    state.counters["screenshot_ms"] = screenshotMs;
    // The goal: a memory-hit step costs at most 1.5 x (raw tap + one screenshot).
    state.counters["memory_vs_goal"] = memoryMs / (1.5 * (rawMs + screenshotMs));
  }
}
BENCHMARK(BM_FiftyStepTapTestTwice)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quarnel::automation


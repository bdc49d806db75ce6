// The tap road's steps against the stand-in Android device (rendered 1080 x 2400 screens read by
// real Tesseract and OpenCV) and the loopback inference backend, in one run: a raw injected tap,
// one screenshot, a memory-hit tap, the text fast path, the AI tile path and a direct hit, each
// with the AI calls it made; and the tile grid of one screenshot against the memory match of
// the same screenshot. Engine pauses go to a manual clock, so the figures are work, not waits.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/visual_brain_service.hpp"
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

std::string box(const base::NormalizedRect& r) {
  return json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}.dump();
}

// The engine on a stand-in device, signed in to the loopback backend.
// One long-lived worker thread that runs what it is given in order.
class Strand {
 public:
  Strand() : thread_([this] { loop(); }) {}
  ~Strand() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

struct World {
  fs::path root;
  Strand strand;  // the engine's worker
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
    char pattern[] = "/tmp/quarnel-tap-bench-XXXXXX";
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

  // Runs `work` on the engine's worker while this thread serves the main executor. The worker
  // lives as long as the world, as the engine's strand lives through a run: per-thread state
  // (the text recogniser's loaded model) is made once, not once per step.
  template <class F>
  auto onEngine(F work) {
    std::atomic<bool> finished{false};
    std::packaged_task<decltype(work())()> task([&] {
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
    auto done = task.get_future();
    strand.post([&task] { task(); });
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
    if (!step(w)) state.SkipWithError("the step did not tap");
  }
  state.counters["ai_calls"] = benchmark::Counter(double(w.aiCalls() - before), benchmark::Counter::kAvgIterations);
}

void BM_RawInjectedTap(benchmark::State& state) {
  world().use(world().loginSerial);
  measure(state, [](World& w) {
    w.injector->tap({0.49, 0.49, 0.02, 0.02});
    return true;
  });
}
BENCHMARK(BM_RawInjectedTap)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_OneScreenshot(benchmark::State& state) {
  world().use(world().loginSerial);
  measure(state, [](World& w) { return w.engine->captureScreenshot() != nullptr; });
}
BENCHMARK(BM_OneScreenshot)->Unit(benchmark::kMillisecond)->Iterations(30);

// The remembered point: one capture, the crop hashes and region text of the record, one tap and
// the settle wait.
void BM_MemoryHitTap(benchmark::State& state) {
  auto& w = world();
  w.use(w.loginSerial);
  w.forgetMemory();
  w.onEngine([&] { return w.engine->analyzeTapTarget("Log in", core::RegionOfInterest::all, 1, true, false); });
  measure(state, [](World& w) { return w.onEngine([&] { return w.engine->tapFromMemory("Log in", 1); }); });
}
BENCHMARK(BM_MemoryHitTap)->Unit(benchmark::kMillisecond)->Iterations(10);

// The memory hit's own cost: the recall (one capture, crop hashes, region text) and the injected
// tap, without the settle wait that follows every dispatched tap, remembered or not. This is the
// figure to hold against a raw tap plus one screenshot.
void BM_MemoryHitRecallAndTap(benchmark::State& state) {
  auto& w = world();
  w.use(w.loginSerial);
  w.forgetMemory();
  w.onEngine([&] { return w.engine->analyzeTapTarget("Log in", core::RegionOfInterest::all, 1, true, false); });
  const auto key = quarnel::automation::VisualBrainService::actionMemoryKey(quarnel::automation::BrainActionType::tap,
                                                                             "Log in");
  measure(state, [&](World& w) {
    return w.onEngine([&] {
      const auto point = w.engine->recallTapMemory(key, "Log in");
      if (!point) return false;
      w.injector->tap({point->x - 0.01, point->y - 0.01, 0.02, 0.02});
      return true;
    });
  });
}
BENCHMARK(BM_MemoryHitRecallAndTap)->Unit(benchmark::kMillisecond)->Iterations(10);

// The settle wait alone on a screen that does not change: what every dispatched tap adds.
void BM_SettleWaitOnAStillScreen(benchmark::State& state) {
  world().use(world().loginSerial);
  measure(state, [](World& w) {
    return w.onEngine([&] {
      w.engine->waitForStableScreen({0, 0, 1, 1}, quarnel::automation::AutomationCommandCenter::kDispatchSettleTimeout);
      return true;
    });
  });
}
BENCHMARK(BM_SettleWaitOnAStillScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

// Visible text: grid, OCR exact match, refinement and dispatch; no AI request.
void BM_TextFastPathTap(benchmark::State& state) {
  auto& w = world();
  w.use(w.loginSerial);
  measure(state, [](World& w) {
    return w.onEngine([&] { return w.engine->analyzeTapTarget("Log in", core::RegionOfInterest::all, 1, false, false); });
  });
}
BENCHMARK(BM_TextFastPathTap)->Unit(benchmark::kMillisecond)->Iterations(5);

// An unlabelled icon: the models disagree, one multi-tile identification picks the tile.
void BM_AITilePathTap(benchmark::State& state) {
  auto& w = world();
  w.use(w.toolbarSerial);
  w.stand->respond("touchTargetTriangulation", [](const InferenceBackend::PromptRequest&) {
    return InferenceBackend::answer(
        R"({"agreementScore":0,"modelsResponding":2,"contributingModels":[],"perModelResults":[]})");
  });
  w.stand->respond("itemIdentification", [&w](const InferenceBackend::PromptRequest&) {
    return InferenceBackend::answer(R"({"description":"ring","tileIds":[)" + std::to_string(w.ringId) + "]}");
  });
  measure(state, [](World& w) {
    return w.onEngine([&] {
      return w.engine->analyzeTapTarget("the ring icon in the toolbar", core::RegionOfInterest::all, 1, false, false);
    });
  });
}
BENCHMARK(BM_AITilePathTap)->Unit(benchmark::kMillisecond)->Iterations(5);

// The models agree on the icon's box: a direct hit without identification.
void BM_DirectHitTap(benchmark::State& state) {
  auto& w = world();
  w.use(w.toolbarSerial);
  const auto r = w.ringBox;
  const std::string votes = R"({"consensusBbox":)" + box(r) +
                            R"(,"mode":"median","agreementScore":1,"modelsResponding":2,"contributingModels":["a","b"],)"
                            R"("perModelResults":[{"label":"a","ok":true,"found":true,"bbox":)" +
                            box(r) + R"(},{"label":"b","ok":true,"found":true,"bbox":)" + box(r) + "}]}";
  w.stand->respond("touchTargetTriangulation",
                   [votes](const InferenceBackend::PromptRequest&) { return InferenceBackend::answer(votes); });
  measure(state, [](World& w) {
    return w.onEngine([&] {
      return w.engine->analyzeTapTarget("the ring icon in the toolbar", core::RegionOfInterest::all, 1, false, false);
    });
  });
}
BENCHMARK(BM_DirectHitTap)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a fresh analysis builds from one screenshot before any stage runs.
void BM_GridBuildPerScreenshot(benchmark::State& state) {
  auto& w = world();
  w.use(w.loginSerial);
  const auto image = w.engine->captureScreenshot();
  const auto png = *vision::ImageUtils::pngData(*image);
  vision::VisionService vision;
  vision.recognizeText(png);  // the model loads once
  for (auto _ : state) {
    vision.detectEmbeddedImages(*image);
    auto [annotated, lines] = vision.recognizeText(png);
    vision.detectContours(*vision::ImageUtils::pngData(annotated), lines, base::NormalizedRect{0, 0, 1, 1});
    auto grid = vision::ImageUtils::makeGridImageAsync(png, vision.detectContoursObservations.value(), 1000);
    benchmark::DoNotOptimize(grid);
  }
}
BENCHMARK(BM_GridBuildPerScreenshot)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a remembered tap checks on the same screenshot instead: crop hashes and region text.
void BM_MemoryMatchPerScreenshot(benchmark::State& state) {
  auto& w = world();
  w.use(w.loginSerial);
  w.forgetMemory();
  w.onEngine([&] { return w.engine->analyzeTapTarget("Log in", core::RegionOfInterest::all, 1, true, false); });
  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log in");
  const auto memory = w.engine->visualBrain().loadAction(key, kWidth, kHeight);
  if (!memory) return state.SkipWithError("nothing was remembered");
  const auto image = w.engine->captureScreenshot();
  for (auto _ : state) benchmark::DoNotOptimize(w.engine->visualBrain().matchAction(*memory, *image));
}
BENCHMARK(BM_MemoryMatchPerScreenshot)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace quarnel::automation

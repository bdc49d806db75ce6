// The drag engine end to end against the loopback inference stand-in: an automatic drag of a
// slider "to 75%" (two parallel localisations, a comparison, a validation, the track's box, the
// swipe) and a drag-until run to "volume shows 40" (a check and a direction request an
// iteration), each with the AI calls it made; and the render time of each annotation image on a
// 1080 x 2400 screenshot. The device is an in-process slider whose screenshots are drawn with
// OpenCV, and the engine's clock is a manual one, so the figures hold the engine's own work and
// the AI round trips on loopback but none of the fixed settle pauses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>

#include "bench/untracked_costs.hpp"
#include "app/automation/automation_command_center.hpp"
#include "app/automation/drag/drag_brain.hpp"
#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/drag/drag_images.hpp"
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
#include "app/model/action_interactions.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/image_utils.hpp"
#include "base/secret_store.hpp"
#include "testing/inference_backend/inference_backend.hpp"

namespace {
using namespace quarnel;
using nlohmann::json;
using testing::InferenceBackend;

constexpr int kWidth = 540, kHeight = 1200, kTrackY = 610, kHandle = 60;

// A slider across the screen: a swipe that starts on the handle moves it along the track.
class Slider {
 public:
  // The swipes write the value while the screenshots and the backend's answers read it, so every
  // access takes the lock.
  double value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(double value) {
    std::lock_guard lock(mutex_);
    value_ = value;
  }
  // Moves the handle only when the swipe starts within 30 px of its centre on both axes. At value
  // 10 the centre is x = 54, so a start between x 24 and 84 and y 580 and 640 takes hold; anything
  // else returns false and leaves the value alone.
  bool swipe(const base::NormalizedPoint& from, const base::NormalizedPoint& to) {
    std::lock_guard lock(mutex_);
    const double handleX = value_ / 100 * kWidth;
    if (std::fabs(from.x * kWidth - handleX) > kHandle / 2 || std::fabs(from.y * kHeight - kTrackY) > kHandle / 2)
      return false;
    // The end point is clamped to the screen before it becomes a percentage: to.x = 0.75 gives 405
    // of 540 px, so 75, and an end past the right edge gives 100.
    value_ = std::clamp(to.x * kWidth, 0.0, double(kWidth)) / kWidth * 100;
    return true;
  }
  // Must not hold mutex_ itself: value() takes it, and a std::mutex cannot be locked twice by one
  // thread.
  std::vector<std::uint8_t> png() const {
    cv::Mat screen(kHeight, kWidth, CV_8UC3, cv::Scalar(245, 245, 245));
    cv::rectangle(screen, cv::Rect(0, kTrackY - 10, kWidth, 20), cv::Scalar(180, 180, 180), cv::FILLED);
    cv::circle(screen, cv::Point(int(value() / 100 * kWidth), kTrackY), kHandle / 2, cv::Scalar(220, 90, 30), cv::FILLED);
    std::vector<std::uint8_t> bytes;
    cv::imencode(".png", screen, bytes);
    return bytes;
  }

 private:
  mutable std::mutex mutex_;
  double value_ = 10;
};

// Only drag() has an effect. It drops the result of swipe(), so a drag that misses the handle
// shows up only as an unchanged value in the next screenshot. The slider is held by reference and
// must outlive the injector.
class SliderInjector final : public injection::EventInjector {
 public:
  explicit SliderInjector(Slider& slider) : slider_(slider) {}
  injection::InjectorIdentity identity() const override { return injection::InjectorIdentity::unbound(); }
  void tap(const base::NormalizedRect&) override {}
  void scroll(core::ScrollDirection, core::ScrollSpeed, bool, const base::NormalizedRect&, double) override {}
  void drag(const base::NormalizedPoint& from, const base::NormalizedPoint& to, double) override { slider_.swipe(from, to); }
  void type(const std::string&) override {}
  void simulateEnterKeyPress() override {}
  void clearFocusedText() override {}
  void hitBackspaceKey(int) override {}
  void goHome(bool) override {}
  void terminateTargetApp() override {}
  void terminateApp(const std::optional<std::string>&) override {}
  void launchApp(const std::string&) override {}
  void setTarget(const std::string&) override {}
  injection::SafeAreaInsets normalizedSafeAreaInsets() override { return {}; }

 private:
  Slider& slider_;
};

// The engine's main loop run in place: the bench has no views.
class InlineExecutor final : public base::Executor {
 public:
  void post(Task task) override { task(); }
  // The delay is ignored and the task runs on the caller's thread before this returns, so a task
  // that posts another nests inside the first.
  void postAfter(Duration, Task task) override { task(); }
};

// The drawn screens hold no text, so an empty result is also the true one, and no recogniser cost
// enters the figures.
class NoText final : public vision::TextRecognizer {
 public:
  std::vector<vision::TextObservation> recognize(const vision::Image&) override { return {}; }
};

// Member order matters: the engine keeps pointers to the clock and the file manager, and its
// injector a reference to the slider, so all three are declared before it.
struct World {
  std::filesystem::path root;
  std::unique_ptr<InferenceBackend> stand;
  environment::AnalyticsClient analytics;
  std::shared_ptr<environment::QuarnelAuthManager> auth;
  std::shared_ptr<inference::InferenceClient> client;
  Slider slider;
  base::ManualClock clock;
  std::unique_ptr<projects::ProjectFileManager> files;
  std::unique_ptr<automation::AutomationCommandCenter> engine;
  std::unique_ptr<automation::DragEngine> drags;

  World() {
    // A writable array, because mkdtemp replaces the XXXXXX in place.
    char pattern[] = "/tmp/quarnel-drag-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    // Set before the objects below are built, so that paths they derive from these variables fall
    // under the temporary root.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(name, (root / name).c_str(), 1);
    }
    stand = std::make_unique<InferenceBackend>();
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
        {transport, systemClock, std::make_shared<InlineExecutor>(),
         std::make_shared<environment::test::RecordingAuthEvents>(), environment::makeProcessLocalRefreshLock(),
         &analytics, secrets, endpoints});
    // The account has to exist in the backend before the sign-in on the next line can succeed.
    stand->backend().addUser("bench@example.com", "Correct-Horse-9");
    auth->signIn("bench@example.com", "Correct-Horse-9");

    inference::InferenceClient::Dependencies deps;
    deps.transport = transport;
    deps.identityPoolClient = environment::IdentityPoolClient::create(transport, systemClock, endpoints.cognitoIdentityEndpoint);
    deps.refreshTokensCoalesced = [this] { auth->refreshTokensCoalesced(); };
    // Reads from the same secret store the auth manager was given, so a token saved there is the
    // one the client sends. The keychain is captured by value and keeps that store alive.
    deps.idToken = [keychain = environment::QuarnelKeychain(secrets)] { return keychain.read("idToken"); };
    deps.clock = systemClock;
    deps.localModels = std::make_shared<inference::LocalModelRegistry>();
    deps.costs = quarnel::bench::untrackedCosts();
    deps.metaTracker = std::make_shared<inference::InferenceMetaTracker>();
    deps.analytics = &analytics;
    client = inference::InferenceClient::create(std::move(deps));
    // The answers are registered before the engine exists, so none of its requests can come too
    // early for them.
    answerAsTheSliderShows();

    files = std::make_unique<projects::ProjectFileManager>([this] { return root / "Projects"; }, nullptr);
    automation::AutomationCommandCenter::Dependencies engineDeps;
    engineDeps.mainExecutor = std::make_shared<InlineExecutor>();
    engineDeps.clock = &clock;
    engineDeps.backingScaleFactor = vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    engineDeps.fileManager = files.get();
    engineDeps.inference = client;
    engineDeps.recognizer = std::make_shared<NoText>();
    const auto android = [] { return core::TargetPlatform::android; };
    // A factory, because the brain's condition check needs the command center, which does not
    // exist yet while its dependencies are being filled in.
    engineDeps.makeDragBrain = [this, android](automation::AutomationCommandCenter& owner) {
      return std::make_unique<automation::AIAdaptiveDragBrain>(automation::AIAdaptiveDragBrain::Dependencies{
          client, android, automation::visualCheckCondition(owner)});
    };
    engine = std::make_unique<automation::AutomationCommandCenter>(std::move(engineDeps));
    engine->setEventInjector(std::make_shared<SliderInjector>(slider));
    // Drawn anew for each request, so a capture after a swipe shows the moved handle.
    engine->setRequestFreshScreenshot([this] { return std::optional<injection::ScreenImage>(slider.png()); });
    drags = std::make_unique<automation::DragEngine>(*engine, automation::DragEngine::Dependencies{client, android, {}});
  }

  void answerAsTheSliderShows() {
    stand->respond("boundingBoxLocalization", [this](const InferenceBackend::PromptRequest& prompt) {
      // A percentage is placed on the track, whose box the engine asks for after the handle's.
      if (prompt.params.value("what", std::string()).starts_with("the whole track of ")) {
        // The same rectangle png() draws: top 600 / 1200 = 0.5, height 20 / 1200, full width. With
        // the track as wide as the screen, 75% of it lies at x = 0.75.
        return InferenceBackend::answer(json{{"x", 0.0}, {"y", (kTrackY - 10.0) / kHeight}, {"width", 1.0},
                                             {"height", 20.0 / kHeight}, {"confidence", "high"}}
                                            .dump());
      }
      // A 60 px box centred on the handle. At value 10, x is 54, so the box starts at 24 / 540,
      // about 0.044, and its centre is back at 0.1.
      const double x = slider.value() / 100 * kWidth;
      return InferenceBackend::answer(json{{"x", (x - 30) / kWidth}, {"y", (kTrackY - 30.0) / kHeight},
                                           {"width", 60.0 / kWidth}, {"height", 60.0 / kHeight}, {"confidence", "high"}}
                                          .dump());
    });
    // Both localisations get the same box while the slider rests, so a fixed winner is as good as
    // a real comparison.
    stand->respond("dragTournament", [](const auto&) { return InferenceBackend::answer(R"({"winner":"a"})"); });
    // Rounding gives the check some room: values from 39.5 up to but not including 40.5 count as
    // 40.
    stand->respond("visualCheck", [this](const auto&) {
      return InferenceBackend::answer(json{{"boolValue", std::lround(slider.value()) == 40}}.dump());
    });
    stand->respond("dragBrain", [this](const auto&) {
      return InferenceBackend::answer(json{{"direction", slider.value() < 40 ? "right" : "left"}}.dump());
    });
  }

  // Users go before what they use: the drag engine refers to the command center, and both make
  // requests to the backend. Removing the folder comes last and reports through an error code, so
  // a failure cannot throw out of the destructor.
  ~World() {
    drags.reset();
    engine.reset();
    stand.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // A running total since the world was built; callers subtract the count they took before their
  // loop.
  std::size_t aiCalls() const { return stand->functionRequests().size(); }
};

// Built at the first call, which both drag benchmarks make before their loops, so backend start
// and sign-in are not timed.
World& world() {
  static World instance;
  return instance;
}

std::shared_ptr<model::DragInteraction> sliderStep(const std::string& to, const std::string& until) {
  auto step = std::make_shared<model::DragInteraction>();
  step->setMode(core::DragMode::auto_);
  step->setWhat("volume slider handle");
  step->setToDescription(to);
  step->setUntil(until);
  step->setRegionOfInterest(core::RegionOfInterest::all);
  return step;
}

void BM_AutomaticDragTo75Percent(benchmark::State& state) {
  auto& w = world();
  auto step = sliderStep("75%", "");
  const auto callsBefore = w.aiCalls();
  for (auto _ : state) {
    // Without the reset, later iterations would start with the handle already at 75. Each drag now
    // covers the same way, from x = 54 to 405.
    w.slider.set(10);
    if (!w.drags->executeDragStep(*step) || std::lround(w.slider.value()) != 75) state.SkipWithError("drag failed");
  }
  state.counters["ai_calls_per_drag"] =
      benchmark::Counter(double(w.aiCalls() - callsBefore) / double(state.iterations()));
}
// Real time, because much of a drag is spent waiting for loopback answers, which the CPU time of
// this thread would leave out.
BENCHMARK(BM_AutomaticDragTo75Percent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DragUntilVolumeShows40(benchmark::State& state) {
  auto& w = world();
  auto step = sliderStep("the right end", "volume shows 40");
  const auto callsBefore = w.aiCalls();
  for (auto _ : state) {
    w.slider.set(10);
    // The start point must match the reset above: value 10 puts the handle at x = 0.1, and the
    // track's centre is at 610 / 1200.
    if (!w.drags->resolveDragTarget(*step, {0.1, double(kTrackY) / kHeight})) state.SkipWithError("loop gave up");
  }
  state.counters["ai_calls_per_run"] = benchmark::Counter(double(w.aiCalls() - callsBefore) / double(state.iterations()));
}
BENCHMARK(BM_DragUntilVolumeShows40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four channels with full alpha, at the size of a real screenshot, since render time grows with
// the pixels.
vision::Image fullScreen() {
  cv::Mat pixels(2400, 1080, CV_8UC4, cv::Scalar(240, 236, 230, 255));
  cv::rectangle(pixels, cv::Rect(0, 1200, 1080, 40), cv::Scalar(180, 180, 180, 255), cv::FILLED);
  return vision::Image::fromPixels(pixels);
}

// Numbered from 1 and spaced a tenth of the width apart: four candidates stand at x = 0.1 to 0.4,
// which is 108 px between neighbours on this screen.
std::vector<automation::HandleCandidate> candidates(int count) {
  std::vector<automation::HandleCandidate> list;
  for (int i = 1; i <= count; ++i) list.push_back({i, {0.1 * i, 0.5}, "high", std::nullopt});
  return list;
}

void BM_RenderCandidatesImage(benchmark::State& state) {
  const auto screen = fullScreen();
  const auto list = candidates(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(automation::renderCandidatesImage(screen, list));
}
BENCHMARK(BM_RenderCandidatesImage)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RenderMatchImage(benchmark::State& state) {
  const auto screen = fullScreen();
  // Made once outside the loop, so the figure covers drawing alone and not the choice of colours.
  const auto palette = automation::makeCandidatePalette(screen);
  const auto list = candidates(2);
  for (auto _ : state) benchmark::DoNotOptimize(automation::renderMatchImage(screen, list[0], list[1], palette));
}
BENCHMARK(BM_RenderMatchImage)->Unit(benchmark::kMillisecond);

void BM_RenderValidationImage(benchmark::State& state) {
  const auto screen = fullScreen();
  const auto palette = automation::makeCandidatePalette(screen);
  const auto list = candidates(1);
  for (auto _ : state) benchmark::DoNotOptimize(automation::renderValidationImage(screen, list[0], palette));
}
BENCHMARK(BM_RenderValidationImage)->Unit(benchmark::kMillisecond);

// The two positions stand at x = 108 and 432 of 1080. The list is written inside the loop, so
// building it is part of the measured time.
void BM_RenderHandlePositionsImage(benchmark::State& state) {
  const auto screen = fullScreen();
  for (auto _ : state)
    benchmark::DoNotOptimize(automation::renderHandlePositionsImage(screen, {{{0.1, 0.5}, 1, false}, {{0.4, 0.5}, 2, true}},
                                                                    "volume slider handle"));
}
BENCHMARK(BM_RenderHandlePositionsImage)->Unit(benchmark::kMillisecond);

}  // namespace

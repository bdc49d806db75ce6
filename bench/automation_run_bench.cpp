// Tap tests through the run engine on the stand-in Android device (the rendered 1080 x 2400
// login screen read by real Tesseract and OpenCV, the loopback inference backend): a first run
// of the screen's four distinct targets, each analysed and remembered, and the rerun of the
// same four steps replaying every tap from visual memory, each with its AI calls and
// milliseconds per step; then a 50-step test of those targets, all memory hits, against raw
// injected taps of the same points and one screenshot. Engine pauses (the start
// delay, the closing pause, settle waits) go to a manual clock, so the figures are work, not
// waits.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_records.hpp"
#include "app/vision/vision_service.hpp"
#include "bench/automation_bench_world.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::InferenceBackend;

constexpr int kWidth = quarnel::bench::kScreenWidth, kHeight = quarnel::bench::kScreenHeight;

// The engine on a stand-in device, signed in to the loopback backend.
struct World : quarnel::bench::EngineWorld {
  std::string loginSerial;

  World() : EngineWorld("run-bench") {
    loginSerial = boot("login", testing::vision::loginScreen(1.0));
    use(loginSerial);
  }
};

World& world() {
  static World instance;
  return instance;
}

constexpr int kSteps = 50;
const char* const kTargets[] = {"Email", "Password", "Log in", "Forgot password?"};

constexpr int kDistinct = 4;

std::shared_ptr<model::Test> tapTest(int stepCount) {
  model::ToolboxItems steps;
  for (int i = 0; i < stepCount; ++i) {
    auto tap = std::make_shared<model::TapInteraction>();
    tap->setPrompt(kTargets[i % 4]);
    tap->setTapCount(1);
    tap->setMemoryEnabled(true);
    steps.push_back(model::ToolboxItem::make("TAP", tap));
  }
  return model::Test::make(base::Uuid::random(), std::to_string(stepCount) + " taps", std::move(steps), 0);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One iteration is the whole comparison; the counters carry the figures.
void BM_FiftyStepTapTestTwice(benchmark::State& state) {
  auto& w = world();
  w.use(w.loginSerial);
  TestExecution execution(*w.engine, {.authoring = bench::noAuthoring()});
  for (auto _ : state) {
    w.forgetMemory();
    const auto runOnce = [&](const std::shared_ptr<model::Test>& test, double& msPerStep, double& calls) {
      const auto before = w.aiCalls();
      const auto start = std::chrono::steady_clock::now();
      const bool passed = w.onEngine([&] { return execution.runTest(test, nullptr, {}); });
      msPerStep = millisecondsSince(start) / double(test->toolboxItems().size());
      calls = double(w.aiCalls() - before);
      if (!passed) state.SkipWithError("the test did not pass");
    };
    // Like for like: the same distinct steps, analysed once and then replayed.
    const auto distinct = tapTest(kDistinct);
    double firstMs = 0, firstCalls = 0, rerunMs = 0, rerunCalls = 0, memoryMs = 0, memoryCalls = 0;
    runOnce(distinct, firstMs, firstCalls);
    runOnce(distinct, rerunMs, rerunCalls);
    if (!w.engine->activeRun().memoryReplayOccurredThisRun) state.SkipWithError("the rerun did not replay from memory");
    auto test = tapTest(kSteps);
    runOnce(test, memoryMs, memoryCalls);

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
    for (int i = 0; i < 10; ++i) (void)w.engine->screen().captureScreenshot();
    const double screenshotMs = millisecondsSince(start) / 10;

    state.counters["first_ms_per_step"] = firstMs;
    state.counters["first_ai_calls"] = firstCalls;
    state.counters["rerun_ms_per_step"] = rerunMs;
    state.counters["rerun_ai_calls"] = rerunCalls;
    state.counters["memory_ms_per_step"] = memoryMs;
    state.counters["memory_ai_calls"] = memoryCalls;
    state.counters["raw_tap_ms"] = rawMs;
    state.counters["screenshot_ms"] = screenshotMs;
    // The goal: a memory-hit step costs at most 1.5 x (raw tap + one screenshot).
    state.counters["memory_vs_goal"] = memoryMs / (1.5 * (rawMs + screenshotMs));
  }
}
BENCHMARK(BM_FiftyStepTapTestTwice)->Unit(benchmark::kMillisecond)->Iterations(1);

// A short login test that starts with the launch scaffold (terminate, open the app, ...,
// terminate), run twice: the AI calls and milliseconds a step of each run. The open-app step's
// launch check asks the AI on every run, memory or not: its check is made without visual memory,
// so the second run's only AI request is that check (the goal of 0 would need the check to trust
// an earlier answer, which the open-app step's check does not do).
void BM_ScaffoldedLoginTestTwice(benchmark::State& state) {
  auto& w = world();
  static const std::string serial = [&w] {
    const auto avd = quarnel::testing::AndroidStandIn::uniqueAVDName("scaffold");
    auto shop = quarnel::testing::android::scenarioScreen(testing::vision::loginScreen(1.0));
    shop["package"] = "com.example.shop";
    json scenario{{"width", kWidth}, {"height", kHeight}, {"start", "shop"}, {"launcher", "home"},
                  {"packages", {{"com.example.shop", {{"launch", "shop"}}}}},
                  {"screens", {{"shop", shop},
                               {"home", {{"package", "com.google.android.apps.nexuslauncher"},
                                         {"background", {250, 250, 250}}, {"elements", json::array()}}}}}};
    w.android->defineAVD(avd, {{"scenario", w.android->writeScenario(avd + ".json", scenario)}});
    return w.android->addRunningDevice(avd);
  }();
  w.use(serial);
  std::ofstream(w.root / "Projects" / "Shop" / "settings.json") << R"({"applicationId": "com.example.shop"})";
  w.stand->respond("visualCheck", [](const InferenceBackend::PromptRequest&) {
    return InferenceBackend::answer(R"({"boolValue":true})");
  });
  TestExecution::Dependencies deps{.authoring = bench::noAuthoring()};
  deps.currentPlatform = [] { return core::TargetPlatform::android; };
  TestExecution execution(*w.engine, deps);
  for (auto _ : state) {
    w.forgetMemory();
    model::ToolboxItems steps;
    for (const char* target : {"Email", "Password", "Log in"}) {
      auto tap = std::make_shared<model::TapInteraction>();
      tap->setPrompt(target);
      tap->setTapCount(1);
      tap->setMemoryEnabled(true);
      steps.push_back(model::ToolboxItem::make("TAP", tap));
    }
    auto test = model::Test::make(base::Uuid::random(), "Scaffolded login", std::move(steps), 0);
    test->setAutoScaffold(true);
    constexpr double kStepsPerRun = 6;  // terminate, open, three taps, terminate
    const auto runOnce = [&](double& msPerStep, double& calls) {
      const auto before = w.aiCalls();
      const auto start = std::chrono::steady_clock::now();
      const bool passed = w.onEngine([&] { return execution.runTest(test, nullptr, {}); });
      msPerStep = millisecondsSince(start) / kStepsPerRun;
      calls = double(w.aiCalls() - before);
      if (!passed) state.SkipWithError("the scaffolded test did not pass");
    };
    double firstMs = 0, firstCalls = 0, secondMs = 0, secondCalls = 0;
    runOnce(firstMs, firstCalls);
    runOnce(secondMs, secondCalls);
    state.counters["first_ms_per_step"] = firstMs;
    state.counters["first_ai_calls"] = firstCalls;
    state.counters["second_ms_per_step"] = secondMs;
    state.counters["second_ai_calls"] = secondCalls;
  }
}
BENCHMARK(BM_ScaffoldedLoginTestTwice)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quarnel::automation


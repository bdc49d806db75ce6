// A visual check from visual memory against the same check through the AI stand-in, on the
// stand-in Android device (a rendered 1080 x 2400 login screen) and the loopback inference
// backend, with the AI calls each made and one screenshot for scale. Engine pauses (the post-tap
// settle before each capture) go to a manual clock, so the figures are work, not waits.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/automation/automation_command_center.hpp"
#include "bench/automation_bench_world.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::InferenceBackend;

constexpr const char* kCondition = "the Log in button is visible";

// The engine on a stand-in device, signed in to the loopback backend.
struct World : quarnel::bench::EngineWorld {
  std::string serial;

  World() : EngineWorld("checks-bench") {
    serial = boot("login", testing::vision::loginScreen(1.0));
    use(serial);
    // The check answers from the screen the device shows: the login screen is up.
    stand->respond("visualCheck", [this](const InferenceBackend::PromptRequest&) {
      const bool up = android->deviceState(serial).value("screen", std::string()) == "main";
      return InferenceBackend::answer(json{{"boolValue", up}, {"reasoning", "the Log in button is shown"}}.dump());
    });
  }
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
  measure(state, [](World& w) { return w.engine->screen().captureScreenshot() != nullptr; });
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
  const auto screen = world().engine->screen().captureScreenshot();
  measure(state, [&screen](World& w) { return passes(w, false, screen); });
}
BENCHMARK(BM_VisualCheckThroughAIOnAGivenScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_VisualCheckFromMemoryOnAGivenScreen(benchmark::State& state) {
  auto& w = world();
  const auto screen = w.engine->screen().captureScreenshot();
  w.forgetMemory();
  if (!passes(w, true, screen)) state.SkipWithError("the first check did not pass");
  measure(state, [&screen](World& w) { return passes(w, true, screen); });
}
BENCHMARK(BM_VisualCheckFromMemoryOnAGivenScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace quarnel::automation

// Waits and self-healing against the stand-in Android device (rendered 1080 x 2400 screens) and
// the loopback inference backend: the AI calls one wait makes when its quoted text is on
// screen, on a screen that never changes and on one that changes at every look; and one heal
// of a step hidden by a rating dialog (one planner round) against one that gives up after six
// useless rounds, with the planner calls and the time of each. Engine pauses go to a manual
// clock, so the figures are work, not waits.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/automation/run/test_execution.hpp"
#include "app/automation/run/wait_conditions.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/healing/healing_coordinator.hpp"
#include "app/healing/transcript_store.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "bench/automation_bench_world.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/inference_backend/inference_backend.hpp"

namespace quarnel::healing {
namespace {

using nlohmann::json;
using quarnel::testing::InferenceBackend;

json label(const std::string& id, const std::string& text, int y) {
  return {{"id", id}, {"text", text}, {"rect", {140, y, 800, 150}}};
}
json button(const std::string& id, const std::string& text, int y, const std::string& goTo) {
  return {{"id", id},          {"text", text}, {"rect", {140, y, 800, 150}}, {"fill", {30, 90, 200}},
          {"textColor", {255, 255, 255}}, {"tap", {{"goTo", goTo}}}};
}
json screen(json elements, json after = nullptr) {
  json made{{"background", {250, 250, 250}}, {"elements", std::move(elements)}};
  if (!after.is_null()) made["afterScreencaps"] = std::move(after);
  return made;
}

// The engine on one stand-in device that shows the wait screens and the checkout whose
// "Continue" a rating dialog hides until "Not now" is tapped.
struct World : quarnel::bench::EngineWorld {
  std::string serial;
  std::atomic<int> plannerCalls{0};
  json plannerAnswer;
  std::unique_ptr<automation::TestExecution> execution;
  SelfHealingTranscriptStore store{clock};
  std::unique_ptr<HealingCoordinator> healer;

  World() : EngineWorld("healing-bench") {
    json screens{
        {"welcome", screen(json::array({label("title", "Welcome back, Sam", 800)}))},
        {"loading", screen(json::array({label("title", "Loading", 800)}))},
        // A spinner that moves at every look.
        {"spinA", screen(json::array({label("a", "Loading", 300), label("b", "Please wait", 1800)}), {{"count", 1}, {"goTo", "spinB"}})},
        {"spinB", screen(json::array({label("a", "Please wait", 1100)}), {{"count", 1}, {"goTo", "spinA"}})},
        {"blocked", screen(json::array({label("rate", "Rate our app", 300), button("later", "Not now", 1500, "main")}))},
        {"main", screen(json::array({button("go", "Continue", 900, "done")}))},
        {"done", screen(json::array({label("thanks", "Thanks", 300)}))},
    };
    const auto avd = quarnel::testing::AndroidStandIn::uniqueAVDName("Heal");
    json scenario{{"width", quarnel::bench::kScreenWidth}, {"height", quarnel::bench::kScreenHeight}, {"start", "welcome"},
                  {"screens", screens}};
    android->defineAVD(avd, {{"scenario", android->writeScenario(avd + ".json", scenario)}});
    serial = android->addRunningDevice(avd);
    use(serial);
    if (!engine->screen().captureScreenshot()) throw std::runtime_error("the stand-in device gives no screenshot");
    // Waits never meet their condition by the AI: the loading check says still loading, a
    // condition check says no.
    stand->respond("visualCheck", [](const InferenceBackend::PromptRequest& prompt) {
      const bool loadingCheck = prompt.params.value("assertion", "") == automation::WaitConditionPlan::kLoadingScreenPrompt;
      return InferenceBackend::answer(json{{"boolValue", loadingCheck}}.dump());
    });
    // A target that is not on the screen: no model finds it.
    stand->respond("touchTargetTriangulation", [](const InferenceBackend::PromptRequest&) {
      return InferenceBackend::answer(
          R"({"agreementScore":0,"modelsResponding":2,"contributingModels":[],"perModelResults":[]})");
    });
    stand->respond("itemIdentification", [](const InferenceBackend::PromptRequest&) {
      return InferenceBackend::answer(R"({"description":"none","tileIds":[]})");
    });
    stand->respond("selfHealingPlanner", [this](const InferenceBackend::PromptRequest&) {
      ++plannerCalls;
      return InferenceBackend::answer(plannerAnswer.dump());
    });

    execution = std::make_unique<automation::TestExecution>(*engine, automation::TestExecution::Dependencies{.authoring = bench::noAuthoring()});
    HealingCoordinator::Dependencies deps;
    deps.engine = engine.get();
    deps.planner = std::make_shared<HealingInferenceClient>(client);
    deps.transcript = &store;
    deps.currentPlatform = [] { return core::TargetPlatform::android; };
    deps.executeStep = HealingCoordinator::executorOf(*execution);
    healer = std::make_unique<HealingCoordinator>(std::move(deps));
  }

  // Puts the device on a screen as entering it does, outside the timed work.
  void show(const std::string& name) {
    namespace device = quarnel::testing::android;
    device::StateLock lock;
    auto record = device::readJsonFile(device::deviceRecordPath(serial));
    record["screen"] = name;
    record["screencapsOfScreen"] = 0;
    record["focused"] = nullptr;
    record["selectAll"] = false;
    device::writeJsonFile(device::deviceRecordPath(serial), record);
  }
  std::string shown() const { return android->deviceState(serial).value("screen", std::string()); }
};

World& world() {
  static World instance;
  return instance;
}

// --- Waits ----------------------------------------------------------------------------------------

void wait(benchmark::State& state, const std::string& start, const std::string& until,
          automation::WaitConditionOutcome expected) {
  auto& w = world();
  const auto plan = automation::WaitConditionPlan::make(until);
  const auto before = w.aiCalls();
  for (auto _ : state) {
    state.PauseTiming();
    w.show(start);
    state.ResumeTiming();
    const auto outcome = w.onEngine([&] { return automation::evaluateWaitCondition(*w.engine, plan, 10); });
    if (outcome != expected) {
      state.SkipWithError(("the wait ended otherwise (" + std::to_string(int(outcome)) + ")").c_str());
      break;
    }
  }
  state.counters["ai_calls_per_wait"] =
      benchmark::Counter(double(w.aiCalls() - before), benchmark::Counter::kAvgIterations);
}

// The quoted text is on screen: met by text recognition at the first look.
void BM_WaitMetByOnScreenText(benchmark::State& state) {
  wait(state, "welcome", "'Welcome' is shown", automation::WaitConditionOutcome::met);
}
BENCHMARK(BM_WaitMetByOnScreenText)->Unit(benchmark::kMillisecond)->Iterations(10);

// A loading screen that never goes away, for 10 seconds: one check per 5 seconds of a still screen.
void BM_WaitOnAStaticScreen(benchmark::State& state) {
  wait(state, "loading", "", automation::WaitConditionOutcome::notMet);
}
BENCHMARK(BM_WaitOnAStaticScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

// A screen that changes at every look, for 10 seconds: every look is checked.
void BM_WaitOnAChangingScreen(benchmark::State& state) {
  wait(state, "spinA", "", automation::WaitConditionOutcome::notMet);
}
BENCHMARK(BM_WaitOnAChangingScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- Healing --------------------------------------------------------------------------------------

void heal(benchmark::State& state, const json& answer, bool expected, const std::string& endScreen) {
  auto& w = world();
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt("Continue");
  auto step = model::ToolboxItem::make("TAP", tap);
  auto test = model::Test::make(base::Uuid::random(), "Checkout", {step}, 0);
  w.plannerAnswer = answer;
  w.plannerCalls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.store.reset();
    w.show("blocked");
    state.ResumeTiming();
    const bool healed = w.onEngine(
        [&] { return w.healer->heal(*step, 0, injection::AutomationError::validationFailed(), *test, {}); });
    if (healed != expected || w.shown() != endScreen) {
      state.SkipWithError(("the heal ended otherwise on " + w.shown()).c_str());
      break;
    }
  }
  state.counters["planner_calls_per_heal"] =
      benchmark::Counter(double(w.plannerCalls.load()), benchmark::Counter::kAvgIterations);
}

// One round: the planner says tap "Not now", the recovery tap and the retry pass.
void BM_HealARatingDialogInOneRound(benchmark::State& state) {
  heal(state,
       {{"reasoning", "A rating dialog covers the screen"},
        {"healingSteps", json::array({{{"type", "tap"}, {"title", "Dismiss the dialog"}, {"description", "Not now"}}})}},
       true, "done");
}
BENCHMARK(BM_HealARatingDialogInOneRound)->Unit(benchmark::kMillisecond)->Iterations(5);

// Six rounds of a useless short pause, each followed by a failing retry of the tap.
void BM_HealThatGivesUpAfterSixRounds(benchmark::State& state) {
  heal(state,
       {{"reasoning", "Waiting might help"},
        {"healingSteps", json::array({{{"type", "delay"}, {"title", "Wait"}, {"description", ""}, {"seconds", 0.1}}})}},
       false, "blocked");
}
BENCHMARK(BM_HealThatGivesUpAfterSixRounds)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace quarnel::healing

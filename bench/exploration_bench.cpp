// The exploration engine's own share of a round, apart from the device and the AI service:
// resolving planner actions into steps over a table of 1,000 actions, and the per-round
// bookkeeping on a 1080 × 2400 screenshot — two screen identities, the evaluator's
// before-and-after image, the revisit count and the planner's warning text over a world map
// of 200 screens, and the world-map writes of one evaluated round; and whole rounds through the
// coordinator on the stand-in Android device with the loopback planner and evaluator, with the
// AI calls each round makes (engine pauses on a manual clock: the figures are work, not waits).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "app/automation/run/test_execution.hpp"
#include "app/exploration/action_resolver.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/exploration_coordinator.hpp"
#include "app/exploration/round_support.hpp"
#include "app/exploration/world_map.hpp"
#include "bench/automation_bench_world.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/vision/screens.hpp"

namespace {

using namespace quarnel;
using nlohmann::json;

// The JSON parameters go through AnyCodable, the form the DTO holds them in, so a table row can be
// written as a plain JSON literal.
inference::NextActionDTO nextAction(std::string name, json params) {
  inference::NextActionDTO action;
  action.actionName = std::move(name);
  action.params = core::AnyCodable::fromJson(params);
  return action;
}

// A mix of what planners answer: every step type, nested and top-level parameters, some
// refusals (app-exit commands, missing values, unknown names).
std::vector<inference::NextActionDTO> actionTable() {
  // Ten shapes take turns by the last digit of i, so each shape fills 100 of the 1,000 rows.
  // Putting n into the texts gives those rows differing strings rather than 100 equal ones.
  std::vector<inference::NextActionDTO> actions;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 10) {
      // Here the description sits at the top level and tapCount inside the nested "parameters"
      // object, so this row makes the resolver read both places for one action.
      case 0: actions.push_back(nextAction("tap", {{"description", "Item " + n}, {"parameters", {{"tapCount", 2}}}})); break;
      case 1: actions.push_back(nextAction("keyboardInput", {{"parameters", {{"description", "user" + n + "@example.com"}}}})); break;
      case 2: actions.push_back(nextAction("visualAssert", {{"assertText", "Row " + n + " is shown"}})); break;
      case 3: actions.push_back(nextAction("scroll", {{"description", "list"}, {"parameters", {{"until", "Row " + n}}}})); break;
      // Rows reaching this case end in 4, and i % 20 tells them apart: 4, 24 and 44 get goHome,
      // while 14, 34 and 54 get hitReturnKey, 50 rows of each.
      case 4: actions.push_back(nextAction("builtIn", {{"parameters", {{"command", i % 20 == 4 ? "goHome" : "hitReturnKey"}}}})); break;
      case 5: actions.push_back(nextAction("delay", {{"parameters", {{"seconds", 1.5}}}})); break;
      case 6: actions.push_back(nextAction("waitToLoad", {{"parameters", {{"totalSeconds", 10}, {"until", "Done"}}}})); break;
      case 7: actions.push_back(nextAction("drag", {{"what", "slider"}, {"to", {{"x", 0.8}, {"y", 0.5}}}})); break;
      // A tap with an empty parameter object names no target at all.
      case 8: actions.push_back(nextAction("tap", json::object())); break;
      // Rows ending in 9 carry a fallback: a child tap conditioned on "previousFailed" hangs below
      // the parent tap, so resolving has a nested action to deal with as well. The child is
      // complete before it is copied into the parent's list; a later change to the local variable
      // would not reach the table.
      default: {
        auto parent = nextAction("tap", {{"label", "Save " + n}});
        auto child = nextAction("tap", {{"description", "Retry"}});
        child.previousStepCondition = "previousFailed";
        parent.children = std::vector<inference::NextActionDTO>{child};
        actions.push_back(parent);
      }
    }
  }
  return actions;
}

// The table and the resolver are built before the loop, so the time covers resolving alone. One
// iteration is a pass over the whole table.
void BM_ResolveThousandActions(benchmark::State& state) {
  const auto actions = actionTable();
  exploration::ExplorationActionResolver resolver;
  std::int64_t refused = 0;
  for (auto _ : state) {
    for (const auto& action : actions) {
      try {
        // A refusal arrives as an exception, so throwing and catching it is part of the measured
        // time. Only the resolver's own error type is caught; anything else ends the benchmark
        // instead of being counted as a refusal.
        benchmark::DoNotOptimize(resolver.resolve(action, {}, {}, core::TargetPlatform::iOS));
      } catch (const exploration::ExplorationActionResolverError&) {
        ++refused;
      }
    }
  }
  // Counting actions rather than passes makes the items-per-second figure a rate of single
  // actions: 10 iterations count as 10,000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(actions.size()));
  // The count runs over all iterations, so dividing by them gives the refusals of one pass, a
  // figure that stays the same however many iterations the library chooses.
  state.counters["refused_per_table"] = static_cast<double>(refused) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ResolveThousandActions)->Unit(benchmark::kMillisecond);

// Fills an image with noise, which leaves hashing and image composition no flat areas. cv::Mat
// takes rows before columns, hence 2400 before 1080. The noise comes from OpenCV's own generator,
// which moves on between calls, so two screenshots differ by more than their seed.
vision::Image screenshot(unsigned seed) {
  cv::Mat pixels(2400, 1080, CV_8UC4);
  cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(255));
  // Alpha is forced to 255 because the noise also filled the fourth channel and would leave the
  // picture partly transparent. The seed is mixed into the first channel by XOR, so 254 with seed
  // 1 becomes 255. Each call touches only its own pixel, which forEach requires as it may run in
  // parallel.
  pixels.forEach<cv::Vec4b>([seed](cv::Vec4b& p, const int*) { p[3] = 255; p[0] = static_cast<std::uint8_t>(p[0] ^ seed); });
  return vision::Image::fromPixels(pixels);
}

// Fills a world map with 200 screens untimed, then repeats the bookkeeping of one round. The
// runner and this function share the same store, so what the loop writes is there when the next
// iteration builds its prompt.
void BM_RoundBookkeeping(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "quarnel_exploration_bench";
  // Clears what an interrupted earlier run may have left at this fixed path, so that the map
  // starts from the 200 screens recorded below.
  std::filesystem::remove_all(dir);
  base::SystemClock clock;
  auto store = std::make_shared<exploration::ExplorationSynopsisStore>("bench.app", dir / "bench.app.json", 8, 8000, clock);
  // The fixed seed yields the same 200 keys in every run, which keeps the figures comparable.
  std::mt19937_64 random(7);
  char hash[64];
  for (int i = 0; i < 200; ++i) {
    // The key is 31 characters long: 6 for the prefix, 16 hex digits padded with zeros and 9 for
    // the ending. It fits the 64-byte buffer with its terminator.
    std::snprintf(hash, sizeof hash, "phash:%016llx;color:00", static_cast<unsigned long long>(random()));
    store->recordObservation(hash, "Some recognised text on screen " + std::to_string(i), "Screen " + std::to_string(i),
                             exploration::ObservedActionRecord{"Tap: Next", "moved", "advanced-keep-going", "moved", std::nullopt, 0},
                             std::nullopt);
  }
  exploration::ExplorationRoundRunner runner;
  runner.synopsisStore = store;
  runner.goal.statement = "Log in";
  runner.goal.sessionDirectives = {"Use staging"};
  const auto before = screenshot(1), after = screenshot(2);
  for (auto _ : state) {
    // The steps follow the order of a round: identify the screen, count the visit, build the
    // planner's texts, then compose the evaluator's image and write the result. The key has to
    // come first, since the visit, the warning and both writes use it.
    const auto key = exploration::ExplorationRoundRunner::screenHash(before);
    const auto visits = runner.recordVisit(key);
    benchmark::DoNotOptimize(runner.revisitWarning(key, 1, visits));
    benchmark::DoNotOptimize(runner.goalPrompt(3));
    benchmark::DoNotOptimize(exploration::ExplorationRoundRunner::beforeAfterImage(before, after));
    // The second identity is computed only now because the transition needs both ends: the screen
    // the action started from and the one it led to.
    const auto afterKey = exploration::ExplorationRoundRunner::screenHash(after);
    store->recordTransition(key, "Tap: Next", afterKey, true, "Home");
    store->recordObservation(key, std::nullopt, std::nullopt,
                             exploration::ObservedActionRecord{"Tap: Next", "moved", "advanced-keep-going", "moved", std::nullopt, 0},
                             std::nullopt);
  }
  // Read after the loop, so the figure covers the map as the timed writes left it, not just the
  // 200 screens put in beforehand.
  state.counters["world_map_screens"] = static_cast<double>(store->entries().size());
  std::filesystem::remove_all(dir);
}
// The visit count and the map carry over from one iteration to the next, so the fixed number of
// iterations makes each run pass through the same states.
BENCHMARK(BM_RoundBookkeeping)->Unit(benchmark::kMillisecond)->Iterations(200);

// The cost of one identity by itself. The bookkeeping benchmark computes two per iteration, so
// twice this figure is roughly the share they take there.
void BM_ScreenIdentity(benchmark::State& state) {
  const auto image = screenshot(3);
  for (auto _ : state) benchmark::DoNotOptimize(exploration::ExplorationRoundRunner::screenHash(image));
}
BENCHMARK(BM_ScreenIdentity)->Unit(benchmark::kMillisecond);

// The engine on a stand-in device showing a 1080 × 2400 login screen; the planner taps "Email"
// every round and the evaluator keeps each step.
struct DeviceWorld : bench::EngineWorld {
  std::string serial;
  // The coordinator gets a bare pointer to this object. Members are destroyed in reverse order, so
  // declaring it earlier keeps it alive until the coordinator is gone.
  std::unique_ptr<automation::TestExecution> execution;
  // Must stay above the session state, whose initializer already uses the tracker.
  exploration::AuthoringSessionTracker tracker;
  std::shared_ptr<exploration::AuthoringSessionState> state = exploration::AuthoringSessionState::make(tracker);
  std::shared_ptr<exploration::ExplorationSynopsisStore> store;
  std::unique_ptr<exploration::ExplorationCoordinator> coordinator;

  DeviceWorld() : EngineWorld("exploration-bench") {
    using quarnel::testing::InferenceBackend;
    serial = boot("login", quarnel::testing::vision::loginScreen(1.0));
    use(serial);
    stand->respond("goalPlanner", [](const InferenceBackend::PromptRequest&) {
      return InferenceBackend::answer(R"({"waypoints":[{"description":"Sign in"},{"description":"Orders"}]})");
    });
    // The two raw strings join into one JSON object; the comma between its fields is at the end of
    // the first piece.
    stand->respond("explorationPlanner", [](const InferenceBackend::PromptRequest&) {
      return InferenceBackend::answer(
          R"({"observation":"The login screen","nextAction":{"actionName":"tap","params":{"description":"Email"}},)"
          R"("expectedOutcome":"The field takes focus"})");
    });
    // The verdict asks to keep going and completion stays at 40 percent, so a goal does not finish
    // early and runs into its step budget, which the benchmark relies on.
    stand->respond("progressEvaluation", [](const InferenceBackend::PromptRequest&) {
      return InferenceBackend::answer(R"({"verdict":"advanced-keep-going","completionPercent":40,"reasoning":"Focused"})");
    });
    execution = std::make_unique<automation::TestExecution>(*engine, automation::TestExecution::Dependencies{.authoring = bench::noAuthoring()});
    store = std::make_shared<exploration::ExplorationSynopsisStore>("com.example.shop", root / "map.json", 8, 8000, clock);
    exploration::ExplorationCoordinator::Dependencies deps;
    deps.execution = execution.get();
    deps.inferenceClient = client;
    deps.sessionState = state;
    deps.synopsisStore = store;
    deps.resolver = std::make_shared<exploration::ExplorationActionResolver>();
    coordinator = std::make_unique<exploration::ExplorationCoordinator>(std::move(deps), "com.example.shop",
                                                                        core::TargetPlatform::android);
  }
};

// Built on first use, so a run filtered to the other benchmarks boots no device. Later calls share
// the same device, store and coordinator.
DeviceWorld& deviceWorld() {
  static DeviceWorld instance;
  return instance;
}

// One goal of five rounds per iteration into a fresh host test, ended by its step budget.
void BM_RoundOnDevice(benchmark::State& state) {
  constexpr std::int64_t kRounds = 5;
  auto& w = deviceWorld();
  // The world outlives a single benchmark call, so its call total may already be above zero; only
  // the difference belongs to this run.
  const auto callsBefore = w.aiCalls();
  exploration::ExplorationGoal goal;
  goal.name = "Log in";
  goal.statement = "Log in and reach the orders";
  for (auto _ : state) {
    auto host = model::Test::make(base::Uuid::random(), "Bench", {}, 0);
    auto runner = w.coordinator->roundRunnerFor("log in", goal, host, {}, {}, {}, nullptr, {});
    runner->maxStepBudget = kRounds;
    auto outcome = w.onEngine([&] { return runner->launch({}); });
    // Any outcome other than a partial goal means the five rounds were not played as planned, and
    // the figures per round, which assume exactly five, would be wrong.
    if (!std::holds_alternative<exploration::GoalPartial>(outcome)) state.SkipWithError("the goal did not end on its budget");
  }
  const double rounds = static_cast<double>(state.iterations() * kRounds);
  state.counters["ai_calls_per_round"] = static_cast<double>(w.aiCalls() - callsBefore) / rounds;
  // A rate would be rounds per second; the invert flag turns it into seconds per round. With 4
  // iterations there are 20 rounds, so 10 seconds in total would show as 0.5.
  state.counters["seconds_per_round"] = benchmark::Counter(rounds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall time is used because the calling thread's CPU time would leave out the waits for loopback
// answers and for work done elsewhere.
BENCHMARK(BM_RoundOnDevice)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace

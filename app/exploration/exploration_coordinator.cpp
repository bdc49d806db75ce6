/*
 * Turns one exploration goal into authored steps in a host test. The coordinator names and
 * scaffolds the test, builds a round runner wired to the engine's screen, clock and step
 * execution, and launches it on the calling thread. The runner then goes through fixed stages:
 * start the app, replay steps the test already holds, run the rounds, clean up. A stop request is
 * checked between stages and still leads through clean-up. Runner and step executor reach the host
 * test through weak pointers, so the caller must keep it alive for the whole goal.
 */
#include "app/exploration/exploration_coordinator.hpp"

#include "app/automation/engine_context.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/exploration/action_resolver.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/world_map.hpp"
#include "app/inference/inference_client.hpp"
#include "app/injection/automation_error.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {
namespace {

using namespace std::chrono_literals;

// The per-step runner of a normal run, as exploration runs its steps: the result marked on the
// step, no end time stamped, self-healing suppressed (the evaluator judges a failed step; a
// repair inside it would hide what the planner did).
ExplorationRoundRunner::StepExecutor executorOf(automation::TestExecution& execution, std::weak_ptr<model::Test> hostTest,
                                                ExplorationCoordinator::TestLookup testLookup,
                                                base::CancellationToken token) {
  // The execution is captured by reference and must outlive the runner that holds this function.
  // The host test is captured weakly, so a stored executor does not keep it alive.
  return [&execution, hostTest = std::move(hostTest), testLookup = std::move(testLookup),
          token = std::move(token)](model::ToolboxItem& step, std::int64_t index) -> std::exception_ptr {
    // The test is locked anew for each step. If it has gone, the step counts as cancelled, and
    // that error is returned like any other rather than thrown.
    auto test = hostTest.lock();
    if (!test) return std::make_exception_ptr(injection::AutomationError::cancelled());
    // The runner takes a shared handle of the step; this one borrows the object the caller keeps.
    const model::ToolboxItemPtr stepHandle(std::shared_ptr<void>(), &step);
    // A fresh stack and fresh options per call, so nothing carries over from one explored step to
    // the next.
    automation::TestExecution::ExecutionStack stack;
    automation::TestExecution::StepOptions options;
    options.marksStepResult = true;
    options.stampsTestEndTime = false;
    options.suppressSelfHealing = true;
    // Whatever the step throws becomes the return value: a null pointer means it passed, anything
    // else is the failure for the runner to judge.
    try {
      execution.executeStep(stepHandle, index, test, testLookup, stack, options, token);
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  };
}

}  // namespace

// The checks read the member, not the parameter, because the parameter has already been moved from
// when the body runs.
ExplorationCoordinator::ExplorationCoordinator(Dependencies dependencies, std::string bundleId, core::TargetPlatform platform)
    : dependencies_(std::move(dependencies)), bundleId_(std::move(bundleId)), platform_(platform) {
  if (!dependencies_.execution) throw Error("ExplorationCoordinator needs test execution");
  if (!dependencies_.sessionState) throw Error("ExplorationCoordinator needs a session state");
}

std::unique_ptr<ExplorationRoundRunner> ExplorationCoordinator::roundRunnerFor(
    const std::string& originalUserPrompt, const ExplorationGoal& goal, const model::TestPtr& hostTest,
    std::vector<inference::ExistingTestDTO> existingTests, std::vector<inference::ExistingUDIDTO> availableUDIs,
    std::vector<inference::CompletedGoalDTO> completedGoalsThisSession, TestLookup testLookup,
    const base::CancellationToken& token) const {
  auto runner = std::make_unique<ExplorationRoundRunner>();
  runner->sessionState = dependencies_.sessionState;
  runner->synopsisStore = dependencies_.synopsisStore;
  runner->hostTest = hostTest;
  runner->inferenceClient = dependencies_.inferenceClient;
  runner->goal = goal;
  runner->originalUserPrompt = originalUserPrompt;
  runner->suiteContext = std::nullopt;
  runner->bundleId = bundleId_;
  runner->platform = platform_;
  runner->existingTests = std::move(existingTests);
  runner->availableUDIs = std::move(availableUDIs);
  runner->completedGoalsThisSession = std::move(completedGoalsThisSession);
  // Copied here, since the original is moved into the step executor further down.
  runner->testLookup = testLookup;
  runner->maxStepBudget = kStepBudget;
  runner->goalPlan = std::nullopt;
  runner->resolver = dependencies_.resolver.get();
  // The pointer is null after detach(). The runner then gets neither a screenshot function nor a
  // step executor, and its launch() ends at once with GoalBudgetExhausted.
  if (auto* execution = dependencies_.execution) {
    auto& engine = execution->context();
    runner->clock = dependencies_.clock ? dependencies_.clock : &engine.clock();
    // Holds a reference to the engine, so the runner must not be used after the engine is gone.
    // The screenshot takes the token of its caller, while the step executor below keeps a copy of
    // the token given here.
    runner->captureScreenshot = [&engine](const base::CancellationToken& shotToken) {
      return engine.screen().captureScreenshot(shotToken);
    };
    runner->stepExecutor = executorOf(*execution, hostTest, std::move(testLookup), token);
  } else {
    runner->clock = dependencies_.clock;
  }
  return runner;
}

ExplorationGoalOutcome ExplorationCoordinator::makeRoundRunner(
    const std::string& originalUserPrompt, const ExplorationGoal& goal, const model::TestPtr& hostTest,
    std::vector<inference::ExistingTestDTO> existingTests, std::vector<inference::ExistingUDIDTO> availableUDIs,
    std::vector<inference::CompletedGoalDTO> completedGoalsThisSession, TestLookup testLookup,
    const base::CancellationToken& token) {
  // Must come first: the lines below write to the host test without checking it again.
  if (!hostTest) return GoalPartial{nullptr, "Coordinator dependencies deallocated before exploration started.", 0};
  if (!goal.name.empty()) hostTest->setName(goal.name);
  // A description the test already has is kept. Otherwise the goal's trimmed detailed description
  // is used, and the goal statement when that is missing or blank.
  if (hostTest->testDescription().empty()) {
    const auto detailed = goal.detailedDescription ? std::string(base::trimmed(*goal.detailedDescription)) : std::string();
    hostTest->setTestDescription(detailed.empty() ? goal.statement : detailed);
  }
  hostTest->setAutoScaffold(true);
  // Replaces just the off setting; a test that already heals in another mode keeps its mode.
  if (hostTest->selfHealingMode() == model::SelfHealingMode::off) hostTest->setSelfHealingMode(model::SelfHealingMode::perStep);
  // Checked after the test is prepared, so a detached coordinator still leaves the test named,
  // described and set to scaffold.
  if (!dependencies_.execution) return GoalPartial{nullptr, "Command center deallocated before exploration started.", 0};

  dependencies_.sessionState->showActivity("Authoring '" + goal.name + "'…");
  auto runner = roundRunnerFor(originalUserPrompt, goal, hostTest, std::move(existingTests), std::move(availableUDIs),
                               std::move(completedGoalsThisSession), std::move(testLookup), token);
  auto outcome = runner->launch(token);
  // Authored assertions heal at run time: a check worded against today's screen should not fail
  // a run over a cosmetic change.
  for (const auto& step : hostTest->toolboxItems())
    if (step && step->interaction() && step->interaction()->kind() == model::InteractionKind::visualAssert)
      step->setSelfHealingEnabled(true);
  dependencies_.sessionState->showActivity("Done.");
  return outcome;
}

// --- The runner's launch stages ------------------------------------------------------------------

ExplorationGoalOutcome ExplorationRoundRunner::launch(const base::CancellationToken& token) {
  if (auto state = sessionState.lock()) state->showGoal(goal.name);
  // A runner without its test, executor or screenshot function cannot do any stage, so it stops
  // before touching the device.
  if (!hostTest.lock() || !stepExecutor || !captureScreenshot)
    return GoalBudgetExhausted{"Coordinator dependencies deallocated before exploration started."};
  // A stop can come from the token or from the session state. The state is held weakly, and a
  // state that has gone does not count as a stop.
  auto stopRequested = [&] {
    auto state = sessionState.lock();
    return token.isCancelled() || (state && state->stopRequested());
  };
  prepareApp(token);
  if (stopRequested()) {
    cleanUp(token);
    return GoalPartial{nullptr, "Session cancelled during launch.", 0};
  }
  replayProvenPrefix(token);
  if (stopRequested()) {
    cleanUp(token);
    return GoalPartial{nullptr, "Session cancelled replaying the resume prefix.", 0};
  }
  auto outcome = run(token);
  cleanUp(token);
  return outcome;
}

void ExplorationRoundRunner::prepareApp(const base::CancellationToken& token) {
  auto test = hostTest.lock();
  if (!test) return;
  const auto steps = test->toolboxItems();
  // Without a scaffold step in front there is nothing to start the app with, and the stage ends
  // without the settling pause.
  if (steps.empty() || !steps[0] || !steps[0]->isRuntimeScaffold) return;
  setActivity("Preparing the app…");
  (void)executeStep(steps[0], 0, token);
  // The second leading step runs whatever the first one gave: both results are dropped.
  if (steps.size() > 1 && steps[1] && steps[1]->isRuntimeScaffold) (void)executeStep(steps[1], 1, token);
  setActivity("Waiting for the app to settle…");
  (void)runClock().sleepFor(2s, token);  // a cancelled sleep only ends the stage early
}

void ExplorationRoundRunner::replayProvenPrefix(const base::CancellationToken& token) {
  auto test = hostTest.lock();
  if (!test) return;
  // Pairs each step with its position in the full list, not in this filtered one. Scaffold,
  // scaffold, A, B, scaffold gives A with 2 and B with 3.
  std::vector<std::pair<model::ToolboxItemPtr, std::int64_t>> kept;
  const auto steps = test->toolboxItems();
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i] && !steps[i]->isRuntimeScaffold) kept.emplace_back(steps[i], static_cast<std::int64_t>(i));
  test.reset();  // the replay may outlive the editor's copy
  if (kept.empty()) return;
  setActivity("Replaying the proven prefix to reach the starting state…");
  for (const auto& [step, index] : kept) {
    // Looked at before every step, so a stop during a long replay takes effect at the next step.
    auto state = sessionState.lock();
    if (token.isCancelled() || (state && state->stopRequested())) return;
    (void)executeStep(step, index, token);
  }
  (void)runClock().sleepFor(1s, token);
}

void ExplorationRoundRunner::cleanUp(const base::CancellationToken& token) {
  auto test = hostTest.lock();
  if (!test) return;
  const auto steps = test->toolboxItems();
  // With two items or fewer, the last scaffold step may be one that prepareApp already ran, such
  // as the opening of the app. With scaffold, scaffold, tap, scaffold, the step at index 3 runs.
  if (steps.size() <= 2 || !steps.back() || !steps.back()->isRuntimeScaffold) return;
  setActivity("Cleaning up…");
  (void)executeStep(steps.back(), static_cast<std::int64_t>(steps.size() - 1), token);
}

}  // namespace quarnel::exploration

/*
 * Checks how executeStep combines the result of a step with that of its conditional children. A
 * fake executor looks up each step's prompt in a table of failures and logs the prompt with its
 * index, so a test sets up the table, runs one parent and compares both the returned error and the
 * log. The log matters as much as the result, because it shows which branch was chosen and where
 * the walk ended.
 */
#include <gtest/gtest.h>

#include "app/exploration/authoring_session.hpp"
#include "app/exploration/round_support.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/pointer_interactions.hpp"

namespace quarnel::exploration {
namespace {

using injection::AutomationError;
using Kind = AutomationError::Kind;

model::ToolboxItemPtr conditionalTap(const std::string& prompt, model::PreviousStepCondition condition = model::PreviousStepCondition::previousSucceeded) {
  auto interaction = std::make_shared<model::TapInteraction>();
  interaction->setPrompt(prompt);
  auto step = model::ToolboxItem::make("TAP", interaction);
  step->setPreviousStepCondition(condition);
  return step;
}

// Gives nullopt for a null pointer, which is how executeStep reports a pass. An exception of
// another type is not caught here and would fail the test that asked.
std::optional<Kind> kindOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const AutomationError& failure) {
    return failure.kind();
  }
}

class StepExecution : public ::testing::Test {
 protected:
  StepExecution() {
    runner.hostTest = test;
    runner.sessionState = state;
    // Each step fails with the error its prompt names, or passes.
    runner.stepExecutor = [this](model::ToolboxItem& step, std::int64_t index) -> std::exception_ptr {
      ran.push_back(step.interaction()->prompt() + "@" + std::to_string(index));
      // The hook runs after the step is logged but before its result is returned, so a stop made
      // here falls within the step.
      if (onRun) onRun();
      auto found = failures.find(step.interaction()->prompt());
      return found == failures.end() ? nullptr : std::make_exception_ptr(found->second);
    };
  }
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Host", {}, 0);
  AuthoringSessionTracker tracker;
  std::shared_ptr<AuthoringSessionState> state = AuthoringSessionState::make(tracker);
  ExplorationRoundRunner runner;
  std::map<std::string, AutomationError> failures;
  std::vector<std::string> ran;
  std::function<void()> onRun;
};

TEST_F(StepExecution, AFailureBranchThatPassesTurnsTheFailureIntoAPass) {
  failures.emplace("Save", AutomationError::validationFailed());
  auto step = conditionalTap("Save");
  // The two children wait for opposite results. Save fails, so only Dismiss is selected, and its
  // pass replaces the parent's failure with a null result.
  step->setChildren({conditionalTap("Dismiss", model::PreviousStepCondition::previousFailed), conditionalTap("Then")});
  EXPECT_EQ(kindOf(runner.executeStep(step, 4)), std::nullopt);
  // The branch step runs under its parent's index, hence 4 for both.
  EXPECT_EQ(ran, (std::vector<std::string>{"Save@4", "Dismiss@4"}));

  ran.clear();
  auto onlySuccessBranch = conditionalTap("Save");
  onlySuccessBranch->setChildren({conditionalTap("Then")});
  // No child waits for a failure, so the branch is empty and the parent's own error is returned
  // unchanged.
  EXPECT_EQ(kindOf(runner.executeStep(onlySuccessBranch, 0)), Kind::validationFailed);
  EXPECT_EQ(ran, (std::vector<std::string>{"Save@0"}));
}

TEST_F(StepExecution, EveryRunStoppingFailureOfABranchStepComesOut) {
  // `error` is what the branch step throws and `result` is what must come out. The parent fails
  // with validationFailed in each row, so that value means the branch's error was dropped in
  // favour of the parent's; a different value means the branch's error stopped the run.
  struct Case { AutomationError error; std::optional<Kind> result; };
  for (const auto& [error, result] : std::vector<Case>{
           {AutomationError::validationFailed(), Kind::validationFailed},  // the parent's result
           {AutomationError::memoryCheckpointFailed(), Kind::validationFailed},
           {AutomationError::injectionFailed("tap(1,2)", "adb gone"), Kind::injectionFailed},
           {AutomationError::targetNotReady("locked"), Kind::targetNotReady},
           {AutomationError::runAborted(), Kind::runAborted},
           {AutomationError::evaluationUnavailable("No screenshot."), Kind::evaluationUnavailable},
           {AutomationError::cancelled(), Kind::cancelled},
           {AutomationError::nestedTestFailed(), Kind::nestedTestFailed}}) {
    SCOPED_TRACE(error.what());
    // emplace does not replace an existing key, so without this the errors of the first row would
    // be used for the later rows.
    failures.clear();
    failures.emplace("Save", AutomationError::validationFailed());
    failures.emplace("Dismiss", error);
    auto step = conditionalTap("Save");
    // Both children match the failed parent, so a third log entry would appear if the walk went on
    // past Dismiss.
    step->setChildren({conditionalTap("Dismiss", model::PreviousStepCondition::previousFailed), conditionalTap("Never", model::PreviousStepCondition::previousFailed)});
    ran.clear();
    EXPECT_EQ(kindOf(runner.executeStep(step, 1)), result);
    EXPECT_EQ(ran.size(), 2u);  // the walk ends at the failing branch step
  }
  // A passing parent whose success branch cannot be evaluated does not read as passed.
  failures.clear();
  failures.emplace("Check", AutomationError::evaluationUnavailable("No answer."));
  auto passing = conditionalTap("Open");
  passing->setChildren({conditionalTap("Check")});
  // The parent's result is a pass, so returning it would hide that the check had no answer.
  EXPECT_EQ(kindOf(runner.executeStep(passing, 0)), Kind::evaluationUnavailable);
}

TEST_F(StepExecution, AStopDuringTheParentPreventsItsBranch) {
  auto step = conditionalTap("Open");
  step->setChildren({conditionalTap("Next")});
  // The stop comes while the parent is running. The parent still finishes, and the test made
  // before each branch step then returns a cancellation in place of the parent's pass.
  onRun = [&] { tracker.stopRunningSession(); };
  // The session is started before the step runs, so that the tracker has a running session to
  // stop.
  state->markStarted();
  EXPECT_EQ(kindOf(runner.executeStep(step, 0)), Kind::cancelled);
  EXPECT_EQ(ran, (std::vector<std::string>{"Open@0"}));

  ExplorationRoundRunner orphan;  // no host test, no executor: nothing runs
  EXPECT_EQ(kindOf(orphan.executeStep(step, 0)), Kind::cancelled);
}

}  // namespace
}  // namespace quarnel::exploration

// The step loop of a test: its top-level steps in order, the branch each one chooses by
// previous-step condition, blocks of steps, the stops that end a run early, and the runners of
// tests built at run time (embedded tests and repeat-until rounds).
#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/internal/run_state.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/test_execution.hpp"
#include "app/model/test.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/vision/image.hpp"

namespace quarnel::automation {
namespace {

using internal::titleOf;
using model::PreviousStepCondition;
using Kind = AutomationError::Kind;

// The first three classes stop the whole run. A memoryCheckpoint failure also leaves a step block
// as an exception, but on a top-level step it is handled like an ordinary one.
enum class FailureClass { infrastructure, cancelled, runControl, memoryCheckpoint, ordinary };

// Rethrows the stored exception to recover its type, so the pointer must not be null. The order of
// the tests decides overlaps: an error with the infrastructure trait counts as infrastructure even
// if its kind is cancelled. Anything other than an AutomationError is ordinary.
FailureClass classify(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AutomationError& error) {
    const auto traits = error.traits();
    if (traits.infrastructure) return FailureClass::infrastructure;
    if (error.kind() == Kind::cancelled) return FailureClass::cancelled;
    if (traits.haltsRun) return FailureClass::runControl;
    if (error.kind() == Kind::memoryCheckpointFailed) return FailureClass::memoryCheckpoint;
    return FailureClass::ordinary;
  } catch (...) {
    return FailureClass::ordinary;
  }
}

bool stopsRun(FailureClass kind) {
  return kind == FailureClass::infrastructure || kind == FailureClass::cancelled || kind == FailureClass::runControl;
}

struct Branches {
  model::ToolboxItems succeeded, failed;
};
// Splits the direct children by condition and keeps their order within each branch. Only
// previousFailed leads to the failed branch; any other condition counts as running after success.
Branches branchesOf(const model::ToolboxItem& step) {
  Branches branches;
  for (const auto& child : step.children()) {
    (child->previousStepCondition() == PreviousStepCondition::previousFailed ? branches.failed : branches.succeeded)
        .push_back(child);
  }
  return branches;
}

// The start delay and the closing pause: a cancelled wait ends early and the run goes on.
void pause(base::Clock& clock, double seconds, const base::CancellationToken& token) {
  // Written as a negation so that NaN returns here too, along with zero and negative delays.
  if (!(seconds > 0)) return;
  // A setting of 600 waits 60 seconds; the bound also keeps a huge value from overflowing the
  // conversion to clock ticks.
  const double bounded = std::min(seconds, 60.0);  // a delay read from settings is data
  (void)clock.sleepFor(std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(bounded)),
                       token);
}

// Without a screenshot the known resolution stays as it was, and an equal size is not set again.
void takeResolution(AutomationCommandCenter& engine, const base::CancellationToken& token) {
  if (const auto screenshot = engine.captureScreenshot(token)) {
    const DeviceSize size{screenshot->pointWidth, screenshot->pointHeight};
    if (!(engine.currentResolution() == size)) engine.setCurrentResolution(size);
  }
}

}  // namespace

double TestExecution::testStartDelay() const {
  return dependencies_.delays ? dependencies_.delays->testStartDelay : platform::DelayConfiguration{}.testStartDelay;
}

// tests and ids are parallel lists: both grow here and shrink in popExecutionStack, and each
// change is announced.
void TestExecution::pushExecutionStack(ExecutionStack& stack, const TestPtr& test) {
  stack.tests.push_back(test);
  stack.ids.push_back(test->id());
  engine_.notifyExecutionStackChanged(stack.tests);
}

// Removes the innermost entry with this id by searching from the back: popping A from A, B, A
// leaves A, B. For a reverse iterator, std::next(it).base() is the forward iterator to the same
// element, which erase needs.
void TestExecution::popExecutionStack(ExecutionStack& stack, const model::Test& test) {
  const auto id = test.id();
  const auto tests = std::find_if(stack.tests.rbegin(), stack.tests.rend(), [&](const auto& t) { return t->id() == id; });
  if (tests != stack.tests.rend()) stack.tests.erase(std::next(tests).base());
  const auto ids = std::find(stack.ids.rbegin(), stack.ids.rend(), id);
  if (ids != stack.ids.rend()) stack.ids.erase(std::next(ids).base());
  engine_.notifyExecutionStackChanged(stack.tests);
}

// Clears what the previous round left behind. executeRepeatUntilRounds reads these statuses to
// judge progress, so an old success would otherwise count for a round in which that step never
// ran.
void TestExecution::resetTestRunState(model::Test& test) {
  for (const auto& step : test.toolboxItems()) {
    step->setRunningStatus(model::RunningStatus::notRunning);
    for (const auto& child : step->children()) child->setRunningStatus(model::RunningStatus::notRunning);
  }
  test.setStartTime(std::nullopt);
  test.setEndTime(std::nullopt);
  test.setEndedWithHardFailure(false);
  test.endedWithInfrastructureFailure = false;
}

// Runs the steps depth first, each step's children as a nested block once the step itself has
// passed. An ordinary failure skips the rest and returns false; failures that stop the run, and
// memory checkpoint failures, are thrown on to the caller.
bool TestExecution::executeStepBlock(const model::ToolboxItems& steps, RunCounters& counters, const TestPtr& test,
                                     const TestResolver& resolveTest, ExecutionStack& stack, bool suppressSelfHealing,
                                     const base::CancellationToken& token) {
  StepOptions options;
  options.suppressSelfHealing = suppressSelfHealing;
  options.onStepCompleted = [&counters] { counters.anyStepCompleted = true; };
  options.onStepFailed = [&counters] { counters.anyStepFailed = true; };
  for (const auto& step : steps) {
    // The counter is shared with the caller and all nested blocks, so indices follow execution
    // order: if step 0 runs a branch of two childless steps, they get 1 and 2, and the next
    // top-level step gets 3.
    const auto index = counters.stepCounter++;
    if (engine_.currentStepIndex() != index) engine_.setCurrentStepIndex(index);
    try {
      executeStep(step, index, test, resolveTest, stack, options, token);
    } catch (...) {
      const auto kind = classify(std::current_exception());
      if (stopsRun(kind) || kind == FailureClass::memoryCheckpoint) throw;
      return false;
    }
    const auto children = step->children();
    if (!children.empty() &&
        !executeStepBlock(children, counters, test, resolveTest, stack, suppressSelfHealing, token)) {
      return false;
    }
  }
  return true;
}

// Runs a test either as the top-level run or nested in another, and returns true only if it
// reached its end without a hard failure. Only the top-level run opens and closes the capture
// session, the cost and record scopes and the healing coordinator; a nested test works within
// those of its parent.
bool TestExecution::executeTestSteps(const TestPtr& test, const TestResolver& resolveTest, ExecutionStack& stack,
                                     const base::CancellationToken& token) {
  auto& engine = engine_;
  pause(engine.clock(), testStartDelay(), token);
  // Must be read before pushExecutionStack below, after which the stack is no longer empty and
  // each test would look nested.
  const bool topLevel = stack.tests.empty();
  std::optional<base::Uuid> recordScope;
  if (topLevel) {
    engine.captureHooks().startCaptureSession(test->id(), test->name(), engine.currentProjectPath(),
                                              [&engine] { return engine.latestDeviceFrame(); });
    engine.costScopes().beginRun(*test, base::Uuid::random(), false);
    if (dependencies_.runRecordScopes) {
      dependencies_.runRecordScopes->reset();
      recordScope = dependencies_.runRecordScopes->beginRunRecordScope(test->id());
    }
    engine.runState().selfHealingCoordinator =
        dependencies_.makeHealingCoordinator ? dependencies_.makeHealingCoordinator(engine) : nullptr;
  }
  test->setStartTime(engine.clock().now());
  test->setEndTime(std::nullopt);
  test->setEndedWithHardFailure(false);
  test->endedWithInfrastructureFailure = false;
  engine.setCurrentStepIndex(0);
  takeResolution(engine, token);
  // Each test has its own counters, so a nested test numbers its steps from 0 again.
  RunCounters counters;
  pushExecutionStack(stack, test);

  // The end of a top-level run, stopped or not; `record` false only for a cancellation.
  const auto finishTopLevel = [&](CaptureHooks::RunEnd status, bool record) {
    engine.touchIndicators().clear();
    engine.captureHooks().finishCaptureSession(status);
    // Runs after the flags on the test are set, so the recorder receives the test with its final
    // outcome.
    if (record) engine.runRecorder().recordTestRun(*test, engine.currentProjectPath(), std::nullopt);
    if (const auto& project = engine.currentProjectPath()) engine.costScopes().finishRun(*project);
    popExecutionStack(stack, *test);
    if (recordScope && dependencies_.runRecordScopes) dependencies_.runRecordScopes->endRunRecordScope(*recordScope);
    // Always false so that stop can return it directly; the normal end of the run ignores it and
    // returns its own result.
    return false;
  };
  // Every stop: the flags, the text, then the finish of a nested or a top-level run.
  enum class Stop { nestedTest, step, branchNestedTest, branch, cancellation };
  const auto stop = [&](Stop kind, FailureClass failure, const std::string& title) {
    // Set for cancellation as well, so a cancelled test never counts as passed.
    test->setEndedWithHardFailure(true);
    if (failure == FailureClass::infrastructure) test->endedWithInfrastructureFailure = true;
    switch (kind) {
      case Stop::nestedTest:
        engine.setCurrentAction("TEST STOPPED: Nested test '" + title + "' failed \u2014 execution halted");
        break;
      case Stop::step:
        engine.setCurrentAction("TEST STOPPED: Step '" + title + "' failed \u2014 execution halted");
        break;
      case Stop::branchNestedTest:
        engine.setCurrentAction("TEST STOPPED: Nested test failed in branch \u2014 execution halted");
        break;
      case Stop::branch:
        engine.setCurrentAction("TEST STOPPED: Branch failed \u2014 execution halted");
        break;
      case Stop::cancellation:
        engine.setCurrentAction("Test cancelled by user");
        break;
    }
    if (!topLevel) {
      // A plain step or branch failure leaves the cancellation flag alone. The other stops write
      // it, true for a cancellation and false for a halt, replacing an older value.
      if (kind != Stop::step && kind != Stop::branch) engine.setLastExecutionWasCancelled(kind == Stop::cancellation);
      popExecutionStack(stack, *test);
      return false;
    }
    // The wait comes before the indicators are cleared and the capture session ends. Branch stops
    // and cancellations finish at once.
    if (kind == Stop::nestedTest || kind == Stop::step) pause(engine.clock(), 2.0, token);
    return finishTopLevel(kind == Stop::cancellation ? CaptureHooks::RunEnd::cancelled : CaptureHooks::RunEnd::failed,
                          kind != Stop::cancellation);
  };
  // Chooses the stop for a failure thrown out of a branch: infrastructure and run control report a
  // nested test, a memory checkpoint reports the branch itself.
  const auto branchStop = [&](FailureClass failure) {
    if (failure == FailureClass::cancelled) return stop(Stop::cancellation, failure, "");
    return stop(stopsRun(failure) ? Stop::branchNestedTest : Stop::branch, failure, "");
  };

  StepOptions options;
  options.onStepCompleted = [&counters] { counters.anyStepCompleted = true; };
  options.onStepFailed = [&counters] { counters.anyStepFailed = true; };
  // A copy of the list, so changes to the test's own list during the run do not disturb this loop.
  const auto steps = test->toolboxItems();
  for (const auto& step : steps) {
    const auto branches = branchesOf(*step);
    const auto index = counters.stepCounter++;
    engine.setCurrentStepIndex(index);
    std::exception_ptr failure;
    try {
      executeStep(step, index, test, resolveTest, stack, options, token);
    } catch (...) {
      // Kept for later so that the failed branch runs outside the handler, after the failure has
      // been classified.
      failure = std::current_exception();
    }
    const auto runBranch = [&](const model::ToolboxItems& branch) -> std::optional<FailureClass> {
      try {
        // The returned false is dropped on purpose of the flow: an ordinary failure ends the
        // branch, and the test goes on with its next top-level step. Only a thrown failure reaches
        // the caller.
        executeStepBlock(branch, counters, test, resolveTest, stack, false, token);
      } catch (...) {
        return classify(std::current_exception());
      }
      return std::nullopt;
    };
    if (!failure) {
      if (!branches.succeeded.empty()) {
        if (const auto thrown = runBranch(branches.succeeded)) return branchStop(*thrown);
      }
      continue;
    }
    const auto kind = classify(failure);
    // These three classes are tested before the children are looked at, so a failed branch cannot
    // catch a cancellation or a halt.
    if (kind == FailureClass::infrastructure) return stop(Stop::nestedTest, kind, titleOf(*step));
    if (kind == FailureClass::cancelled) return stop(Stop::cancellation, kind, titleOf(*step));
    if (kind == FailureClass::runControl) return stop(Stop::nestedTest, kind, titleOf(*step));
    // Any child at all keeps the test going. A failed step whose children all wait for success
    // runs none of them, and the next top-level step follows.
    if (step->children().empty()) return stop(Stop::step, kind, titleOf(*step));
    if (!branches.failed.empty()) {
      if (const auto thrown = runBranch(branches.failed)) return branchStop(*thrown);
    }
  }

  // Failures that were passed over add up to a hard failure only if no step completed. One failed
  // step with a completed recovery step leaves the test passed; two failed steps and nothing
  // completed do not.
  if (!counters.anyStepCompleted && counters.anyStepFailed) test->setEndedWithHardFailure(true);
  if (!topLevel) {
    popExecutionStack(stack, *test);
    return !test->endedWithHardFailure();
  }
  pause(engine.clock(), 2.0, token);
  const bool failed = test->endedWithHardFailure();
  finishTopLevel(failed ? CaptureHooks::RunEnd::failed : CaptureHooks::RunEnd::completed, true);
  return !failed;
}

// Runs a test's steps without pushing it on the stack or opening any scope; the caller's stack is
// handed on to the steps as it is. Branches and the final verdict follow the same rules as in
// executeTestSteps.
bool TestExecution::executeEmbeddedTestSteps(const TestPtr& test, const TestResolver& resolveTest,
                                             ExecutionStack& stack, bool suppressSelfHealing,
                                             const base::CancellationToken& token) {
  auto& engine = engine_;
  pause(engine.clock(), testStartDelay(), token);
  test->setStartTime(engine.clock().now());
  test->setEndTime(std::nullopt);
  test->setEndedWithHardFailure(false);
  test->endedWithInfrastructureFailure = false;
  if (engine.currentStepIndex() != 0) engine.setCurrentStepIndex(0);
  takeResolution(engine, token);
  RunCounters counters;

  const auto stop = [&](FailureClass failure) {
    test->setEndedWithHardFailure(true);
    if (failure == FailureClass::infrastructure) test->endedWithInfrastructureFailure = true;
    // Ordinary and memory checkpoint failures leave the flag untouched, so it changes only when
    // the run itself is stopped.
    if (stopsRun(failure)) engine.setLastExecutionWasCancelled(failure == FailureClass::cancelled);
    return false;
  };
  StepOptions options;
  options.suppressSelfHealing = suppressSelfHealing;
  options.onStepCompleted = [&counters] { counters.anyStepCompleted = true; };
  options.onStepFailed = [&counters] { counters.anyStepFailed = true; };
  const auto steps = test->toolboxItems();
  for (const auto& step : steps) {
    const auto branches = branchesOf(*step);
    const auto index = counters.stepCounter++;
    if (engine.currentStepIndex() != index) engine.setCurrentStepIndex(index);
    std::exception_ptr failure;
    try {
      executeStep(step, index, test, resolveTest, stack, options, token);
    } catch (...) {
      failure = std::current_exception();
    }
    const auto& branch = failure ? branches.failed : branches.succeeded;
    if (failure) {
      const auto kind = classify(failure);
      if (stopsRun(kind)) return stop(kind);
      // A failed step without children ends the test here; one with children falls through to its
      // failed branch, or to the next step if that branch is empty.
      if (step->children().empty()) {
        test->setEndedWithHardFailure(true);
        return false;
      }
    }
    if (branch.empty()) continue;
    try {
      executeStepBlock(branch, counters, test, resolveTest, stack, suppressSelfHealing, token);
    } catch (...) {
      return stop(classify(std::current_exception()));
    }
  }
  if (!counters.anyStepCompleted && counters.anyStepFailed) test->setEndedWithHardFailure(true);
  return !test->endedWithHardFailure();
}

// Repeats the whole test until its last step passes. The verdict comes from that step's status,
// not from the result of executeEmbeddedTestSteps, so a round with earlier failures can still
// succeed. Cancellation and the stop key return false without setting a pending failure.
bool TestExecution::executeRepeatUntilRounds(const TestPtr& test, std::int64_t maxRepeatIterations,
                                             bool suppressSelfHealing, ExecutionStack& stack,
                                             const base::CancellationToken& token) {
  auto& engine = engine_;
  // At least one round is allowed: a limit of 0 or below becomes 1.
  const auto maximum = std::clamp<std::int64_t>(maxRepeatIterations, 1, kMaxRepeatRounds);
  const auto failWith = [&](std::int64_t rounds) {
    engine.setPendingStepFailure("Repeat-until: the last step of \u201c" + test->name() + "\u201d did not pass after " +
                                 std::to_string(rounds) + " round(s).");
    return false;
  };
  bool previousNoProgress = false;
  if (token.isCancelled() || stopKeyHeld()) return false;
  executeEmbeddedTestSteps(test, nullptr, stack, suppressSelfHealing, token);
  for (std::int64_t round = 1;; ++round) {
    const auto steps = test->toolboxItems();
    // A test without steps counts as done; this also guards back() and end() - 1 below, which need
    // at least one element.
    if (steps.empty()) return true;
    if (steps.back()->runningStatus() == model::RunningStatus::success) return true;
    // Leaves out the last step, already known not to have passed. With a single step the range is
    // empty and none_of is true, so such a test gives up after its second round.
    const bool noProgress = std::none_of(steps.begin(), steps.end() - 1, [](const auto& step) {
      return step->runningStatus() == model::RunningStatus::success;
    });
    // Gives up after two rounds in a row without progress: with a limit of 10, progress in round 1
    // and none in rounds 2 and 3 fails at round 3.
    if (noProgress && previousNoProgress) return failWith(round);
    engine.waitForStableScreen({0, 0, 1, 1}, AutomationCommandCenter::kDispatchSettleTimeout, token);
    // Checked before the reset, so the statuses of the final round stay on the steps.
    if (round == maximum) return failWith(round);
    previousNoProgress = noProgress;
    // Asked again after the wait, during which the run may have been cancelled.
    if (token.isCancelled() || stopKeyHeld()) return false;
    resetTestRunState(*test);
    // Drops the map, masks and secondary grid of the last round, so the next one does not start
    // from an earlier screen.
    engine.setLastVisionMap(std::nullopt);
    if (engine.lastSegmentationMask()) engine.setLastSegmentationMask(nullptr);
    if (engine.lastSegmentationEdges()) engine.setLastSegmentationEdges(nullptr);
    if (engine.lastSecondaryGridImage()) engine.setLastSecondaryGridImage(nullptr);
    // round still names the round just finished, hence the + 1: after the first of five the text
    // shows 2/5.
    engine.setCurrentAction("Repeat-until (round " + std::to_string(round + 1) + "/" + std::to_string(maximum) +
                            "): " + test->name());
    executeEmbeddedTestSteps(test, nullptr, stack, suppressSelfHealing, token);
  }
}

}  // namespace quarnel::automation

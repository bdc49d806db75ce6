// The step loop of a test: its top-level steps in order, the branch each one chooses by
// previous-step condition, blocks of steps, the stops that end a run early, and the runners of
// tests built at run time (embedded tests and repeat-until rounds).
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/run/internal/run_state.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/model/test.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/vision/image.hpp"
#include "base/log.hpp"
#include "base/run_stages.hpp"

namespace quarnel::automation {
namespace {

using internal::titleOf;
using model::PreviousStepCondition;
using Kind = AutomationError::Kind;

// What a thrown failure means for control flow. The first three classes end the run wherever they
// surface. A memoryCheckpoint leaves a block by exception but lets a top-level step go on to its
// failed branch, and an ordinary failure ends only the block it happens in.
enum class FailureClass { infrastructure, cancelled, runControl, memoryCheckpoint, ordinary };

// Rethrows the stored exception to read its type. The order of the tests decides overlaps: an
// error with the infrastructure trait counts as infrastructure even if its kind is cancelled, and
// a cancellation is recognised before haltsRun is looked at. Anything that is not an
// AutomationError is ordinary.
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

// memoryCheckpoint is left out on purpose of the callers: executeStepBlock tests for it
// separately, and runStep handles it like an ordinary failure.
bool stopsRun(FailureClass kind) {
  return kind == FailureClass::infrastructure || kind == FailureClass::cancelled || kind == FailureClass::runControl;
}

struct Branches {
  model::ToolboxItems succeeded, failed;
};
// Splits the direct children, keeping their order. Every condition other than previousFailed lands
// in the succeeded branch, so a new enum value would run after success by default.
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
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // values; `seconds <= 0` would let NaN through to the duration cast.
  if (!(seconds > 0)) return;
  const double bounded = std::min(seconds, 60.0);  // a delay read from settings is data
  (void)clock.sleepFor(std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(bounded)),
                       token);
}

// Without a screenshot the last known resolution stays, and an unchanged size triggers no update.
void takeResolution(AutomationCommandCenter& engine, const base::CancellationToken& token) {
  if (const auto screenshot = engine.screen().captureScreenshot(token)) {
    const DeviceSize size{screenshot->pointWidth, screenshot->pointHeight};
    if (!(engine.activeRun().currentResolution == size)) engine.update(&ActiveRun::currentResolution, size);
  }
}

// One call of the step loop: its start, each top-level step with the branch it chooses, the
// stops that end it early and its ordinary end. A run is top-level when the stack was empty on
// entry; only a top-level run opens and closes the run-wide services (capture session, cost
// scopes, run-record scope, healing coordinator) and writes the run record.
class StepListRun {
 public:
  using TestPtr = TestExecution::TestPtr;

  // Most arguments are kept as references, so they must outlive this object. topLevel_ has to be
  // read here, before begin() pushes the test and makes the stack non-empty.
  StepListRun(TestExecution& execution, const TestExecution::Dependencies& dependencies, const TestPtr& test,
              const TestExecution::TestResolver& resolveTest, TestExecution::ExecutionStack& stack,
              const base::CancellationToken& token)
      : execution_(execution),
        engine_(execution.engine()),
        dependencies_(dependencies),
        test_(test),
        resolveTest_(resolveTest),
        stack_(stack),
        token_(token),
        topLevel_(stack.tests.empty()) {}

  // Call once, before the first runStep. The callbacks capture this object, so it must stay where
  // it is afterwards: a copy's callbacks would still set the flags of the original's counters.
  void begin() {
    if (topLevel_) openRunWideServices();
    resetTestForRun();
    takeResolution(engine_, token_);
    execution_.pushExecutionStack(stack_, test_);
    options_.onStepCompleted = [this] { counters_.anyStepCompleted = true; };
    options_.onStepFailed = [this] { counters_.anyStepFailed = true; };
  }

  // The step and the branch it chooses; the run's result when that stopped the run.
  std::optional<bool> runStep(const model::ToolboxItemPtr& step) {
    const auto branches = branchesOf(*step);
    // The counter is shared with the blocks run from here. If step 0 runs a branch of two
    // childless steps, they take 1 and 2, and the next top-level step gets 3.
    const auto index = counters_.stepCounter++;
    engine_.update(&ActiveRun::currentStepIndex, index);
    // The failure is kept and handled after the catch block, so the branch does not run inside an
    // active exception handler.
    std::exception_ptr failure;
    try {
      execution_.executeStep(step, index, test_, resolveTest_, stack_, options_, token_);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) return runBranch(branches.succeeded);
    const auto kind = classify(failure);
    if (kind == FailureClass::infrastructure) return stop(Stop::nestedTest, kind, titleOf(*step));
    if (kind == FailureClass::cancelled) return stop(Stop::cancellation, kind, titleOf(*step));
    if (kind == FailureClass::runControl) return stop(Stop::nestedTest, kind, titleOf(*step));
    if (step->children().empty()) return stop(Stop::step, kind, titleOf(*step));
    return runBranch(branches.failed);
  }

  // Every step ran: a run in which no step completed and one failed ended with a hard failure.
  bool finish() {
    if (!counters_.anyStepCompleted && counters_.anyStepFailed) test_->setEndedWithHardFailure(true);
    if (!topLevel_) {
      execution_.popExecutionStack(stack_, *test_);
      return !test_->endedWithHardFailure();
    }
    pause(engine_.clock(), 2.0, token_);
    // Read before finishTopLevel, whose own return value is always false and is therefore ignored
    // here.
    const bool failed = test_->endedWithHardFailure();
    finishTopLevel(failed ? CaptureHooks::RunEnd::failed : CaptureHooks::RunEnd::completed, true);
    return !failed;
  }

 private:
  // The reason for a stop. It selects the status text, whether a top-level run pauses before
  // closing, and whether a nested run touches lastExecutionWasCancelled.
  enum class Stop { nestedTest, step, branchNestedTest, branch, cancellation };

  void openRunWideServices() {
    auto& engine = engine_;
    // The video reads the preview's newest frame itself: no capture of the device for it.
    engine.captureHooks().startCaptureSession(test_->id(), test_->name(), engine.activeRun().currentProjectPath,
                                              engine.screen().latestScreenshotAction());
    engine.costScopes().beginRun(*test_, base::Uuid::random(), false);
    if (dependencies_.runRecordScopes) {
      // The reset comes before the new scope opens; the returned id is kept so that finishTopLevel
      // can end exactly this scope.
      dependencies_.runRecordScopes->reset();
      recordScope_ = dependencies_.runRecordScopes->beginRunRecordScope(test_->id());
    }
    // Assigned even without a factory, so a coordinator left by an earlier run is replaced by
    // null.
    runStateOf(execution_).selfHealingCoordinator =
        dependencies_.makeHealingCoordinator ? dependencies_.makeHealingCoordinator(engine) : nullptr;
  }

  // Clears the outcome of an earlier run, since finish() reads the hard-failure flag and would
  // otherwise report an old failure. Step statuses are not touched here.
  void resetTestForRun() {
    test_->setStartTime(engine_.clock().now());
    test_->setEndTime(std::nullopt);
    test_->setEndedWithHardFailure(false);
    test_->endedWithInfrastructureFailure = false;
    engine_.update(&ActiveRun::currentStepIndex, 0);
  }

  // An empty branch is nothing to run; a branch that threw stops the run.
  std::optional<bool> runBranch(const model::ToolboxItems& branch) {
    if (branch.empty()) return std::nullopt;
    try {
      execution_.executeStepBlock(branch, counters_, test_, resolveTest_, stack_, false, token_);
    } catch (...) {
      return branchStop(classify(std::current_exception()));
    }
    return std::nullopt;
  }

  // A memory checkpoint failure rethrown by executeStepBlock is not in stopsRun, so it ends as
  // Stop::branch. No title is passed because the texts for these stops do not use one.
  bool branchStop(FailureClass failure) {
    if (failure == FailureClass::cancelled) return stop(Stop::cancellation, failure, "");
    return stop(stopsRun(failure) ? Stop::branchNestedTest : Stop::branch, failure, "");
  }

  // Every stop: the flags, the text, then the finish of a nested or a top-level run.
  bool stop(Stop kind, FailureClass failure, const std::string& title) {
    test_->setEndedWithHardFailure(true);
    if (failure == FailureClass::infrastructure) test_->endedWithInfrastructureFailure = true;
    const auto text = stopText(kind, title);
    // The stop's own line in the program's log: what the status line said when the run ended.
    base::log(base::LogLevel::info, base::LogTag::TestExecution, "StepList", "test '" + test_->name() + "' stopped: " + text);
    engine_.update(&EngineStatus::currentAction, text);
    if (!topLevel_) {
      // A nested run that ends through its own step or branch leaves the flag as it was. The other
      // stops write it: true for a cancellation, false for a nested-test stop.
      if (kind != Stop::step && kind != Stop::branch)
        engine_.update(&ActiveRun::lastExecutionWasCancelled, kind == Stop::cancellation);
      execution_.popExecutionStack(stack_, *test_);
      return false;
    }
    if (kind == Stop::nestedTest || kind == Stop::step) pause(engine_.clock(), 2.0, token_);
    return finishTopLevel(kind == Stop::cancellation ? CaptureHooks::RunEnd::cancelled : CaptureHooks::RunEnd::failed,
                          kind != Stop::cancellation);
  }

  // Cancellation leaves the switch by break and shares the final return, which also gives the
  // function a result after the switch.
  static std::string stopText(Stop kind, const std::string& title) {
    switch (kind) {
      case Stop::nestedTest:
        return "TEST STOPPED: Nested test '" + title + "' failed \u2014 execution halted";
      case Stop::step:
        return "TEST STOPPED: Step '" + title + "' failed \u2014 execution halted";
      case Stop::branchNestedTest:
        return "TEST STOPPED: Nested test failed in branch \u2014 execution halted";
      case Stop::branch:
        return "TEST STOPPED: Branch failed \u2014 execution halted";
      case Stop::cancellation:
        break;
    }
    return "Test cancelled by user";
  }

  // The end of a top-level run, stopped or not; `record` false only for a cancellation.
  bool finishTopLevel(CaptureHooks::RunEnd status, bool record) {
    engine_.touchIndicators().clear();
    engine_.captureHooks().finishCaptureSession(status);
    if (record) engine_.runRecorder().recordTestRun(*test_, engine_.activeRun().currentProjectPath, std::nullopt);
    if (const auto& project = engine_.activeRun().currentProjectPath) engine_.costScopes().finishRun(*project);
    execution_.popExecutionStack(stack_, *test_);
    if (recordScope_ && dependencies_.runRecordScopes) dependencies_.runRecordScopes->endRunRecordScope(*recordScope_);
    return false;
  }

  TestExecution& execution_;
  AutomationCommandCenter& engine_;
  const TestExecution::Dependencies& dependencies_;
  const TestPtr& test_;
  const TestExecution::TestResolver& resolveTest_;
  TestExecution::ExecutionStack& stack_;
  const base::CancellationToken& token_;
  const bool topLevel_;
  // Set only for a top-level run with run-record scopes available; empty otherwise, and then there
  // is no scope to end.
  std::optional<base::Uuid> recordScope_;
  // Shared by the top-level steps and the blocks of their branches, so indices and flags cover the
  // whole run.
  TestExecution::RunCounters counters_;
  TestExecution::StepOptions options_;
};

}  // namespace

// Falls back to the default-constructed configuration when no delays were supplied.
double TestExecution::testStartDelay() const {
  return dependencies_.delays ? dependencies_.delays->testStartDelay : platform::DelayConfiguration{}.testStartDelay;
}

// The two lists grow together, one entry each per running test.
void TestExecution::pushExecutionStack(ExecutionStack& stack, const TestPtr& test) {
  stack.tests.push_back(test);
  stack.ids.push_back(test->id());
  engine_.notifyExecutionStackChanged(stack.tests);
}

// Searches from the back, so a test that is on the stack twice loses its latest entry: popping A
// from A, B, A leaves A, B. An id that is not found removes nothing, but the change is still
// announced.
void TestExecution::popExecutionStack(ExecutionStack& stack, const model::Test& test) {
  // Copied before the first erase, which drops a reference to the test, because the second search
  // still needs it.
  const auto id = test.id();
  const auto tests = std::find_if(stack.tests.rbegin(), stack.tests.rend(), [&](const auto& t) { return t->id() == id; });
  // A reverse iterator's base() points one element past the one it refers to; advancing it first
  // gives the forward iterator to the found entry itself.
  if (tests != stack.tests.rend()) stack.tests.erase(std::next(tests).base());
  const auto ids = std::find(stack.ids.rbegin(), stack.ids.rend(), id);
  if (ids != stack.ids.rend()) stack.ids.erase(std::next(ids).base());
  engine_.notifyExecutionStackChanged(stack.tests);
}

// Prepares a test for another repeat-until round. That loop judges a round by the steps' statuses,
// so a success left from the previous round would count as progress in the next one.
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

// Returns true when the steps all passed and false when an ordinary failure cut the block short;
// failures that must end the run, and memory checkpoints, are thrown on to the caller. Conditions
// are not consulted inside a block: a step that passes has its children run as a nested block, and
// one that fails has none of them run.
bool TestExecution::executeStepBlock(const model::ToolboxItems& steps, RunCounters& counters, const TestPtr& test,
                                     const TestResolver& resolveTest, ExecutionStack& stack, bool suppressSelfHealing,
                                     const base::CancellationToken& token) {
  StepOptions options;
  options.suppressSelfHealing = suppressSelfHealing;
  options.onStepCompleted = [&counters] { counters.anyStepCompleted = true; };
  options.onStepFailed = [&counters] { counters.anyStepFailed = true; };
  for (const auto& step : steps) {
    const auto index = counters.stepCounter++;
    if (engine_.activeRun().currentStepIndex != index) engine_.update(&ActiveRun::currentStepIndex, index);
    try {
      executeStep(step, index, test, resolveTest, stack, options, token);
    } catch (...) {
      const auto kind = classify(std::current_exception());
      // classify() has already finished handling its own rethrow, so a bare throw here passes on
      // the step's original exception.
      if (stopsRun(kind) || kind == FailureClass::memoryCheckpoint) throw;
      return false;
    }
    const auto children = step->children();
    // A false from the nested block ends this one too, so one ordinary failure unwinds through the
    // enclosing blocks up to the branch's start.
    if (!children.empty() &&
        !executeStepBlock(children, counters, test, resolveTest, stack, suppressSelfHealing, token)) {
      return false;
    }
  }
  return true;
}

bool TestExecution::executeTestSteps(const TestPtr& test, const TestResolver& resolveTest, ExecutionStack& stack,
                                     const base::CancellationToken& token) {
  // The one fixed wait before the first step: the delay preset's test start delay (1 s in the
  // balanced preset, 0.3 s in the aggressive one), which the user chooses; nothing on the
  // device tells when an app has settled after the previous test.
  const auto delayed = base::RunStages::Clock::now();
  pause(engine_.clock(), testStartDelay(), token);
  base::RunStages::markSince(base::LogTag::TestExecution, "test start delay", delayed, test->name());
  // Built after the delay, so the start time set by begin() does not include the wait.
  StepListRun run(*this, dependencies_, test, resolveTest, stack, token);
  run.begin();
  // A copy of the list, so the loop's iterators stay valid even if the test's items change while
  // steps run.
  const auto steps = test->toolboxItems();
  for (const auto& step : steps) {
    if (const auto stopped = run.runStep(step)) return *stopped;
  }
  return run.finish();
}

// The counterpart of StepListRun for tests built at run time. It applies the same branch rules but
// does not push the test on the stack, open run-wide services, write a run record or set a stop
// text. Its counters are its own, so indices start again at 0.
bool TestExecution::executeEmbeddedTestSteps(const TestPtr& test, const TestResolver& resolveTest,
                                             ExecutionStack& stack, bool suppressSelfHealing,
                                             const base::CancellationToken& token) {
  auto& engine = engine_;
  pause(engine.clock(), testStartDelay(), token);
  test->setStartTime(engine.clock().now());
  test->setEndTime(std::nullopt);
  test->setEndedWithHardFailure(false);
  test->endedWithInfrastructureFailure = false;
  if (engine.activeRun().currentStepIndex != 0) engine.update(&ActiveRun::currentStepIndex, 0);
  takeResolution(engine, token);
  RunCounters counters;

  // Marks the test failed and returns false. lastExecutionWasCancelled is written only for the
  // run-ending classes; a memory checkpoint thrown from a branch leaves it alone.
  const auto stop = [&](FailureClass failure) {
    test->setEndedWithHardFailure(true);
    if (failure == FailureClass::infrastructure) test->endedWithInfrastructureFailure = true;
    if (stopsRun(failure)) engine.update(&ActiveRun::lastExecutionWasCancelled, failure == FailureClass::cancelled);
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
    if (engine.activeRun().currentStepIndex != index) engine.update(&ActiveRun::currentStepIndex, index);
    std::exception_ptr failure;
    try {
      executeStep(step, index, test, resolveTest, stack, options, token);
    } catch (...) {
      failure = std::current_exception();
    }
    // Chosen before the failure is examined, but used only if neither a run-ending class nor a
    // childless step has returned first.
    const auto& branch = failure ? branches.failed : branches.succeeded;
    if (failure) {
      const auto kind = classify(failure);
      if (stopsRun(kind)) return stop(kind);
      if (step->children().empty()) {
        test->setEndedWithHardFailure(true);
        return false;
      }
    }
    if (branch.empty()) continue;
    try {
      // As in runBranch, a false result is dropped and the next top-level step still runs.
      executeStepBlock(branch, counters, test, resolveTest, stack, suppressSelfHealing, token);
    } catch (...) {
      return stop(classify(std::current_exception()));
    }
  }
  if (!counters.anyStepCompleted && counters.anyStepFailed) test->setEndedWithHardFailure(true);
  return !test->endedWithHardFailure();
}

// Runs the test until its last top-level step succeeds. The result of each round is ignored; only
// the step statuses count. It gives up after the maximum number of rounds, or after two rounds in
// a row in which no step before the last one succeeded.
bool TestExecution::executeRepeatUntilRounds(const TestPtr& test, std::int64_t maxRepeatIterations,
                                             bool suppressSelfHealing, ExecutionStack& stack,
                                             const base::CancellationToken& token) {
  auto& engine = engine_;
  // Zero or a negative limit still gives one round.
  const auto maximum = std::clamp<std::int64_t>(maxRepeatIterations, 1, kMaxRepeatRounds);
  // Leaves a message with the engine for the failed step. The returns for cancellation and the
  // stop key give false without one.
  const auto failWith = [&](std::int64_t rounds) {
    engine.setPendingStepFailure("Repeat-until: the last step of \u201c" + test->name() + "\u201d did not pass after " +
                                 std::to_string(rounds) + " round(s).");
    return false;
  };
  bool previousNoProgress = false;
  if (token.isCancelled() || stopKeyHeld()) return false;
  executeEmbeddedTestSteps(test, nullptr, stack, suppressSelfHealing, token);
  // At the top of the loop, round is the number of the round just finished; the next one runs at
  // the bottom.
  for (std::int64_t round = 1;; ++round) {
    const auto steps = test->toolboxItems();
    // Must precede back() and end() - 1, which need at least one step. A test without steps counts
    // as passed.
    if (steps.empty()) return true;
    if (steps.back()->runningStatus() == model::RunningStatus::success) return true;
    // The last step is left out, as it is known not to have succeeded. With a single step the
    // range is empty and none_of is true, so with a limit of 5 such a test fails after round 2:
    // round 1 sets previousNoProgress and round 2 repeats it.
    const bool noProgress = std::none_of(steps.begin(), steps.end() - 1, [](const auto& step) {
      return step->runningStatus() == model::RunningStatus::success;
    });
    if (noProgress && previousNoProgress) return failWith(round);
    engine.screen().waitForStableScreen({0, 0, 1, 1}, AutomationCommandCenter::kDispatchSettleTimeout, token);
    // Checked after the screen has settled, so the last round gets that wait as well.
    if (round == maximum) return failWith(round);
    previousNoProgress = noProgress;
    if (token.isCancelled() || stopKeyHeld()) return false;
    resetTestRunState(*test);
    // The analysis of the previous round's screen is dropped so the next round does not start from
    // it. The three images are updated only when present.
    engine.update(&ScreenAnalysis::lastVisionMap, std::nullopt);
    if (engine.analysis().lastSegmentationMask) engine.update(&ScreenAnalysis::lastSegmentationMask, nullptr);
    if (engine.analysis().lastSegmentationEdges) engine.update(&ScreenAnalysis::lastSegmentationEdges, nullptr);
    if (engine.analysis().lastSecondaryGridImage) engine.update(&ScreenAnalysis::lastSecondaryGridImage, nullptr);
    // Names the round about to start: after round 1 with a limit of 5 it shows 2/5.
    engine.update(&EngineStatus::currentAction, "Repeat-until (round " + std::to_string(round + 1) + "/" +
                                                    std::to_string(maximum) + "): " + test->name());
    executeEmbeddedTestSteps(test, nullptr, stack, suppressSelfHealing, token);
  }
}

}  // namespace quarnel::automation

// One step from its start to its final state: the gates before it runs, the runner of its
// kind, and the finish, healing and failure stages after it.
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/run/internal/run_state.hpp"
#include "app/automation/run/step_runners.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "base/log.hpp"
#include "base/run_stages.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

using internal::titleOf;
using model::InteractionKind;
using model::RunningStatus;

bool isHealableKind(const model::Interaction* interaction) {
  if (!interaction) return false;
  switch (interaction->kind()) {
    case InteractionKind::tap:
    case InteractionKind::scroll:
    case InteractionKind::drag:
    case InteractionKind::visualAssert:
    case InteractionKind::waitToLoad:
    case InteractionKind::runTest:
    case InteractionKind::userDefined:
      return true;
    default:
      return false;
  }
}

// Errors that self-healing may throw and that then replace the step's own failure.
bool replacesStepError(const AutomationError& error) { return error.traits().passesThroughHealing; }

double secondsSince(base::Date start, base::Date now) {
  return std::chrono::duration<double>(now - start).count();
}

std::string promptOf(const model::ToolboxItem& step) {
  return step.interaction() ? step.interaction()->prompt() : std::string();
}

// One line per step at its start and its end, at info level: what the program's log shows of
// every run, whoever watches it.
void logStep(const model::ToolboxItem& step, std::int64_t stepIndex, std::string_view what) {
  base::log(base::LogLevel::info, base::LogTag::TestExecution,
            "StepExecution", "step " + std::to_string(stepIndex) + " '" + titleOf(step) + "' (" +
                std::string(base::firstGraphemes(promptOf(step), 80)) + ") " + std::string(what));
}

// The screenshots the device served for one step, by cause, under the engine's own tag so that
// the step lines above stay one start and one end per step.
void logStepCaptures(std::int64_t stepIndex, const CaptureTally& before, const CaptureTally& after) {
  base::log(base::LogLevel::info, base::LogTag::Automation,
            "StepExecution", "step " + std::to_string(stepIndex) + " screencaps: " + describeCaptures(before, after));
}

// The reason a failed step carries when its runner left none: the engine's own text of the
// error, so that no failure reaches a person or an agent without one.
std::string fallbackFailureReason(const std::exception_ptr& failure, const model::ToolboxItem& step) {
  const std::string title = titleOf(step);
  const std::string prompt(base::firstGraphemes(promptOf(step), 80));
  const std::string named = prompt.empty() ? "\"" + title + "\"" : "\"" + title + ": " + prompt + "\"";
  try {
    std::rethrow_exception(failure);
  } catch (const AutomationError& error) {
    using Kind = AutomationError::Kind;
    switch (error.kind()) {
      case Kind::targetNotReady:
      case Kind::injectorMismatch:
      case Kind::injectionFailed:
      case Kind::evaluationUnavailable:
        return std::string(base::trimmed(error.what()));
      case Kind::unsupportedInteraction:
        return "The step " + named + " cannot be run here: its kind is not supported.";
      case Kind::validationFailed:
        return "The step " + named + " did not succeed on this screen.";
      case Kind::memoryCheckpointFailed:
        return "The step " + named + " failed its memory checkpoint: the remembered screen no longer matches.";
      case Kind::cancelled:
        return "The run was cancelled before the step " + named + " finished.";
      case Kind::nestedTestFailed:
        return "The nested test of " + named + " failed.";
      case Kind::runAborted:
        return "The run was aborted at the step " + named + ".";
    }
  } catch (const std::exception& error) {
    const std::string text(base::trimmed(error.what()));
    if (!text.empty()) return text;
  } catch (...) {
  }
  return "The step " + named + " failed.";
}

// Verdicts of the taps' background re-checks that arrived meanwhile. A tap the re-check judged
// wrong (and no later tap's confirmation outweighs) means the run went on from a screen the
// test never meant to reach: the step that tapped is failed and the run stops here, before a
// step acts on that screen.
// Outside a test run (an exploration or an authoring session drives the steps) there is no run
// for a re-check to belong to, so none stops it: its rejections are dropped unheeded.
void takeReplayedTapVerdicts(AutomationCommandCenter& engine) {
  engine.inbox().drain();
  if (!engine.activeRun().currentTestRunId) {
    bookkeepingOf(engine).pendingTapInvalidations.clear();
    return;
  }
  auto rejected = bookkeepingOf(engine).takeRejectedTaps(engine.activeRun().highestValidatedTapSequence);
  if (rejected.empty()) return;
  std::string keys;
  for (const auto& entry : rejected) {
    if (entry.confirmFailure) entry.confirmFailure();
    keys += (keys.empty() ? "" : ", ") + entry.key.substr(0, 8);
  }
  engine.update(&EngineStatus::lastAnalysisResult,
                "Tap validator rejected a prior tap (key=" + keys + ") \u2014 aborting test. Originating step is marked failed.");
  base::log(base::LogLevel::info, base::LogTag::TestExecution, "StepExecution", "tap rejected by its re-check (key=" + keys + "); the run stops");
  engine.setPendingStepFailure("The run stopped before this step: the re-check of an earlier tap found that it had not hit "
                               "its target, so the test was no longer on the screen it expects. Check the failed tap "
                               "step's target and run the test again.");
  throw AutomationError::runAborted();
}

struct HealingOutcome {
  bool attempted = false;  // healing began: its cost scope is open until the caller ends it
  bool healed = false;
  std::exception_ptr thrown;  // what replaces the step's own failure, if anything
};

// Self-healing of a failed step, when the test and the step allow it and the failure is of a
// healable kind. Healing that throws a failure that passes through it replaces the step's own.
HealingOutcome tryToHeal(AutomationCommandCenter& engine, const std::shared_ptr<SelfHealingCoordinator>& coordinator,
                         const model::ToolboxItemPtr& step, std::int64_t stepIndex, model::Test& test,
                         const std::exception_ptr& failure, const base::CancellationToken& token) {
  HealingOutcome outcome;
  const bool enabled = AutomationCommandCenter::isHealingEnabled(*step, test);
  if (coordinator && !enabled && isHealableKind(step->interaction().get())) {
    const auto mode = test.selfHealingMode();
    if (mode == model::SelfHealingMode::perStep) {
      base::log(base::LogLevel::debug, base::LogTag::SelfHealing,
                "StepExecution", "test '" + test.name() + "' is Per Step and this step's heal toggle is off");
    } else if (mode == model::SelfHealingMode::off) {
      base::log(base::LogLevel::debug, base::LogTag::SelfHealing,
                "StepExecution", "test '" + test.name() + "' is Strict and no ancestor raised it to Full Test");
    }
  }
  bool healable = false;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    healable = !AutomationCommandCenter::isNonHealableFailure(error);
  } catch (...) {
    healable = false;
  }
  if (!coordinator || !enabled || !step->children().empty() || !healable) return outcome;

  engine.costScopes().beginHealing(*step, stepIndex);
  outcome.attempted = true;
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      outcome.healed = coordinator->heal(*step, stepIndex, error, test, token);
    }
  } catch (const AutomationError& error) {
    if (replacesStepError(error)) {
      outcome.thrown = std::current_exception();
      // The step's reason is the line people read for a failure healing could not get past.
      const std::string reason(base::trimmed(error.healingDescription()));
      if (!reason.empty()) engine.update(&EngineStatus::pendingStepFailureReason, reason);
    }
  } catch (const std::exception& error) {
    base::log(base::LogLevel::warn, base::LogTag::SelfHealing,
              "StepExecution", std::string("self-healing failed, the step's own failure stands: ") + error.what());
  }
  // A Stop during healing ends the run as cancelled, not as the step's own failure.
  if (!outcome.healed && token.isCancelled()) outcome.thrown = std::make_exception_ptr(AutomationError::cancelled());
  return outcome;
}

// One step from its start to its final state, around the runner of its kind: the frames, the
// cost scope, the step the engine is executing (the caller's again when it ends), the log lines
// and the step's status, duration and reason.
class StepInFlight {
 public:
  StepInFlight(AutomationCommandCenter& engine, const model::ToolboxItemPtr& step, std::int64_t stepIndex,
               model::Test& test, const TestExecution::StepOptions& options, const base::CancellationToken& token)
      : engine_(engine),
        step_(step),
        stepIndex_(stepIndex),
        test_(test),
        options_(options),
        token_(token),
        startedAt_(engine.clock().now()),
        capturesBefore_(engine.screen().deviceCaptures().tally()) {}

  void begin() {
    engine_.captureHooks().captureBeforeStep(stepIndex_, titleOf(*step_), promptOf(*step_), engine_.screen().latestScreenshotAction());
    engine_.costScopes().beginStep(*step_);
    previousItem_ = std::exchange(bookkeepingOf(engine_).currentExecutingStepItem, step_);
    if (engine_.status().pendingStepFailureReason)
      engine_.update(&EngineStatus::pendingStepFailureReason, std::nullopt);
    bookkeepingOf(engine_).aiUnavailableReason.reset();
    bookkeepingOf(engine_).lastAIFailure.reset();
  }

  void announce() {
    logStep(*step_, stepIndex_, "started in test '" + test_.name() + "'");
    base::RunStages::firstStepStarted(base::LogTag::TestExecution, "test '" + test_.name() + "'");
    engine_.updateFocusRegion(step_->interaction().get());
  }

  RunningStatus complete(RunningStatus status) {
    engine_.captureHooks().captureAfterStep(stepIndex_, titleOf(*step_), promptOf(*step_), engine_.screen().latestScreenshotAction());
    engine_.costScopes().endStep(step_->id());
    step_->setRunningStatus(status);
    step_->lastRunDuration = secondsSince(startedAt_, engine_.clock().now());
    logStep(*step_, stepIndex_, "ended " + std::string(core::rawValue(status)));
    logStepCaptures(stepIndex_, capturesBefore_, engine_.screen().deviceCaptures().tally());
    if (options_.stampsTestEndTime) test_.setEndTime(engine_.clock().now());
    if (options_.onStepCompleted) options_.onStepCompleted();
    leave();
    return status;
  }

  // A runner that gave up because the run was cancelled failed for that reason alone: the step
  // is not healed and the run ends as cancelled, without a run record.
  std::exception_ptr settleFailure(std::exception_ptr failure) {
    if (token_.isCancelled()) failure = std::make_exception_ptr(AutomationError::cancelled());
    engine_.costScopes().endStep(step_->id());
    engine_.captureHooks().captureOnFailure(stepIndex_, titleOf(*step_), promptOf(*step_), engine_.screen().latestScreenshotAction());
    return failure;
  }

  RunningStatus healed() {
    logStep(*step_, stepIndex_, "ended success after self-healing");
    logStepCaptures(stepIndex_, capturesBefore_, engine_.screen().deviceCaptures().tally());
    step_->lastRunDuration = secondsSince(startedAt_, engine_.clock().now());
    if (options_.stampsTestEndTime) test_.setEndTime(engine_.clock().now());
    if (options_.onStepCompleted) options_.onStepCompleted();
    engine_.costScopes().endHealing();
    leave();
    return RunningStatus::success;
  }

  [[noreturn]] void fail(const std::exception_ptr& thrown) {
    const auto& pending = engine_.status().pendingStepFailureReason;
    const std::string reason = pending && !pending->empty() ? *pending : fallbackFailureReason(thrown, *step_);
    logStep(*step_, stepIndex_, "failed: " + reason);
    logStepCaptures(stepIndex_, capturesBefore_, engine_.screen().deviceCaptures().tally());
    if (options_.marksStepResult) markFailed(reason);
    if (options_.onStepFailed) options_.onStepFailed();
    leave();
    std::rethrow_exception(thrown);
  }

 private:
  void markFailed(const std::string& reason) {
    step_->setRunningStatus(RunningStatus::failed);
    step_->setLastFailureReason(reason);
    step_->lastRunDuration = secondsSince(startedAt_, engine_.clock().now());
    if (options_.stampsTestEndTime) test_.setEndTime(engine_.clock().now());
    if (!options_.suppressSelfHealing) {
      engine_.update(&EngineStatus::currentAction, "FAILED: '" + titleOf(*step_) + "' \u2014 " +
                                                       std::string(base::firstGraphemes(promptOf(*step_), 40)));
    }
  }

  void leave() {
    if (engine_.status().currentFocusROI) engine_.update(&EngineStatus::currentFocusROI, std::nullopt);
    if (engine_.status().currentFocusListBounds) engine_.update(&EngineStatus::currentFocusListBounds, std::nullopt);
    bookkeepingOf(engine_).currentExecutingStepItem = previousItem_;
  }

  AutomationCommandCenter& engine_;
  const model::ToolboxItemPtr& step_;
  const std::int64_t stepIndex_;
  model::Test& test_;
  const TestExecution::StepOptions& options_;
  const base::CancellationToken& token_;
  const base::Date startedAt_;
  const CaptureTally capturesBefore_;
  std::weak_ptr<model::ToolboxItem> previousItem_;
};

}  // namespace

void TestExecution::markStepStarted(model::ToolboxItem& step, const model::Test& test, std::int64_t /*index*/) {
  step.setRunningStatus(RunningStatus::running);
  step.setLastFailureReason(std::nullopt);
  step.lastRunDuration.reset();
  if (!dependencies_.progress) return;
  // Only a top-level step has a place an agent can count: branch, recovery and nested steps
  // would read as "step 7 of 5".
  const auto& steps = test.toolboxItems();
  const auto found = std::find_if(steps.begin(), steps.end(), [&](const auto& item) { return item.get() == &step; });
  if (found == steps.end()) return;
  dependencies_.progress->stepStarted(test, (found - steps.begin()) + 1, static_cast<std::int64_t>(steps.size()),
                                      titleOf(step));
}

model::RunningStatus TestExecution::dispatch(const model::ToolboxItemPtr& step, std::int64_t stepIndex,
                                             const TestPtr& test, const TestResolver& resolveTest,
                                             ExecutionStack& stack, const base::CancellationToken& token) {
  auto interaction = step->interaction();
  if (!interaction) throw AutomationError::unsupportedInteraction();
  StepRun run{*step, *test, stepIndex, false, token};
  switch (interaction->kind()) {
    case InteractionKind::runTest:
      return runNestedTestStep(static_cast<model::RunTestInteraction&>(*interaction), resolveTest, stack, *step, *test,
                               token);
    case InteractionKind::visualAssert:
      for (const auto& child : step->children()) {
        if (child->previousStepCondition() == model::PreviousStepCondition::previousFailed) {
          run.hasFailureBranch = true;
          break;
        }
      }
      runVisualAssertStep(engine_, static_cast<model::VisualAssertInteraction&>(*interaction), run);
      return RunningStatus::success;
    case InteractionKind::tap:
      runTapStep(engine_, static_cast<model::TapInteraction&>(*interaction), run);
      return RunningStatus::success;
    case InteractionKind::scroll:
      runScrollStep(engine_, static_cast<model::ScrollInteraction&>(*interaction), run);
      return RunningStatus::success;
    case InteractionKind::builtIn:
      runBuiltInStep(engine_, static_cast<model::BuiltInInteraction&>(*interaction), run);
      return RunningStatus::success;
    case InteractionKind::input:
      runInputStep(engine_, static_cast<model::InputInteraction&>(*interaction), run);
      return RunningStatus::success;
    case InteractionKind::delay:
      runDelayStep(engine_, static_cast<model::DelayInteraction&>(*interaction), run);
      return RunningStatus::success;
    case InteractionKind::waitToLoad:
      runWaitToLoadStep(engine_, static_cast<model::WaitToLoadInteraction&>(*interaction), run);
      return RunningStatus::success;
    case InteractionKind::drag:
      runDragStep(engine_, dragEngine(), static_cast<model::DragInteraction&>(*interaction), run);
      return RunningStatus::success;
    case InteractionKind::logicalCondition:
      runConditionStep(engine_, static_cast<model::LogicalConditionInteraction&>(*interaction), run);
      return RunningStatus::success;
    case InteractionKind::userDefined:
      return runUserDefinedStep(static_cast<model::UserDefinedInteraction&>(*interaction), stack, *step, *test, token);
    default:
      throw AutomationError::unsupportedInteraction();
  }
}

model::RunningStatus TestExecution::executeStep(const model::ToolboxItemPtr& step, std::int64_t stepIndex,
                                                const TestPtr& test, const TestResolver& resolveTest,
                                                ExecutionStack& stack, const StepOptions& options,
                                                const base::CancellationToken& token) {
  StepInFlight inFlight(engine_, step, stepIndex, *test, options, token);
  inFlight.begin();
  markStepStarted(*step, *test, stepIndex);
  inFlight.announce();

  std::exception_ptr failure;
  RunningStatus status = RunningStatus::success;
  try {
    // A cancelled run is a cancellation, not an ordinary failure that could be healed or
    // recorded as a failed step.
    if (token.isCancelled() || stopKeyHeld()) throw AutomationError::cancelled();
    takeReplayedTapVerdicts(engine_);
    status = dispatch(step, stepIndex, test, resolveTest, stack, token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) return inFlight.complete(status);

  failure = inFlight.settleFailure(failure);
  std::exception_ptr thrown = failure;
  if (!options.suppressSelfHealing) {
    const auto healing = tryToHeal(engine_, runState_->selfHealingCoordinator, step, stepIndex, *test, failure, token);
    if (healing.thrown) thrown = healing.thrown;
    if (healing.healed) return inFlight.healed();
    if (healing.attempted) engine_.costScopes().endHealing();
  }
  inFlight.fail(thrown);
}

DragEngine& TestExecution::dragEngine() {
  if (!dependencies_.dragEngine) {
    DragEngine::Dependencies deps;
    deps.inference = engine_.inferenceClient();
    deps.currentPlatform = dependencies_.currentPlatform;
    deps.escapeHeld = engine_.dependencies().stopKeyHeld;
    dependencies_.dragEngine = std::make_shared<DragEngine>(engine_, std::move(deps));
  }
  return *dependencies_.dragEngine;
}

}  // namespace quarnel::automation

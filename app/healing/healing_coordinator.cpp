/*
 * Tries to rescue a failed step while its test is running. heal resets the flags, gathers the
 * failure's text and picture, opens an incident and hands over to an Attempt, which works in
 * rounds: a screenshot, the planner's answer, the permitted recovery steps, then a retry of the
 * failed step. The result is true once the step counts as passed and false when the attempt gives
 * up, while a halting error is rethrown to the caller. Two flags on the coordinator tell
 * afterwards whether a dark device or service, or a cancellation, played a part.
 */
#include "app/healing/healing_coordinator.hpp"

#include <chrono>
#include <set>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/memory_forgetting.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/healing/recovery_steps.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/log.hpp"
#include "core/healing_toolbox.hpp"

namespace quarnel::healing {

using injection::AutomationError;

namespace {

// The planner's proposals are filtered by this list before makeRecoveryStep sees them, so a new
// kind of recovery step has to be added here too or it is silently dropped.
const std::set<std::string>& healableStepTypes() {
  static const std::set<std::string> types{"builtIn", "tap", "delay", "scroll"};
  return types;
}

// A builtIn proposal must also name one of these commands; one without a command is dropped like
// one with an unlisted command.
const std::set<std::string>& healableBuiltInCommands() {
  static const std::set<std::string> commands{"openApplication", "terminateApplication", "goHome", "tapToDismiss",
                                              "hitReturnKey",    "clearText",            "hitBackspaceKey", "goBack"};
  return commands;
}

// The analysing form stands while the planner is being asked; the plain form replaces it once the
// answer is in.
std::string roundName(int round, bool analysing) {
  return "\U0001F6E0 Round " + std::to_string(round) + "/" + std::to_string(HealingCoordinator::kMaxRounds) +
         (analysing ? " \u2013 analysing\u2026" : "");
}

// An ordinary error is recorded and healing goes on; a halting one closes the incident and is
// rethrown.
enum class Verdict { ordinary, halting };

}  // namespace

// These names go into the analytics event, the incident and the planner's context, so changing one
// changes what all three receive.
std::string interactionClassName(const model::Interaction& interaction) {
  using K = model::InteractionKind;
  switch (interaction.kind()) {
    case K::builtIn:
      return "BuiltInInteraction";
    case K::delay:
      return "DelayInteraction";
    case K::input:
      return "InputInteraction";
    case K::drag:
      return "DragInteraction";
    case K::logicalCondition:
      return "LogicalConditionInteraction";
    case K::runTest:
      return "RunTestInteraction";
    case K::scroll:
      return "ScrollInteraction";
    case K::tap:
      return "TapInteraction";
    case K::visualAssert:
      return "VisualAssertInteraction";
    case K::waitToLoad:
      return "WaitToLoadInteraction";
    case K::userDefined:
      return "UserDefinedInteraction";
    case K::reuseSteps:
      return "ReuseStepsInteraction";
    case K::explorationReasoning:
      return "ExplorationReasoningInteraction";
    case K::healingAnnotation:
      return "HealingAnnotationInteraction";
  }
  return "Interaction";
}

// Missing parts are refused here, before any step has failed. Analytics and currentPlatform are
// not checked because they may be absent: without them no event is tracked and the platform is
// taken as iOS.
HealingCoordinator::HealingCoordinator(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
  if (!dependencies_.engine) throw Error("HealingCoordinator needs an engine");
  if (!dependencies_.planner) throw Error("HealingCoordinator needs a planner");
  if (!dependencies_.transcript) throw Error("HealingCoordinator needs a transcript store");
  if (!dependencies_.executeStep) throw Error("HealingCoordinator needs a step executor");
  if (!dependencies_.sessionDirectory) throw Error("HealingCoordinator needs the capture session's folder");
  if (!dependencies_.sessionFrames) throw Error("HealingCoordinator needs the capture session's frames");
  if (!dependencies_.captureAfterStep) throw Error("HealingCoordinator needs an after-step capture");
}

// The returned function keeps a reference to the execution, which therefore has to outlive it.
HealingCoordinator::StepExecutor HealingCoordinator::executorOf(automation::TestExecution& execution) {
  return [&execution](model::ToolboxItem& step, std::int64_t index, model::Test& test, bool isRecoveryStep,
                      const base::CancellationToken& token) {
    // The runner takes shared handles; these borrow objects the caller keeps alive for the call.
    const model::ToolboxItemPtr stepHandle(std::shared_ptr<void>(), &step);
    // With an empty owner the handle has no share in the object's lifetime, so dropping it deletes
    // nothing; a copy kept after the call could dangle.
    const automation::TestExecution::TestPtr testHandle(std::shared_ptr<void>(), &test);
    automation::TestExecution::ExecutionStack stack;
    automation::TestExecution::StepOptions options;
    // Steps run from inside a healing ask for no healing of their own, or a failing recovery step
    // could start another attempt within this one.
    options.suppressSelfHealing = true;
    options.marksStepResult = isRecoveryStep;
    options.stampsTestEndTime = false;
    execution.executeStep(stepHandle, index, testHandle, nullptr, stack, options, token);
  };
}

std::vector<inference::SurroundingStepDTO> HealingCoordinator::surroundingSteps(const model::Test& test,
                                                                                std::int64_t failedIndex) {
  const auto& steps = test.toolboxItems();
  std::vector<inference::SurroundingStepDTO> found;
  // An index outside the list has no neighbours to describe, so the result is empty.
  if (failedIndex < 0 || failedIndex >= static_cast<std::int64_t>(steps.size())) return found;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const auto& interaction = *steps[i]->interaction();
    // The failed step is left out because the planner gets it separately. Skipped steps still use
    // up their position, so the numbers can have gaps: with failedIndex 1 in a list of three, the
    // result holds position 1 as "previous" and position 3 as "upcoming".
    if (index == failedIndex || interaction.kind() == model::InteractionKind::healingAnnotation) continue;
    std::string status = "pending";
    switch (steps[i]->runningStatus()) {
      case model::RunningStatus::success:
        status = "succeeded";
        break;
      case model::RunningStatus::warning:
        status = "warning";
        break;
      case model::RunningStatus::failed:
        status = "failed";
        break;
      // Any other status, such as that of a step not yet run, stays "pending".
      default:
        break;
    }
    found.push_back({index + 1, index < failedIndex ? "previous" : "upcoming", interaction.interactionType(),
                     interaction.title(), interaction.prompt(), status});
  }
  return found;
}

// One healing of one failed step: its incident, the temporary healing test the views show, and
// the rounds of plan, recovery steps and retry. Each way out closes the incident and clears the
// healing test in one place.
class HealingCoordinator::Attempt {
 public:
  // Members are initialised in the order they are declared, and several are built from earlier
  // ones: the type name and title from failedInteraction_, listed_ from total_. Keep that order
  // when adding or moving fields. The surrounding steps are described once, here, so each round
  // shows the planner the statuses from before healing began.
  Attempt(HealingCoordinator& coordinator, model::ToolboxItem& step, std::int64_t stepIndex, model::Test& test,
          std::string failureText, FailureContext context, const base::Uuid& incidentId,
          const base::CancellationToken& token)
      : coordinator_(coordinator),
        engine_(*coordinator.dependencies_.engine),
        store_(*coordinator.dependencies_.transcript),
        step_(step),
        stepIndex_(stepIndex),
        test_(test),
        failedInteraction_(*step.interaction()),
        stepType_(interactionClassName(failedInteraction_)),
        title_(failedInteraction_.title()),
        failureText_(std::move(failureText)),
        context_(std::move(context)),
        incidentId_(incidentId),
        token_(token),
        surrounding_(surroundingSteps(test, stepIndex)),
        total_(static_cast<std::int64_t>(test.toolboxItems().size())),
        listed_(stepIndex >= 0 && stepIndex < total_),
        platform_(coordinator.dependencies_.currentPlatform ? coordinator.dependencies_.currentPlatform()
                                                            : core::TargetPlatform::iOS),
        healingTest_(model::Test::make(base::Uuid::random(), "\U0001F6E0 Analysing failure\u2026", {}, -1)) {}

  // The loop has no limit of its own; it ends because playRound returns a value in round
  // kMaxRounds at the latest, unless an exception leaves it first. If the limit were 3, rounds 1
  // and 2 could ask for another, but round 3 could not.
  bool run() {
    engine_.notifyHealingTestChanged(healingTest_);
    engine_.update(&automation::EngineStatus::currentAction, "Self-healing: '" + title_ + "'\u2026");
    if (token_.isCancelled()) return exhausted();
    for (int roundNumber = 1;; ++roundNumber) {
      if (auto ended = playRound(roundNumber)) return *ended;
    }
  }

 private:
  using RecoveryPairs = std::vector<std::pair<HealingStepDTO, model::ToolboxItemPtr>>;

  // The attempt's outcome once the round ends it; nothing when another round follows.
  std::optional<bool> playRound(int roundNumber) {
    auto plan = askPlanner(roundNumber);
    // No answer ends the whole attempt, not just this round; the planner isn't asked a second
    // time.
    if (!plan) return exhausted();
    if (plan->userFacingReason) engine_.setPendingStepFailure(*plan->userFacingReason);
    healingTest_->setName(roundName(roundNumber, false));
    HealingRound round;
    round.roundNumber = roundNumber;
    round.reasoning = plan->reasoning;
    // From here on the store is told which round is meant by this id, together with the
    // incident's.
    const auto roundId = round.id;
    store_.appendRound(round, incidentId_);
    appendToHealingTest(makeReasoningStep(plan->reasoning));

    // A skip takes precedence over any steps in the same plan: none of them run and the failed
    // step is not retried.
    if (plan->skipFailedStep.value_or(false)) {
      const auto& captureAfterStep = coordinator_.dependencies_.captureAfterStep;
      if (captureAfterStep) captureAfterStep(step_, stepIndex_);
      // Nothing executes the step on this path, so its success has to be set by hand.
      step_.setRunningStatus(model::RunningStatus::success);
      store_.setRoundOutcome(HealingRoundOutcome::skippedAsRedundant, roundId, incidentId_);
      return healed();
    }
    // False means cancelled, not that a recovery step failed. After an ordinary failure the round
    // still goes on to the retry, which alone decides whether the repair worked.
    if (!runRecoverySteps(recoverySteps(*plan), roundId)) return exhausted();
    engine_.update(&automation::EngineStatus::currentAction, "Self-healing: reassessing\u2026");

    // Read before the settling pause, so a Stop that is already in skips both the pause and the
    // retry. A Stop that arrives later is caught by the second look at the token below.
    const bool cancelledBeforeRetry = token_.isCancelled();
    if (!cancelledBeforeRetry && screenIsBack()) {
      if (retryFailedStep(roundId)) return healed();
    } else {
      // Marks a round that ended without a retry, because of a Stop or because no screen came
      // back.
      store_.setRoundOutcome(HealingRoundOutcome::exhaustedSteps, roundId, incidentId_);
    }
    // A missing screen alone doesn't end the attempt: while rounds are left and nothing was
    // cancelled, the next round starts with a new screenshot.
    if (roundNumber >= kMaxRounds || cancelledBeforeRetry || token_.isCancelled()) return exhausted();
    return std::nullopt;
  }

  // The planner's answer for the screen of this moment; nothing when it could not be had.
  std::optional<SelfHealingPlannerResponse> askPlanner(int roundNumber) {
    auto screenshot = engine_.screen().captureScreenshot(token_);
    HealingPlannerContext plannerContext;
    plannerContext.failedInteractionType = stepType_;
    plannerContext.failedPrompt = failedInteraction_.prompt();
    plannerContext.errorDescription = failureText_;
    plannerContext.platform = platform_;
    // The current screen is preferred because earlier rounds may have changed it; the picture of
    // the original failure only stands in when no screenshot could be taken.
    plannerContext.failureImage = screenshot ? screenshot : context_.failureImage;
    plannerContext.attemptNumber = roundNumber;
    plannerContext.toolboxSpec = core::HealingSubsetSpec::make();
    plannerContext.testName = test_.name();
    // Positions count from 1, so index 1 of three steps is sent as 2 of 3. A step outside the
    // list, for example with index -1, is sent as 0 of 0.
    plannerContext.failedStepPosition = listed_ ? stepIndex_ + 1 : 0;
    plannerContext.totalStepsInTest = listed_ ? total_ : 0;
    plannerContext.surroundingSteps = surrounding_;

    healingTest_->setName(roundName(roundNumber, true));
    engine_.update(&automation::EngineStatus::currentAction,
                   "Self-healing: analysing failure (round " + std::to_string(roundNumber) + ")\u2026");
    try {
      return coordinator_.dependencies_.planner->plan(plannerContext, token_);
    } catch (const std::exception& plannerError) {
      // A Stop during the request aborts it; that is no sign of an unreachable service.
      if (token_.isCancelled()) return std::nullopt;
      base::log(base::LogLevel::warn, base::LogTag::SelfHealing, "HealingCoordinator", std::string("planner failed: ") + plannerError.what());
      // Counted as darkness, so giving up afterwards leaves the visual memory alone.
      coordinator_.sawInfrastructureDarkness = true;
      return std::nullopt;
    }
  }

  // The proposed steps healing may run, at most kMaxStepsPerRound, each shown in the healing test.
  RecoveryPairs recoverySteps(const SelfHealingPlannerResponse& plan) {
    RecoveryPairs pairs;
    // The limit counts proposals, not accepted steps: a rejected one uses up a place, and no later
    // proposal moves up to fill it.
    for (std::size_t i = 0; i < plan.healingSteps.size() && i < kMaxStepsPerRound; ++i) {
      const auto& proposed = plan.healingSteps[i];
      if (!healableStepTypes().count(proposed.type)) continue;
      if (proposed.type == "builtIn" && (!proposed.command || !healableBuiltInCommands().count(*proposed.command)))
        continue;
      auto executable = makeRecoveryStep(proposed);
      // A proposal that can't be rebuilt is left out without failing the round. If none is left,
      // the round goes straight on to the retry.
      if (!executable) continue;
      executable->setIsPartOfTest(true);
      appendToHealingTest(executable);
      // The proposal is kept beside the step because it is what gets recorded in the transcript.
      // The healing test already holds a handle to this same step object.
      pairs.emplace_back(proposed, std::move(executable));
    }
    return pairs;
  }

  // Runs them in order, each recorded in the round; false when cancelled before one.
  bool runRecoverySteps(const RecoveryPairs& pairs, const base::Uuid& roundId) {
    for (auto& [proposed, executable] : pairs) {
      if (token_.isCancelled()) return false;
      HealingStep recorded;
      recorded.dto = proposed;
      recorded.executedAt = engine_.clock().now();
      const auto recordedId = recorded.id;
      // Stored before the first update, so that the updates have an entry to refer to.
      store_.appendStep(recorded, roundId, incidentId_);
      store_.updateStep(HealingStepStatus::running, std::nullopt, recordedId, roundId, incidentId_);
      engine_.update(&automation::EngineStatus::currentAction, "Self-healing: '" + proposed.title + "'\u2026");
      try {
        // Recovery steps run under the failed step's index and in its test, since they have no
        // place of their own in the list.
        coordinator_.dependencies_.executeStep(*executable, stepIndex_, test_, true, token_);
        store_.updateStep(HealingStepStatus::succeeded, std::nullopt, recordedId, roundId, incidentId_);
      } catch (const std::exception& failure) {
        store_.updateStep(HealingStepStatus::failed, std::string(failure.what()), recordedId, roundId, incidentId_);
        // An ordinary failure doesn't stop the remaining recovery steps. halt has to be called
        // from inside the catch block, where current_exception still refers to this error.
        if (classify(failure) == Verdict::halting) halt(std::current_exception());
      }
    }
    return true;
  }

  // Half a second for the recovery to settle, then a screen to retry on; none is darkness.
  bool screenIsBack() {
    (void)engine_.clock().sleepFor(std::chrono::milliseconds(500), token_);
    // Only the presence of a picture matters here; the next round takes its own for the planner.
    if (engine_.screen().captureScreenshot(token_)) return true;
    coordinator_.sawInfrastructureDarkness = true;
    return false;
  }

  // Runs the original step itself, not a copy, with the recovery flag off. A halting error leaves
  // through halt before an outcome is set for the round.
  bool retryFailedStep(const base::Uuid& roundId) {
    engine_.update(&automation::EngineStatus::currentAction, "Self-healing: retrying '" + title_ + "'\u2026");
    bool passed = false;
    try {
      coordinator_.dependencies_.executeStep(step_, stepIndex_, test_, false, token_);
      passed = true;
    } catch (const std::exception& failure) {
      if (classify(failure) == Verdict::halting) halt(std::current_exception());
    }
    store_.setRoundOutcome(passed ? HealingRoundOutcome::clearedForRetry : HealingRoundOutcome::retryFailed, roundId,
                           incidentId_);
    return passed;
  }

  // Sets the flags the error calls for and tells whether it stops everything.
  Verdict classify(const std::exception& failure) {
    // Errors of other types set no flag and never halt the attempt.
    const auto* engineError = dynamic_cast<const AutomationError*>(&failure);
    if (!engineError) return Verdict::ordinary;
    const auto traits = engineError->traits();
    // The flags are independent of the verdict: an infrastructure error that doesn't pass through
    // healing is still ordinary, yet it keeps exhausted from forgetting memory.
    if (traits.infrastructure) coordinator_.sawInfrastructureDarkness = true;
    if (engineError->kind() == AutomationError::Kind::cancelled) coordinator_.sawCancellation = true;
    return traits.passesThroughHealing ? Verdict::halting : Verdict::ordinary;
  }

  // Works on a copy of the list and hands it back whole, so the change goes through the test's own
  // setter.
  void appendToHealingTest(model::ToolboxItemPtr added) {
    auto steps = healingTest_->toolboxItems();
    steps.push_back(std::move(added));
    healingTest_->setToolboxItems(std::move(steps));
  }

  // Reads the active incident, so it must be called before that incident is completed. The callers
  // do so by passing it as an argument of completeIncident, which is evaluated first. With no
  // active incident the count is 0.
  int roundsSoFar() const {
    const auto* active = store_.activeIncident();
    return active ? static_cast<int>(active->rounds.size()) : 0;
  }

  // Returns false so that callers can close the attempt and report its failure in one statement.
  bool exhausted() {
    store_.completeIncident(incidentId_, HealingIncidentOutcome::exhausted(roundsSoFar()));
    // After a replay, forget the failed step and every step after it, whose screens were not
    // what memory expected: the next run resolves them afresh instead of replaying into the same
    // failure. A give-up caused by a dark device or a Stop says nothing about the app and
    // forgets nothing.
    if (!token_.isCancelled() && !coordinator_.sawInfrastructureDarkness && !coordinator_.sawCancellation &&
        engine_.activeRun().memoryReplayOccurredThisRun) {
      automation::forgetVisualMemoryFromStep(engine_, test_, step_.id());
    }
    engine_.update(&automation::EngineStatus::currentAction, "Self-healing exhausted — '" + title_ + "' failed");
    engine_.notifyHealingTestChanged(nullptr);
    return false;
  }

  // The exception pointer keeps the original error with its type, so the caller can still tell
  // what it was. Everything is closed before the rethrow because nothing after it would run.
  // Unlike exhausted, this forgets no visual memory.
  [[noreturn]] void halt(std::exception_ptr halting) {
    store_.completeIncident(incidentId_, HealingIncidentOutcome::exhausted(roundsSoFar()));
    engine_.update(&automation::EngineStatus::currentAction,
                   "Self-healing aborted — '" + title_ + "' hit a halting error");
    engine_.notifyHealingTestChanged(nullptr);
    std::rethrow_exception(halting);
  }

  // Clears the current action instead of leaving a closing message, as the two failing exits do.
  bool healed() {
    store_.completeIncident(incidentId_, HealingIncidentOutcome::healed());
    engine_.update(&automation::EngineStatus::currentAction, std::nullopt);
    engine_.notifyHealingTestChanged(nullptr);
    return true;
  }

  // The references are borrowed: coordinator, step, test and token must outlive the attempt, which
  // holds because heal creates it as a temporary and runs it at once. The step must also keep its
  // interaction object meanwhile, since failedInteraction_ refers to it.
  HealingCoordinator& coordinator_;
  automation::AutomationCommandCenter& engine_;
  SelfHealingTranscriptStore& store_;
  model::ToolboxItem& step_;
  const std::int64_t stepIndex_;
  model::Test& test_;
  const model::Interaction& failedInteraction_;
  const std::string stepType_;
  const std::string title_;
  const std::string failureText_;
  const FailureContext context_;
  const base::Uuid incidentId_;
  const base::CancellationToken& token_;
  const std::vector<inference::SurroundingStepDTO> surrounding_;
  const std::int64_t total_;
  const bool listed_;
  const core::TargetPlatform platform_;
  const model::TestPtr healingTest_;
};

bool HealingCoordinator::heal(model::ToolboxItem& step, std::int64_t stepIndex, const std::exception& error,
                              model::Test& test, const base::CancellationToken& token) {
  auto* engine = dependencies_.engine;
  if (!engine) return false;
  // The flags describe the latest call only, so they are cleared before any early return below.
  sawInfrastructureDarkness = false;
  sawCancellation = false;

  const auto& failedInteraction = *step.interaction();
  if (dependencies_.analytics) {
    dependencies_.analytics->track(environment::AnalyticsEvent::selfHealingTriggered,
                                   environment::AnalyticsProperties{
                                       {"step_type", interactionClassName(failedInteraction)},
                                       {"healing_mode", std::string(core::rawValue(test.selfHealingMode()))}});
  }
  // Checked after the analytics event, so a failure refused for reaching the limit is tracked too.
  // No incident has been opened yet, so there is nothing to close.
  if (dependencies_.transcript->incidentCount(stepIndex) >= kMaxIncidentsPerStep) return false;

  auto failureText = failureDescription(error);
  // The retry must resolve the step afresh, not replay what may have caused the failure.
  automation::forgetVisualMemory(*engine, failedInteraction);
  (void)engine->screen().captureScreenshot(token);

  // Comes after the screenshot request above, because buildFailureContext may fall back on the
  // engine's latest frame.
  auto context = buildFailureContext(
      stepIndex, engine, dependencies_.sessionDirectory(),
      dependencies_.sessionFrames());
  // The incident takes its copies of the text and context before both are moved into the attempt
  // below, so these two statements can't be swapped.
  const auto incidentId = beginIncident(step, stepIndex, test, failureText, context);
  return Attempt(*this, step, stepIndex, test, std::move(failureText), std::move(context), incidentId, token).run();
}

base::Uuid HealingCoordinator::beginIncident(const model::ToolboxItem& step, std::int64_t stepIndex,
                                             const model::Test& test, const std::string& failureText,
                                             const FailureContext& context) {
  const auto& failedInteraction = *step.interaction();
  HealingIncident incident;
  incident.id = base::Uuid::random();
  incident.stepIndex = stepIndex;
  incident.stepTitle = failedInteraction.title();
  incident.stepDescription = failedInteraction.prompt();
  incident.interactionType = interactionClassName(failedInteraction);
  incident.errorDescription = failureText;
  // locateHealedStep looks for a record's step by failedStepId and falls back on title and
  // description, so the incident keeps both kinds of clue beside the owner test's id.
  incident.ownerTestId = test.id();
  incident.failedStepId = step.id();
  incident.failureSnapshotURL = context.failureSnapshotURL;
  incident.visionDebugSnapshotURL = context.visionDebugSnapshotURL;
  incident.startedAt = dependencies_.engine->clock().now();
  dependencies_.transcript->beginIncident(incident);
  return incident.id;
}

}  // namespace quarnel::healing

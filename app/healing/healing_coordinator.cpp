#include "app/healing/healing_coordinator.hpp"

#include <chrono>
#include <set>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/memory_forgetting.hpp"
#include "app/automation/test_execution.hpp"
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

const std::set<std::string>& healableStepTypes() {
  static const std::set<std::string> types{"builtIn", "tap", "delay", "scroll"};
  return types;
}

const std::set<std::string>& healableBuiltInCommands() {
  static const std::set<std::string> commands{"openApplication", "terminateApplication", "goHome", "tapToDismiss",
                                              "hitReturnKey",    "clearText",            "hitBackspaceKey", "goBack"};
  return commands;
}

std::string roundName(int round, bool analysing) {
  return "\U0001F6E0 Round " + std::to_string(round) + "/" + std::to_string(HealingCoordinator::kMaxRounds) +
         (analysing ? " \u2013 analysing\u2026" : "");
}

enum class Verdict { ordinary, halting };

}  // namespace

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

HealingCoordinator::HealingCoordinator(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
  if (!dependencies_.engine) throw Error("HealingCoordinator needs an engine");
  if (!dependencies_.planner) throw Error("HealingCoordinator needs a planner");
  if (!dependencies_.transcript) throw Error("HealingCoordinator needs a transcript store");
  if (!dependencies_.executeStep) throw Error("HealingCoordinator needs a step executor");
}

HealingCoordinator::StepExecutor HealingCoordinator::executorOf(automation::TestExecution& execution) {
  return [&execution](model::ToolboxItem& step, std::int64_t index, model::Test& test, bool isRecoveryStep,
                      const base::CancellationToken& token) {
    // The runner takes shared handles; these borrow objects the caller keeps alive for the call.
    const model::ToolboxItemPtr stepHandle(std::shared_ptr<void>(), &step);
    const automation::TestExecution::TestPtr testHandle(std::shared_ptr<void>(), &test);
    automation::TestExecution::ExecutionStack stack;
    automation::TestExecution::StepOptions options;
    options.suppressSelfHealing = true;
    options.marksStepResult = isRecoveryStep;
    options.stampsTestEndTime = false;
    execution.executeStep(stepHandle, index, testHandle, nullptr, stack, options, token);
  };
}

std::vector<SurroundingStep> HealingCoordinator::surroundingSteps(const model::Test& test, std::int64_t failedIndex) {
  const auto& steps = test.toolboxItems();
  std::vector<SurroundingStep> found;
  if (failedIndex < 0 || failedIndex >= static_cast<std::int64_t>(steps.size())) return found;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const auto& interaction = *steps[i]->interaction();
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
      default:
        break;
    }
    found.push_back({index + 1, index < failedIndex ? "previous" : "upcoming", interaction.interactionType(),
                     interaction.title(), interaction.prompt(), status});
  }
  return found;
}

bool HealingCoordinator::heal(model::ToolboxItem& step, std::int64_t stepIndex, const std::exception& error,
                              model::Test& test, const base::CancellationToken& token) {
  auto* engine = dependencies_.engine;
  if (!engine) return false;
  auto& store = *dependencies_.transcript;
  sawInfrastructureDarkness = false;
  sawCancellation = false;

  const auto& failedInteraction = *step.interaction();
  const auto stepType = interactionClassName(failedInteraction);
  const auto title = failedInteraction.title();
  if (dependencies_.analytics) {
    dependencies_.analytics->track(environment::AnalyticsEvent::selfHealingTriggered,
                                   environment::AnalyticsProperties{
                                       {"step_type", stepType},
                                       {"healing_mode", std::string(core::rawValue(test.selfHealingMode()))}});
  }
  if (store.incidentCount(stepIndex) >= kMaxIncidentsPerStep) return false;

  const auto failureText = failureDescription(error);
  // The retry must resolve the step afresh, not replay what may have caused the failure.
  automation::forgetVisualMemory(*engine, failedInteraction);
  (void)engine->captureScreenshot(token);

  const auto incidentId = base::Uuid::random();
  auto context = buildFailureContext(
      stepIndex, engine, dependencies_.sessionDirectory ? dependencies_.sessionDirectory() : std::nullopt,
      dependencies_.sessionFrames ? dependencies_.sessionFrames() : std::vector<CapturedFrameRef>{});
  HealingIncident incident;
  incident.id = incidentId;
  incident.stepIndex = stepIndex;
  incident.stepTitle = title;
  incident.stepDescription = failedInteraction.prompt();
  incident.interactionType = stepType;
  incident.errorDescription = failureText;
  incident.ownerTestId = test.id();
  incident.failedStepId = step.id();
  incident.failureSnapshotURL = context.failureSnapshotURL;
  incident.visionDebugSnapshotURL = context.visionDebugSnapshotURL;
  incident.startedAt = engine->clock().now();
  store.beginIncident(incident);

  auto healingTest = model::Test::make(base::Uuid::random(), "\U0001F6E0 Analysing failure\u2026", {}, -1);
  auto showHealingTest = [&](const model::TestPtr& shown) {
    engine->notifyHealingTestChanged(shown);
  };
  auto appendToHealingTest = [&](model::ToolboxItemPtr added) {
    auto steps = healingTest->toolboxItems();
    steps.push_back(std::move(added));
    healingTest->setToolboxItems(std::move(steps));
  };
  showHealingTest(healingTest);
  engine->setCurrentAction("Self-healing: '" + title + "'\u2026");

  const auto surrounding = surroundingSteps(test, stepIndex);
  const auto total = static_cast<std::int64_t>(test.toolboxItems().size());
  const bool listed = stepIndex >= 0 && stepIndex < total;
  const auto platform = dependencies_.currentPlatform ? dependencies_.currentPlatform() : core::TargetPlatform::iOS;

  auto roundsSoFar = [&] {
    const auto* active = store.activeIncident();
    return active ? static_cast<int>(active->rounds.size()) : 0;
  };
  auto exhaustedExit = [&] {
    store.completeIncident(incidentId, HealingIncidentOutcome::exhausted(roundsSoFar()));
    // Forget the failed step and the steps before it: a remembered tap replayed earlier in the
    // run may have left the screen where this step cannot pass, and the steps after it never
    // ran. The next run then resolves those taps afresh instead of failing the same way.
    if (!token.isCancelled() && !sawInfrastructureDarkness && !sawCancellation && engine->memoryReplayOccurredThisRun()) {
      automation::forgetVisualMemory(*engine, failedInteraction);
      automation::forgetVisualMemoryBeforeStep(*engine, test, step.id());
    }
    engine->setCurrentAction("Self-healing exhausted — '" + title + "' failed");
    showHealingTest(nullptr);
    return false;
  };
  auto haltExit = [&](std::exception_ptr halting) {
    store.completeIncident(incidentId, HealingIncidentOutcome::exhausted(roundsSoFar()));
    engine->setCurrentAction("Self-healing aborted — '" + title + "' hit a halting error");
    showHealingTest(nullptr);
    std::rethrow_exception(halting);
  };
  auto healedExit = [&] {
    store.completeIncident(incidentId, HealingIncidentOutcome::healed());
    engine->setCurrentAction(std::nullopt);
    showHealingTest(nullptr);
    return true;
  };
  // Sets the flags the error calls for and tells whether it stops everything.
  auto classify = [&](const std::exception& failure) {
    const auto* engineError = dynamic_cast<const AutomationError*>(&failure);
    if (!engineError) return Verdict::ordinary;
    const auto traits = engineError->traits();
    if (traits.infrastructure) sawInfrastructureDarkness = true;
    if (engineError->kind() == AutomationError::Kind::cancelled) sawCancellation = true;
    return traits.passesThroughHealing ? Verdict::halting : Verdict::ordinary;
  };

  if (token.isCancelled()) return exhaustedExit();
  for (int roundNumber = 1;; ++roundNumber) {
    auto screenshot = engine->captureScreenshot(token);
    HealingPlannerContext plannerContext;
    plannerContext.failedInteractionType = stepType;
    plannerContext.failedPrompt = failedInteraction.prompt();
    plannerContext.errorDescription = failureText;
    plannerContext.platform = platform;
    plannerContext.failureImage = screenshot ? screenshot : context.failureImage;
    plannerContext.attemptNumber = roundNumber;
    plannerContext.toolboxSpec = core::HealingSubsetSpec::make();
    plannerContext.testName = test.name();
    plannerContext.failedStepPosition = listed ? stepIndex + 1 : 0;
    plannerContext.totalStepsInTest = listed ? total : 0;
    plannerContext.surroundingSteps = surrounding;

    healingTest->setName(roundName(roundNumber, true));
    engine->setCurrentAction("Self-healing: analysing failure (round " + std::to_string(roundNumber) + ")\u2026");
    SelfHealingPlannerResponse plan;
    try {
      plan = dependencies_.planner->plan(plannerContext, token);
    } catch (const std::exception& plannerError) {
      // A Stop during the request aborts it; that is no sign of an unreachable service.
      if (token.isCancelled()) return exhaustedExit();
      base::log(base::LogLevel::warn, base::LogTag::SelfHealing, std::string("planner failed: ") + plannerError.what());
      sawInfrastructureDarkness = true;
      return exhaustedExit();
    }
    if (plan.userFacingReason) engine->setPendingStepFailure(*plan.userFacingReason);
    healingTest->setName(roundName(roundNumber, false));
    HealingRound round;
    round.roundNumber = roundNumber;
    round.reasoning = plan.reasoning;
    const auto roundId = round.id;
    store.appendRound(round, incidentId);
    appendToHealingTest(makeReasoningStep(plan.reasoning));

    if (plan.skipFailedStep.value_or(false)) {
      if (dependencies_.captureAfterStep) dependencies_.captureAfterStep(step, stepIndex);
      step.setRunningStatus(model::RunningStatus::success);
      store.setRoundOutcome(HealingRoundOutcome::skippedAsRedundant, roundId, incidentId);
      return healedExit();
    }

    std::vector<std::pair<HealingStepDTO, model::ToolboxItemPtr>> pairs;
    for (std::size_t i = 0; i < plan.healingSteps.size() && i < kMaxStepsPerRound; ++i) {
      const auto& proposed = plan.healingSteps[i];
      if (!healableStepTypes().count(proposed.type)) continue;
      if (proposed.type == "builtIn" &&
          (!proposed.command || !healableBuiltInCommands().count(*proposed.command)))
        continue;
      auto executable = makeRecoveryStep(proposed);
      if (!executable) continue;
      executable->setIsPartOfTest(true);
      appendToHealingTest(executable);
      pairs.emplace_back(proposed, std::move(executable));
    }

    bool cancelledBeforeRetry = false;
    for (auto& [proposed, executable] : pairs) {
      if (token.isCancelled()) return exhaustedExit();
      HealingStep recorded;
      recorded.dto = proposed;
      recorded.executedAt = engine->clock().now();
      const auto recordedId = recorded.id;
      store.appendStep(recorded, roundId, incidentId);
      store.updateStep(HealingStepStatus::running, std::nullopt, recordedId, roundId, incidentId);
      engine->setCurrentAction("Self-healing: '" + proposed.title + "'\u2026");
      try {
        dependencies_.executeStep(*executable, stepIndex, test, true, token);
        store.updateStep(HealingStepStatus::succeeded, std::nullopt, recordedId, roundId, incidentId);
      } catch (const std::exception& failure) {
        store.updateStep(HealingStepStatus::failed, std::string(failure.what()), recordedId, roundId, incidentId);
        if (classify(failure) == Verdict::halting) haltExit(std::current_exception());
      }
    }
    engine->setCurrentAction("Self-healing: reassessing\u2026");

    bool retryPassed = false;
    bool roundExhausted = false;
    if (token.isCancelled()) {
      cancelledBeforeRetry = true;
      roundExhausted = true;
    } else {
      (void)engine->clock().sleepFor(std::chrono::milliseconds(500), token);
      if (!engine->captureScreenshot(token)) {
        sawInfrastructureDarkness = true;
        roundExhausted = true;
      }
    }
    if (roundExhausted) {
      store.setRoundOutcome(HealingRoundOutcome::exhaustedSteps, roundId, incidentId);
    } else {
      engine->setCurrentAction("Self-healing: retrying '" + title + "'\u2026");
      try {
        dependencies_.executeStep(step, stepIndex, test, false, token);
        retryPassed = true;
      } catch (const std::exception& failure) {
        if (classify(failure) == Verdict::halting) haltExit(std::current_exception());
      }
      store.setRoundOutcome(retryPassed ? HealingRoundOutcome::clearedForRetry : HealingRoundOutcome::retryFailed,
                            roundId, incidentId);
      if (retryPassed) return healedExit();
    }
    if (roundNumber >= kMaxRounds || cancelledBeforeRetry || token.isCancelled()) return exhaustedExit();
  }
}

}  // namespace quarnel::healing

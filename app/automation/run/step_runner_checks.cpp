// Condition and visual assertion steps: a check that does not hold fails the step with
// validationFailed, so its failure branch may run; a problem that says nothing about the checked
// condition fails it with its own error and text.
#include "app/automation/engine_context.hpp"
#include "app/automation/run/step_runners.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/vision/image.hpp"
#include "base/text.hpp"

namespace quarnel::automation {

void runConditionStep(EngineContext& engine, model::LogicalConditionInteraction& condition, const StepRun&) {
  const auto summary = condition.summary();
  if (condition.usesParameters()) {
    // A reference the run did not replace would compare its own name: stop the run instead.
    engine.setPendingStepFailure("Condition has an unresolved parameter in \"" + summary +
                                 "\" \u2014 pass it via run_test params or a Run Test step's arguments.");
    throw injection::AutomationError::runAborted();
  }
  engine.update(&EngineStatus::currentAction, "Evaluating condition: " + summary);
  if (condition.evaluate()) return;
  engine.setPendingStepFailure("Condition not met: \"" + summary + "\".");
  throw injection::AutomationError::validationFailed();
}

void runVisualAssertStep(EngineContext& engine, model::VisualAssertInteraction& assertion, const StepRun& run) {
  const auto& prompt = assertion.prompt();
  engine.update(&EngineStatus::currentAction, "Verifying: " + std::string(base::firstGraphemes(prompt, 50)) + "...");
  const auto recollection = assertion.recollection() ? std::optional<std::int64_t>(run.stepIndex) : std::nullopt;
  const auto outcome = engine.evaluateVisualCheck(prompt, assertion.memoryEnabled(), /*isOracle=*/true,
                                                  /*acceptRememberedFailure=*/run.hasFailureBranch,
                                                  /*screenshot=*/nullptr, recollection, run.token);
  switch (outcome.kind) {
    case VisualCheckOutcome::Kind::passed: return;
    case VisualCheckOutcome::Kind::failed:
      if (!engine.status().pendingStepFailureReason)
        engine.setPendingStepFailure("The visual check did not pass: \"" + prompt + "\".");
      throw injection::AutomationError::validationFailed();
    case VisualCheckOutcome::Kind::unavailable: break;
  }
  engine.failUnevaluated("The assertion", outcome.reason);
}

}  // namespace quarnel::automation

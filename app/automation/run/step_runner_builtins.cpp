// Built-in device actions and waits.
#include <cmath>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/run/builtin_commands.hpp"
#include "app/automation/run/step_runners.hpp"
#include "app/automation/run/wait_conditions.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "base/sha256.hpp"
#include "base/text.hpp"

namespace quarnel::automation {

// The old screen map is dropped before the mode is looked at, so a step whose mode is none runs
// its command with no map at all.
void runBuiltInStep(AutomationCommandCenter& engine, model::BuiltInInteraction& builtIn, const StepRun& run) {
  // The previous step's screen map must never steer this step's dismiss tap.
  engine.update(&ScreenAnalysis::lastSegmentationResult, nullptr);
  // Mask and edges are updated only when set, so an already empty one causes no state update.
  if (engine.analysis().lastSegmentationMask) engine.update(&ScreenAnalysis::lastSegmentationMask, nullptr);
  if (engine.analysis().lastSegmentationEdges) engine.update(&ScreenAnalysis::lastSegmentationEdges, nullptr);
  if (builtIn.aiSegmentationMode() != model::AISegmentationMode::none) {
    // The key depends on the prompt text alone, so a tap, drag or scroll step with the same prompt
    // asks under the same key.
    engine.generateScreenMap(base::sha256Hex(builtIn.prompt()), builtIn.aiSegmentationMode(), run.token);
  }
  executeBuiltInCommand(engine, builtIn, run.token);
}

void runDelayStep(AutomationCommandCenter& engine, model::DelayInteraction& delay, const StepRun& run) {
  // The clamp comes before the cast because a double too large for an integer tick count has no
  // defined conversion.
  const auto seconds = std::chrono::duration<double>(clampedWaitSeconds(delay.seconds()));
  // A cancelled delay ends the step normally; the run notices the token itself.
  (void)engine.clock().sleepFor(std::chrono::duration_cast<base::Clock::Duration>(seconds), run.token);
}

// Turns the outcome of the wait into the step's result: only a met condition returns, and the
// other three outcomes throw after a reason is in place.
void runWaitToLoadStep(AutomationCommandCenter& engine, model::WaitToLoadInteraction& wait, const StepRun& run) {
  const double limit = clampedWaitSeconds(wait.totalSeconds());
  const auto plan = WaitConditionPlan::make(wait.until());
  const auto outcome = evaluateWaitCondition(engine, plan, limit, run.token);
  // Used in the messages only; the wait itself runs on the unrounded limit. A limit of 2.5 is
  // reported as 3s, one of 0.4 as 0s.
  const auto whole = std::to_string(std::llround(limit));
  switch (outcome) {
    case WaitConditionOutcome::met:
      return;
    case WaitConditionOutcome::cancelled:
      // Stopped (a held Escape, the Stop button) long before its limit: "Timed out after 40s"
      // would tell the tester a wait ran out that never did.
      if (!engine.status().pendingStepFailureReason || engine.status().pendingStepFailureReason->empty()) {
        engine.setPendingStepFailure("Cancelled — execution was stopped before the step could finish.");
      }
      throw injection::AutomationError::validationFailed();
    case WaitConditionOutcome::notMet: {
      // A reason set during the evaluation is kept; an empty string counts as none.
      if (!engine.status().pendingStepFailureReason || engine.status().pendingStepFailureReason->empty()) {
        // Trimmed first, so an UNTIL of nothing but spaces gets the loading message instead of an
        // empty quotation.
        auto until = std::string(base::trimmed(wait.until()));
        engine.setPendingStepFailure(until.empty()
                                         ? "Timed out after " + whole + "s — the screen never finished loading."
                                         : "Timed out after " + whole + "s — the UNTIL condition was never met: \"" +
                                               until + "\".");
      }
      throw injection::AutomationError::validationFailed();
    }
    case WaitConditionOutcome::noSuccessfulCheck: {
      auto reason = "No evaluation succeeded during the " + whole +
                    "s wait window (screen capture or AI service unavailable).";
      // Unlike the cases above, this replaces a reason that is already set, so text left by an
      // earlier check cannot pass for a verdict on the condition.
      engine.update(&EngineStatus::pendingStepFailureReason,
                    "The wait condition could not be evaluated (infrastructure): " + reason +
                        " This is not evidence the condition was false.");
      // The error carries the bare reason, without the framing sentences of the pending text.
      throw injection::AutomationError::evaluationUnavailable(reason);
    }
  }
}

}  // namespace quarnel::automation

// Repeat-until tapping: the step's target is tapped again and again, the condition checked by
// an AI visual check before every tap, until it holds, the observed value stops changing, the
// target is gone or the tap budget is spent.
#include "app/automation/tap/tap_repeat_until.hpp"

#include <utility>

#include "app/automation/engine_context.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/vision/image.hpp"
#include "base/text.hpp"

namespace quarnel::automation {

std::optional<std::string> StuckValueTracker::observe(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string seen(base::trimmed(*value));
  if (seen.empty()) return std::nullopt;
  if (lastValue_ == seen) {
    if (++repeatCount_ > 1) return seen;
    return std::nullopt;
  }
  lastValue_ = std::move(seen);
  repeatCount_ = 0;
  return std::nullopt;
}

inference::VisualCheckResponse TapRoad::evaluateRepeatUntilCondition(const std::string& until,
                                                                     const base::CancellationToken& token) {
  const auto screenshot = engine_.screen().captureScreenshot(token);
  if (!screenshot) {
    engine_.update(&EngineStatus::pendingStepFailureReason,
                   "Could not capture the screen to verify the repeat-until condition.");
    throw AutomationError::evaluationUnavailable(
        "The device screen could not be captured to evaluate the repeat-until condition.");
  }
  auto image = engine_.screen().captureRegionScreenshot(screenshot, core::RegionOfInterest::all, token);
  if (!image) image = screenshot;
  auto response = with_.ai.requestVisualCheck("RUC visualCheck: '" + std::string(base::firstGraphemes(until, 50)) + "'",
                                               until, *image, with_.ai.targetIsAndroid(), token);
  if (!response) {
    engine_.update(
        &EngineStatus::pendingStepFailureReason,
        "The repeat-until condition could not be evaluated \u2014 the AI service did not respond. This is not "
        "evidence the condition was false.");
    throw AutomationError::evaluationUnavailable(
        "The AI evaluation service did not respond while evaluating the repeat-until condition.");
  }
  return *response;
}

bool TapRoad::repeatTapUntil(const std::string& until, const std::function<bool()>& tapStep,
                             const base::CancellationToken& token) {
  const std::string condition(base::firstGraphemes(until, 40));
  const auto met = [&](int rounds) {
    engine_.update(&EngineStatus::lastAnalysisResult,
                   "Repeat-until condition met after " + std::to_string(rounds) + " tap round(s).");
    engine_.settleTapValidationSequence();
    return true;
  };
  const auto fail = [&](const std::string& text) {
    engine_.update(&EngineStatus::lastAnalysisResult, text);
    engine_.update(&EngineStatus::pendingStepFailureReason, text);
    return false;
  };

  StuckValueTracker tracker;
  for (int round = 1; round <= TapRoad::kRepeatUntilMaxTaps; ++round) {
    // The user's way out: a silent stop, not a failure of the step's own making.
    if (token.isCancelled() || (with_.stopKeyHeld && with_.stopKeyHeld())) return false;
    with_.inbox.drain();  // verdicts of earlier taps' re-checks, before this round reads the state
    engine_.update(&EngineStatus::currentAction,
                   "Repeat-until (round " + std::to_string(round) + "): checking '" + condition + "'");
    const auto response = evaluateRepeatUntilCondition(until, token);
    if (response.boolValue) {
      engine_.update(&EngineStatus::currentAction, "Repeat-until met: '" + condition + "'");
      return met(round - 1);
    }
    if (const auto stuck = tracker.observe(response.observedValue)) {
      return fail("Value stuck at '" + *stuck + "' \u2014 repeating the tap no longer changes it.");
    }
    if (!tapStep()) return fail("Tap target not found while repeating until '" + until + "'.");
    engine_.screen().waitForStableScreen({0, 0, 1, 1}, TapRoad::kRepeatUntilSettleTimeout, token);
  }
  // The budget is spent: one last look at what the last tap did.
  if (evaluateRepeatUntilCondition(until, token).boolValue) return met(TapRoad::kRepeatUntilMaxTaps);
  return fail("Repeat-until condition '" + until + "' not met after " + std::to_string(TapRoad::kRepeatUntilMaxTaps) +
              " taps.");
}

}  // namespace quarnel::automation

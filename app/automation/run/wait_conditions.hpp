// Waiting until the screen satisfies a condition written in plain words, or until the app has
// finished loading. One call polls the screen: a cheap on-device text match first when the
// condition quotes a literal text, no AI check while the screen has not changed (unless five
// seconds have passed since the last one), and a growing pause between looks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/cancellation.hpp"
#include "base/clock.hpp"

namespace quarnel::vision {
struct Image;
}  // namespace quarnel::vision

namespace quarnel::automation {

class EngineContext;

enum class WaitSuccessPolarity {
  visualAssertReturnsTrue,   // met when the visual check answers true
  visualAssertReturnsFalse,  // met whenever it does not answer true (false or unavailable)
};

struct WaitConditionPlan {
  std::string conditionPrompt;  // the yes/no question put to the visual check
  std::optional<std::string> ocrTextTarget;
  WaitSuccessPolarity successPolarity = WaitSuccessPolarity::visualAssertReturnsTrue;
  bool isOracle = false;
  std::string label;  // "WaitToLoad" or "WaitUntil"

  bool operator==(const WaitConditionPlan&) const = default;

  // Blank text: the loading-screen plan; otherwise the condition plan with the quoted text as
  // text target.
  static WaitConditionPlan make(std::string_view untilText);
  static constexpr const char* kLoadingScreenPrompt =
      "Do you see an application splash screen or an overall skeleton/loading screen interface with no "
      "actionable UI elements present?";
};

enum class WaitConditionOutcome { noSuccessfulCheck, notMet, met, cancelled };

// The answer of one fresh AI visual check of a whole screenshot.
enum class VisualCheckAnswer { yes, no, unavailable };

// Polls until the condition is met, the timeout (seconds; negative counts as 0, and a value
// beyond a day, infinity too, as a day; NaN as 0) runs out, or the token or the stop key ends it.
// Every pause goes through the engine's clock. Never throws.
WaitConditionOutcome evaluateWaitCondition(EngineContext& engine, const WaitConditionPlan& plan, double timeout,
                                           const base::CancellationToken& token = {});

// True when a recognised line is the target (ignoring case and spacing), false when none is,
// nothing when recognition failed.
std::optional<bool> screenContainsText(EngineContext& engine, const std::string& target,
                                       const vision::Image& screenshot);

// The pause before look `attempt` + 1: 0.3, 0.5, 1, 2, then 3 seconds.
double waitPollBackoff(int attempt);
// Sleeps the back-off, cut short by the deadline; true when the deadline is still ahead
// afterwards, false at once when it has passed or when the sleep was cancelled.
bool sleepBeforeNextWaitPoll(EngineContext& engine, int attempt, base::Date deadline,
                             const base::CancellationToken& token = {});

// A seconds value safe to wait on: NaN and negatives give 0, anything above a day (infinity
// too) a day.
double clampedWaitSeconds(double seconds);
inline constexpr double kLongestWaitSeconds = 86400;

}  // namespace quarnel::automation

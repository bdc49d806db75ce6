// The ends of a goal run that do not run steps: the pause gate between phases, the
// evaluator's retries, a failed round screenshot and the step budget.
#include <cmath>
#include <limits>

#include "app/environment/http_transport.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/round_support.hpp"
#include "app/injection/automation_error.hpp"

namespace quarnel::exploration {

base::Clock& ExplorationRoundRunner::runClock() const {
  // The fallback is a function-local static, built on first use and shared by runners without a
  // clock, so the returned reference stays valid after the call. A clock set on the runner is only
  // borrowed and must outlive its use.
  static base::SystemClock system;
  return clock ? *clock : system;
}

// A cancellation can arrive as either of two exception types, so each is tested by its own code or
// kind. Any other exception counts as an ordinary failure, which the evaluator's retry loop may
// try again.
bool isCancellationFailure(const std::exception& failure) {
  if (auto* url = dynamic_cast<const environment::UrlError*>(&failure)) return url->code() == environment::UrlErrorCode::cancelled;
  auto* automation = dynamic_cast<const injection::AutomationError*>(&failure);
  return automation && automation->kind() == injection::AutomationError::Kind::cancelled;
}

std::optional<AuthoringActionableFailure> actionableFailureOf(const std::exception& error) {
  if (auto* actionable = dynamic_cast<const AuthoringActionableError*>(&error)) return actionable->failure();
  return std::nullopt;
}

// Returns true when the run must end and false when it may go on. The lost session is checked
// before the token, so it gives false even with a cancelled token.
bool ExplorationRoundRunner::waitWhilePaused(const base::CancellationToken& token) {
  auto state = sessionState.lock();
  if (!state) return false;
  while (state->paused() && !state->stopRequested() && !token.isCancelled())
    (void)runClock().sleepFor(kPausePoll, token);  // a cut-short sleep just re-tests the conditions
  return state->stopRequested() || token.isCancelled();
}

// Makes at most three attempts, with waits of 1 s and 3 s between them. On success the evaluating
// tile stays for applyVerdict to remove; the outcomes built by `end` remove it here.
std::variant<inference::ProgressEvaluationResponse, ExplorationGoalOutcome> ExplorationRoundRunner::evaluateWithRetries(
    const std::function<inference::ProgressEvaluationResponse()>& attempt, const model::ToolboxItemPtr& evaluatingTile,
    const base::CancellationToken& token) {
  static const base::Clock::Duration kWaits[] = {std::chrono::seconds(1), std::chrono::seconds(3)};
  auto end = [&](std::optional<std::string> failure) -> ExplorationGoalOutcome {
    if (auto test = hostTest.lock()) removeTile(test.get(), evaluatingTile);
    if (!failure) return GoalPartial{nullptr, "Session cancelled.", 0};
    return GoalPartial{nullptr, "Evaluator unavailable: " + *failure, 0};
  };
  for (int number = 0;; ++number) {
    if (token.isCancelled()) return end(std::nullopt);
    try {
      return attempt();
    } catch (const std::exception& failure) {
      // The token is tested as well, so an unrelated error thrown after a cancel is not reported
      // as an unavailable evaluator.
      if (isCancellationFailure(failure) || token.isCancelled()) return end(std::nullopt);
      // Counting starts at 0, so 2 is the third failure. Returning here also keeps the index into
      // the two-entry kWaits in range.
      if (number == 2) return end(std::string(failure.what()));
    }
    if (!runClock().sleepFor(kWaits[number], token)) return end(std::nullopt);
  }
}

ExplorationGoalOutcome ExplorationRoundRunner::screenshotFailedEnd(const std::optional<std::string>& nextScreenKey) {
  if (pendingNoProgress) resolvePendingNoProgress(nextScreenKey);
  return GoalPartial{nullptr, "Screenshot capture failed.", 0};
}

ExplorationGoalOutcome ExplorationRoundRunner::stepBudgetEnd(const std::optional<std::string>& nextScreenKey) {
  // The parked step is settled first, because confirming it can set hasCommittedStep and so change
  // which outcome follows.
  if (pendingNoProgress) resolvePendingNoProgress(nextScreenKey);
  if (!hasCommittedStep) return GoalBudgetExhausted{"Step budget exhausted before any step was committed."};
  // The evaluator reports 0 to 100; anything else is written as its clamped whole part.
  const double percent = std::isfinite(lastCompletionPercent) ? std::clamp(lastCompletionPercent, -1e15, 1e15) : 0;
  // Both clamp bounds fit in 64 bits, so the cast is defined. 72.9 becomes 72 in the text, while
  // the outcome carries the unrounded value.
  const auto whole = static_cast<std::int64_t>(std::trunc(percent));
  return GoalPartial{nullptr,
                     "Step budget exhausted. The evaluator's last assessment of the committed steps was " +
                         std::to_string(whole) + "% — review the kept test before assuming work is missing.",
                     lastCompletionPercent};
}

}  // namespace quarnel::exploration

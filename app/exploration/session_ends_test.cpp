/*
 * Drives the pause gate, the evaluator retries and the two step-less ends of a runner directly,
 * without running any steps. A scripted clock takes the place of the real one: the runner sleeps
 * on it, it records the duration, and a hook then changes the session or the token as a person
 * would during the wait. The tests read the recorded sleeps to prove how often the runner waited,
 * and the host test's items to prove which tiles were left.
 */
#include <gtest/gtest.h>

#include "app/environment/http_transport.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/round_support.hpp"
#include "app/inference/inference_error.hpp"
#include "app/model/pointer_interactions.hpp"

namespace quarnel::exploration {
namespace {

using namespace std::chrono_literals;

// A manual clock that records each sleep and runs a hook after it, standing in for what the
// interface does while the engine waits.
class ScriptedClock final : public base::Clock {
 public:
  base::Date now() const override { return inner.now(); }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    sleeps.push_back(duration);
    const bool slept = inner.sleepFor(duration, token);
    // The hook gets the 1-based count of sleeps since `sleeps` was last cleared, so clearing the
    // list also restarts the count a hook compares with.
    if (afterSleep) afterSleep(sleeps.size());
    // The token is read again after the hook, so a cancel made inside the hook makes this same
    // sleep report that it was cut short.
    return slept && !token.isCancelled();
  }
  base::ManualClock inner;
  std::vector<Duration> sleeps;
  std::function<void(std::size_t)> afterSleep;
};

// The runner reaches the session and the host test through handles it must lock, so the fixture's
// shared pointers keep both alive. The tracker is declared before the state because the state is
// made from it, and the clock before the runner that points to it.
class SessionEnds : public ::testing::Test {
 protected:
  SessionEnds() {
    runner.clock = &clock;
    runner.sessionState = state;
    runner.hostTest = test;
    state->markStarted();
  }
  ScriptedClock clock;
  AuthoringSessionTracker tracker;
  std::shared_ptr<AuthoringSessionState> state = AuthoringSessionState::make(tracker);
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Host", {}, 0);
  ExplorationRoundRunner runner;
};

TEST_F(SessionEnds, PauseHoldsUntilResumeAndAStopWhilePausedEndsAtOnce) {
  // The session is started but not paused, so the loop body is never entered.
  EXPECT_FALSE(runner.waitWhilePaused());
  state->togglePause();
  clock.afterSleep = [&](std::size_t count) {
    // Resuming in the third hook ends the loop at its next test, which gives exactly three polls.
    if (count == 3) state->togglePause();
  };
  EXPECT_FALSE(runner.waitWhilePaused());
  EXPECT_EQ(clock.sleeps, (std::vector<base::Clock::Duration>(3, ExplorationRoundRunner::kPausePoll)));

  clock.sleeps.clear();
  state->togglePause();
  // The session stays paused here, so only the stop request can end the loop.
  clock.afterSleep = [&](std::size_t) { tracker.stopRunningSession(); };
  EXPECT_TRUE(runner.waitWhilePaused());
  EXPECT_EQ(clock.sleeps.size(), 1u);  // the next poll after the stop sees it
  clock.sleeps.clear();
  EXPECT_TRUE(runner.waitWhilePaused());  // already stopped: no wait at all
  EXPECT_TRUE(clock.sleeps.empty());

  base::CancellationToken token;
  token.cancel();
  // The default runner has no session state, and that is checked before the cancelled token.
  ExplorationRoundRunner orphan;
  EXPECT_FALSE(orphan.waitWhilePaused(token));  // no session: the run goes on
}

TEST_F(SessionEnds, TheGoalSurvivesTwoEvaluatorFailures) {
  auto tile = ExplorationRoundRunner::insertEvaluatingTile();
  test->setToolboxItems({tile});
  int attempts = 0;
  auto result = runner.evaluateWithRetries([&] {
    // Attempts 1 and 2 throw and attempt 3 answers, so both waits are used before the success.
    if (++attempts < 3) throw inference::InferenceError::requestFailed("HTTP 502");
    inference::ProgressEvaluationResponse response;
    response.reasoning = "fine";
    return response;
  }, tile);
  ASSERT_TRUE(std::holds_alternative<inference::ProgressEvaluationResponse>(result));
  EXPECT_EQ(clock.sleeps, (std::vector<base::Clock::Duration>{1s, 3s}));
  // The evaluating tile is still there, since a successful evaluation leaves its removal to the
  // verdict.
  EXPECT_EQ(test->toolboxItems().size(), 1u);

  attempts = 0;
  result = runner.evaluateWithRetries([&]() -> inference::ProgressEvaluationResponse {
    throw inference::InferenceError::requestFailed("attempt " + std::to_string(++attempts));
  }, tile);
  ASSERT_TRUE(std::holds_alternative<ExplorationGoalOutcome>(result));
  // The reason quotes the last failure, not the first: the counter in the message has reached 3.
  EXPECT_EQ(std::get<GoalPartial>(std::get<ExplorationGoalOutcome>(result)).reason,
            "Evaluator unavailable: Request failed: attempt 3");
  EXPECT_TRUE(test->toolboxItems().empty());
}

TEST_F(SessionEnds, ACancellationIsNeverRetried) {
  base::CancellationToken token;
  clock.sleeps.clear();
  clock.afterSleep = [&](std::size_t count) {
    // Two attempts have failed by now. The cancelled second wait returns false, so the third
    // attempt is never made.
    if (count == 2) token.cancel();  // during the 3 s wait
  };
  auto during = runner.evaluateWithRetries(
      []() -> inference::ProgressEvaluationResponse { throw inference::InferenceError::requestFailed("down"); }, nullptr, token);
  EXPECT_EQ(std::get<GoalPartial>(std::get<ExplorationGoalOutcome>(during)).reason, "Session cancelled.");

  clock.sleeps.clear();
  int attempts = 0;
  auto cancelled = runner.evaluateWithRetries([&]() -> inference::ProgressEvaluationResponse {
    ++attempts;
    // This is the transport's form of a cancellation. The default token is not cancelled, so only
    // the exception's code can end the retries here.
    throw environment::UrlError(environment::UrlErrorCode::cancelled);
  }, nullptr);
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(std::get<GoalPartial>(std::get<ExplorationGoalOutcome>(cancelled)).reason, "Session cancelled.");
}

TEST_F(SessionEnds, TheBudgetEndCountsAConfirmedParkedStep) {
  // Nothing is parked or committed yet, so there is no assessment to report and the outcome is the
  // exhausted budget.
  EXPECT_EQ(std::get<GoalBudgetExhausted>(runner.stepBudgetEnd(std::nullopt)).reason,
            "Step budget exhausted before any step was committed.");
  auto tile = model::ToolboxItem::make("TAP", std::make_shared<model::TapInteraction>());
  test->setToolboxItems({tile});
  // The parked step carries the screen key from before it ran. The end compares that with the next
  // key: 00 against ff means the screen changed, so the step is confirmed and counts as committed.
  runner.pendingNoProgress = PendingNoProgress{tile, "phash:00;color:00", vision::Image{}, "Tap: x", "no-progress", "r", std::nullopt};
  runner.lastCompletionPercent = 72.9;
  auto end = std::get<GoalPartial>(runner.stepBudgetEnd("phash:ff;color:00"));
  EXPECT_EQ(end.reason,
            "Step budget exhausted. The evaluator's last assessment of the committed steps was 72% — review the kept test "
            "before assuming work is missing.");
  // Only the message drops the fraction; the outcome keeps 72.9.
  EXPECT_EQ(end.completionPercent, 72.9);
  EXPECT_EQ(test->toolboxItems().size(), 1u);

  // The same tile is parked again, since the first end has already settled the earlier entry.
  runner.pendingNoProgress = PendingNoProgress{tile, "phash:00;color:00", vision::Image{}, "Tap: x", "no-progress", "r", std::nullopt};
  auto failed = std::get<GoalPartial>(runner.screenshotFailedEnd(std::nullopt));
  EXPECT_EQ(failed.reason, "Screenshot capture failed.");
  EXPECT_TRUE(test->toolboxItems().empty());  // no screenshot: the parked step had no effect
}

}  // namespace
}  // namespace quarnel::exploration

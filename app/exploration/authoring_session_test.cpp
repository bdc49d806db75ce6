#include "app/exploration/authoring_session.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/manual_executor.hpp"

namespace quarnel::exploration {
namespace {

TEST(AuthoringSession, CountsRunningSessionsOnceEachAndNeverBelowZero) {
  AuthoringSessionTracker tracker;
  auto state = AuthoringSessionState::make(tracker);
  state->markFinished();  // never started
  EXPECT_EQ(tracker.activeSessionCount.value(), 0);
  state->markStarted();
  state->markStarted();
  EXPECT_EQ(tracker.activeSessionCount.value(), 1);
  state->markFinished();
  EXPECT_EQ(tracker.activeSessionCount.value(), 0);
  EXPECT_EQ(tracker.runningSessionState(), nullptr);
  tracker.sessionEnded();
  EXPECT_EQ(tracker.activeSessionCount.value(), 0);
}

TEST(AuthoringSession, StopReachesTheLastStartedSessionAndKeepsItsFlagsAfterFinishing) {
  AuthoringSessionTracker tracker;
  tracker.stopRunningSession();  // nothing running: nothing happens
  auto first = AuthoringSessionState::make(tracker);
  auto second = AuthoringSessionState::make(tracker);
  first->markStarted();
  second->markStarted();
  int stops = 0;
  second->stopHandler = [&] { ++stops; };
  second->currentGoalName.set("Login");
  tracker.stopRunningSession();
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(second->isStopRequested.value());
  EXPECT_EQ(second->activityLabel.value(), "Stopping…");
  EXPECT_FALSE(first->isStopRequested.value());
  second->markFinished();
  EXPECT_EQ(tracker.activeSessionCount.value(), 1);
  EXPECT_EQ(tracker.runningSessionState(), second);
  EXPECT_TRUE(second->isStopRequested.value());
  EXPECT_EQ(second->currentGoalName.value(), "Login");
  EXPECT_EQ(second->activityLabel.value(), "");
  tracker.stopRunningSession();  // the handler is gone: only the flags
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(second->activityLabel.value(), "Stopping…");
  second->markStarted();
  EXPECT_FALSE(second->isStopRequested.value());
  EXPECT_EQ(second->currentGoalName.value(), std::nullopt);
  // A released state is not reached.
  auto third = AuthoringSessionState::make(tracker);
  third->markStarted();
  third.reset();
  tracker.stopRunningSession();
}

TEST(AuthoringSession, PauseTogglesAndKeepsItsLabelOnResume) {
  AuthoringSessionTracker tracker;
  auto state = AuthoringSessionState::make(tracker);
  state->markStarted();
  state->togglePause();
  EXPECT_TRUE(state->isPaused.value());
  EXPECT_EQ(state->activityLabel.value(), "Paused — resume to continue");
  state->togglePause();
  EXPECT_FALSE(state->isPaused.value());
  EXPECT_EQ(state->activityLabel.value(), "Paused — resume to continue");
  EXPECT_TRUE(state->isRunning.value());
}

TEST(AuthoringSession, ActiveSessionIsIndependentOfTheCount) {
  AuthoringSessionTracker tracker;
  auto state = AuthoringSessionState::make(tracker);
  auto id = base::Uuid::random();
  tracker.setActiveSession(id, state);
  EXPECT_EQ(tracker.activeAuthoringTestId.value(), id);
  EXPECT_EQ(tracker.activeSessionCount.value(), 0);
  tracker.clearActiveSession();
  EXPECT_EQ(tracker.activeSessionState.value(), nullptr);
  EXPECT_EQ(tracker.activeAuthoringTestId.value(), std::nullopt);
}

// The interface presses Stop on the main loop while the session's worker runs its goals: the
// worker sees the flag at its next check whichever comes first, and the published values
// change only on the main loop, in the order they were asked for.
TEST(AuthoringSession, AStopFromTheMainLoopReachesAWorkerBeforeOrDuringItsGoals) {
  enum class When { beforeTheFirstGoal, whileAGoalRuns };
  for (auto when : {When::beforeTheFirstGoal, When::whileAGoalRuns}) {
    SCOPED_TRACE(when == When::beforeTheFirstGoal ? "before" : "during");
    testing::ManualExecutor main;
    AuthoringSessionTracker tracker;
    auto state = AuthoringSessionState::make(tracker, &main);
    state->markStarted();
    main.runDue();
    ASSERT_EQ(tracker.activeSessionCount.value(), 1);
    ASSERT_EQ(tracker.sessionsUnderWay(), 1);
    int handled = 0;
    state->stopHandler = [&] { ++handled; };
    std::vector<std::string> shown;
    auto labels = state->activityLabel.subscribe([&](const std::string& label) { shown.push_back(label); });

    if (when == When::beforeTheFirstGoal) state->requestStop();
    std::atomic<int> goalsStarted{0};
    std::thread worker([&] {
      for (int goal = 0; goal < 3; ++goal) {
        if (state->stopRequested()) break;
        ++goalsStarted;
        state->showGoal("Goal " + std::to_string(goal));
        state->showActivity("Round 1");
        while (!state->stopRequested()) std::this_thread::yield();  // the goal's rounds
      }
      state->markFinished();
    });
    if (when == When::whileAGoalRuns) {
      // Waits for the published label itself: the worker posts it before it can raise any flag,
      // so a flag could be read after the last post ran and leave nothing more to wait for.
      EXPECT_TRUE(main.runUntil([&] { return state->activityLabel.value() == "Round 1"; }));
      state->requestStop();
    }
    worker.join();
    main.runDue();

    EXPECT_EQ(goalsStarted.load(), when == When::beforeTheFirstGoal ? 0 : 1);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(state->isStopRequested.value());
    EXPECT_FALSE(state->isRunning.value());
    EXPECT_EQ(tracker.activeSessionCount.value(), 0);
    EXPECT_EQ(tracker.sessionsUnderWay(), 0);
    if (when == When::whileAGoalRuns) {
      EXPECT_EQ(state->currentGoalName.value(), "Goal 0");
      EXPECT_EQ(shown, (std::vector<std::string>{"Round 1", "Stopping…", ""}));
    } else {
      EXPECT_EQ(shown, (std::vector<std::string>{"Stopping…", ""}));
    }
  }
}

TEST(AuthoringSession, PauseIsSeenByTheWorkerAtOnceAndPublishedOnTheMainLoop) {
  testing::ManualExecutor main;
  AuthoringSessionTracker tracker;
  auto state = AuthoringSessionState::make(tracker, &main);
  state->markStarted();
  state->togglePause();
  EXPECT_TRUE(state->paused());
  EXPECT_FALSE(state->isPaused.value());  // not yet published
  main.runDue();
  EXPECT_TRUE(state->isPaused.value());
  EXPECT_EQ(state->activityLabel.value(), "Paused — resume to continue");
  state->togglePause();
  EXPECT_FALSE(state->paused());
  main.runDue();
  EXPECT_FALSE(state->isPaused.value());
  // A state released before its posts run leaves nothing behind.
  state->showActivity("late");
  state.reset();
  main.runDue();
}

}  // namespace
}  // namespace quarnel::exploration

#include "app/exploration/authoring_session.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarnel::exploration

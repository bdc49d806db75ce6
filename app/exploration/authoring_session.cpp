#include "app/exploration/authoring_session.hpp"

#include "base/installed.hpp"

namespace quarnel::exploration {
namespace {
base::Installed<AuthoringSessionTracker>& installedTracker() {
  static base::Installed<AuthoringSessionTracker> slot("AuthoringSessionTracker");
  return slot;
}
}  // namespace

void AuthoringSessionState::markStarted() {
  const bool wasRunning = isRunning.value();
  isRunning.set(true);
  isPaused.set(false);
  isStopRequested.set(false);
  activityLabel.set("");
  currentGoalName.set(std::nullopt);
  if (wasRunning) return;
  tracker_.sessionStarted(shared_from_this());
}

void AuthoringSessionState::markFinished() {
  const bool wasRunning = isRunning.value();
  isRunning.set(false);
  isPaused.set(false);
  activityLabel.set("");
  stopHandler = nullptr;
  if (wasRunning) tracker_.sessionEnded();
}

void AuthoringSessionState::togglePause() {
  isPaused.set(!isPaused.value());
  if (isPaused.value()) activityLabel.set("Paused — resume to continue");
}

void AuthoringSessionState::requestStop() {
  isStopRequested.set(true);
  activityLabel.set("Stopping…");
  // A copy: the handler may finish the session, which drops the installed one.
  if (auto handler = stopHandler) handler();
}

AuthoringSessionTracker& AuthoringSessionTracker::shared() { return installedTracker().reference(); }

void AuthoringSessionTracker::install(std::shared_ptr<AuthoringSessionTracker> tracker) {
  installedTracker().install(std::move(tracker));
}

void AuthoringSessionTracker::sessionStarted(const std::shared_ptr<AuthoringSessionState>& state) {
  activeSessionCount.set(activeSessionCount.value() + 1);
  runningSessionState_ = state;
}

void AuthoringSessionTracker::sessionEnded() {
  const auto count = activeSessionCount.value() - 1;
  activeSessionCount.set(count < 0 ? 0 : count);
  if (activeSessionCount.value() == 0) runningSessionState_.reset();
}

void AuthoringSessionTracker::setActiveSession(base::Uuid testId, std::shared_ptr<AuthoringSessionState> state) {
  activeSessionState.set(std::move(state));
  activeAuthoringTestId.set(testId);
}

void AuthoringSessionTracker::clearActiveSession() {
  activeAuthoringTestId.set(std::nullopt);
  activeSessionState.set(nullptr);
}

void AuthoringSessionTracker::stopRunningSession() {
  if (auto state = runningSessionState_.lock()) state->requestStop();
}

}  // namespace quarnel::exploration

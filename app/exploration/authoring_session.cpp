/*
 * Sets a session's atomic flags at once and lets the published values follow through onHome, which
 * runs a change in place or posts it. The start and finish changes also call the tracker, which
 * counts sessions. Its weak reference to the last started state is how stopRunningSession finds
 * whom to ask.
 */
#include "app/exploration/authoring_session.hpp"

#include "base/executor.hpp"

namespace quarnel::exploration {
// The post holds a weak reference, so a queued change does not keep the state alive and is dropped
// if the state is gone by then.
void AuthoringSessionState::onHome(std::function<void(AuthoringSessionState&)> change) {
  if (!home_) return change(*this);
  home_->post([weak = weak_from_this(), change = std::move(change)] {
    if (auto self = weak.lock()) change(*self);
  });
}

void AuthoringSessionState::markStarted() {
  // The earlier value tells whether this start is new: a second start without a finish between
  // resets the values but is not counted again.
  const bool wasRunning = running_.exchange(true);
  paused_.store(false);
  stopRequested_.store(false);
  onHome([wasRunning](AuthoringSessionState& self) {
    self.isRunning.set(true);
    self.isPaused.set(false);
    self.isStopRequested.set(false);
    self.activityLabel.set("");
    self.currentGoalName.set(std::nullopt);
    if (!wasRunning) self.tracker_.sessionStarted(self.shared_from_this());
  });
}

void AuthoringSessionState::markFinished() {
  const bool wasRunning = running_.exchange(false);
  paused_.store(false);
  // The stop flag and the goal name stay readable after the end; the next start clears them.
  onHome([wasRunning](AuthoringSessionState& self) {
    self.isRunning.set(false);
    self.isPaused.set(false);
    self.activityLabel.set("");
    self.stopHandler = nullptr;
    if (wasRunning) self.tracker_.sessionEnded();
  });
}

void AuthoringSessionState::togglePause() {
  bool was = paused_.load();
  // A failed exchange reloads `was`, so after the loop it holds the value this call replaced, and
  // `!was` is what to publish.
  while (!paused_.compare_exchange_weak(was, !was)) {
  }
  onHome([now = !was](AuthoringSessionState& self) {
    self.isPaused.set(now);
    if (now) self.activityLabel.set("Paused — resume to continue");
  });
}

void AuthoringSessionState::requestStop() {
  auto publish = [](AuthoringSessionState& self) {
    self.isStopRequested.set(true);
    self.activityLabel.set("Stopping…");
    // A copy: the handler may finish the session, which drops the installed one.
    if (auto handler = self.stopHandler) handler();
  };
  if (!home_) {
    stopRequested_.store(true);
    return publish(*this);
  }
  // Queued before the flag is raised: a worker that sees the flag and finishes the session
  // queues its finish after the stop, so the handler still runs and the labels keep their order.
  onHome(publish);
  stopRequested_.store(true);
}

void AuthoringSessionState::showActivity(std::string label) {
  onHome([label = std::move(label)](AuthoringSessionState& self) { self.activityLabel.set(label); });
}

void AuthoringSessionState::showGoal(std::optional<std::string> name) {
  onHome([name = std::move(name)](AuthoringSessionState& self) { self.currentGoalName.set(name); });
}

void AuthoringSessionTracker::sessionStarted(const std::shared_ptr<AuthoringSessionState>& state) {
  sessionsUnderWay_.store(activeSessionCount.value() + 1);
  activeSessionCount.set(activeSessionCount.value() + 1);
  runningSessionState_ = state;
}

void AuthoringSessionTracker::sessionEnded() {
  const auto count = activeSessionCount.value() - 1;
  sessionsUnderWay_.store(count < 0 ? 0 : count);
  activeSessionCount.set(count < 0 ? 0 : count);
  // With two sessions under way, one finish leaves 1 and the reference stays on the last started
  // state, even if that one finished.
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

// The live state of one authoring session (running, paused, stop asked for, what it does now)
// and the one application-wide tracker through which other parts stop the running session.
//
// Threads: the published values are the interface's and live on the session's home executor
// (the main loop); they are read, subscribed to and changed there only. The session's worker
// and the engine may call the operations below from their own threads: the flags they test
// (`stopRequested`, `paused`) are atomics set at once, and what they show is posted home, so
// a Stop pressed while a round runs is seen by the round at its next check whichever thread
// gets there first. A state made without a home does everything on the calling thread (tests,
// one-thread tools).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/automation/engine_hooks.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::base {
class Executor;
}

namespace quarnel::exploration {

class AuthoringSessionTracker;

class AuthoringSessionState : public std::enable_shared_from_this<AuthoringSessionState> {
 public:
  // Registers with `tracker` when started; the tracker and `home` must outlive the state's
  // sessions.
  static std::shared_ptr<AuthoringSessionState> make(AuthoringSessionTracker& tracker, base::Executor* home = nullptr) {
    return std::shared_ptr<AuthoringSessionState>(new AuthoringSessionState(tracker, home));
  }

  // Published on the home executor.
  base::Observable<bool> isRunning{false};
  base::Observable<bool> isPaused{false};
  base::Observable<bool> isStopRequested{false};
  base::Observable<std::string> activityLabel;
  base::Observable<std::optional<std::string>> currentGoalName;
  std::function<void()> stopHandler;  // not published; set and called on the home executor

  // Any thread. The flags change at once; the published values follow on the home executor.
  void markStarted();
  void markFinished();
  void togglePause();
  // What a stop button does: flag, "Stopping…", then the handler (which stays installed).
  void requestStop();
  // What the session does now, and the goal it works on, for the interface.
  void showActivity(std::string label);
  void showGoal(std::optional<std::string> name);

  // Any thread: what the engine tests between its stages.
  bool stopRequested() const { return stopRequested_.load(); }
  bool paused() const { return paused_.load(); }

 private:
  AuthoringSessionState(AuthoringSessionTracker& tracker, base::Executor* home) : tracker_(tracker), home_(home) {}
  void onHome(std::function<void(AuthoringSessionState&)> change);

  AuthoringSessionTracker& tracker_;
  base::Executor* home_;
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> stopRequested_{false};
};

// Lives on the main loop: its published values are read and changed there.
class AuthoringSessionTracker final : public automation::AuthoringActivity {
 public:

  base::Observable<std::int64_t> activeSessionCount{0};
  base::Observable<std::optional<base::Uuid>> activeAuthoringTestId;
  base::Observable<std::shared_ptr<AuthoringSessionState>> activeSessionState;

  void setActiveSession(base::Uuid testId, std::shared_ptr<AuthoringSessionState> state);
  void clearActiveSession();
  // Asks the state that most recently started running to stop; nothing when there is none.
  void stopRunningSession();
  // Called by AuthoringSessionState::markFinished only.
  void sessionEnded();

  // Any thread: the sessions under way as of the last start or finish the main loop handled.
  std::int64_t sessionsUnderWay() const { return sessionsUnderWay_.load(); }
  bool isAuthoring() const override { return sessionsUnderWay() >= 1; }

  std::shared_ptr<AuthoringSessionState> runningSessionState() const { return runningSessionState_.lock(); }

 private:
  friend class AuthoringSessionState;
  void sessionStarted(const std::shared_ptr<AuthoringSessionState>& state);
  std::weak_ptr<AuthoringSessionState> runningSessionState_;
  std::atomic<std::int64_t> sessionsUnderWay_{0};
};

}  // namespace quarnel::exploration

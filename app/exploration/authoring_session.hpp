// The live state of one authoring session (running, paused, stop asked for, what it does now)
// and the one application-wide tracker through which other parts stop the running session.
// Main thread only; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::exploration {

class AuthoringSessionTracker;

class AuthoringSessionState : public std::enable_shared_from_this<AuthoringSessionState> {
 public:
  // Registers with `tracker` when started; the tracker must outlive the state's sessions.
  static std::shared_ptr<AuthoringSessionState> make(AuthoringSessionTracker& tracker) {
    return std::shared_ptr<AuthoringSessionState>(new AuthoringSessionState(tracker));
  }

  base::Observable<bool> isRunning{false};
  base::Observable<bool> isPaused{false};
  base::Observable<bool> isStopRequested{false};
  base::Observable<std::string> activityLabel;
  base::Observable<std::optional<std::string>> currentGoalName;
  std::function<void()> stopHandler;  // not published

  void markStarted();
  void markFinished();
  void togglePause();
  // What a stop button does: flag, "Stopping…", then the handler (which stays installed).
  void requestStop();

 private:
  explicit AuthoringSessionState(AuthoringSessionTracker& tracker) : tracker_(tracker) {}
  AuthoringSessionTracker& tracker_;
};

class AuthoringSessionTracker {
 public:
  // The one tracker the composition root installed.
  static AuthoringSessionTracker& shared();
  static void install(std::shared_ptr<AuthoringSessionTracker> tracker);

  base::Observable<std::int64_t> activeSessionCount{0};
  base::Observable<std::optional<base::Uuid>> activeAuthoringTestId;
  base::Observable<std::shared_ptr<AuthoringSessionState>> activeSessionState;

  void setActiveSession(base::Uuid testId, std::shared_ptr<AuthoringSessionState> state);
  void clearActiveSession();
  // Asks the state that most recently started running to stop; nothing when there is none.
  void stopRunningSession();
  // Called by AuthoringSessionState::markFinished only.
  void sessionEnded();

  std::shared_ptr<AuthoringSessionState> runningSessionState() const { return runningSessionState_.lock(); }

 private:
  friend class AuthoringSessionState;
  void sessionStarted(const std::shared_ptr<AuthoringSessionState>& state);
  std::weak_ptr<AuthoringSessionState> runningSessionState_;
};

}  // namespace quarnel::exploration

// A flag that asks long-running engine work (a test run, an exploration, a healing round) to
// stop at its next safe point, and that wakes the work at once when it is waiting on a clock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quarnel::base {

class SystemClock;

// Copies share one flag: cancelling any copy cancels them all. Every member may be called from
// any thread. Work that only observes receives `const CancellationToken&`; whoever may stop
// it holds a copy it can cancel.
class CancellationToken {
 public:
  CancellationToken();

  // Idempotent; wakes every system-clock sleep waiting on this token, then runs the callbacks
  // given to onCancel on the thread that cancels, outside the token's lock.
  void cancel();
  bool isCancelled() const;
  // Runs `callback` once when the token is cancelled, at once when it already is. For work that
  // waits on something other than a clock (a queued run, a session) and must stop as soon as
  // it is asked, not at its next look at the flag.
  void onCancel(std::function<void()> callback) const;

 private:
  friend class SystemClock;

  // Blocks for `duration` or until cancelled, whichever comes first; true when cancelled.
  // Private so that engine code waits through a Clock and stays testable on a manual one.
  bool waitFor(std::chrono::nanoseconds duration) const;

  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::base

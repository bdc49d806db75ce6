// A flag that asks long-running engine work (a test run, an exploration, a healing round) to
// stop at its next safe point, and that wakes the work at once when it is waiting on a clock.
#pragma once

#include <chrono>
#include <memory>

namespace quarnel::base {

class SystemClock;

// Copies share one flag: cancelling any copy cancels them all. Every member may be called from
// any thread. Work that only observes receives `const CancellationToken&`; whoever may stop
// it holds a copy it can cancel.
class CancellationToken {
 public:
  CancellationToken();

  // Idempotent; wakes every system-clock sleep waiting on this token.
  void cancel();
  bool isCancelled() const;

 private:
  friend class SystemClock;

  // Blocks for `duration` or until cancelled, whichever comes first; true when cancelled.
  // Private so that engine code waits through a Clock and stays testable on a manual one.
  bool waitFor(std::chrono::nanoseconds duration) const;

  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::base

// A flag that asks long-running engine work (a test run, an exploration, a healing round) to
// stop at its next safe point, and that wakes the work at once when it is waiting on a clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace quarnel::base {

class SystemClock;
struct CancellationState;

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

  // Keeps a callback given to `onCancelWhileHeld` until it is destroyed or the token is
  // cancelled. Work that asks to be woken many times under one long-lived token (each command
  // of a run) holds one of these per wait, so the token does not collect a callback per wait.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    // Takes the callback back unless it already ran; one running on another thread may still
    // be finishing when this returns, so it must own what it touches.
    ~Registration();

   private:
    friend class CancellationToken;
    std::weak_ptr<CancellationState> state_;
    std::uint64_t id_ = 0;
  };
  // As onCancel, but the callback is dropped when the returned registration goes.
  [[nodiscard]] Registration onCancelWhileHeld(std::function<void()> callback) const;

 private:
  friend class SystemClock;

  // Blocks for `duration` or until cancelled, whichever comes first; true when cancelled.
  // Private so that engine code waits through a Clock and stays testable on a manual one.
  bool waitFor(std::chrono::nanoseconds duration) const;

  std::shared_ptr<CancellationState> state_;
};

}  // namespace quarnel::base

// The time source every engine wait goes through. Production code runs on the system clock;
// tests inject a manual clock whose sleeps return at once, so a run that pauses 1.5 s after
// each tap takes no real time.
#pragma once

#include <chrono>
#include <mutex>

#include "base/cancellation.hpp"
#include "base/iso8601.hpp"

namespace quarnel::base {

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;

  virtual ~Clock() = default;

  // The current wall-clock time, the one stored dates are made of.
  virtual Date now() const = 0;

  // Waits for `duration` unless `token` is or becomes cancelled. True when the whole duration
  // passed; false when cancelled, in which case the caller stops its work. A cancelled token
  // wins even over a zero or negative duration, so a loop of sleeps always notices it.
  [[nodiscard]] virtual bool sleepFor(Duration duration, const CancellationToken& token) = 0;
};

// Real time. Cancellation wakes a sleep promptly rather than at its end.
class SystemClock final : public Clock {
 public:
  Date now() const override;
  [[nodiscard]] bool sleepFor(Duration duration, const CancellationToken& token) override;
};

// Time that moves only when told: a sleep advances it by the slept duration at once, and a
// test may advance it by hand. Safe to share between the test thread and a worker.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Date start = Date{}) : now_(start) {}

  Date now() const override;
  [[nodiscard]] bool sleepFor(Duration duration, const CancellationToken& token) override;

  // Moves time forward; a negative duration is ignored, since time never runs backwards.
  void advance(Duration duration);

 private:
  mutable std::mutex mutex_;
  Date now_;
};

}  // namespace quarnel::base

/*
 * Both clocks turn a sleep into a yes or no: the system one negates the token's timed wait, the
 * manual one checks the token once and then moves its stored time.
 */
#include "base/clock.hpp"

namespace quarnel::base {

Date SystemClock::now() const { return std::chrono::system_clock::now(); }

bool SystemClock::sleepFor(Duration duration, const CancellationToken& token) { return !token.waitFor(duration); }

Date ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool ManualClock::sleepFor(Duration duration, const CancellationToken& token) {
  if (token.isCancelled()) return false;
  // advance takes the mutex itself, so it must not be held here.
  advance(duration);
  return true;
}

void ManualClock::advance(Duration duration) {
  if (duration <= Duration::zero()) return;
  std::lock_guard lock(mutex_);
  now_ += std::chrono::duration_cast<Date::duration>(duration);
}

}  // namespace quarnel::base

#include "base/cancellation.hpp"

#include <condition_variable>
#include <mutex>

namespace quarnel::base {

struct CancellationToken::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool cancelled = false;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() {
  {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
  }
  state_->wake.notify_all();
}

bool CancellationToken::isCancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

bool CancellationToken::waitFor(std::chrono::nanoseconds duration) const {
  using Steady = std::chrono::steady_clock;
  if (duration <= std::chrono::nanoseconds::zero()) return isCancelled();
  auto start = Steady::now();
  // Saturate rather than overflow: "wait forever" is a legitimate request.
  auto deadline = duration >= Steady::time_point::max() - start ? Steady::time_point::max() : start + duration;
  std::unique_lock lock(state_->mutex);
  // The flag is read under the same mutex that cancel() takes, so a cancel that lands between
  // the check and the wait still wakes us.
  return state_->wake.wait_until(lock, deadline, [&] { return state_->cancelled; });
}

}  // namespace quarnel::base

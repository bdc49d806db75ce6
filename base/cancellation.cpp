#include "base/cancellation.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace quarnel::base {

struct CancellationToken::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool cancelled = false;
  std::vector<std::function<void()>> onCancel;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    callbacks = std::exchange(state_->onCancel, {});
  }
  state_->wake.notify_all();
  // Outside the lock: a callback may look at the token, or cancel another one.
  for (auto& callback : callbacks) callback();
}

void CancellationToken::onCancel(std::function<void()> callback) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) {
      state_->onCancel.push_back(std::move(callback));
      return;
    }
  }
  callback();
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

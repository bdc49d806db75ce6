#include "base/cancellation.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace quarnel::base {

struct CancellationState {
  std::mutex mutex;
  std::condition_variable wake;
  bool cancelled = false;
  std::uint64_t nextID = 1;
  // Held registrations are few at a time (one per wait in progress), so a vector searched by
  // id stays cheap; id 0 marks a callback kept for the token's life.
  std::vector<std::pair<std::uint64_t, std::function<void()>>> onCancel;
};

CancellationToken::CancellationToken() : state_(std::make_shared<CancellationState>()) {}

CancellationToken::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    Registration dropped(std::move(*this));
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CancellationToken::Registration::~Registration() {
  if (id_ == 0) return;
  auto state = state_.lock();
  if (!state) return;
  std::function<void()> removed;  // destroyed outside the lock: it may own the last reference to anything
  std::lock_guard lock(state->mutex);
  auto& callbacks = state->onCancel;
  for (auto it = callbacks.begin(); it != callbacks.end(); ++it) {
    if (it->first == id_) {
      removed = std::move(it->second);
      callbacks.erase(it);
      break;
    }
  }
}

void CancellationToken::cancel() {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    callbacks = std::exchange(state_->onCancel, {});
  }
  state_->wake.notify_all();
  // Outside the lock: a callback may look at the token, or cancel another one.
  for (auto& [id, callback] : callbacks) callback();
}

void CancellationToken::onCancel(std::function<void()> callback) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) {
      state_->onCancel.emplace_back(0, std::move(callback));
      return;
    }
  }
  callback();
}

CancellationToken::Registration CancellationToken::onCancelWhileHeld(std::function<void()> callback) const {
  Registration registration;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) {
      registration.state_ = state_;
      registration.id_ = state_->nextID++;
      state_->onCancel.emplace_back(registration.id_, std::move(callback));
      return registration;
    }
  }
  callback();
  return registration;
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

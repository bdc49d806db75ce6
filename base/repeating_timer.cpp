#include "base/repeating_timer.hpp"

namespace quarnel::base {

void RepeatingTimer::start(Duration interval, std::function<void()> tick) {
  cancel();
  std::lock_guard lock(mutex_);
  cancelled_ = false;
  thread_ = std::thread([this, interval, tick = std::move(tick)] { run(interval, tick); });
}

void RepeatingTimer::cancel() {
  std::thread finished;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    finished = std::move(thread_);
  }
  wake_.notify_all();
  if (!finished.joinable()) return;
  if (finished.get_id() == std::this_thread::get_id()) {
    finished.detach();  // the tick cancelled its own timer; the loop sees the flag and ends
  } else {
    finished.join();
  }
}

bool RepeatingTimer::isRunning() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && !cancelled_;
}

void RepeatingTimer::run(Duration interval, std::function<void()> tick) {
  auto due = std::chrono::steady_clock::now() + interval;
  std::unique_lock lock(mutex_);
  while (!cancelled_) {
    if (wake_.wait_until(lock, due, [this] { return cancelled_; })) break;
    lock.unlock();
    tick();
    lock.lock();
    due += interval;
    auto now = std::chrono::steady_clock::now();
    if (due < now) due = now + interval;  // a slow tick or a suspended machine skips missed beats
  }
}

}  // namespace quarnel::base

#include "base/repeating_timer.hpp"

namespace quarnel::base {

void RepeatingTimer::start(Duration interval, std::function<void()> tick) {
  cancel();
  std::lock_guard lock(mutex_);
  loop_ = std::make_shared<Loop>();
  thread_ = std::thread([loop = loop_, interval, tick = std::move(tick)] { run(loop, interval, tick); });
}

void RepeatingTimer::cancel() {
  std::shared_ptr<Loop> loop;
  std::thread finished;
  {
    std::lock_guard lock(mutex_);
    loop = std::move(loop_);
    finished = std::move(thread_);
  }
  if (!loop) return;
  {
    std::lock_guard lock(loop->mutex);
    loop->cancelled = true;
  }
  loop->wake.notify_all();
  if (!finished.joinable()) return;
  if (finished.get_id() == std::this_thread::get_id()) {
    finished.detach();  // the tick cancelled its own timer; the loop, which owns what it reads, sees the flag and ends
  } else {
    finished.join();
  }
}

bool RepeatingTimer::isRunning() const {
  std::lock_guard lock(mutex_);
  if (!loop_ || !thread_.joinable()) return false;
  std::lock_guard loopLock(loop_->mutex);
  return !loop_->cancelled;
}

void RepeatingTimer::run(const std::shared_ptr<Loop>& loop, Duration interval, const std::function<void()>& tick) {
  auto due = std::chrono::steady_clock::now() + interval;
  std::unique_lock lock(loop->mutex);
  while (!loop->cancelled) {
    if (loop->wake.wait_until(lock, due, [&] { return loop->cancelled; })) break;
    lock.unlock();
    tick();
    lock.lock();
    due += interval;
    auto now = std::chrono::steady_clock::now();
    if (due < now) due = now + interval;  // a slow tick or a suspended machine skips missed beats
  }
}

}  // namespace quarnel::base

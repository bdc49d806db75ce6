/*
 * Runs delayed work on one thread, earliest due time first. `after` files the work under the mutex
 * and cuts the current sleep short if the new item is due sooner; `run` then looks at the queue
 * again.
 */
#include "mcp/wait_loop.hpp"

namespace quarnel::mcp {

WaitLoop::WaitLoop(base::Clock& clock) : clock_(clock), thread_([this] { run(); }) {}

// Wakes the thread from either kind of wait and joins it. Work still queued is dropped, while work
// already running is waited for.
WaitLoop::~WaitLoop() {
  base::CancellationToken sleeping;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    sleeping = sleeping_;
  }
  sleeping.cancel();
  added_.notify_all();
  thread_.join();
}

void WaitLoop::after(base::Clock::Duration delay, std::function<void()> work) {
  base::CancellationToken wake;
  bool soonest = false;
  {
    std::lock_guard lock(mutex_);
    const base::Date due = clock_.now() + std::chrono::duration_cast<base::Date::duration>(delay);
    soonest = due_.empty() || due < due_.begin()->first;
    due_.emplace(due, std::move(work));
    wake = sleeping_;
  }
  // A sooner timer than the one slept for cuts that sleep short.
  if (soonest) wake.cancel();
  added_.notify_all();
}

void WaitLoop::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (due_.empty()) {
      added_.wait(lock, [&] { return stopping_ || !due_.empty(); });
      continue;
    }
    const auto now = clock_.now();
    auto first = due_.begin();
    if (first->first <= now) {
      auto work = std::move(first->second);
      due_.erase(first);
      // Unlocked during the call, so that `work` may itself call `after`, which takes the same
      // mutex.
      lock.unlock();
      work();
      lock.lock();
      continue;
    }
    const auto wait = std::chrono::duration_cast<base::Clock::Duration>(first->first - now);
    // Each sleep gets its own token, stored under the lock, so an earlier cancel cannot end a
    // later sleep.
    sleeping_ = base::CancellationToken();
    auto token = sleeping_;
    lock.unlock();
    (void)clock_.sleepFor(wait, token);
    lock.lock();
  }
}

}  // namespace quarnel::mcp

// A main executor whose delays pass only when a test says so (debounces, delayed overlays,
// paced retries); tasks posted from worker threads are picked up by runUntil. Test support
// only.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "base/executor.hpp"

namespace quarnel::testing {

class ManualExecutor : public base::Executor {
 public:
  void post(Task task) override { postAfter(Duration::zero(), std::move(task)); }

  void postAfter(Duration delay, Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.emplace(std::pair{now_ + std::max(delay, Duration::zero()), sequence_++}, std::move(task));
    changed_.notify_all();
  }

  // Runs every task that is due, including those they post, until none is due.
  void runDue() {
    while (auto task = takeDue()) task();
  }

  // Moves time forward without running anything; runDue then runs what fell due.
  void passTime(Duration duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
  }

  // Moves time forward, running each task when its time comes, in order.
  void advance(Duration duration) {
    Duration until;
    {
      std::lock_guard lock(mutex_);
      until = now_ + duration;
    }
    for (;;) {
      runDue();
      std::lock_guard lock(mutex_);
      if (tasks_.empty() || tasks_.begin()->first.first > until) {
        now_ = until;
        return;
      }
      now_ = tasks_.begin()->first.first;
    }
  }

  // Runs due tasks, waiting for posts from other threads, until `done` holds; false when a
  // generous real-time deadline passed first. `done` is also asked again every few
  // milliseconds: work on another thread may make it hold without posting anything here.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(30)) {
    auto giveUp = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      runDue();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= giveUp) return false;
      std::unique_lock lock(mutex_);
      const auto next = std::min(giveUp, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
      changed_.wait_until(lock, next, [this] { return hasDueLocked(); });
    }
  }

  Duration now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }

 private:
  bool hasDueLocked() const { return !tasks_.empty() && tasks_.begin()->first.first <= now_; }

  Task takeDue() {
    std::lock_guard lock(mutex_);
    if (!hasDueLocked()) return nullptr;
    auto task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
    return task;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Duration now_{0};
  std::uint64_t sequence_ = 0;
  std::map<std::pair<Duration, std::uint64_t>, Task> tasks_;
};

}  // namespace quarnel::testing

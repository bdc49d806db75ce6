// Completions that reach the engine from other threads (validation verdicts, inventory
// merges) wait here until the engine reaches a point where it may change its own state:
// before each step, at the top of a loop, between gestures. Posting is safe from any thread;
// draining runs the tasks on the engine's strand, in the order they were posted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace quarnel::automation {

class EngineInbox {
 public:
  using Task = std::function<void()>;

  void post(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }

  // Runs what was posted, including what those tasks post; returns how many ran.
  int drain() {
    int ran = 0;
    for (;;) {
      Task task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return ran;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      ++ran;
    }
  }

 private:
  std::mutex mutex_;
  std::deque<Task> tasks_;
};

}  // namespace quarnel::automation

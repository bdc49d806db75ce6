// The agent lifecycle's strand: its work runs here one task at a time, in the order posted, on
// a thread of its own, so the state that only this work touches needs no lock. A caller that
// must see the outcome (start, stop) waits for its task with run; run from the strand itself
// runs the task in place. Destruction runs no task after the current one and joins the thread.
// A serial queue of base will take its place; post and run are all the service relies on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace quarnel::agent_device::internal {

class Strand {
 public:
  Strand() : thread_([this] { drain(); }) {}
  ~Strand() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      tasks_.clear();
    }
    wake_.notify_all();
    thread_.join();
  }
  Strand(const Strand&) = delete;
  Strand& operator=(const Strand&) = delete;

  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Ignored once the strand is being destroyed.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

  // Runs `task` on the strand and waits for it; a task dropped by destruction does not run.
  void run(const std::function<void()>& task) {
    if (isCurrent()) return task();
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post([&task, done] {
      task();
      done->set_value();
    });
    finished.wait();  // a dropped task breaks its promise, which ends the wait too
  }

 private:
  void drain() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quarnel::agent_device::internal

// One long-lived worker thread for a test world's engine, as the engine's strand runs in the
// application. Per-thread state of the engine's work (the text recogniser's loaded model above
// all) is made once for the world, not once for each call as a fresh thread per call would.
// Header-only and free of GoogleTest, so the benchmarks share it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "testing/manual_executor.hpp"

namespace quarnel::automation::rig {

class EngineStrand {
 public:
  EngineStrand() : thread_([this] { loop(); }) {}
  ~EngineStrand() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  EngineStrand(const EngineStrand&) = delete;
  EngineStrand& operator=(const EngineStrand&) = delete;

  // Queues `task`; tasks run one at a time in the order they were posted.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Runs `work` on the strand while the calling thread serves `main`, and hands back its result
  // or rethrows what it threw. `late` is called once if `deadline` passes first; the wait then
  // goes on, as the work still holds references into the caller's frame. Called from the
  // strand itself (engine work that runs more engine work), `work` runs in place.
  template <class F, class Late>
  auto run(quarnel::testing::ManualExecutor& main, F&& work, std::chrono::seconds deadline, Late&& late)
      -> decltype(work()) {
    if (isCurrent()) return work();
    std::atomic<bool> finished{false};
    std::packaged_task<decltype(work())()> task([&] {
      // Said also when the work throws; the post wakes the wait below to see it.
      struct Finish {
        std::atomic<bool>& finished;
        quarnel::testing::ManualExecutor& main;
        ~Finish() {
          finished.store(true);
          main.post([] {});
        }
      } finish{finished, main};
      return work();
    });
    auto done = task.get_future();
    post([&task] { task(); });
    const auto isFinished = [&] { return finished.load(); };
    if (!main.runUntil(isFinished, deadline)) {
      late();
      while (!main.runUntil(isFinished, deadline)) {
      }
    }
    main.runDue();
    return done.get();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts when the rest is ready
};

}  // namespace quarnel::automation::rig

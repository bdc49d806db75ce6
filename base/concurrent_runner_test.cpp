#include "base/concurrent_runner.hpp"

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

using namespace std::chrono_literals;

// Opens once; waiters give up after a while so a fault fails the test instead of hanging it.
class Gate {
 public:
  void open() {
    // Notified under the lock: a waiter that returns may destroy the gate at once.
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(ConcurrentRunner, RunsTasksAtOnceSoOneThatBlocksHoldsUpNoOther) {
  ConcurrentRunner runner("test.runner");
  constexpr int kTasks = 4;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  std::atomic<int> sawAll{0};
  for (int i = 0; i < kTasks; ++i) {
    runner.post([&] {
      // Each waits until every one has started: only possible when they run together.
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      if (changed.wait_for(lock, 10s, [&] { return started == kTasks; })) ++sawAll;
    });
  }
  runner.waitUntilIdle();
  EXPECT_EQ(sawAll.load(), kTasks);
}

TEST(ConcurrentRunner, WaitsForTasksTheirTasksAndDelayedTasks) {
  ConcurrentRunner runner("test.runner");
  std::atomic<int> ran{0};
  runner.post([&] {
    runner.post([&] { ++ran; });
    runner.postAfter(20ms, [&] { ++ran; });
    ++ran;
  });
  runner.waitUntilIdle();
  EXPECT_EQ(ran.load(), 3);
}

TEST(ConcurrentRunner, DestructionWaitsForTasksInProgressAndDropsDelayedOnes) {
  auto runner = std::make_unique<ConcurrentRunner>("test.runner");
  Gate started, release;
  std::atomic<bool> finished{false};
  std::atomic<bool> delayedRan{false};
  runner->post([&] {
    started.open();
    release.wait();
    finished = true;
  });
  runner->postAfter(1h, [&] { delayedRan = true; });
  ASSERT_TRUE(started.wait());
  std::promise<bool> finishedWhenDestroyed;
  std::thread destroyer([&] {
    runner.reset();
    finishedWhenDestroyed.set_value(finished.load());
  });
  release.open();
  auto outcome = finishedWhenDestroyed.get_future();
  destroyer.join();
  EXPECT_TRUE(outcome.get());
  EXPECT_FALSE(delayedRan.load());
}

TEST(ConcurrentRunner, CanBeDestroyedByItsOwnTask) {
  auto runner = std::make_shared<ConcurrentRunner>("test.runner");
  Gate go, done;
  runner->post([owner = runner, &go, &done]() mutable {
    go.wait();
    owner.reset();  // the last owner: the runner goes inside its own task, which must not wait for itself
    done.open();
  });
  runner.reset();
  go.open();
  EXPECT_TRUE(done.wait());
}

}  // namespace
}  // namespace quarnel::base

#include "base/serial_queue.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <future>

namespace quarnel::base {
namespace {

using namespace std::chrono_literals;

// A count that a test waits on until it reaches a value, instead of sleeping.
class Counter {
 public:
  void add() {
    {
      std::lock_guard lock(mutex_);
      ++value_;
    }
    changed_.notify_all();
  }
  bool waitFor(int value) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return value_ >= value; });
  }
  int value() {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

TEST(SerialQueue, RunsPostedTasksInOrderOneAtATime) {
  SerialQueue queue("test.serial");
  std::vector<int> order;  // touched only by the queue's thread until waitUntilIdle returns
  std::atomic<int> inside{0};
  bool overlapped = false;
  for (int i = 0; i < 50; ++i) {
    queue.post([&, i] {
      if (++inside > 1) overlapped = true;
      order.push_back(i);
      --inside;
    });
  }
  queue.waitUntilIdle();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(queue.label(), "test.serial");
}

TEST(SerialQueue, RunAndWaitRunsOnTheQueueAndInPlaceFromItsOwnTask) {
  SerialQueue queue("test.run");
  bool onQueue = false, nestedInPlace = false;
  EXPECT_FALSE(queue.isCurrent());
  queue.runAndWait([&] {
    onQueue = queue.isCurrent();
    queue.runAndWait([&] { nestedInPlace = queue.isCurrent(); });  // would deadlock if it queued
  });
  EXPECT_TRUE(onQueue);
  EXPECT_TRUE(nestedInPlace);
}

TEST(SerialQueue, DelayedTasksRunInTheOrderTheyFallDueAndCountTowardsIdle) {
  SerialQueue queue("test.delayed");
  std::vector<std::string> order;
  queue.postAfter(40ms, [&] { order.push_back("late"); });
  queue.postAfter(10ms, [&] { order.push_back("early"); });
  queue.postAfter(0ms, [&] { order.push_back("now"); });  // a plain post
  queue.post([&] { order.push_back("posted"); });
  queue.waitUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"now", "posted", "early", "late"}));
}

TEST(SerialQueue, DestructionDropsTasksAfterTheRunningOne) {
  std::atomic<int> ran{0};
  Counter started;
  std::weak_ptr<int> pending;  // alive while any task after the first is still queued
  {
    SerialQueue queue("test.drop");
    // Set before the first task can look at it: a first task that started before would see
    // nothing pending and let the others run.
    auto token = std::make_shared<int>(0);
    pending = token;
    queue.post([&] {
      started.add();
      // Runs on until the destructor has dropped the queued tasks (and so their captures).
      while (!pending.expired()) std::this_thread::sleep_for(1ms);
      ++ran;
    });
    for (int i = 0; i < 5; ++i) queue.post([&ran, token] { ++ran; });
    token.reset();
    ASSERT_TRUE(started.waitFor(1));
  }
  EXPECT_EQ(ran, 1);
}

// A service whose tasks hold it (and so its queue) can see its last owner go inside one of
// them: the queue then ends on its own thread, which must neither join itself nor outlive
// what it reads.
TEST(SerialQueue, ATaskHoldingTheQueuesLastOwnerEndsItOnTheQueuesOwnThread) {
  auto queue = std::make_shared<SerialQueue>("test.self");
  std::weak_ptr<SerialQueue> watch = queue;
  std::promise<void> released;
  queue->post([owner = queue, wait = released.get_future().share()] { wait.wait(); });
  queue.reset();
  released.set_value();
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (!watch.expired() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace quarnel::base

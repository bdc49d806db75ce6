#include "base/serial_queue.hpp"

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

// Every behaviour holds for a queue on the shared pool and for one with a thread of its own.
class SerialQueueKinds : public testing::TestWithParam<SerialQueue::Thread> {};

INSTANTIATE_TEST_SUITE_P(Kinds, SerialQueueKinds, testing::Values(SerialQueue::Thread::shared, SerialQueue::Thread::own),
                         [](const auto& info) { return info.param == SerialQueue::Thread::shared ? "Shared" : "Own"; });

TEST_P(SerialQueueKinds, RunsPostedTasksInOrderOneAtATime) {
  SerialQueue queue("test.serial", GetParam());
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

TEST_P(SerialQueueKinds, RunAndWaitRunsOnTheQueueAndInPlaceFromItsOwnTask) {
  SerialQueue queue("test.run", GetParam());
  bool onQueue = false, nestedInPlace = false;
  EXPECT_FALSE(queue.isCurrent());
  queue.runAndWait([&] {
    onQueue = queue.isCurrent();
    queue.runAndWait([&] { nestedInPlace = queue.isCurrent(); });  // would deadlock if it queued
  });
  EXPECT_TRUE(onQueue);
  EXPECT_TRUE(nestedInPlace);
}

TEST_P(SerialQueueKinds, DelayedTasksRunInTheOrderTheyFallDueAndCountTowardsIdle) {
  SerialQueue queue("test.delayed", GetParam());
  std::vector<std::string> order;
  queue.postAfter(40ms, [&] { order.push_back("late"); });
  queue.postAfter(10ms, [&] { order.push_back("early"); });
  queue.postAfter(0ms, [&] { order.push_back("now"); });  // a plain post
  queue.post([&] { order.push_back("posted"); });
  queue.waitUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"now", "posted", "early", "late"}));
}

TEST_P(SerialQueueKinds, DestructionDropsTasksAfterTheRunningOne) {
  std::atomic<int> ran{0};
  Counter started;
  std::weak_ptr<int> pending;  // alive while any task after the first is still queued
  {
    SerialQueue queue("test.drop", GetParam());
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
TEST_P(SerialQueueKinds, ATaskHoldingTheQueuesLastOwnerEndsItOnTheQueuesOwnThread) {
  auto queue = std::make_shared<SerialQueue>("test.self", GetParam());
  std::weak_ptr<SerialQueue> watch = queue;
  std::promise<void> released;
  queue->post([owner = queue, wait = released.get_future().share()] { wait.wait(); });
  queue.reset();
  released.set_value();
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (!watch.expired() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(watch.expired());
}

// Posters on several threads at once, plain and delayed: the queue hands itself to one thread
// at a time however the posts interleave with the end of a drain.
TEST_P(SerialQueueKinds, TasksPostedFromManyThreadsNeverOverlapAndKeepEachPostersOrder) {
  SerialQueue queue("test.posters", GetParam());
  constexpr int kPosters = 4, kEach = 300;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::vector<int>> seen(kPosters);  // touched only by the queue's tasks
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        auto task = [&, p, i] {
          if (++inside > 1) overlapped = true;
          seen[p].push_back(i);
          --inside;
        };
        if (i % 50 == 49) {
          queue.postAfter(1ms, [&] {
            if (++inside > 1) overlapped = true;
            --inside;
          });
        }
        queue.post(task);
        if (i % 7 == 0) std::this_thread::yield();  // lets the queue run dry now and then
      }
    });
  }
  for (auto& poster : posters) poster.join();
  queue.waitUntilIdle();
  EXPECT_FALSE(overlapped);
  for (int p = 0; p < kPosters; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[p][i], i);
  }
}

// A task that blocks for as long as it likes holds its own queue only: queues on the pool
// never wait for one another's tasks, just as queues with threads of their own.
TEST(SerialQueue, ABlockedSharedQueueHoldsUpNoOtherQueue) {
  constexpr int kQueues = 12;
  std::vector<std::unique_ptr<SerialQueue>> queues;
  for (int i = 0; i < kQueues; ++i) queues.push_back(std::make_unique<SerialQueue>("test.chain"));
  // Each queue's task waits for the next queue's, posted after it, so every one of them is
  // blocked at once until the last answers.
  std::vector<std::promise<void>> answered(kQueues);
  for (int i = 0; i < kQueues; ++i) {
    queues[i]->post([&, i] {
      if (i + 1 < kQueues) answered[i + 1].get_future().wait();
      answered[i].set_value();
    });
  }
  auto first = answered[0].get_future();
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
}

TEST(SerialQueue, AQueueWithAThreadOfItsOwnRunsEveryTaskOnIt) {
  SerialQueue queue("test.own", SerialQueue::Thread::own);
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 20; ++i) {
    queue.post([&] { threads.push_back(std::this_thread::get_id()); });
    if (i % 5 == 0) queue.waitUntilIdle();  // idle between some tasks, as a real queue is
  }
  queue.postAfter(2ms, [&] { threads.push_back(std::this_thread::get_id()); });
  queue.waitUntilIdle();
  ASSERT_EQ(threads.size(), 21u);
  for (auto id : threads) EXPECT_EQ(id, threads.front());
}

}  // namespace
}  // namespace quarnel::base

#include "base/executor.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Records the order in which tasks ran; tasks may be posted from other threads.
class Journal {
 public:
  Executor::Task entry(std::string name) {
    return [this, name] {
      std::lock_guard lock(mutex_);
      entries_.push_back(name);
    };
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

using Names = std::vector<std::string>;

TEST(IoContextExecutor, RunsPostedTasksInOrderAndNeverInsidePost) {
  IoContextExecutor executor;
  Journal journal;
  executor.post(journal.entry("a"));
  executor.post([&] {
    journal.entry("b")();
    executor.post(journal.entry("d"));  // behind what was already queued
  });
  executor.post(journal.entry("c"));
  EXPECT_TRUE(journal.entries().empty());
  executor.runUntilIdle();
  EXPECT_EQ(journal.entries(), (Names{"a", "b", "c", "d"}));
}

TEST(IoContextExecutor, DelayedTasksRunWhenDueAndInDueOrder) {
  // Delays 100 ms apart: a loaded machine may pause this thread between two posts, and the
  // order under test must not hinge on a pause shorter than the gap.
  IoContextExecutor executor;
  Journal journal;
  auto start = Steady::now();
  Steady::duration lastRanAfter{};
  executor.postAfter(300ms, [&] {
    journal.entry("300ms")();
    lastRanAfter = Steady::now() - start;
  });
  executor.postAfter(100ms, journal.entry("100ms"));
  executor.postAfter(200ms, journal.entry("200ms"));
  executor.postAfter(0ms, journal.entry("zero"));
  executor.post(journal.entry("posted"));
  executor.postAfter(-5ms, journal.entry("negative"));
  executor.runUntilIdle();  // waits out the pending delays
  EXPECT_EQ(journal.entries(), (Names{"zero", "posted", "negative", "100ms", "200ms", "300ms"}));
  EXPECT_GE(lastRanAfter, 300ms);
}

TEST(IoContextExecutor, RunWaitsForTasksFromOtherThreadsUntilStopped) {
  IoContextExecutor executor;
  Journal journal;
  std::thread worker([&] {
    std::this_thread::sleep_for(10ms);  // run() is idle by now and must keep waiting
    executor.post(journal.entry("from worker"));
    executor.postAfter(5ms, [&] {
      journal.entry("delayed from worker")();
      executor.stop();
    });
  });
  executor.run();
  worker.join();
  EXPECT_EQ(journal.entries(), (Names{"from worker", "delayed from worker"}));
}

TEST(IoContextExecutor, StopLetsEarlierTasksRunAndKeepsLaterOnesForTheNextRun) {
  IoContextExecutor executor;
  Journal journal;
  executor.post(journal.entry("before"));
  executor.stop();  // before run() starts: must not be forgotten
  executor.post(journal.entry("after"));
  executor.run();
  EXPECT_EQ(journal.entries(), (Names{"before"}));
  executor.runUntilIdle();
  EXPECT_EQ(journal.entries(), (Names{"before", "after"}));
}

TEST(IoContextExecutor, PendingTasksAreDestroyedUnrunWithTheExecutor) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  bool ran = false;
  {
    IoContextExecutor executor;
    executor.post([token, &ran] { ran = true; });
    executor.postAfter(1h, [token, &ran] { ran = true; });
    token.reset();
  }
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired());
}

TEST(IoContextExecutor, AThrowingTaskEndsTheRunAndLeavesTheRestQueued) {
  IoContextExecutor executor;
  Journal journal;
  executor.post([] { throw std::runtime_error("task failed"); });
  executor.post(journal.entry("next"));
  EXPECT_THROW(executor.runUntilIdle(), std::runtime_error);
  EXPECT_TRUE(journal.entries().empty());
  executor.runUntilIdle();
  EXPECT_EQ(journal.entries(), (Names{"next"}));
}

}  // namespace
}  // namespace quarnel::base

/*
 * Checks that joining a group also waits for a task that another task spawns.
 */
#include "base/task_group.hpp"

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

TEST(TaskGroup, JoinAllWaitsForEveryTaskIncludingOnesSpawnedMeanwhile) {
  std::atomic<int> done{0};
  {
    TaskGroup group;
    for (int i = 0; i < 4; ++i) {
      group.spawn([&, i] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
        // Spawned before this task ends, so joinAll's last swap cannot miss it: 4 + 1 = 5.
        if (i == 0) group.spawn([&] { ++done; });
        ++done;
      });
    }
    group.joinAll();
    EXPECT_EQ(done, 5);
  }
  EXPECT_EQ(done, 5);
}

}  // namespace
}  // namespace quarnel::base

/*
 * Checks that a repeating timer can be cancelled from inside its own tick and then stays silent.
 */
#include "app/instances/internal/repeating_timer.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "testing/instances/test_instance.hpp"

namespace quarnel::instances::internal {
namespace {

TEST(RepeatingTimer, TicksUntilCancelledEvenFromItsOwnTick) {
  RepeatingTimer timer;
  std::atomic<int> ticks{0};
  timer.start(std::chrono::milliseconds(5), [&] {
    if (++ticks == 3) timer.cancel();
  });
  ASSERT_TRUE(testing::eventually([&] { return ticks >= 3; }));
  // Ten periods of 5 ms pass here, enough for a stray fourth tick to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer.isRunning());
}

}  // namespace
}  // namespace quarnel::instances::internal

#include "base/repeating_timer.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

using namespace std::chrono_literals;

TEST(RepeatingTimer, TicksUntilCancelledEvenFromItsOwnTick) {
  RepeatingTimer timer;
  std::atomic<int> ticks{0};
  timer.start(std::chrono::milliseconds(5), [&] {
    if (++ticks == 3) timer.cancel();
  });
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ticks < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_GE(ticks, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer.isRunning());
}

}  // namespace
}  // namespace quarnel::base

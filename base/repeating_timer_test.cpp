#include "base/repeating_timer.hpp"

#include <atomic>
#include <memory>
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

// The tick thread's last steps after a tick, when the timer may already be gone: the tick's
// captures are released only once the thread is done with everything it reads.
TEST(RepeatingTimer, ATickMayDestroyItsOwnTimer) {
  auto timer = std::make_unique<RepeatingTimer>();
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> released = captured;
  std::atomic<int> ticks{0};
  timer->start(std::chrono::milliseconds(5), [&timer, &ticks, captured] {
    ++ticks;
    timer.reset();
  });
  captured.reset();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!released.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(released.expired());
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace quarnel::base

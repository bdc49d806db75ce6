/*
 * Checks both clocks, timing them with a steady clock so that a change of wall time cannot upset
 * the bounds. The system clock's tests run real sleeps, some of them woken from a second thread,
 * and allow 5 s where an unwoken sleep would take 30 s. The manual clock's tests compare exact
 * times, since its time moves only by what is slept or advanced.
 */
#include "base/clock.hpp"

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Far beyond any test's patience: a sleep of this length that returns proves it was woken.
constexpr auto kLong = 30s;

TEST(SystemClock, SleepsTheWholeDurationWhenNotCancelled) {
  SystemClock clock;
  CancellationToken token;
  auto start = Steady::now();
  EXPECT_TRUE(clock.sleepFor(20ms, token));
  EXPECT_GE(Steady::now() - start, 20ms);
}

TEST(SystemClock, CancellingWakesASleepingThreadPromptly) {
  SystemClock clock;
  CancellationToken token;
  auto start = Steady::now();
  auto slept = std::async(std::launch::async, [&] { return clock.sleepFor(kLong, token); });
  // Gives the other thread time to enter its sleep, so the cancel most likely has to wake it; if
  // it comes sooner, the result is still false.
  std::this_thread::sleep_for(20ms);
  token.cancel();
  EXPECT_FALSE(slept.get());
  EXPECT_LT(Steady::now() - start, 5s);
}

TEST(SystemClock, ACancelRacingTheStartOfASleepIsNeverLost) {
  SystemClock clock;
  auto start = Steady::now();
  // With no pause before the cancel, it may land before or after the sleeper first looks at the
  // token. A single lost wake would cost 30 s and break the 5 s bound.
  for (int i = 0; i < 100; ++i) {
    CancellationToken token;
    std::thread sleeper([&] { EXPECT_FALSE(clock.sleepFor(kLong, token)); });
    token.cancel();
    sleeper.join();
  }
  EXPECT_LT(Steady::now() - start, 5s);
}

TEST(SystemClock, AnEndlessSleepCanStillBeCancelled) {
  SystemClock clock;
  CancellationToken token;
  // Adding this duration to the present time would overflow a nanosecond deadline, so a wait that
  // did so unchecked could end at once.
  auto slept = std::async(std::launch::async, [&] { return clock.sleepFor(Clock::Duration::max(), token); });
  std::this_thread::sleep_for(10ms);
  token.cancel();
  EXPECT_FALSE(slept.get());
}

TEST(SystemClock, CancelledTokenWinsOverAnyDuration) {
  SystemClock clock;
  CancellationToken cancelled;
  cancelled.cancel();
  CancellationToken live;
  struct Case { Clock::Duration duration; const CancellationToken& token; bool want; };
  for (auto [duration, token, want] : std::vector<Case>{{kLong, cancelled, false},
                                                        {0s, cancelled, false},
                                                        {-1s, cancelled, false},
                                                        {Clock::Duration::min(), cancelled, false},
                                                        {0s, live, true},
                                                        {-1s, live, true},
                                                        {Clock::Duration::min(), live, true}}) {
    SCOPED_TRACE(duration.count());
    auto start = Steady::now();
    EXPECT_EQ(clock.sleepFor(duration, token), want);
    EXPECT_LT(Steady::now() - start, 5s);
  }
}

TEST(ManualClock, SleepAdvancesTimeAtOnceUnlessCancelled) {
  auto start = Date{} + 1000h;
  ManualClock clock(start);
  CancellationToken token;
  auto wallStart = Steady::now();
  EXPECT_TRUE(clock.sleepFor(1500ms, token));
  EXPECT_TRUE(clock.sleepFor(kLong, token));
  EXPECT_LT(Steady::now() - wallStart, 5s);
  EXPECT_EQ(clock.now(), start + 1500ms + kLong);

  token.cancel();
  // A refused sleep adds nothing: time stays at start + 31.5 s, not 32.5 s.
  EXPECT_FALSE(clock.sleepFor(1s, token));
  EXPECT_EQ(clock.now(), start + 1500ms + kLong);
}

TEST(ManualClock, TimeNeverRunsBackwards) {
  ManualClock clock(Date{} + 10s);
  CancellationToken token;
  clock.advance(-5s);
  // True because the token is live, although no time passes.
  EXPECT_TRUE(clock.sleepFor(-5s, token));
  EXPECT_EQ(clock.now(), Date{} + 10s);
  clock.advance(250ms);
  EXPECT_EQ(clock.now(), Date{} + 10250ms);
}

TEST(ManualClock, SleepsFromSeveralThreadsAllCount) {
  ManualClock clock;
  CancellationToken token;
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 4; ++i)
    sleepers.emplace_back([&] {
      for (int j = 0; j < 250; ++j) EXPECT_TRUE(clock.sleepFor(1ms, token));
    });
  for (auto& sleeper : sleepers) sleeper.join();
  // 4 threads of 250 sleeps of 1 ms make 1000 ms; an update lost between threads would leave less.
  EXPECT_EQ(clock.now(), Date{} + 1s);
}

}  // namespace
}  // namespace quarnel::base

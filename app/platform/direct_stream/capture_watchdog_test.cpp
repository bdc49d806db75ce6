/*
 * Drives the watchdog through simulated time and records each requested action with the second it
 * came at. The executor is never run and the loop never started, so the rounds called by hand are
 * the only ones. Checks fall on even seconds, which decides when a threshold is first seen as
 * passed.
 */
#include "app/platform/direct_stream/capture_watchdog.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarnel::platform::direct_stream {
namespace {

using namespace std::chrono_literals;
using Action = CaptureWatchdog::Action;

// Runs the watchdog's rounds by hand: every two seconds of the manual clock, one tick.
struct WatchdogRig {
  base::IoContextExecutor executor;
  base::ManualClock clock;
  CaptureWatchdog watchdog{executor, clock};
  std::vector<std::pair<int, Action>> actions;  // second of the action, action
  bool connected = true;
  bool reconnecting = false;
  int second = 0;

  WatchdogRig() {
    watchdog.isConnected = [this] { return connected; };
    watchdog.isReconnecting = [this] { return reconnecting; };
    watchdog.onReconnectNeeded = [this](Action action) { actions.emplace_back(second, action); };
    watchdog.lastFrameTime = clock.now();
  }

  // Advances two seconds at a time, delivering a frame at the listed seconds.
  void run(int seconds, const std::vector<int>& frameSeconds = {}) {
    // Time moves first, then a frame may arrive, then the check runs, so a frame listed for a
    // second has age 0 in that second's check. Odd seconds in the list would never match.
    for (int step = 0; step < seconds / 2; ++step) {
      clock.advance(2s);
      second += 2;
      for (int frame : frameSeconds) {
        if (frame == second) {
          watchdog.lastFrameTime = clock.now();
          watchdog.softReconnectAttempted = false;
        }
      }
      watchdog.tick();
    }
  }
};

TEST(CaptureWatchdogTest, FramesEveryFourSecondsNeverTriggerAnAction) {
  WatchdogRig rig;
  rig.run(40, {4, 8, 12, 16, 20, 24, 28, 32, 36, 40});
  EXPECT_TRUE(rig.actions.empty());
}

TEST(CaptureWatchdogTest, AGapOfSixSecondsGivesOneSoftAction) {
  WatchdogRig gap;
  // The frame at 2 is 4 seconds old at second 6, below the limit of 5, and 6 seconds old at second
  // 8. The frame at 10 comes before a hard action is due.
  gap.run(14, {2, 10, 12, 14});
  ASSERT_EQ(gap.actions.size(), 1u);
  EXPECT_EQ(gap.actions[0], std::make_pair(8, Action::soft));
}

TEST(CaptureWatchdogTest, AStallPastTenSecondsFollowsTheSoftActionWithAHardOne) {
  WatchdogRig rig;
  rig.run(12);
  ASSERT_EQ(rig.actions.size(), 2u);
  EXPECT_EQ(rig.actions[0], std::make_pair(6, Action::soft));
  EXPECT_EQ(rig.actions[1], std::make_pair(12, Action::hard));
}

TEST(CaptureWatchdogTest, TakesNoActionWhileReconnectingOrDisconnected) {
  WatchdogRig reconnecting;
  reconnecting.reconnecting = true;
  // Thirty seconds is well past both limits, so only the provider's answer holds the actions back.
  reconnecting.run(30);
  EXPECT_TRUE(reconnecting.actions.empty());
  WatchdogRig disconnected;
  disconnected.connected = false;
  disconnected.watchdog.isConnected = nullptr;  // an absent provider counts as false too
  disconnected.run(30);
  EXPECT_TRUE(disconnected.actions.empty());
}

}  // namespace
}  // namespace quarnel::platform::direct_stream

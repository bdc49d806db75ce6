// The launch's orphaned-device pass runs off the main loop: while it waits for an emulator an
// earlier run left behind to stop, the window's loop goes on serving what is posted to it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/platform/boot_ledger.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/shell/platform_services.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::shell {
namespace {

using namespace std::chrono_literals;

// Manual time whose sleeps hold until the test opens the gate (or, should the pass run where
// the test itself waits, until a few real seconds have gone, so the test fails instead of
// hanging). Once open, each sleep lets a little real time pass, so a signalled stand-in has
// ended before the next look.
class GatedClock final : public base::Clock {
 public:
  base::Date now() const override { return manual_.now(); }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    {
      std::unique_lock lock(mutex_);
      if (!sleeper_) sleeper_ = std::this_thread::get_id();
      changed_.notify_all();
      if (!changed_.wait_for(lock, 3s, [&] { return open_; })) open_ = true;
    }
    std::this_thread::sleep_for(50ms);
    return manual_.sleepFor(duration, token);
  }
  // The thread of the first sleep, once there was one.
  std::optional<std::thread::id> waitForSleeper() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 20s, [&] { return sleeper_.has_value(); });
    return sleeper_;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  base::ManualClock manual_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::thread::id> sleeper_;
  bool open_ = false;
};

TEST(OrphanedDevicePassTest, StopsALeftOverEmulatorOnAWorkerWhileTheMainLoopGoesOn) {
  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  auto orphan = testing::AndroidStandIn::uniqueAVDName("Orphan");
  android.defineAVD(orphan, {{"ignoreQuit", true}});  // only the later signal ends it
  android.startEmulatorProcess(orphan);
  ASSERT_TRUE(android.waitForDevice(orphan));
  platform::BootLedger::record("avd-" + orphan);

  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  auto main = std::make_shared<testing::ManualExecutor>();
  auto clock = std::make_shared<GatedClock>();
  DeviceListServices lists({.main = *main, .clock = *clock, .claims = claimsInstance.registry});
  PlatformServices platform({.baseRoot = home.root() / "Quarnel",
                             .mainExecutor = main,
                             .clock = clock,
                             .transport = nullptr,
                             .claims = claimsInstance.registry,
                             .deviceLists = lists,
                             .idToken = [] { return std::optional<std::string>(); }});
  bool finished = false;
  platform.shutDownOrphanedDevicesAfterLaunch(nullptr, [&] { finished = true; });
  main->runDue();

  // The kill is waiting for the emulator to go, on a thread that is not the main loop's.
  const auto sleeper = clock->waitForSleeper();
  ASSERT_TRUE(sleeper);
  EXPECT_NE(*sleeper, std::this_thread::get_id());
  bool served = false;
  main->post([&] { served = true; });
  EXPECT_TRUE(main->runUntil([&] { return served; }, 5s));
  EXPECT_FALSE(finished);

  clock->open();
  ASSERT_TRUE(main->runUntil([&] { return finished; }, 60s));
  EXPECT_TRUE(platform::BootLedger::entries("avd-").empty());
  EXPECT_TRUE(platform.emulators().runningAVDNames().empty());
}

// The pass may run after this run has booted an emulator and let its claim go: that one is
// this run's own, not an orphan.
TEST(OrphanedDevicePassTest, LeavesAnEmulatorThisRunBootedRunningWhileUnclaimed) {
  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  const auto own = testing::AndroidStandIn::uniqueAVDName("Own");
  android.defineAVD(own);

  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  auto main = std::make_shared<testing::ManualExecutor>();
  auto clock = std::make_shared<base::ManualClock>();
  DeviceListServices lists({.main = *main, .clock = *clock, .claims = claimsInstance.registry});
  PlatformServices platform({.baseRoot = home.root() / "Quarnel",
                             .mainExecutor = main,
                             .clock = clock,
                             .transport = nullptr,
                             .claims = claimsInstance.registry,
                             .deviceLists = lists,
                             .idToken = [] { return std::optional<std::string>(); }});
  ASSERT_TRUE(platform.emulators().startEmulator(own));
  ASSERT_TRUE(platform.emulators().waitForBoot(own, 30));
  platform.emulators().release(own);
  ASSERT_EQ(platform::BootLedger::entries("avd-"), std::vector<std::string>{own});

  bool finished = false;
  platform.shutDownOrphanedDevicesAfterLaunch(nullptr, [&] { finished = true; });
  ASSERT_TRUE(main->runUntil([&] { return finished; }, 60s));
  EXPECT_EQ(platform.emulators().runningAVDNames(), std::set<std::string>{own});
}

}  // namespace
}  // namespace quarnel::shell

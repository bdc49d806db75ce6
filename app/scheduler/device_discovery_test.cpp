/*
 * Runs real device loads against a deliberately slow adb to check which thread the callback uses
 * and what happens when the loader ends first. A manual executor plays the main loop, so nothing
 * posted back runs until a test pumps it.
 */
#include "app/scheduler/device_discovery.hpp"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/platform/testing/settings_device_rig.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::scheduler {
namespace {

// The schedule editor's device load over the stand-in Android tools, whose `adb devices`
// answers slowly, as a busy adb server does.
struct DeviceDiscoveryLoad : ::testing::Test, platform::internal::SettingsDeviceRig {
  DeviceDiscoveryLoad() {
    android.defineAVD(running);
    android.defineAVD(idle);
    android.addRunningDevice(running);
    // Long enough that a load is still under way when the first test looks for an early result.
    android.slowDownDeviceListing(std::chrono::milliseconds(1500));
  }

  std::string running = testing::AndroidStandIn::uniqueAVDName("Pixel");
  std::string idle = testing::AndroidStandIn::uniqueAVDName("Tablet");
  testing::ManualExecutor main;
  // Declared last, so it is destroyed first, while the executor and the rig its worker uses still
  // exist.
  DeviceDiscovery discovery{{.simulators = simulators, .emulators = emulators, .processRunner = runner}, main};
};

TEST_F(DeviceDiscoveryLoad, TheToolsRunOffTheMainLoopAndTheListComesBackThere) {
  const auto mainThread = std::this_thread::get_id();
  std::optional<std::vector<DiscoveredDevice>> listed;
  bool onMain = false;
  discovery.discover(core::TargetPlatform::android, [&](std::vector<DiscoveredDevice> devices) {
    onMain = std::this_thread::get_id() == mainThread;
    listed = std::move(devices);
  });
  main.runDue();  // the main loop is free while adb lists
  EXPECT_FALSE(listed);

  ASSERT_TRUE(main.runUntil([&] { return listed.has_value(); }));
  EXPECT_TRUE(onMain);
  ASSERT_EQ(listed->size(), 2u);
  for (const auto& device : *listed) {
    SCOPED_TRACE(device.name);
    // The started AVD must come back as running and the other as not, in whatever order they are
    // listed.
    EXPECT_EQ(device.running, device.name == running);
  }
}

TEST_F(DeviceDiscoveryLoad, AListThatComesAfterTheDiscoveryEndedIsDropped) {
  bool called = false;
  auto early = std::make_unique<DeviceDiscovery>(
      DeviceSources{.simulators = simulators, .emulators = emulators, .processRunner = runner}, main);
  early->discover(core::TargetPlatform::android, [&](std::vector<DiscoveredDevice>) { called = true; });
  early.reset();  // waits for the tools, drops their answer
  // Runs whatever the worker posted before it ended; without this the callback could not have run
  // anyway and the check would prove nothing.
  main.runDue();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quarnel::scheduler

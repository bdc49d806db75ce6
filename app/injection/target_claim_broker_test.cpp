#include "app/injection/target_claim_broker.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/agent_device/physical_device_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "testing/manual_executor.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcode_tools/xcode_tools.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::injection {
namespace {

// Stateless: one runner serves every test here.
const platform::ProcessRunner runner;

using Kind = platform::ActiveTarget::Kind;

struct BrokerTest : ::testing::Test {
  testing::TemporaryHome home;
  // The device service runs devicectl by name from PATH; the simctl stand-in comes after it so
  // that the simulator service's fixed xcrun path reaches simctl.
  testing::XcodeToolsStandIn deviceTools;
  testing::XcrunStandIn xcrun;
  testing::AndroidStandIn android;
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  testing::PacedClock clock;
  testing::ManualExecutor emulatorsMain;
  platform::SimulatorDiscoveryService simulators{runner, claims, clock, emulatorsMain};
  platform::EmulatorLifecycleManager emulators{runner, claims, clock, emulatorsMain};
  agent_device::PhysicalDeviceService devices{runner, claims, clock, emulatorsMain};
  DiscoveryServiceClaimBroker broker{simulators, devices, emulators};
};

TEST_F(BrokerTest, GivesTheServicesErrorOrTheKindsFixedReason) {
  EXPECT_EQ(broker.claimFailureReason(Kind::physicalDevice), "device unavailable or claimed by another window");
  deviceTools.setScript({{"pair", {1}}});
  EXPECT_FALSE(broker.claim(Kind::physicalDevice, "PHONE", 5));
  EXPECT_EQ(broker.claimFailureReason(Kind::physicalDevice), "Pairing failed \u2014 tap Trust on your iPhone and retry");
  EXPECT_FALSE(broker.isHeld(Kind::physicalDevice, "PHONE"));
  EXPECT_EQ(broker.claimFailureReason(Kind::simulator), "simulator unavailable or claimed by another window");
  EXPECT_EQ(broker.claimFailureReason(Kind::androidEmulator), "emulator unavailable or claimed by another window");
}

TEST_F(BrokerTest, HeldMeansHeldByThisProcess) {
  testing::TestInstance otherInstanceInstance{home.root() / "Quarnel", claimsClock, "Window B"};
  instances::ClaimsRegistry& otherInstance = otherInstanceInstance.registry;
  auto foreign = otherInstance.tryAcquire(platform::ClaimKind::simulator, "SIM-1", platform::kDeviceClaimLeaseSeconds, {});
  EXPECT_FALSE(broker.isHeld(Kind::simulator, "SIM-1"));
  EXPECT_FALSE(broker.claim(Kind::simulator, "SIM-1", 0));
  EXPECT_EQ(broker.claimFailureReason(Kind::simulator), "Simulator is already in use by Window B.");
  auto foreignPhone =
      otherInstance.tryAcquire(platform::ClaimKind::device, "PHONE-B", platform::kDeviceClaimLeaseSeconds, {});
  ASSERT_TRUE(foreignPhone);
  EXPECT_FALSE(broker.claim(Kind::physicalDevice, "PHONE-B", 5));
  EXPECT_FALSE(broker.isHeld(Kind::physicalDevice, "PHONE-B"));
  EXPECT_EQ(broker.claimFailureReason(Kind::physicalDevice), "Device is already in use by Window B.");

  deviceTools.setScript({{"devices", {{"result", {{"devices", nlohmann::json::array()}}}}}});
  ASSERT_TRUE(broker.claim(Kind::physicalDevice, "PHONE", 5));
  ASSERT_TRUE(broker.claim(Kind::physicalDevice, "PHONE", 5));
  EXPECT_EQ(devices.referenceCount("PHONE"), 2);
  EXPECT_EQ(deviceTools.invocations().front(),
            (std::vector<std::string>{"devicectl", "manage", "pair", "--device", "PHONE"}));
  broker.release(Kind::physicalDevice, "PHONE");
  EXPECT_TRUE(broker.isHeld(Kind::physicalDevice, "PHONE"));
  broker.release(Kind::physicalDevice, "PHONE");
  EXPECT_FALSE(broker.isHeld(Kind::physicalDevice, "PHONE"));
}

TEST_F(BrokerTest, AnEmulatorClaimIgnoresTheTimeOut) {
  auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  android.defineAVD(avd);
  android.addRunningDevice(avd);  // started outside the application: refused at once
  auto before = clock.elapsedSeconds();
  EXPECT_FALSE(broker.claim(Kind::androidEmulator, avd, 20));
  EXPECT_EQ(clock.elapsedSeconds(), before);
  EXPECT_TRUE(broker.claimFailureReason(Kind::androidEmulator).starts_with("The emulator '" + avd + "' is already running outside"));
  EXPECT_FALSE(broker.isHeld(Kind::androidEmulator, avd));
}

}  // namespace
}  // namespace quarnel::injection

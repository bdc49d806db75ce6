#include "app/platform/process_runner.hpp"
#include "app/injection/target_claim_broker.hpp"

#include <gtest/gtest.h>

#include <map>

#include "app/platform/held_claims.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"
#include "testing/instances/test_instance.hpp"

namespace quarnel::injection {
namespace {

// Stateless: one runner serves every test here.
const platform::ProcessRunner runner;

using Kind = platform::ActiveTarget::Kind;

// The physical-device claims, kept by reference count the way the device service keeps them.
struct CountingDeviceClaims final : PhysicalDeviceClaims {
  std::map<std::string, int> held;
  std::optional<std::string> error;
  bool refuse = false;
  bool claim(const std::string& udid) override {
    if (refuse) return false;
    ++held[udid];
    return true;
  }
  void release(const std::string& udid) override {
    if (held.contains(udid) && --held[udid] == 0) held.erase(udid);
  }
  bool isHeld(const std::string& udid) const override { return held.contains(udid); }
  std::optional<std::string> lastError() const override { return error; }
};

struct BrokerTest : ::testing::Test {
  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  testing::AndroidStandIn android;
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  testing::PacedClock clock;
  platform::SimulatorDiscoveryService simulators{runner, claims, clock};
  platform::EmulatorLifecycleManager emulators{runner, claims, clock};
  CountingDeviceClaims devices;
  DiscoveryServiceClaimBroker broker{simulators, devices, emulators};
};

TEST_F(BrokerTest, GivesTheServicesErrorOrTheKindsFixedReason) {
  devices.refuse = true;
  EXPECT_FALSE(broker.claim(Kind::device, "PHONE", 5));
  EXPECT_EQ(broker.claimFailureReason(Kind::device), "device unavailable or claimed by another window");
  devices.error = "The iPhone is locked.";
  EXPECT_EQ(broker.claimFailureReason(Kind::device), "The iPhone is locked.");
  EXPECT_EQ(broker.claimFailureReason(Kind::simulator), "simulator unavailable or claimed by another window");
  EXPECT_EQ(broker.claimFailureReason(Kind::emulator), "emulator unavailable or claimed by another window");
}

TEST_F(BrokerTest, HeldMeansHeldByThisProcess) {
  testing::TestInstance otherInstanceInstance{home.root() / "Quarnel", claimsClock, "Window B"};
  instances::ClaimsRegistry& otherInstance = otherInstanceInstance.registry;
  auto foreign = otherInstance.tryAcquire(platform::ClaimKind::simulator, "SIM-1", platform::kDeviceClaimLeaseSeconds, {});
  EXPECT_FALSE(broker.isHeld(Kind::simulator, "SIM-1"));
  EXPECT_FALSE(broker.claim(Kind::simulator, "SIM-1", 0));
  EXPECT_EQ(broker.claimFailureReason(Kind::simulator), "Simulator is already in use by Window B.");

  ASSERT_TRUE(devices.claim("PHONE"));
  ASSERT_TRUE(devices.claim("PHONE"));
  broker.release(Kind::device, "PHONE");
  EXPECT_TRUE(broker.isHeld(Kind::device, "PHONE"));
  broker.release(Kind::device, "PHONE");
  EXPECT_FALSE(broker.isHeld(Kind::device, "PHONE"));
}

TEST_F(BrokerTest, AnEmulatorClaimIgnoresTheTimeOut) {
  auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  android.defineAVD(avd);
  android.addRunningDevice(avd);  // started outside the application: refused at once
  auto before = clock.elapsedSeconds();
  EXPECT_FALSE(broker.claim(Kind::emulator, avd, 20));
  EXPECT_EQ(clock.elapsedSeconds(), before);
  EXPECT_TRUE(broker.claimFailureReason(Kind::emulator).starts_with("The emulator '" + avd + "' is already running outside"));
  EXPECT_FALSE(broker.isHeld(Kind::emulator, avd));
}

}  // namespace
}  // namespace quarnel::injection

#include <gtest/gtest.h>

#include "app/platform/boot_ledger.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "testing/manual_executor.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;

using nlohmann::json;

json simulator(const std::string& udid, const std::string& state) {
  return {{"udid", udid}, {"name", "iPhone " + udid}, {"state", state}, {"isAvailable", true}};
}

struct OrphanShutdownTest : ::testing::Test {
  // `environment`: what a case names beyond the stand-in's, before the claims instances start
  // their bus threads, which read the environment.
  explicit OrphanShutdownTest(testing::EnvironmentEntries environment = {}) : caseEntries_(std::move(environment)) {}
  testing::EnvironmentEntries caseEntries_;
  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  testing::AndroidStandIn android;
  testing::ScopedEnvironments forTheCase{caseEntries_};
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  testing::TestInstance otherInstanceInstance{home.root() / "Quarnel", claimsClock, "Window B"};
  instances::ClaimsRegistry& otherInstance = otherInstanceInstance.registry;
  testing::PacedClock clock;
  testing::ManualExecutor emulatorsMain;
  EmulatorLifecycleManager emulators{testRunner, claims, clock, emulatorsMain};
};

TEST_F(OrphanShutdownTest, ShutsDownOnlyMarkedRunningUnclaimedSimulators) {
  xcrun.setSimulators({{"devices",
                        {{"com.apple.CoreSimulator.SimRuntime.iOS-18-2",
                          {simulator("USER", "Booted"), simulator("GONE", "Shutdown"), simulator("HELD", "Booted"),
                           simulator("KEEP", "Booted"), simulator("ORPHAN", "Booted")}}}}});
  for (auto udid : {"GONE", "HELD", "KEEP", "ORPHAN"}) BootLedger::record(std::string("sim-") + udid);
  auto held = otherInstance.tryAcquire(ClaimKind::simulator, "HELD", kDeviceClaimLeaseSeconds, {});
  BootLedger::shutdownOrphans(testRunner, std::string("KEEP"), claims, emulators);

  EXPECT_EQ(xcrun.stateOf("USER"), "Booted");
  EXPECT_EQ(xcrun.stateOf("HELD"), "Booted");
  EXPECT_EQ(xcrun.stateOf("KEEP"), "Booted");
  EXPECT_EQ(xcrun.stateOf("ORPHAN"), "Shutdown");
  auto left = BootLedger::entries("sim-");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"HELD", "KEEP"}));
}

// The listing is read whatever simctl's exit status, and a booted device counts by its state
// and UDID alone: one without a name is shut down like any other.
TEST_F(OrphanShutdownTest, ReadsTheListingWhateverTheExitStatusAndNeedsNoDeviceName) {
  xcrun.setSimulators({{"devices",
                        {{"com.apple.CoreSimulator.SimRuntime.iOS-18-2",
                          {simulator("ORPHAN", "Booted"), {{"udid", "NONAME"}, {"state", "Booted"}},
                           {{"state", "Booted"}}}}}},
                       {"listExitStatus", 1}});
  for (auto udid : {"ORPHAN", "NONAME"}) BootLedger::record(std::string("sim-") + udid);
  BootLedger::shutdownOrphans(testRunner, std::nullopt, claims, emulators);

  EXPECT_EQ(xcrun.stateOf("ORPHAN"), "Shutdown");
  EXPECT_EQ(xcrun.stateOf("NONAME"), "Shutdown");
  EXPECT_TRUE(BootLedger::entries("sim-").empty());
}

struct OrphanShutdownWithoutAdb : OrphanShutdownTest {
  OrphanShutdownWithoutAdb() : OrphanShutdownTest({{"QUARNEL_ADB_PATH", "/nonexistent/adb"}}) {}
};

TEST_F(OrphanShutdownWithoutAdb, AnUnreadableListingDropsEverySimulatorMarker) {
  xcrun.setSimulators({{"devices", json::object()}, {"listFails", true}});
  BootLedger::record("sim-A");
  BootLedger::record("avd-Pixel");
  BootLedger::shutdownOrphans(testRunner, std::nullopt, claims, emulators);
  EXPECT_TRUE(BootLedger::entries("sim-").empty());
  EXPECT_EQ(BootLedger::entries("avd-"), std::vector<std::string>{"Pixel"});  // no adb: emulators untouched
  for (const auto& call : xcrun.invocations()) EXPECT_NE(call[1], "shutdown");
}

TEST_F(OrphanShutdownTest, KillsAMarkedRunningUnclaimedEmulatorAndForgetsStaleOnes) {
  auto orphan = testing::AndroidStandIn::uniqueAVDName("Orphan");
  android.defineAVD(orphan);
  android.startEmulatorProcess(orphan);
  ASSERT_TRUE(android.waitForDevice(orphan));
  BootLedger::record("avd-" + orphan);
  BootLedger::record("avd-NotRunning");
  BootLedger::shutdownOrphans(testRunner, std::nullopt, claims, emulators);
  EXPECT_TRUE(BootLedger::entries("avd-").empty());
  EXPECT_TRUE(emulators.runningAVDNames().empty());
}

}  // namespace
}  // namespace quarnel::platform

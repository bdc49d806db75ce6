#include "app/platform/platform_configuration_service.hpp"

#include <gtest/gtest.h>

#include <map>

#include "app/platform/process_runner.hpp"
#include "app/platform/testing/platform_rig.hpp"
#include "base/files.hpp"
#include "base/user_defaults.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
[[maybe_unused]] const platform::ProcessRunner runner;

using nlohmann::json;
using Side = PlatformGeometry::ToolbarSide;
using quarnel::testing::kStandinRuntime;

json simulator(const std::string& udid, const std::string& name, const std::string& state) {
  return {{"udid", udid}, {"name", name}, {"state", state}, {"isAvailable", true}};
}

struct ConfigurationTest : ::testing::Test, internal::PlatformRig {
  int saves = 0;
  // The callback counts saves, which lets a test tell a skipped write from one that stored the
  // same value again.
  projects::ProjectSettingsStorage settings{[this](const std::filesystem::path&, const std::filesystem::path&) { ++saves; }};

  // Without a storage, loadPlatform would use its fallback and persistPlatformToProject would
  // return at once.
  void SetUp() override { configuration.projectSettings = &settings; }
};

TEST_F(ConfigurationTest, ThePlatformDrivesTheRouterAndTheGeometry) {
  // No platform has been set yet, so these values come from the constructor's own computation.
  EXPECT_EQ(configuration.currentGeometry(), (PlatformGeometry{55, 0, 0, 0, Side::none, 0, 0, 0}));
  configuration.setCurrentPlatform(TargetPlatform::android);
  EXPECT_EQ(router.currentPlatform, TargetPlatform::android);
  EXPECT_EQ(configuration.currentGeometry(), (PlatformGeometry{24, 0, 0, 52, Side::right, 0, 0, 0}));
  // The router is moved away by hand, so that a repeated write of android would show up in the
  // check below.
  router.currentPlatform = TargetPlatform::iOS;
  configuration.setCurrentPlatform(TargetPlatform::android);  // the same value: nothing happens
  EXPECT_EQ(router.currentPlatform, TargetPlatform::iOS);
  configuration.setCurrentPlatform(TargetPlatform::iOS);
  configuration.isiPhoneMirroringEnabled = true;
  // Setting the flag does not recompute anything, and the platform is already iOS, so the geometry
  // has to be asked for explicitly.
  configuration.recomputeGeometry();
  EXPECT_EQ(configuration.currentGeometry(), (PlatformGeometry{57, 0, 0, 0, Side::none, 11, 11, 2}));
}

TEST_F(ConfigurationTest, CreationForgetsThePlatformOnceKeptInTheUserDefaults) {
  auto defaults = base::UserDefaults::standard();
  defaults.setString("AnalysisViewModel.currentPlatform", "android");
  defaults.setString("Other.key", "kept");
  // The rig's own service was built before the key existed, so a second one is needed to see the
  // removal happen in the constructor.
  PlatformConfigurationService another{runner, router, simulators, emulators, claims};
  EXPECT_FALSE(defaults.contains("AnalysisViewModel.currentPlatform"));
  // A neighbouring key survives, which shows that the defaults are not cleared as a whole.
  EXPECT_EQ(defaults.string("Other.key"), "kept");
}

TEST_F(ConfigurationTest, AnEmulatorTargetClearsBothUDIDsAndKeepsTheHostname) {
  configuration.activeSimulatorUDID = "SIM";
  configuration.physicalDeviceUDID = "PHONE";
  configuration.physicalDeviceHostname = "phone.local";
  configuration.applyActiveTarget({ActiveTarget::Kind::androidEmulator, "Pixel_7", "Pixel 7"});
  EXPECT_EQ(configuration.currentPlatform(), TargetPlatform::android);
  EXPECT_EQ(configuration.simulatorName, "Pixel 7");
  EXPECT_FALSE(configuration.activeSimulatorUDID);
  EXPECT_FALSE(configuration.physicalDeviceUDID);
  EXPECT_EQ(configuration.physicalDeviceHostname, "phone.local");
  // Going back to a simulator must restore iOS as well as the UDID, not just fill in the key.
  configuration.applyActiveTarget({ActiveTarget::Kind::simulator, "SIM-2", "iPhone 16"});
  EXPECT_EQ(configuration.currentPlatform(), TargetPlatform::iOS);
  EXPECT_EQ(configuration.activeSimulatorUDID, "SIM-2");
}

TEST_F(ConfigurationTest, ResolvesTheMeantSimulator) {
  xcrun.setSimulators({{"devices", {{kStandinRuntime, {simulator("A", "iPhone 15", "Booted"), simulator("B", "iPhone 16", "Booted")}}}}});
  // A blank pick must be passed over in favour of the last build.
  configuration.activeSimulatorUDID = "  \n";
  configuration.lastBuildSimulatorUDID = [] { return std::optional<std::string>("BUILT"); };
  EXPECT_EQ(configuration.resolveSimulatorUDID(), "BUILT");
  // An empty function removes the build rule, which leaves the booted list to decide.
  configuration.lastBuildSimulatorUDID = nullptr;
  configuration.simulatorName = "iPhone 16";
  EXPECT_EQ(configuration.resolveSimulatorUDID(), "B");
  // No booted device has this name and two are booted, so neither the name rule nor the
  // lone-device rule applies.
  configuration.simulatorName = "iPad";
  EXPECT_EQ(configuration.resolveSimulatorUDID(), std::nullopt);
  EXPECT_EQ(configuration.ensureSimulator(true), std::nullopt);  // ambiguous: nothing is booted
  EXPECT_EQ(xcrun.stateOf("A"), "Booted");
}

TEST_F(ConfigurationTest, ProvisionsTheFirstSimulatorNoOtherWindowHolds) {
  xcrun.setSimulators({{"devices",
                        {{kStandinRuntime, {simulator("A", "iPhone 15", "Shutdown"), simulator("B", "iPhone 16", "Shutdown"),
                                     simulator("C", "iPhone SE", "Shutdown")}}}}});
  // A second window on the rig's clock, with a registry of its own, plays the other holder.
  testing::TestInstance other{home.root() / "Quarnel", claimsClock, "Window B"};
  ClaimsRegistry& otherInstance = other.registry;
  auto held = otherInstance.tryAcquire(ClaimKind::simulator, "A", kDeviceClaimLeaseSeconds, {});
  // Matches no device, and all three are shut down, so the plain lookup has to come back empty.
  configuration.simulatorName = "nothing booted";
  EXPECT_EQ(configuration.ensureSimulator(false), std::nullopt);
  // Drops the calls of the lookup above, so that the shutdown searched for below belongs to the
  // provisioning.
  xcrun.clearInvocations();
  // A is held by the other window, B is the next free one and boots, so C is never reached.
  EXPECT_EQ(configuration.ensureSimulator(true), "B");
  EXPECT_EQ(configuration.activeSimulatorUDID, "B");
  EXPECT_TRUE(simulators.holdsClaim("B"));
  EXPECT_EQ(xcrun.stateOf("B"), "Booted");
  bool shutdownFirst = false;
  // B was listed as shut down from the start, yet the call is expected, because the service
  // decides by sessionFreshUDIDs and not by the listed state.
  for (const auto& call : xcrun.invocations()) shutdownFirst |= call == std::vector<std::string>{"simctl", "shutdown", "B"};
  EXPECT_TRUE(shutdownFirst);
}

TEST_F(ConfigurationTest, AnEmulatorIsAvailableOnlyWhenExactlyOneRuns) {
  auto first = testing::AndroidStandIn::uniqueAVDName("One");
  auto second = testing::AndroidStandIn::uniqueAVDName("Two");
  android.defineAVD(first);
  android.defineAVD(second);
  android.addRunningDevice(first);
  // One emulator already runs, so the answer is true without starting the second AVD, although
  // provisioning is allowed.
  EXPECT_TRUE(configuration.ensureAndroidEmulator(true));
  android.addRunningDevice(second);
  EXPECT_FALSE(configuration.ensureAndroidEmulator(true));
  // Neither call may leave a start under way or a claim behind, as both were answered from the
  // running emulators.
  EXPECT_FALSE(emulators.isStartingEmulator.value());
  EXPECT_TRUE(claims.holders(ClaimKind::emulator).empty());
}

TEST_F(ConfigurationTest, LoadsAndPersistsThePlatformOfTheOpenProject) {
  std::filesystem::path folder = home.root() / "Project";
  std::filesystem::create_directories(folder);
  auto file = projects::ProjectSettingsStorage::settingsFile(folder);
  // Where this machine drives Android, starting from iOS makes the load prove that it really
  // changes the platform.
  configuration.setCurrentPlatform(TargetPlatform::iOS);
  configuration.loadPlatform(folder);  // no settings: the platform this machine drives
  EXPECT_EQ(configuration.currentPlatform(), kPlatformThatRunsHere);
  configuration.currentProjectPathProvider = [&] { return std::optional(folder); };
  configuration.persistPlatformToProject();  // what the project opens on anyway: nothing is written
  EXPECT_EQ(saves, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  // A settings file without a platform (or with a null one) chose none either.
  for (const char* stored : {R"({"applicationId": "com.shop"})", R"({"activePlatform": null})"}) {
    base::writeFileAtomically(file, stored);
    // Reset in each round, so that the second file cannot pass on the platform loaded from the
    // first.
    configuration.setCurrentPlatform(TargetPlatform::iOS);
    configuration.loadPlatform(folder);
    EXPECT_EQ(configuration.currentPlatform(), kPlatformThatRunsHere) << stored;
  }
  // The other platform is a choice, written and then opened on.
  const auto other = kPlatformThatRunsHere == TargetPlatform::iOS ? TargetPlatform::android : TargetPlatform::iOS;
  // Chosen relative to the machine, so the test stores a non-default platform wherever it runs.
  configuration.setCurrentPlatform(other);
  configuration.persistPlatformToProject();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(settings.load(folder).activePlatform, other);
  // The loop's last file held just a null platform, so the application id of the first file must
  // not reappear.
  EXPECT_EQ(settings.load(folder).applicationId, std::nullopt);
  // Moves away from the stored platform first; otherwise the load could do nothing and still pass.
  configuration.setCurrentPlatform(kPlatformThatRunsHere);
  configuration.loadPlatform(folder);
  EXPECT_EQ(configuration.currentPlatform(), other);
  // Once chosen, the platform this machine drives is written like any other.
  configuration.setCurrentPlatform(kPlatformThatRunsHere);
  // The stored platform is now the other one, so the default differs from it and counts as a
  // change: the second save.
  configuration.persistPlatformToProject();
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(settings.storedPlatform(folder), kPlatformThatRunsHere);
}

}  // namespace
}  // namespace quarnel::platform

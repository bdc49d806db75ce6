// Closing apps by name and going home, on each kind of target, against the stand-in xcrun and
// adb and an injector that records what it was asked to do.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/platform/device_claims.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::platform {
namespace {

using nlohmann::json;
using Calls = std::vector<std::string>;

class RecordingInjector : public AppCommandInjector {
 public:
  explicit RecordingInjector(bool deviceAgent) : deviceAgent_(deviceAgent) {}
  void goHome(bool skipPostDelay) override { calls.push_back(skipPostDelay ? "goHome skip" : "goHome wait"); }
  void terminateTargetApp() override { calls.push_back("terminateTargetApp"); }
  void terminateApp(const std::optional<std::string>& bundleIdentifier) override {
    calls.push_back("terminateApp " + bundleIdentifier.value_or("<none>"));
  }
  bool isDeviceAgentInjector() const override { return deviceAgent_; }
  Calls calls;

 private:
  bool deviceAgent_;
};

struct ClosingTest : ::testing::Test {
  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  std::shared_ptr<InProcessClaimTable> table = std::make_shared<InProcessClaimTable>();
  InProcessDeviceClaims claims{table, "instance-a", "Window A"};
  testing::PacedClock clock;
  SimulatorDiscoveryService simulators{claims, clock};
  EmulatorLifecycleManager emulators{claims, clock};
  PlatformCommandRouter router{clock};
  PlatformConfigurationService configuration{router, simulators, emulators, claims};

  void SetUp() override {
    clock.pace = std::chrono::milliseconds(0);
    router.setConfiguration(&configuration);
    json apps = {{"com.example.shop",
                  {{"CFBundleDisplayName", "Shop"}, {"CFBundleName", "Shop"}, {"ApplicationType", "User"}}}};
    xcrun.setSimulators({{"devices",
                          {{"com.apple.CoreSimulator.SimRuntime.iOS-18-2",
                            {{{"udid", "SIM-1"}, {"name", "iPhone 16"}, {"state", "Booted"}, {"apps", apps}}}}}}});
    configuration.activeSimulatorUDID = "SIM-1";
  }
  std::shared_ptr<RecordingInjector> install(bool deviceAgent) {
    auto injector = std::make_shared<RecordingInjector>(deviceAgent);
    router.eventInjector = injector;
    return injector;
  }
  std::vector<Calls> terminations() {
    std::vector<Calls> result;
    for (const auto& call : xcrun.invocations())
      if (call.size() > 1 && call[1] == "terminate") result.push_back(call);
    return result;
  }
};

TEST_F(ClosingTest, OnASimulatorTheNamedOrLastOpenedAppIsTerminatedThroughSimctl) {
  auto injector = install(false);
  router.terminateNamedApp(std::string("Maps"));
  router.lastOpenedAppName = " Shop";
  router.terminateNamedApp(std::nullopt);
  EXPECT_EQ(terminations(), (std::vector<Calls>{{"simctl", "terminate", "SIM-1", "com.apple.Maps"},
                                                {"simctl", "terminate", "SIM-1", "com.example.shop"}}));
  EXPECT_TRUE(injector->calls.empty());
}

TEST_F(ClosingTest, TheInjectorStopsItsOwnAppWhenTheSimulatorPathDeclines) {
  struct Case {
    const char* name;
    std::optional<std::string> appName;
  } cases[] = {{"no name and nothing opened", std::nullopt}, {"a name the simulator does not list", "Nowhere"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto injector = install(false);
    router.terminateNamedApp(c.appName);
    EXPECT_EQ(injector->calls, (Calls{"terminateTargetApp"}));
  }
  EXPECT_TRUE(terminations().empty());
}

TEST_F(ClosingTest, OnAPhysicalDeviceTheDeviceAgentGetsTheCachedIdentifierOrNone) {
  configuration.isiPhoneMirroringEnabled = true;
  configuration.physicalDeviceUDID = "PHONE-1";
  auto injector = install(true);
  router.terminateNamedApp(std::string("Shop"));
  router.terminateNamedApp(std::string("Settings"));
  router.terminateNamedApp(std::string("com.Example.Shop"));
  EXPECT_EQ(injector->calls,
            (Calls{"terminateApp <none>", "terminateApp com.apple.Preferences", "terminateApp com.Example.Shop"}));
  EXPECT_TRUE(terminations().empty());
  // Another injector in physical-device mode is not the device agent: it stops its own app.
  auto other = install(false);
  router.terminateNamedApp(std::string("Shop"));
  EXPECT_EQ(other->calls, (Calls{"terminateTargetApp"}));
}

TEST_F(ClosingTest, WithoutAnInjectorOrASimulatorNothingHappens) {
  configuration.activeSimulatorUDID.reset();
  configuration.isiPhoneMirroringEnabled = true;
  configuration.physicalDeviceUDID = "PHONE-1";
  router.terminateNamedApp(std::string("Maps"));
  router.goHome(false);
  EXPECT_TRUE(xcrun.invocations().empty());
}

TEST_F(ClosingTest, HomeGoesToTheInjectorFirstAndToAdbOnlyWithoutOne) {
  testing::AndroidStandIn android;
  auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  json scenario = {{"start", "home"}, {"launcher", "home"},
                   {"screens", {{"home", {{"package", "com.google.android.apps.nexuslauncher"}, {"elements", json::array()}}}}}};
  android.defineAVD(avd, {{"scenario", android.writeScenario("launcher.json", scenario)}});
  auto serial = android.addRunningDevice(avd);
  router.currentPlatform = TargetPlatform::android;

  auto injector = install(false);
  router.goHome(true);
  router.goHome(false);
  EXPECT_EQ(injector->calls, (Calls{"goHome skip", "goHome wait"}));
  EXPECT_TRUE(android.shellCommands(serial, true).empty());

  router.eventInjector.reset();
  router.goHome(true);
  EXPECT_EQ(android.shellCommands(serial), (std::vector<Calls>{{"input", "keyevent", "3"}}));
}

}  // namespace
}  // namespace quarnel::platform

// Closing apps by name and going home, on each kind of target, against the stand-in xcrun and
// adb and an injector that records what it was asked to do.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/platform/testing/platform_rig.hpp"
#include "testing/android/android_standin.hpp"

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

struct ClosingTest : ::testing::Test, internal::PlatformRig {

  void SetUp() override {
    bindBootedSimulator({{"com.example.shop",
                          {{"CFBundleDisplayName", "Shop"}, {"CFBundleName", "Shop"}, {"ApplicationType", "User"}}}});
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
  router.closeApp(std::string("Maps"));
  router.setLastOpenedAppName(" Shop");
  router.closeApp(std::nullopt);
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
    router.closeApp(c.appName);
    EXPECT_EQ(injector->calls, (Calls{"terminateTargetApp"}));
  }
  EXPECT_TRUE(terminations().empty());
}

TEST_F(ClosingTest, OnAPhysicalDeviceTheDeviceAgentGetsTheCachedIdentifierOrNone) {
  configuration.isiPhoneMirroringEnabled = true;
  configuration.physicalDeviceUDID = "PHONE-1";
  auto injector = install(true);
  router.closeApp(std::string("Shop"));
  router.closeApp(std::string("Settings"));
  router.closeApp(std::string("com.Example.Shop"));
  EXPECT_EQ(injector->calls,
            (Calls{"terminateApp <none>", "terminateApp com.apple.Preferences", "terminateApp com.Example.Shop"}));
  EXPECT_TRUE(terminations().empty());
  // Another injector in physical-device mode is not the device agent: it stops its own app.
  auto other = install(false);
  router.closeApp(std::string("Shop"));
  EXPECT_EQ(other->calls, (Calls{"terminateTargetApp"}));
}

TEST_F(ClosingTest, TheSimulatorPathDeclinesOffTheSimulatorAndForUnknownNames) {
  EXPECT_TRUE(router.closeSimulatorApp(std::string("Shop")));
  EXPECT_FALSE(router.closeSimulatorApp(std::string("Nowhere")));
  EXPECT_FALSE(router.closeSimulatorApp(std::string()));
  configuration.isiPhoneMirroringEnabled = true;
  EXPECT_FALSE(router.closeSimulatorApp(std::string("Maps")));
  configuration.isiPhoneMirroringEnabled = false;
  router.currentPlatform = TargetPlatform::android;
  EXPECT_FALSE(router.closeSimulatorApp(std::string("Maps")));
  EXPECT_EQ(terminations(), (std::vector<Calls>{{"simctl", "terminate", "SIM-1", "com.example.shop"}}));
}

TEST_F(ClosingTest, OnlyTheDeviceAgentOnAnIPhoneInPhysicalDeviceModeTargetsTheDevice) {
  struct Case {
    const char* name;
    TargetPlatform platform;
    bool mirroring;
    std::optional<std::string> udid;
    std::optional<bool> deviceAgent;  // none: no injector
    bool expected;
  } cases[] = {{"device agent on an iPhone", TargetPlatform::iOS, true, "PHONE-1", true, true},
               {"an empty device UDID still counts", TargetPlatform::iOS, true, "", true, true},
               {"adb injector", TargetPlatform::iOS, true, "PHONE-1", false, false},
               {"Android platform", TargetPlatform::android, true, "PHONE-1", true, false},
               {"mirroring off", TargetPlatform::iOS, false, "PHONE-1", true, false},
               {"no device UDID", TargetPlatform::iOS, true, std::nullopt, true, false},
               {"no injector", TargetPlatform::iOS, true, "PHONE-1", std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    router.currentPlatform = c.platform;
    configuration.isiPhoneMirroringEnabled = c.mirroring;
    configuration.physicalDeviceUDID = c.udid;
    std::shared_ptr<RecordingInjector> injector;
    if (c.deviceAgent) injector = install(*c.deviceAgent);
    else router.eventInjector.reset();
    EXPECT_EQ(router.targetsPhysicalDevice(), c.expected);
  }
}

TEST_F(ClosingTest, WithoutAnInjectorOrASimulatorNothingHappens) {
  configuration.activeSimulatorUDID.reset();
  configuration.isiPhoneMirroringEnabled = true;
  configuration.physicalDeviceUDID = "PHONE-1";
  router.closeApp(std::string("Maps"));
  router.goHome(false);
  EXPECT_TRUE(xcrun.invocations().empty());
}

TEST_F(ClosingTest, OnAndroidTheFocusedAppStopsWhateverTheNameSays) {
  auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  json scenario = {{"start", "shop"}, {"launcher", "home"},
                   {"screens", {{"home", {{"package", "com.google.android.apps.nexuslauncher"}, {"elements", json::array()}}},
                                {"shop", {{"package", "com.example.shop"}, {"elements", json::array()}}}}}};
  android.defineAVD(avd, {{"scenario", android.writeScenario("shop.json", scenario)}});
  auto serial = android.addRunningDevice(avd);
  router.currentPlatform = TargetPlatform::android;
  auto injector = install(false);
  router.closeApp(std::string("Maps"));
  auto commands = android.shellCommands(serial);
  EXPECT_NE(std::find(commands.begin(), commands.end(), Calls{"am", "force-stop", "com.example.shop"}), commands.end());
  EXPECT_EQ(commands.back(), (Calls{"input", "keyevent", "3"}));
  EXPECT_TRUE(injector->calls.empty());
  EXPECT_TRUE(terminations().empty());
}

TEST_F(ClosingTest, HomeGoesToTheInjectorFirstAndToAdbOnlyWithoutOne) {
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

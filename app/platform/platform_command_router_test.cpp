#include "app/platform/platform_command_router.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <thread>

#include "app/platform/testing/platform_rig.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::platform {
namespace {

using nlohmann::json;
using quarnel::testing::kStandinRuntime;

json app(const char* display, const char* type, const char* executable = "Exec") {
  return {{"CFBundleDisplayName", display}, {"CFBundleName", display}, {"CFBundleExecutable", executable},
          {"ApplicationType", type}};
}

struct RouterTest : ::testing::Test, internal::PlatformRig {

  void SetUp() override {
    bindBootedSimulator({{"com.example.shop", app("Shop", "User")},
                         {"com.example.shopadmin", app("Shop Admin", "User")},
                         {"com.apple.mobileslideshow", app("Photos", "System", "MobileSlideShow")},
                         {"com.apple.WebKit.PushBundle.ABC", app("News Clip", "User")}});
  }
  // Writes a web clip's Info.plist where the simulator SIM-1 keeps it, under the folder name.
  void writeClipInfo(const std::string& folder, const std::string& url) {
    auto clips = home.home() / "Library/Developer/CoreSimulator/Devices/SIM-1/data/Library/WebClips";
    auto directory = clips / (folder + ".webclip");
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Title</key>"
           "<string>News</string><key>URL</key><string>"
        << url << "</string></dict></plist>\n";
  }
  std::size_t listings() {
    std::size_t count = 0;
    for (const auto& call : xcrun.invocations()) count += call.size() > 1 && call[1] == "listapps";
    return count;
  }
};

TEST_F(RouterTest, ResolvesBuiltInAppsWithoutAnyTool) {
  struct Case {
    const char* name;
    const char* key;
    const char* identifier;
  } cases[] = {{"Settings", "settings", "com.apple.Preferences"},
               {"  Settings\n", "settings", "com.apple.Preferences"},
               {"SETTINGS", "settings", "com.apple.Preferences"},
               {"\u00a0Maps\u2003", "maps", "com.apple.Maps"},  // no-break and em spaces are white space too
               {"App Store", "app store", "com.apple.AppStore"},
               {"AppStore", "appstore", "com.apple.AppStore"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(router.resolveBundleIdentifier(c.name), c.identifier);
    EXPECT_EQ(router.caches().bundleIdCache.at(c.key), c.identifier);
  }
  EXPECT_EQ(PlatformCommandRouter::builtInAppIdentifiers().size(), 37u);
  EXPECT_TRUE(xcrun.invocations().empty());
}

TEST_F(RouterTest, ComparesNamesAfterFullUnicodeLowerCasing) {
  json apps = {{"com.example.ecole", app("école", "User")}, {"com.example.oil", app("ÖL Shop", "User")}};
  bindBootedSimulator(apps);
  EXPECT_EQ(router.resolveBundleIdentifier("ÉCOLE"), "com.example.ecole");
  EXPECT_EQ(router.caches().bundleIdCache.at("école"), "com.example.ecole");
  EXPECT_EQ(router.resolveBundleIdentifier("öl"), "com.example.oil");  // contained in the user app's name
  EXPECT_EQ(PlatformCommandRouter::normalizedAppName(" İSTANBUL\n"), "i\u0307stanbul");
}

TEST_F(RouterTest, PrefersExactNamesAndKeepsContainmentToUserApps) {
  EXPECT_EQ(router.resolveBundleIdentifier("shop"), "com.example.shop");
  EXPECT_EQ(router.resolveBundleIdentifier("mobileslideshow"), "com.apple.mobileslideshow");  // exact executable
  EXPECT_EQ(router.resolveBundleIdentifier("slides"), std::nullopt);                          // system: no containment
  EXPECT_EQ(router.resolveBundleIdentifier("Admin"), "com.example.shopadmin");
  EXPECT_EQ(router.resolveBundleIdentifier("news clip"), std::nullopt);                        // web clips never
}

TEST_F(RouterTest, RemembersUnresolvedNamesUntilTheCachesAreCleared) {
  EXPECT_EQ(router.resolveBundleIdentifier("Nothing Like It"), std::nullopt);
  EXPECT_EQ(router.resolveBundleIdentifier("nothing like it"), std::nullopt);
  EXPECT_EQ(listings(), 1u);
  router.clearCaches();
  EXPECT_EQ(router.resolveBundleIdentifier("Nothing Like It"), std::nullopt);
  EXPECT_EQ(listings(), 2u);

  router.cacheBundleIdentifier("clip", "com.apple.WebKit.PushBundle.ABC");
  EXPECT_EQ(router.resolveBundleIdentifier("Clip"), std::nullopt);
  EXPECT_FALSE(router.caches().bundleIdCache.contains("clip"));
  EXPECT_TRUE(router.caches().unresolvedAppNames.contains("clip"));
}

// The app listing is read in whichever property list form the tool prints it.
TEST_F(RouterTest, ReadsTheAppListingAsAnXMLPropertyListToo) {
  json apps = {{"com.example.shop", app("Shop", "User")}, {"com.apple.WebKit.PushBundle.NEWS", app("News Clip", "User")}};
  xcrun.setSimulators({{"devices",
                        {{kStandinRuntime,
                          {{{"udid", "SIM-1"}, {"name", "iPhone 16"}, {"state", "Booted"}, {"apps", apps},
                            {"appsFormat", "xml"}}}}}}});
  writeClipInfo("NEWS", "https://news.example/today");
  EXPECT_EQ(router.resolveBundleIdentifier("Shop"), "com.example.shop");
  EXPECT_EQ(router.webClipURL("news"), "https://news.example/today");
  EXPECT_EQ(listings(), 2u);
}

TEST_F(RouterTest, TakesADottedUncachedNameAsItsOwnIdentifier) {
  EXPECT_EQ(router.cachedBundleIdentifier(std::nullopt), std::nullopt);
  EXPECT_EQ(router.cachedBundleIdentifier(std::string()), std::nullopt);
  EXPECT_EQ(router.cachedBundleIdentifier(std::string("Com.Example. App")), "Com.Example. App");
  EXPECT_EQ(router.cachedBundleIdentifier(std::string("Shop")), std::nullopt);
  EXPECT_EQ(router.cachedBundleIdentifier(std::string("Maps")), "com.apple.Maps");
  EXPECT_TRUE(router.caches().bundleIdCache.empty());  // built-in answers are not cached here
  router.cacheBundleIdentifier("clip", "com.apple.WebKit.PushBundle.ABC");
  EXPECT_EQ(router.cachedBundleIdentifier(std::string("Clip")), "com.apple.WebKit.PushBundle.ABC");
  router.setLastOpenedAppName("maps");
  EXPECT_EQ(router.cachedBundleIdentifier(std::nullopt), "com.apple.Maps");
  EXPECT_TRUE(xcrun.invocations().empty());
}

TEST_F(RouterTest, ResettingForgetsCachesAndTheLastOpenedAppButKeepsTheTarget) {
  router.currentPlatform = TargetPlatform::android;
  router.cacheBundleIdentifier("shop", "com.example.shop");
  router.updateCaches([](auto& caches) { caches.unresolvedAppNames.insert("nowhere"); });
  router.updateCaches([](auto& caches) { caches.webClipURLCache["news"] = "https://news.example/"; });
  router.setLastOpenedAppName("Shop");
  router.resetCaches();
  auto caches = router.caches();
  EXPECT_TRUE(caches.bundleIdCache.empty() && caches.unresolvedAppNames.empty() && caches.webClipURLCache.empty());
  EXPECT_EQ(router.lastOpenedAppName(), std::nullopt);
  EXPECT_EQ(router.currentPlatform, TargetPlatform::android);
}

TEST_F(RouterTest, ReadsAWebClipsURLFromItsInfoFileAndRemembersIt) {
  EXPECT_EQ(router.webClipURL("News"), std::nullopt);  // the clip's Info.plist is missing
  EXPECT_TRUE(router.caches().webClipURLCache.empty());
  writeClipInfo("ABC", "https://news.example/today");
  EXPECT_EQ(router.webClipURL(" News\n"), "https://news.example/today");
  EXPECT_EQ(router.caches().webClipURLCache.at("news"), "https://news.example/today");
  auto before = listings();
  EXPECT_EQ(router.webClipURL("news"), "https://news.example/today");
  EXPECT_EQ(listings(), before);
  EXPECT_EQ(router.webClipURL("Shop"), std::nullopt);  // an app, not a clip
  configuration.activeSimulatorUDID.reset();
  router.clearCaches();
  xcrun.setSimulators({{"devices", json::object()}});
  EXPECT_EQ(router.webClipURL("News"), std::nullopt);  // no bound simulator
}

TEST_F(RouterTest, AClipMatchesWhenEitherNameHoldsTheOther) {
  json apps = {{"com.apple.WebKit.PushBundle.SHOP", app("Shop Web", "User")}};
  bindBootedSimulator(apps);
  writeClipInfo("SHOP", "https://shop.example/");
  EXPECT_EQ(router.webClipURL("shop"), "https://shop.example/");
  EXPECT_EQ(router.webClipURL("My Shop Web App"), "https://shop.example/");
  EXPECT_EQ(router.webClipURL("Groceries"), std::nullopt);
  EXPECT_EQ(listings(), 3u);
  EXPECT_TRUE(router.caches().bundleIdCache.empty());  // a clip's URL never becomes a bundle identifier
}

TEST_F(RouterTest, AClipWithAnEmptyURLOrAFolderNameOutsideTheClipsGivesNothing) {
  json apps = {{"com.apple.WebKit.PushBundle.EMPTY", app("Blank Clip", "User")},
               {"com.apple.WebKit.PushBundle.../Outside", app("Escape Clip", "User")}};
  bindBootedSimulator(apps);
  writeClipInfo("EMPTY", "");
  writeClipInfo("../Outside", "https://outside.example/");
  EXPECT_EQ(router.webClipURL("Blank"), std::nullopt);
  EXPECT_EQ(router.webClipURL("Escape"), std::nullopt);
  EXPECT_TRUE(router.caches().webClipURLCache.empty());
}

TEST_F(RouterTest, LaunchesThroughSimctlAndReportsItsFailures) {
  router.launchApp("com.example.shop");
  EXPECT_EQ(xcrun.invocations().back(), (std::vector<std::string>{"simctl", "launch", "SIM-1", "com.example.shop"}));
  try {
    router.launchApp("com.example.missing");
    FAIL();
  } catch (const SimctlCommandError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Failed to launch com.example.missing via simctl: An error was encountered processing the command "
              "(domain=FBSOpenApplicationServiceErrorDomain, code=4):\nThe request to open \"com.example.missing\" failed.\n");
  }
  configuration.activeSimulatorUDID.reset();
  configuration.simulatorName = "Other";
  auto state = xcrun.simulators();
  state["devices"][kStandinRuntime][0]["state"] = "Shutdown";
  xcrun.setSimulators(state);
  try {
    router.openURL("https://example.com");
    FAIL();
  } catch (const SimctlCommandError& error) {
    EXPECT_EQ(error.kind(), SimctlCommandError::Kind::noBoundSimulator);
    EXPECT_STREQ(error.what(), "No simulator is bound to this Quarnel window. Connect preview to a simulator, run an iOS "
                               "build, or boot only one simulator.");
  }
}

TEST_F(RouterTest, OnAndroidTerminatesTheForegroundAppWhateverTheName) {
  auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  json scenario = {{"start", "home"}, {"launcher", "home"},
                   {"screens", {{"home", {{"package", "com.google.android.apps.nexuslauncher"}, {"elements", json::array()}}}}}};
  android.defineAVD(avd, {{"scenario", android.writeScenario("launcher.json", scenario)}});
  auto serial = android.addRunningDevice(avd);
  router.currentPlatform = TargetPlatform::android;
  auto before = clock.elapsedSeconds();
  router.terminateNamedApp(std::string("Shop"));
  auto commands = android.shellCommands(serial);
  for (const auto& command : commands) EXPECT_NE(command[0], "am");
  EXPECT_EQ(commands.back(), (std::vector<std::string>{"input", "keyevent", "3"}));
  EXPECT_DOUBLE_EQ(clock.elapsedSeconds() - before, 1.5);  // postTerminateDelay, no home delay
}

TEST_F(RouterTest, FindsAnAppOnAPhysicalDeviceAndRemovesTheListingFile) {
  auto state = xcrun.simulators();
  state["physicalDevices"]["PHONE-1"]["apps"] = json::array(
      {{{"name", "Shop Admin"}, {"bundleIdentifier", "com.example.admin"}, {"builtByDeveloper", true}},
       {{"name", "Shop"}, {"bundleIdentifier", "com.example.shop"}, {"builtByDeveloper", false}},
       {{"name", "Mail Client"}, {"bundleIdentifier", "com.example.mail"}, {"builtByDeveloper", false}},
       {{"name", "Mail Helper"}, {"bundleIdentifier", "com.example.helper"}, {"builtByDeveloper", nullptr}},
       {{"name", "Mail Tools"}, {"bundleIdentifier", "com.example.tools"}, {"builtByDeveloper", "yes"}}});
  xcrun.setSimulators(state);
  EXPECT_EQ(router.resolveDeviceBundleIdentifier("SHOP ", "PHONE-1"), "com.example.shop");
  EXPECT_EQ(router.caches().bundleIdCache.at("shop"), "com.example.shop");
  EXPECT_EQ(router.resolveDeviceBundleIdentifier("admin", "PHONE-1"), "com.example.admin");
  // Neither false nor a flag of another kind counts as built by the developer.
  EXPECT_EQ(router.resolveDeviceBundleIdentifier("mail", "PHONE-1"), std::nullopt);
  EXPECT_EQ(router.resolveDeviceBundleIdentifier("shop", "NO-SUCH-PHONE"), std::nullopt);
  EXPECT_EQ(router.deviceBundleIdentifier("MAIL CLIENT", "PHONE-1"), "com.example.mail");
  EXPECT_TRUE(router.caches().unresolvedAppNames.empty());  // only the simulator lookup remembers a miss
  for (const auto& call : xcrun.invocations()) {
    ASSERT_EQ(call.size(), 8u);
    EXPECT_FALSE(std::filesystem::exists(call[7])) << call[7];
    EXPECT_TRUE(std::filesystem::path(call[7]).filename().string().starts_with("quarnel_devicectl_apps_"));
  }
}

TEST(ForegroundPackage, ReadsComponentsPackageNamesAndBareNames) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  for (const auto& [text, want] : std::vector<Case>{
           {"  mCurrentFocus=Window{3b2a1c u0 com.example.shop/com.example.shop.MainActivity}", "com.example.shop"},
           {"Recent #0: Task{1 packageName=org.sample.notes.app}", "org.sample.notes.app"},
           {"topResumedActivity: com.example.plain running", "com.example.plain"},
           {"mCurrentFocus=Window{1 u0 StatusBar}", std::nullopt},
           {"two.parts/only", std::nullopt}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(PlatformCommandRouter::foregroundPackage(text), want);
  }
}

}  // namespace
}  // namespace quarnel::platform

namespace quarnel::platform {
namespace {

struct AgentStandIn final : AppCommandInjector {
  void goHome(bool) override {}
  void terminateTargetApp() override {}
  void terminateApp(const std::optional<std::string>&) override {}
  bool isDeviceAgentInjector() const override { return true; }
};

// A step looks apps up on the engine's thread while the main loop deactivates a target (caches
// reset, a new injector) and switches the platform: neither side sees a torn cache or injector.
TEST_F(RouterTest, LookupsOnTheEngineThreadMeetResetsAndSwitchesFromTheMainLoop) {
  constexpr int kRounds = 3000;
  std::atomic<bool> done = false;
  std::thread engine([&] {
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(router.resolveBundleIdentifier(round % 2 ? "Settings" : "Maps"),
                round % 2 ? "com.apple.Preferences" : "com.apple.Maps");
      (void)router.cachedBundleIdentifier(std::nullopt);
      (void)router.targetsPhysicalDevice();
    }
    done = true;
  });
  auto agent = std::make_shared<AgentStandIn>();
  for (int round = 0; !done; ++round) {
    router.clearCaches();
    router.currentPlatform = round % 2 ? TargetPlatform::android : TargetPlatform::iOS;
    if (round % 2) {
      router.eventInjector = agent;
    } else {
      router.eventInjector.reset();
    }
  }
  engine.join();
}

// The router reads the configuration's target on the engine's thread (the bound simulator,
// whether it drives an iPhone, the platform) while the main loop picks targets and a
// provisioning worker binds the simulator it booted.
TEST_F(RouterTest, TargetReadsOnTheEngineThreadMeetTargetChangesFromOtherThreads) {
  router.eventInjector = std::make_shared<AgentStandIn>();
  constexpr int kRounds = 2000;
  std::atomic<bool> done = false;
  std::thread engine([&] {
    for (int round = 0; round < kRounds; ++round) {
      auto udid = configuration.resolveSimulatorUDID();
      EXPECT_TRUE(udid == "SIM-1" || udid == "SIM-2");
      (void)router.targetsPhysicalDevice();
      const std::string name = configuration.simulatorName;
      EXPECT_TRUE(name == "iPhone" || name == "iPhone 16" || name == "iPhone 15");
      (void)configuration.currentPlatform();
    }
    done = true;
  });
  std::thread provisioning([&] {
    for (int round = 0; !done; ++round) configuration.activeSimulatorUDID = round % 2 ? "SIM-2" : "SIM-1";
  });
  for (int round = 0; !done; ++round) {
    configuration.setCurrentPlatform(round % 2 ? TargetPlatform::android : TargetPlatform::iOS);
    configuration.isiPhoneMirroringEnabled = round % 2 == 0;
    configuration.simulatorName = round % 2 ? "iPhone 15" : "iPhone 16";
    if (round % 2) {
      configuration.physicalDeviceUDID = "PHONE-" + std::to_string(round);
    } else {
      configuration.physicalDeviceUDID.reset();
    }
  }
  engine.join();
  provisioning.join();
}

}  // namespace
}  // namespace quarnel::platform

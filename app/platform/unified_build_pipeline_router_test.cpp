#include "app/platform/unified_build_pipeline_router.hpp"

#include <gtest/gtest.h>

#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/process_runner.hpp"
#include "testing/inline_executor.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "testing/manual_executor.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/gradle/gradle_standin.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;

// Stands where xcodebuild would run: records what it was asked and answers with a fixed build.
struct RecordingIOSPipeline final : IOSBuildPipeline {
  // One entry per call, in order. The optional is kept as received, so a call with no device stays
  // distinct from one with an empty text.
  std::vector<std::optional<std::string>> udids;
  // The surrounding spaces would vanish if the router trimmed the name on its way to the result or
  // to the project.
  std::string appName = "  Shop  ";
  IOSBuildResult runPipeline(const std::string&, const std::string& bundleIdentifier,
                             const std::optional<std::string>& udid) override {
    udids.push_back(udid);
    // Echoes the requested device and bundle identifier, so the result shows what reached the
    // pipeline; CHOSEN-UDID stands in when no device was asked for.
    return {udid.value_or("CHOSEN-UDID"), "iPhone 16", appName, "/Build/Shop.app", bundleIdentifier};
  }
  void cancel() override {}
};

struct RecordingProject final : AppNamePlaceholderTarget {
  std::vector<std::string> names;
  int resolveAppNamePlaceholders(const std::string& appName) override {
    names.push_back(appName);
    return 1;
  }
};

// Members are built from top to bottom and destroyed in reverse, and later ones are constructed
// from earlier ones, so their order matters: tools and environment first, the router last.
struct UnifiedRouterTest : ::testing::Test {
  testing::TemporaryHome home;
  // The Android tools and the JDK are named before the claims instance starts its bus thread,
  // which reads the environment: a setenv beside a getenv on another thread can crash.
  testing::AndroidStandIn androidTools;
  // Only a path at this point: the Android test fills the folder through makeStandInJDK.
  std::filesystem::path jdk = home.root() / "jdk";
  testing::ScopedEnvironment javaHome{"JAVA_HOME", jdk.string()};
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  testing::PacedClock clock;
  testing::ManualExecutor emulatorsMain;
  EmulatorLifecycleManager emulators{testRunner, claims, clock, emulatorsMain};
  testing::InlineExecutor main;
  AndroidBuildPipelineService android{testRunner, emulators, JdkPlaces::onLinux(home.root() / "system"), main};
  RecordingIOSPipeline ios;
  RecordingProject project;
  UnifiedBuildPipelineRouter router{ios, android, emulators,
                                    {.currentProjectProvider = [] { return static_cast<AppNamePlaceholderTarget*>(nullptr); },
                                     .currentBoundDevice = [] { return std::optional<std::string>(); }}};
};

TEST_F(UnifiedRouterTest, ValidatesTheSettingsOfTheChosenPlatformFirst) {
  struct Case {
    BuildSettings settings;
    TargetPlatform platform;
    const char* message;
  };
  // Each row lacks something the chosen platform needs. The third has complete iOS settings but
  // chooses Android, so its message shows that the other platform's settings do not help.
  for (const auto& [settings, platform, message] : std::vector<Case>{
           {{}, TargetPlatform::iOS, "iOS project path not configured."},
           {{.xcodeProjectPath = "/p"}, TargetPlatform::iOS, "iOS Bundle Identifier not configured."},
           {{.xcodeProjectPath = "/p", .bundleIdentifier = "b"}, TargetPlatform::android, "Android project path not configured."},
           {{.androidProjectPath = "/a"}, TargetPlatform::android, "Android Application ID not configured."}}) {
    SCOPED_TRACE(message);
    try {
      router.buildAndPrepare(settings, platform);
      ADD_FAILURE() << "built";
    } catch (const UnifiedBuildError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
  // Settings are refused before any build work, so the two iOS rows never reached the pipeline.
  EXPECT_TRUE(ios.udids.empty());
}

TEST_F(UnifiedRouterTest, BuildsForIOSOnTheConfiguredOrThePreviewedSimulator) {
  router.currentProjectProvider = [&] { return &project; };
  auto result = router.buildAndPrepare({.xcodeProjectPath = "/p", .bundleIdentifier = "com.x.shop", .simulatorUDID = "SET"},
                                       TargetPlatform::iOS);
  EXPECT_EQ(result, (UnifiedBuildResult{TargetPlatform::iOS, "  Shop  ", "iPhone 16", "com.x.shop", "/Build/Shop.app",
                                        "SET", std::nullopt, std::nullopt}));
  EXPECT_EQ(result.builtAppIdentifier(), "  Shop  ") << "the open step names the app, not its bundle";
  router.currentBoundDevice = [] { return std::optional<std::string>("PREVIEW"); };
  // An empty configured UDID counts as unset, so the previewed device is used instead. Once
  // nothing is previewed either, the pipeline receives no device at all.
  router.buildAndPrepare({.xcodeProjectPath = "/p", .bundleIdentifier = "b", .simulatorUDID = ""}, TargetPlatform::iOS);
  router.currentBoundDevice = [] { return std::optional<std::string>(); };
  router.buildAndPrepare({.xcodeProjectPath = "/p", .bundleIdentifier = "b", .simulatorUDID = ""}, TargetPlatform::iOS);
  EXPECT_EQ(ios.udids, (std::vector<std::optional<std::string>>{"SET", "PREVIEW", std::nullopt}));
  EXPECT_EQ(project.names, (std::vector<std::string>{"  Shop  ", "  Shop  ", "  Shop  "}));

  // Without an open project there is nothing to hand the name to, and the build must still
  // succeed.
  router.currentProjectProvider = [] { return static_cast<AppNamePlaceholderTarget*>(nullptr); };
  EXPECT_NO_THROW(router.buildAndPrepare({.xcodeProjectPath = "/p", .bundleIdentifier = "b"}, TargetPlatform::iOS));
}

TEST_F(UnifiedRouterTest, BuildsForAndroidAndNamesTheDevice) {
  auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  androidTools.defineAVD(avd);
  androidTools.addRunningDevice(avd);
  testing::makeStandInJDK(jdk);
  auto folder = home.root() / "Shop";
  testing::makeGradleProject(folder, {{"applicationId", "com.example.shop"}});
  router.currentProjectProvider = [&] { return &project; };

  // avdName is left unset here, which yields the "Android Emulator" fallback below; the empty text
  // assigned later is reported as it stands.
  BuildSettings settings{.androidProjectPath = folder.string(), .applicationId = "com.example.shop"};
  auto result = router.buildAndPrepare(settings, TargetPlatform::android);
  EXPECT_EQ(result.appName, "com.example.shop");
  EXPECT_EQ(result.bundleOrApplicationId, "com.example.shop");
  EXPECT_EQ(result.builtAppIdentifier(), "com.example.shop");
  EXPECT_EQ(result.deviceName, "Android Emulator");  // no emulator launched by this process
  EXPECT_EQ(result.avdName, "Android Emulator");
  EXPECT_EQ(result.apkPath, (folder / "app/build/outputs/apk/debug/app-debug.apk").string());
  EXPECT_EQ(project.names, std::vector<std::string>{"com.example.shop"});

  settings.avdName = "";
  EXPECT_EQ(router.buildAndPrepare(settings, TargetPlatform::android).deviceName, "");

  // Rewrites the same folder so that the next build fails, with a message that falls back on the
  // exit code.
  testing::makeGradleProject(folder, {{"fail", true}, {"silentFailure", true}});
  try {
    router.buildAndPrepare(settings, TargetPlatform::android);
    ADD_FAILURE() << "built";
  } catch (const AndroidBuildError& error) {
    EXPECT_EQ(error.errorDescription(), "Build failed: Build failed with exit code 1");
  }
  EXPECT_EQ(project.names.size(), 2u);  // no placeholder step after a failed build
}

}  // namespace
}  // namespace quarnel::platform

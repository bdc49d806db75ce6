/*
 * Checks how the engine settles on the app under test and passes it to the device agent. The
 * router, settings storage and process runner are the program's own classes, while the injector,
 * the clock, the main executor and xcrun are replaced by test versions. A test sets what the
 * sources hold (last build, settings, router cache, simulator, platform), calls the engine, and
 * then reads the injector's recorded targets, the stored settings or the xcrun commands that were
 * run. The engine reads the fixture through callbacks, so a test can change the platform, build or
 * simulator after the engine has been made.
 */
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/platform/build_pipeline_types.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_settings.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/image_utils.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;

// The device agent's injector as far as the engine asks: it is one, and it remembers its app.
class AgentInjector final : public rig::StubInjector {
 public:
  bool isDeviceAgentInjector() const override { return agent; }
  injection::InjectorIdentity identity() const override { return injection::InjectorIdentity::simulator("SIM-1"); }
  // Keeps each push in order, repeats included, so a test can check both how many pushes there
  // were and which came last.
  void setTarget(const std::string& bundleIdentifier) override { targets.push_back(bundleIdentifier); }
  bool agent = true;
  std::vector<std::string> targets;
};

using rig::NoText;

// Members are destroyed in reverse order, and the engine holds plain pointers to the clock, files,
// settings, router and runner. It is therefore declared last, so that it goes first.
class AppUnderTestTest : public ::testing::Test {
 protected:
  AppUnderTestTest() {
    fs::create_directories(project);
    AutomationCommandCenter::Dependencies deps;
    deps.mainExecutor = main;
    deps.clock = &clock;
    deps.backingScaleFactor = vision::ImageUtils::kNoScreenBackingScaleFactor;  // no screen here
    deps.fileManager = &files;
    deps.recognizer = std::make_shared<NoText>();
    deps.lastBuildResult = [this] { return lastBuild; };
    deps.settingsStorage = &settings;
    deps.router = &router;
    deps.currentPlatform = [this] { return platform; };
    deps.resolvedSimulatorUDID = [this] { return simulator; };
    deps.runner = &runner;
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
    engine->setEventInjector(injector);
    engine->configureProjectDirectory(project);
  }

  // Saves a newly made record, so a field that is not passed falls back to its default rather than
  // keeping the value of an earlier call.
  void writeSettings(std::optional<std::string> bundleIdentifier, std::optional<std::string> applicationId = {}) {
    projects::ProjectSettings stored;
    stored.bundleIdentifier = std::move(bundleIdentifier);
    stored.applicationId = std::move(applicationId);
    settings.save(stored, project);
  }
  // Describes one booted simulator, "SIM-1". A test must also set the simulator member to that id,
  // or the engine never looks at these apps.
  void installApps(const nlohmann::json& apps) {
    xcrun.setSimulators({{"devices",
                          {{"com.apple.CoreSimulator.SimRuntime.iOS-17-0",
                            {{{"udid", "SIM-1"}, {"name", "iPhone 15"}, {"state", "Booted"}, {"isAvailable", true},
                              {"apps", apps}}}}}}});
  }

  // Declared before the project path and the file manager, which both take their folders from its
  // root.
  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  fs::path project = home.root() / "Projects" / "Shop";
  std::shared_ptr<testing::ManualExecutor> main = std::make_shared<testing::ManualExecutor>();
  base::ManualClock clock;
  projects::ProjectFileManager files{[this] { return home.root() / "Projects"; }, nullptr};
  projects::ProjectSettingsStorage settings{nullptr};
  platform::ProcessRunner runner;
  platform::DelayConfiguration delays;
  platform::PlatformCommandRouter router{runner, delays, clock};
  // Empty means that no build has been made, so the lookup moves on to the settings.
  std::optional<platform::BuildPipelineResult> lastBuild;
  core::TargetPlatform platform = core::TargetPlatform::iOS;
  // While this is empty both simulator guesses return at once, so a test that leaves it unset gets
  // its answer from the other sources.
  std::optional<std::string> simulator;
  std::shared_ptr<AgentInjector> injector = std::make_shared<AgentInjector>();
  std::unique_ptr<AutomationCommandCenter> engine;
};

// Both sources hold a usable identifier, so only their precedence can decide the result.
TEST_F(AppUnderTestTest, TheLastBuildWinsOverTheSettings) {
  writeSettings("com.other.app");
  lastBuild = platform::BuildPipelineResult{};
  lastBuild->bundleIdentifier = "com.shop.built";
  EXPECT_EQ(engine->resolveTargetBundleID(), "com.shop.built");
}

// "Maps" has no dot and no build is set, so the answer has to come through the router's name
// resolution. The second check reads the storage again to prove that the resolved form was saved.
TEST_F(AppUnderTestTest, AnAppNameInTheSettingsIsResolvedAndWrittenBack) {
  writeSettings("Maps");
  EXPECT_EQ(engine->resolveTargetBundleID(), "com.apple.Maps");
  EXPECT_EQ(settings.load(project).bundleIdentifier, "com.apple.Maps");
}

TEST_F(AppUnderTestTest, AndroidWithoutAnIdentifierAsksNoSimulator) {
  platform = core::TargetPlatform::android;
  // Set on purpose: without the early return for Android, the lookup would go on to this simulator
  // and the check for no xcrun commands would fail.
  simulator = "SIM-1";
  writeSettings(std::nullopt, "Shop");
  EXPECT_EQ(engine->resolveTargetBundleID(), std::nullopt);
  EXPECT_TRUE(xcrun.invocations().empty());
  // With a dot the application id is returned straight from the settings.
  writeSettings(std::nullopt, "com.shop.android");
  EXPECT_EQ(engine->resolveTargetBundleID(), "com.shop.android");
}

// The project's settings name no app here, so the lookup reaches the cache. The raw name is
// lowercased and trimmed to "shop demo", the key stored below.
TEST_F(AppUnderTestTest, TheRoutersCacheNamesTheAppOpenedLast) {
  router.setLastOpenedAppName("  Shop Demo\n");
  router.cacheBundleIdentifier("shop demo", "com.shop.demo");
  EXPECT_EQ(engine->resolveTargetBundleID(), "com.shop.demo");
}

TEST_F(AppUnderTestTest, TheOnlyUserAppOfTheSimulatorIsTakenWithoutProbing) {
  simulator = "SIM-1";
  // The first entry is dropped for its Apple prefix and the second for the agent host's name
  // inside it, which leaves exactly one candidate.
  installApps({{"com.apple.Maps", {{"CFBundleName", "Maps"}}},
               {"com.quarnel.QuarnelAgentHost.xctrunner", {{"CFBundleName", "Host"}}},
               {"com.shop.app", {{"CFBundleName", "Shop"}}}});
  // Forgets earlier commands, so that only those run by the pick itself are examined.
  xcrun.clearInvocations();
  EXPECT_EQ(engine->pickInstalledSimulatorApp(), "com.shop.app");
  // Argument 0 is "simctl" and argument 1 its subcommand. Listing the apps may run commands of its
  // own, so only status probes are ruled out.
  for (const auto& call : xcrun.invocations()) EXPECT_NE(call.at(1), "get_app_status");
}

TEST_F(AppUnderTestTest, AConfiguredAppFillsOnlyAnEmptySetting) {
  engine->pushConfiguredAppToAgent("  com.shop.app\n");
  EXPECT_EQ(injector->targets, (std::vector<std::string>{"com.shop.app"}));
  EXPECT_EQ(engine->lastSentBundleID(), "com.shop.app");
  EXPECT_EQ(settings.load(project).bundleIdentifier, "com.shop.app");

  // The setting is already filled by the first call, so this one moves the agent but not the
  // project.
  engine->pushConfiguredAppToAgent("com.other.app");
  EXPECT_EQ(settings.load(project).bundleIdentifier, "com.shop.app");
  EXPECT_EQ(injector->targets.back(), "com.other.app");

  // Blank after trimming, so the call returns before any push: the count stays at 2 and the record
  // keeps the second app.
  engine->pushConfiguredAppToAgent(" \n");
  EXPECT_EQ(injector->targets.size(), 2u);
  EXPECT_EQ(engine->lastSentBundleID(), "com.other.app");
}

// Goes the whole way round: the push stores the identifier in the Android field, and the lookup
// reads that same field.
TEST_F(AppUnderTestTest, AConfiguredAndroidAppIsFoundByTheNextRunsLookup) {
  platform = core::TargetPlatform::android;
  writeSettings(std::nullopt, std::nullopt);
  engine->pushConfiguredAppToAgent("com.shop.android");
  EXPECT_EQ(settings.load(project).applicationId, "com.shop.android");
  EXPECT_EQ(settings.load(project).bundleIdentifier, std::nullopt);
  EXPECT_EQ(engine->resolveTargetBundleID(), "com.shop.android");
}

TEST_F(AppUnderTestTest, OnlyTheDeviceAgentIsToldTheApp) {
  writeSettings("com.shop.app");
  // The settings do name an app, so the empty target list shows that the injector's kind stopped
  // both calls. No target coordinator is supplied, which leaves only the push half of the sync to
  // run.
  injector->agent = false;
  engine->pushTargetAppToAgent();
  engine->syncAgentTargetApp(true);
  EXPECT_TRUE(injector->targets.empty());
  injector->agent = true;
  engine->setLastSentBundleID("stale");
  // An unforced sync returns before the record is cleared, which is why "stale" survives it and is
  // replaced only by the forced one.
  engine->syncAgentTargetApp(false);
  EXPECT_EQ(engine->lastSentBundleID(), "stale");
  engine->syncAgentTargetApp(true);
  EXPECT_EQ(injector->targets, (std::vector<std::string>{"com.shop.app"}));
  EXPECT_EQ(engine->lastSentBundleID(), "com.shop.app");
}

}  // namespace
}  // namespace quarnel::automation

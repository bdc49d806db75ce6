// What the desktop program's own root (DesktopRoot) hands the services, where the test graph of
// testing/whole_application.hpp hands the same input itself: the bundle's resources, in which
// the device agent's build ships.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/agent_device/agent_build_products.hpp"
#include "app/agent_device/agent_lifecycle_service.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "base/files.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/instances/launch_guards.hpp"
#include "app/automation/automation_command_center.hpp"
#include "app/shell/desktop_root.hpp"
#include "app/shell/engine_services.hpp"
#include "app/shell/legacy_migration.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "app/shell/testing/whole_application.hpp"
#include "base/held_key.hpp"
#include "testing/gate.hpp"

namespace quarnel::shell {
namespace {

// The program's root on the temporary home: the bundle read afresh from the environment as a
// new process reads it, every service on the loopback backend, no system or session bus, and
// the launch tasks held back.
class DesktopRootOnHome : public WholeApplication {
 protected:
  DesktopRootOnHome() {
    fs::create_directories(resources);
    std::ofstream(resources / "bootstrap-prod.json") << bootstrapDocument(backend.origin());
    environment::ApplicationBundle::setMain(environment::ApplicationBundle::fromBuild());
  }
  ~DesktopRootOnHome() override { environment::ApplicationBundle::setMain(savedBundle); }

  DesktopInputs desktopInputs() {
    DesktopInputs in;
    in.mainExecutor = main;
    in.makeEditor = [](EditorServices services) { return ui::editor::DragDropViewModel::create(std::move(services)); };
    in.openUrl = [](const std::string&) {};
    in.copyText = [](const std::string&) {};
    in.parseFeed = [](std::string_view) { return std::vector<UpdateFeedItem>{}; };
    in.quit = [] {};
    in.presentAlert = [](const std::string&, const std::string&) {};
    in.bringToFront = [] {};
    in.pauseForPreview = [](std::chrono::nanoseconds) {};
    in.runAfterLaunch = [this](std::function<void()> task) { heldLaunchTasks.push_back(std::move(task)); };
    in.windowKeys = std::make_shared<base::WindowKeyState>();
    in.backingScaleFactor = 1.25;  // a screen at 125 %
    return in;
  }

  environment::ApplicationBundle savedBundle = environment::ApplicationBundle::main();
  fs::path resources = home.root() / "Bundle" / "Resources";
  testing::ScopedEnvironment resourcesDirectory{"QUARNEL_RESOURCES_DIR", resources.string()};
  testing::ScopedEnvironment userPool{"QUARNEL_USER_POOL_ENDPOINT", backend.origin() + "/"};
  testing::ScopedEnvironment identityPool{"QUARNEL_IDENTITY_POOL_ENDPOINT", backend.origin() + "/"};
  testing::ScopedEnvironment website{"QUARNEL_BOOTSTRAP_ORIGIN", backend.origin()};
  testing::ScopedEnvironment analyticsEndpoint{"QUARNEL_ANALYTICS_ENDPOINT", backend.origin() + "/track"};
  testing::ScopedEnvironment systemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus"};
  testing::ScopedEnvironment sessionBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus"};
  std::vector<std::function<void()>> heldLaunchTasks;
};

// Without the bundle's resources every start of the iOS device agent would fail with "Pre-built
// agent products not found in app bundle". The service is made at the first iOS activation, not
// at launch: a launch leaves the shipped archive packed, and the first making unpacks it.
TEST_F(DesktopRootOnHome, TheDeviceAgentIsMadeOnlyWhenAskedAndFindsItsBuildAmongTheBundlesResources) {
  const fs::path content = home.root() / "AgentContent";
  fs::create_directories(content / "Debug-iphonesimulator" / "QuarnelAgentHost.app");
  const fs::path packed = home.root() / "agent.tgz";
  const auto tar = platform::testRunner.runCommand("tar", {"-czf", packed.string(), "-C", content.string(), "."});
  ASSERT_EQ(tar.exitCode, 0) << tar.stderrText;
  std::string bytes = *base::readFile(packed);
  for (auto& byte : bytes) byte = static_cast<char>(byte ^ agent_device::kAgentArchiveMask);
  std::ofstream(resources / "QuarnelAgent.dat", std::ios::binary) << bytes;
  const fs::path unpacked = home.dataHome() / "Quarnel" / "AgentBuild";

  DesktopRoot root(desktopInputs());
  EXPECT_FALSE(fs::exists(unpacked));
  EXPECT_FALSE(root.services().engine().commandCenter().agentLifecycleService());

  const auto agent = root.services().devices().makeAgentLifecycleService();
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->prebuiltProductsPath(), std::optional<std::string>(unpacked.string()));
  EXPECT_TRUE(fs::exists(unpacked / "Debug-iphonesimulator" / "QuarnelAgentHost.app"));
  root.shutDown();
}

// The tile grids the engine composes are sized by the screen the program's toolkit side names,
// and a process without a screen makes them at twice the point size.
TEST_F(DesktopRootOnHome, TheEnginesGridsTakeTheScreensBackingScaleFactor) {
  DesktopRoot root(desktopInputs());
  EXPECT_EQ(root.services().engine().commandCenter().backingScaleFactor(), 1.25);
  root.shutDown();
  EXPECT_EQ(backingScaleFactorOf(1.0), 1.0);
  EXPECT_EQ(backingScaleFactorOf(1.5), 1.5);
  EXPECT_EQ(backingScaleFactorOf(std::nullopt), 2.0);
  EXPECT_EQ(backingScaleFactorOf(0.0), 2.0);
}

// What a later launch reads of this one is written while the launch runs, not by a launch task
// the window holds until its first frame: the built-in bootstrap document's cache, the mark that
// no legacy data is left to copy, and the platform choice. The requirements are not checked yet:
// the gate's polling does that once it shows.
TEST_F(DesktopRootOnHome, TheLaunchWritesWhatTheNextLaunchReadsBeforeAnyLaunchTaskRuns) {
  DesktopRoot root(desktopInputs());
  ASSERT_FALSE(heldLaunchTasks.empty());
  EXPECT_TRUE(fs::exists(environment::BootstrapConfigClient::cacheURL(environment::QuarnelEnvironment::prod)));
  auto defaults = base::UserDefaults::standard();
  EXPECT_EQ(defaults.boolean(kDataMigrationCompletedKey), true);
  EXPECT_EQ(defaults.boolean(MinimumRequirementsManager::kIOSEnabledKey), false);  // no Xcode tools here
  EXPECT_EQ(defaults.boolean(MinimumRequirementsManager::kAndroidEnabledKey), true);
  EXPECT_EQ(root.requirements().refreshesStarted(), 0U);
  EXPECT_EQ(root.requirements().statuses().value().adb, RequirementStatus::unknown);
  root.shutDown();
}

// Refreshes of the runtime configuration are not merged and do not queue: "Check for updates"
// pressed while an earlier fetch still waits for its answer sends a request of its own at once.
TEST_F(DesktopRootOnHome, ACheckForUpdatesDuringAnotherFetchSendsARequestOfItsOwn) {
  std::atomic<int> asked{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> firstAnswered{false};
  backend.clearResponse("GET /runtime-config.json");
  backend.addRoute("GET /runtime-config.json", [&](const testing::BackendRequest&) {
    // The first answer is held until the second request comes, for less than the fetch's own
    // 5-second limit: a second request that waits for this answer never comes in time.
    if (++asked == 1) {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
      while (asked.load() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      overlapped = asked.load() >= 2;
      firstAnswered = true;
    }
    return testing::BackendResponse{200, R"({"schemaVersion":1,"lastUpdated":"2026-03-03","updatedBy":"ops","overrides":{}})",
                                    "application/json", {}, {}};
  });
  DesktopRoot root(desktopInputs());
  root.updates().checkNow();
  ASSERT_TRUE(eventually([&] { return asked.load() == 1; }));
  root.updates().checkNow();
  EXPECT_TRUE(eventually([&] { return asked.load() == 2; }));
  ASSERT_TRUE(eventually([&] { return firstAnswered.load(); }));
  EXPECT_TRUE(overlapped.load()) << "the second request waited for the first's answer";
  root.shutDown();
}

// Opening the program while it runs (an opener started with QUARNEL_OPEN_EXISTING posts the
// opening) brings the running window forward and starts no new instance.
TEST_F(DesktopRootOnHome, AnOpeningOfTheRunningProgramBringsItsWindowForward) {
  std::atomic<int> broughtForward{0};
  auto in = desktopInputs();
  in.bringToFront = [&broughtForward] { ++broughtForward; };
  DesktopRoot root(std::move(in));
  auto& center = root.services().instances().notificationCenter();
  ASSERT_GT(center.post({instances::openAttemptNotificationName(), std::string(instances::kBundleIdentifier), nullptr}), 0);
  EXPECT_TRUE(main->runUntil([&] { return broughtForward.load() == 1; }));
  root.shutDown();
}

}  // namespace
}  // namespace quarnel::shell

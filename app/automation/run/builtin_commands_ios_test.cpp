// Opening apps on iOS against the stand-ins: `xcrun simctl` and `devicectl` on PATH behind the
// fixed xcrun path, the device agent on loopback behind the real agent injector, and the
// loopback backend answering the visual checks of the App Library search.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/agent_device/agent_lifecycle_service.hpp"
#include "app/agent_device/agent_websocket_client.hpp"
#include "app/automation/run/builtin_commands.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/injection/automation_error.hpp"
#include "app/injection/xcuitest_agent_injector.hpp"
#include "app/platform/testing/platform_rig.hpp"
#include "testing/device_agent/standin_device_agent.hpp"
#include "testing/screen_render/screen_render.hpp"

namespace quarnel::automation {
namespace {

using agent_device::AgentAction;
using injection::AutomationError;
using quarnel::testing::InferenceBackend;
using nlohmann::json;

constexpr const char* kLibraryQuestion = "You see an `App Library` text input at the top of the screen";

json simulatorApp(const char* name) {
  return {{"CFBundleDisplayName", name}, {"CFBundleName", name}, {"CFBundleExecutable", name}, {"ApplicationType", "User"}};
}

struct IOSWorld : rig::EngineWorld, ::testing::Test {
  inference::test::InferenceFixture ai;
  platform::internal::PlatformRig devices;
  quarnel::testing::StandInDeviceAgent agent;
  agent_device::AgentWebSocketClient client{"127.0.0.1", agent.port()};
  std::shared_ptr<injection::XCUITestAgentInjector> injector;
  std::unique_ptr<AutomationCommandCenter> engine;
  std::shared_ptr<agent_device::AgentLifecycleService> lifecycle;
  std::atomic<bool> escapeHeld{false};
  std::atomic<int> screenshots{0};
  std::atomic<int> libraryChecks{0};
  // Whether the App Library's search field shows, asked at each check (the check's number).
  std::function<bool(int check)> libraryShows = [](int) { return false; };
  base::CancellationToken token;

  void SetUp() override {
    ai.tracker->setMainExecutor(main);
    client.connect();
    devices.bindBootedSimulator({{"com.example.shop", simulatorApp("Shop")}});
    auto state = devices.xcrun.simulators();
    state["physicalDevices"] = {
        {"DEV-1", {{"apps", json::array({{{"name", "Shop"}, {"bundleIdentifier", "com.example.shop.device"},
                                          {"builtByDeveloper", true}}})}}}};
    devices.xcrun.setSimulators(state);
    devices.router.currentPlatform = platform::TargetPlatform::iOS;

    auto deps = dependencies(ai.client, ai.tracker);
    deps.router = &devices.router;
    deps.delays = &devices.delays;
    deps.runner = &devices.runner;
    deps.currentPlatform = [] { return core::TargetPlatform::iOS; };
    deps.stopKeyHeld = [this] { return escapeHeld.load(); };
    deps.makeActiveTargetCoordinator = [](injection::ActiveTargetCommandCenter&) {
      return std::make_unique<rig::CountingCoordinator>();
    };
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
    const auto png = quarnel::testing::renderScreen({390, 844, {240, 240, 240}, {}}).png;
    engine->setRequestFreshScreenshot([this, png]() -> std::optional<injection::ScreenImage> {
      ++screenshots;
      return injection::ScreenImage(png.begin(), png.end());
    });
    ai.stand.respond("visualCheck", [this](const InferenceBackend::PromptRequest& prompt) {
      bool holds = true;  // an app shows once it was opened
      if (prompt.params.value("assertion", "") == kLibraryQuestion) holds = libraryShows(++libraryChecks);
      return InferenceBackend::answer(json{{"boolValue", holds}}.dump());
    });
  }
  void TearDown() override {
    if (lifecycle) lifecycle->stop();
    client.disconnect();
  }

  void useAgent(injection::InjectorIdentity identity) {
    injector = std::make_shared<injection::XCUITestAgentInjector>(client, std::move(identity));
    engine->setEventInjector(injector);
    devices.router.eventInjector = injector;
  }
  // The iPhone DEV-1, driven by the agent, with the agent's lifecycle targeting it.
  void usePhysicalDevice() {
    useAgent(injection::InjectorIdentity::device("DEV-1"));
    devices.configuration.isiPhoneMirroringEnabled = true;
    devices.configuration.physicalDeviceUDID = "DEV-1";
    engine->update(&ActiveRun::isiPhoneMirroringEnabled, true);
    agent_device::AgentLifecycleService::Dependencies deps;
    deps.runner = &devices.runner;
    deps.clock = &devices.clock;
    deps.temporaryDirectory = home.root();
    lifecycle = std::make_shared<agent_device::AgentLifecycleService>(std::move(deps));
    // No device service to claim it through: the start stops there, with the device as target.
    lifecycle->start(agent_device::AgentLifecycleService::AgentTarget::device("DEV-1"));
    ASSERT_EQ(lifecycle->currentTarget(), agent_device::AgentLifecycleService::AgentTarget::device("DEV-1"));
    engine->setAgentLifecycleService(lifecycle);
  }

  void open(const std::string& name) {
    onEngine([&] {
      openApplication(*engine, name, token);
      return 0;
    });
  }
  // The app commands the agent received, as "action bundle".
  std::vector<std::string> appCommands() const {
    std::vector<std::string> found;
    for (const auto& command : agent.receivedCommands()) {
      if (command.action == AgentAction::setTarget || command.action == AgentAction::launchApp) {
        found.push_back(std::string(agent_device::rawValue(command.action)) + " " +
                        command.parameters.bundleIdentifier.value_or(""));
      }
    }
    return found;
  }
  std::vector<agent_device::AgentCommand> swipes() const {
    std::vector<agent_device::AgentCommand> found;
    for (const auto& command : agent.receivedCommands())
      if (command.action == AgentAction::scroll) found.push_back(command);
    return found;
  }
  std::vector<std::vector<std::string>> xcrunCalls() const { return devices.xcrun.invocations(); }
  // Opens the app `rounds` times on the engine while another thread, standing for the main loop
  // deactivating targets, keeps clearing the router's caches.
  void openWhileTheCachesAreCleared(const std::string& name, int rounds) {
    std::atomic<bool> done = false;
    std::thread mainLoop([&] {
      while (!done) devices.router.clearCaches();
    });
    for (int round = 0; round < rounds; ++round) open(name);
    done = true;
    mainLoop.join();
  }
};

TEST_F(IOSWorld, ASimulatorOpensAResolvedAppOrAWebClipByIdentifierWithoutLooking) {
  useAgent(injection::InjectorIdentity::simulator("SIM-1"));
  devices.router.updateCaches([](auto& caches) { caches.webClipURLCache["daily"] = "https://daily.example/today"; });
  open("Shop");
  open("Daily");
  EXPECT_EQ(appCommands(), (std::vector<std::string>{"setTarget com.example.shop", "setTarget com.apple.mobilesafari"}));
  EXPECT_EQ(devices.router.lastOpenedAppName(), "Daily");
  const auto calls = xcrunCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(std::find(calls.begin(), calls.end(), std::vector<std::string>{"simctl", "launch", "SIM-1", "com.example.shop"}),
            calls.end());
  EXPECT_EQ(calls.back(), (std::vector<std::string>{"simctl", "openurl", "SIM-1", "https://daily.example/today"}));
  EXPECT_EQ(screenshots, 0);
  EXPECT_TRUE(ai.stand.functionRequests().empty());
}

TEST_F(IOSWorld, APhysicalDeviceLaunchesThroughTheAgentWithTheIdentifierFromItsAppList) {
  usePhysicalDevice();
  open("Settings");  // a system app: no device query
  EXPECT_TRUE(xcrunCalls().empty());
  open("Shop");
  open("shop ");  // from the cache now
  EXPECT_EQ(appCommands(), (std::vector<std::string>{"setTarget com.apple.Preferences", "launchApp com.apple.Preferences",
                                                     "setTarget com.example.shop.device",
                                                     "launchApp com.example.shop.device",
                                                     "setTarget com.example.shop.device",
                                                     "launchApp com.example.shop.device"}));
  const auto calls = xcrunCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ((std::vector<std::string>(calls[0].begin(), calls[0].begin() + 6)),
            (std::vector<std::string>{"devicectl", "device", "info", "apps", "--device", "DEV-1"}));
  EXPECT_EQ(devices.router.lastOpenedAppName(), "shop ");
  EXPECT_EQ(screenshots, 0);

  // A dotted name is taken as an identifier; a dot alone or at an end is no identifier.
  EXPECT_EQ(resolvePhysicalDeviceBundleID(*engine, "com.example.other"), "com.example.other");
  for (const char* name : {"Zebra.", ".", "Zebra"}) {
    EXPECT_EQ(onEngine([&] { return resolvePhysicalDeviceBundleID(*engine, name); }), std::nullopt) << name;
  }
}

// The visual fallback: the home screen is swiped until the App Library's search field shows.
TEST_F(IOSWorld, TheAppLibrarySearchSwipesUntilTheSearchFieldShowsOrGivesUp) {
  useAgent(injection::InjectorIdentity::simulator("SIM-1"));
  devices.router.setLastOpenedAppName("Shop");
  try {
    open("com.example.gone");  // not installed: the launch fails and no clip has that name
    ADD_FAILURE() << "opened";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.kind(), AutomationError::Kind::validationFailed);
  }
  EXPECT_EQ(devices.router.lastOpenedAppName(), std::nullopt);
  EXPECT_EQ(appCommands(), (std::vector<std::string>{"setTarget com.apple.springboard"}));
  EXPECT_EQ(libraryChecks, 10);
  const auto made = swipes();
  ASSERT_EQ(made.size(), 30u);
  for (const auto& swipe : made) EXPECT_EQ(swipe.parameters.direction, "right");
  EXPECT_EQ(engine->status().lastAnalysisResult,
            "Could not reach the App Library while opening 'com.example.gone' — the home screen never showed it after "
            "repeated swipes.");
}

TEST_F(IOSWorld, TheAppLibrarySearchEndsAsDoneWhenEscapeIsHeldAndSwipesNotWhenTheFieldShows) {
  usePhysicalDevice();
  libraryShows = [this](int) {
    escapeHeld = true;
    return false;
  };
  EXPECT_NO_THROW(open("Zebra"));  // unknown on the device: the visual fallback
  EXPECT_EQ(libraryChecks, 1);
  EXPECT_EQ(swipes().size(), 3u);
  EXPECT_EQ(appCommands(), (std::vector<std::string>{"setTarget com.apple.springboard"}));

  // Shown at once: no swipe, straight to the search field (which this blank screen lacks).
  escapeHeld = false;
  libraryChecks = 0;
  libraryShows = [](int) { return true; };
  EXPECT_THROW(open("Zebra"), AutomationError);
  EXPECT_EQ(libraryChecks, 1);
  EXPECT_EQ(swipes().size(), 3u);
}

// The open-app step reads and fills the router's caches and notes the app opened last on the
// engine's thread while the main loop clears them: on a simulator and on an iPhone.
TEST_F(IOSWorld, OpeningAppsOnTheEngineMeetsTheCachesBeingClearedElsewhere) {
  useAgent(injection::InjectorIdentity::simulator("SIM-1"));
  openWhileTheCachesAreCleared("Shop", 6);
  usePhysicalDevice();
  openWhileTheCachesAreCleared("Shop", 6);
  auto commands = appCommands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "setTarget com.example.shop"), 6);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "launchApp com.example.shop.device"), 6);
}

}  // namespace
}  // namespace quarnel::automation

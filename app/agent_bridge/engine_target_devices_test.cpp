// The agent preflight's device layer over the window's own platform services: the simulator it
// tries first is the one the platform configuration resolves for commands.
#include "app/agent_bridge/engine_target_devices.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/agent_device/physical_device_service.hpp"
#include "app/projects/project_settings.hpp"
#include "app/injection/active_target_coordination.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/injection/target_claim_broker.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/testing/platform_rig.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace ds = platform::direct_stream;
using platform::ActiveTarget;
using quarnel::testing::kStandinRuntime;

// Nothing is bound (unless a test says so) or claimed here: only the choice of simulator is
// looked at.
class NoCoordination final : public injection::ActiveTargetCoordination {
 public:
  std::optional<ActiveTarget> bound;
  std::optional<ActiveTarget> current() const override { return bound; }
  bool isActivating() const override { return false; }
  std::optional<ActiveTarget> defaultTarget() override { return std::nullopt; }
  void activate(const ActiveTarget&, double) override {}
  void deactivate() override {}
  void validateActiveInjector(injection::EventInjector&, bool) override {}
};

class NoClaims final : public injection::TargetClaimBroking {
 public:
  bool claim(Kind, const std::string&, double) override { return false; }
  void release(Kind, const std::string&) override {}
  bool isHeld(Kind, const std::string&) const override { return false; }
  std::string claimFailureReason(Kind) const override { return "unused"; }
};

// The window's preview, whose live connection the test sets.
class ShownPreview final : public injection::DevicePreview {
 public:
  bool connected = false;
  bool isSimulatorConnected() const override { return connected; }
  void showImage(const injection::ScreenImage&) override {}
  void cancelScreenshotPolling() override {}
  void startScreenshotPolling(std::weak_ptr<injection::XCUITestAgentInjector>) override {}
};

struct EngineTargetDevicesTest : ::testing::Test, platform::internal::PlatformRig {
  quarnel::testing::ManualExecutor main;
  agent_device::PhysicalDeviceService physical{runner, claims, clock, main};
  ds::ScreenCaptureService capture{{main, clock, [] { return platform::TargetPlatform::iOS; }, {},
                                    [](const std::string&, std::function<void()> done) { done(); }}};
  NoClaims brokered;
  NoCoordination coordination;
  injection::PreviewConnectionViewModel connection{{
      .main = main,
      .onDeviceQueue = [](std::function<void()>) {},
      .runner = runner,
      .configuration = configuration,
      .simulators = simulators,
      .emulators = emulators,
      .devices = physical,
      .capture = capture,
      .claims = brokered,
      .instanceId = claims.identity().id,
      .coordinator = [this]() -> injection::ActiveTargetCoordination* { return &coordination; },
      .agentLifecycle = [] { return std::shared_ptr<agent_device::AgentLifecycleService>(); },
      .preview = [this]() -> injection::DevicePreview* { return shown ? &preview : nullptr; },
  }};
  ShownPreview preview;
  bool shown = false;
  EngineTargetDevices devices{{main, runner, simulators, emulators, configuration, coordination, connection}};
};

nlohmann::json simulator(const char* udid, const char* name, const char* state) {
  return nlohmann::json{{"udid", udid}, {"name", name}, {"state", state}, {"isAvailable", true}};
}

int simulatorListings(const quarnel::testing::XcrunStandIn& xcrun) {
  int listings = 0;
  for (const auto& arguments : xcrun.invocations())
    if (arguments.size() >= 2 && arguments[0] == "simctl" && arguments[1] == "list") ++listings;
  return listings;
}

// Nothing picked and no build: the only booted simulator is meant, not the first one listed.
TEST_F(EngineTargetDevicesTest, TheResolvedSimulatorIsTheConfigurationsResolution) {
  xcrun.setSimulators({{"devices",
                        {{kStandinRuntime, {simulator("A", "iPhone 15", "Shutdown"), simulator("B", "iPhone 16", "Booted")}}}}});
  simulators.refresh();
  const auto listed = simulators.simulatorList();
  ASSERT_FALSE(configuration.activeSimulatorUDID);
  EXPECT_EQ(devices.resolvedSimulatorUDID(listed), "B");
  EXPECT_EQ(devices.resolvedSimulatorUDID(listed), configuration.resolveSimulatorUDID());
  configuration.lastBuildSimulatorUDID = [] { return std::optional<std::string>("BUILT"); };
  EXPECT_EQ(devices.resolvedSimulatorUDID(listed), "BUILT");
  configuration.activeSimulatorUDID = "PICKED";
  EXPECT_EQ(devices.resolvedSimulatorUDID(listed), "PICKED");
}

// The wait lists the simulators, then has the configuration resolve the meant one: the picked
// simulator without more, else over a listing of its own. Both listings run on the listing
// queue, never the main loop. The simulator taken is already the connected target.
TEST_F(EngineTargetDevicesTest, TheDeviceWaitListsTheSimulatorsThenResolvesOverAFreshListing) {
  xcrun.setSimulators({{"devices",
                        {{kStandinRuntime, {simulator("A", "iPhone 15", "Shutdown"), simulator("B", "iPhone 16", "Booted")}}}}});
  projects::ProjectSettingsStorage settings{[](const std::filesystem::path&, const std::filesystem::path&) {}};
  AgentTargetPreflight preflight{main, clock, devices, settings, [this] { return home.home(); }};
  struct Case {
    const char* name;
    std::optional<std::string> picked;
    const char* bound;
    int listings;
  } cases[] = {{"nothing picked: the only booted one, over a second listing", std::nullopt, "B", 2},
               {"a picked simulator: no second listing", std::string("A"), "A", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    configuration.activeSimulatorUDID = c.picked;
    coordination.bound = ActiveTarget{ActiveTarget::Kind::simulator, c.bound, "iPhone"};
    xcrun.clearInvocations();
    std::optional<bool> ready;
    preflight.waitForAgentTargetDevice(core::TargetPlatform::iOS, {}, [&ready](bool bound) { ready = bound; });
    ASSERT_TRUE(main.runUntil([&ready] { return ready.has_value(); }));
    EXPECT_TRUE(*ready);
    EXPECT_EQ(simulatorListings(xcrun), c.listings);
  }
}

// The device wait's check reads the preview's live connection where a window shows one: a target
// bound while the preview shows no connection is not yet the connected device. Without a window
// there is no preview to ask, and the bound target counts.
TEST_F(EngineTargetDevicesTest, ConnectedIsThePreviewsLiveConnectionWhereOneIsShown) {
  struct Case {
    const char* name;
    bool shown, live, bound, want;
  } cases[] = {
      {"shown, live, bound", true, true, true, true},
      {"shown, not live, bound", true, false, true, false},
      {"shown, live, nothing bound", true, true, false, true},
      {"no preview, bound", false, false, true, true},
      {"no preview, nothing bound", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown = c.shown;
    preview.connected = c.live;
    coordination.bound.reset();
    if (c.bound) coordination.bound = ActiveTarget{ActiveTarget::Kind::androidEmulator, "Pixel_8", "Android Emulator"};
    EXPECT_EQ(devices.isConnected(), c.want);
  }
}

// The Android wait asks the emulator tool and adb on the listing queue: with an adb that takes
// seconds to list its devices, the call returns at once and the answer comes on the main loop.
TEST_F(EngineTargetDevicesTest, TheAndroidWaitListsTheEmulatorsOffTheMainLoop) {
  android.slowDownDeviceListing(std::chrono::milliseconds(3000));
  projects::ProjectSettingsStorage settings{[](const std::filesystem::path&, const std::filesystem::path&) {}};
  AgentTargetPreflight preflight{main, clock, devices, settings, [this] { return home.home(); }};
  std::optional<bool> ready;
  const auto called = std::chrono::steady_clock::now();
  preflight.waitForAgentTargetDevice(core::TargetPlatform::android, {}, [&ready](bool bound) { ready = bound; });
  EXPECT_LT(std::chrono::steady_clock::now() - called, std::chrono::milliseconds(1500))
      << "the listing held the main loop";
  EXPECT_FALSE(ready.has_value());
  ASSERT_TRUE(main.runUntil([&ready] { return ready.has_value(); }));
  EXPECT_FALSE(*ready) << "no AVD is defined here";
}

// The emulator manager's list and claim holders are observed by the preview and the settings
// panel on the main loop: the listing's tools run off it, but the published values are set on it.
TEST_F(EngineTargetDevicesTest, TheAndroidWaitPublishesTheAvdListAndClaimHoldersOnTheMainLoop) {
  const auto avd = quarnel::testing::AndroidStandIn::uniqueAVDName("Listed");
  android.defineAVD(avd);
  // A claim the manager has not yet read: the refresh during the wait is what shows it.
  auto held = claims.tryAcquire(instances::ClaimKind::emulator, avd, platform::kDeviceClaimLeaseSeconds,
                                instances::ClaimPayload{{"avdName", avd}});
  ASSERT_TRUE(held);
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::thread::id> listWriters, holderWriters;
  auto listed = emulators.availableAVDs.subscribe(
      [&listWriters](const std::vector<std::string>&) { listWriters.push_back(std::this_thread::get_id()); });
  auto holders = emulators.emulatorHolders.subscribe(
      [&holderWriters](const auto&) { holderWriters.push_back(std::this_thread::get_id()); });
  std::vector<std::string> seen;
  bool answered = false;
  devices.listEmulators([&](std::vector<std::string> available, std::set<std::string>) {
    seen = std::move(available);
    answered = true;
  });
  ASSERT_TRUE(main.runUntil([&answered] { return answered; }));
  EXPECT_EQ(seen, std::vector<std::string>{avd});
  EXPECT_EQ(emulators.availableAVDNames(), std::vector<std::string>{avd});
  EXPECT_TRUE(emulators.claimHolders().contains(avd));
  ASSERT_FALSE(listWriters.empty());
  ASSERT_FALSE(holderWriters.empty());
  for (auto writer : listWriters) EXPECT_EQ(writer, mainThread) << "the AVD list was set off the main loop";
  for (auto writer : holderWriters) EXPECT_EQ(writer, mainThread) << "the claim holders were set off the main loop";
}

}  // namespace
}  // namespace quarnel::agent_bridge

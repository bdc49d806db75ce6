#include "app/injection/preview_connection_view_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/agent_device/physical_device_service.hpp"
#include "app/injection/automation_error.hpp"
#include "app/injection/testing/emulator_claims.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "base/serial_queue.hpp"
#include "testing/manual_executor.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::injection {
namespace {

using namespace std::chrono_literals;
using platform::ActiveTarget;
using Kind = ActiveTarget::Kind;
using Phase = ConnectionPhase::Kind;
namespace ds = platform::direct_stream;

const platform::ProcessRunner connectionRunner;
const platform::DelayConfiguration connectionDelays;

using rig::EmulatorClaims;

// The engine's coordinator as far as the road sees it: activation claims the target first.
class RecordingCoordination final : public ActiveTargetCoordination {
 public:
  explicit RecordingCoordination(TargetClaimBroking& claims) : claims_(claims) {}
  std::optional<ActiveTarget> current() const override { return current_; }
  bool isActivating() const override { return false; }
  std::optional<ActiveTarget> defaultTarget() override { return defaultTarget_; }
  void activate(const ActiveTarget& target, double claimTimeout) override {
    activations.push_back({target, claimTimeout});
    if (failure) std::rethrow_exception(failure);
    if (current_ && current_->key == target.key) return;
    if (!claims_.claim(target.kind, target.key, claimTimeout))
      throw AutomationError::targetNotReady(claims_.claimFailureReason(target.kind));
    current_ = target;
  }
  // The blocking form holds the main loop while an agent stops: the view model never asks
  // for it.
  void deactivate() override {
    ++blockingDeactivations;
    drop();
  }
  void deactivateAsync(std::function<void()> done) override {
    drop();
    if (done) done();
  }
  void validateActiveInjector(EventInjector&, bool) override {}

  std::vector<std::pair<ActiveTarget, double>> activations;
  std::exception_ptr failure;
  std::optional<ActiveTarget> defaultTarget_;
  int deactivations = 0;
  int blockingDeactivations = 0;

 private:
  void drop() {
    if (current_) claims_.release(current_->kind, current_->key);
    current_.reset();
    ++deactivations;
  }

  TargetClaimBroking& claims_;
  std::optional<ActiveTarget> current_;
};

// A shown device preview with nothing on it: only its presence matters here.
class ShownPreview final : public DevicePreview {
 public:
  bool isSimulatorConnected() const override { return false; }
  void showImage(const ScreenImage&) override {}
  void cancelScreenshotPolling() override {}
  void startScreenshotPolling(std::weak_ptr<XCUITestAgentInjector>) override {}
};

class PreviewConnectionTest : public ::testing::Test {
 protected:
  PreviewConnectionViewModel::Dependencies dependencies(bool withCoordinator = true) {
    return {
        .main = main,
        .onDeviceQueue = [this](std::function<void()> task) { deviceQueue.post(std::move(task)); },
        .runner = connectionRunner,
        .configuration = configuration,
        .simulators = simulators,
        .emulators = emulators,
        .devices = devices,
        .capture = capture,
        .claims = brokered,
        .instanceId = instance.registry.identity().id,
        .coordinator = [this, withCoordinator]() -> ActiveTargetCoordination* {
          return withCoordinator ? &coordination : nullptr;
        },
        // Android targets only here: no device agent is made (the agent's stop on a disconnect is
        // the coordinator's tests').
        .agentLifecycle = [] { return std::shared_ptr<agent_device::AgentLifecycleService>(); },
        .preview = [this] { return preview; },
        .targetBound = [this](const ActiveTarget& target) { bound.push_back(target.key); },
    };
  }

  // Serves the main loop until `done` holds; false after a generous deadline.
  bool serveUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    bool met = false;
    std::function<void()> check = [&] {
      met = done();
      if (met || std::chrono::steady_clock::now() > giveUp) return main.stop();
      main.postAfter(5ms, check);
    };
    main.post(check);
    main.run();
    return met;
  }

  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  std::string avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  base::IoContextExecutor main;
  base::SerialQueue deviceQueue{"device"};
  base::SystemClock claimsClock;
  testing::TestInstance instance{home.root() / "Quarnel", claimsClock, "Window A"};
  testing::PacedClock clock;
  platform::SimulatorDiscoveryService simulators{connectionRunner, instance.registry, clock, main};
  platform::EmulatorLifecycleManager emulators{connectionRunner, instance.registry, clock, main};
  agent_device::PhysicalDeviceService devices{connectionRunner, instance.registry, clock, main};
  platform::PlatformCommandRouter router{connectionRunner, connectionDelays, clock};
  platform::PlatformConfigurationService configuration{connectionRunner, router, simulators, emulators, instance.registry};
  ds::ScreenCaptureService capture{{main, clock, [] { return platform::TargetPlatform::android; }, {}, [](const std::string&, std::function<void()> done) { done(); }}};
  EmulatorClaims brokered{emulators};
  RecordingCoordination coordination{brokered};
  std::vector<std::string> bound;
  // The preview the view model sees; none unless a case shows one.
  DevicePreview* preview = nullptr;
  ShownPreview shownPreview;
};

// A chosen AVD that is not running boots off the main loop, is bound as the target with a
// single claim attempt, and afterwards only the activation's claim reference is held.
TEST_F(PreviewConnectionTest, ConnectingAStoppedAVDBootsItThenBindsIt) {
  android.defineAVD(avd, {{"bootPolls", 2}});
  PreviewConnectionViewModel model(dependencies());
  std::vector<Phase> phases;
  auto watched = model.connectionPhase.subscribe([&](const ConnectionPhase& phase) { phases.push_back(phase.kind); });
  model.selectedAVDName.set(avd);
  EXPECT_EQ(model.emulatorActionLabel(), "Start & Connect");
  bool finished = false;
  model.connectEmulator([&] { finished = true; });
  EXPECT_EQ(model.connectionPhase.value().kind, Phase::booting);
  ASSERT_TRUE(serveUntil([&] { return finished; }));
  EXPECT_EQ(model.connectionPhase.value(), (ConnectionPhase{Phase::connected, {}}));
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::booting, Phase::connected}));
  ASSERT_EQ(coordination.activations.size(), 1u);
  EXPECT_EQ(coordination.activations[0].first, (ActiveTarget{Kind::androidEmulator, avd, "Android Emulator"}));
  EXPECT_EQ(coordination.activations[0].second, 0);
  EXPECT_EQ(emulators.referenceCount(avd), 1);
  EXPECT_TRUE(model.runningAVDNames.value().contains(avd));
  EXPECT_EQ(model.emulatorStatusText(avd), "Running");
  EXPECT_EQ(model.emulatorActionLabel(), "Connect");
  EXPECT_EQ(bound, std::vector<std::string>{avd});
  // The panel's mirror of the holders follows the claim, and this instance's own counts as free.
  ASSERT_TRUE(serveUntil([&] { return model.emulatorHolders.value().contains(avd); }));
  EXPECT_FALSE(model.isEmulatorInUse(avd));

  // Disconnecting gives this instance's reference back, leaving the bound target in place.
  model.disconnect();
  EXPECT_EQ(model.connectionPhase.value().kind, Phase::disconnected);
  EXPECT_FALSE(emulators.holdsClaim(avd));
  model.disconnect();
  EXPECT_EQ(model.connectionPhase.value().kind, Phase::disconnected);
  EXPECT_TRUE(coordination.current());
}

// Every check that fails before the activation ends in the failed phase with its text, and no
// target is activated; activation errors show as the part of the error the user can act on.
TEST_F(PreviewConnectionTest, FailedConnectsSayWhyAndActivateNothingBeforeTheirChecks) {
  android.defineAVD(avd);
  android.addRunningDevice(avd);
  struct Case {
    const char* name;
    bool selectAVD;
    bool withCoordinator;
    std::exception_ptr activationError;
    std::string message;
    std::size_t activations;
  };
  const std::vector<Case> cases{
      {"nothing selected", false, true, nullptr, "No AVD selected", 0},
      {"no command center", true, false, nullptr, "Internal error: no command center", 0},
      {"not ready", true, true,
       std::make_exception_ptr(AutomationError::targetNotReady("cannot change target while a test run is active")),
       "cannot change target while a test run is active", 1},
      {"mismatch", true, true, std::make_exception_ptr(AutomationError::injectorMismatch("emulator", "simulator SIM-1")),
       "simulator SIM-1", 1},
      {"other", true, true, std::make_exception_ptr(std::runtime_error("adb went away")),
       "Could not connect to emulator " + avd + ": adb went away", 1},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    coordination.activations.clear();
    coordination.failure = each.activationError;
    PreviewConnectionViewModel model(dependencies(each.withCoordinator));
    if (each.selectAVD) model.selectedAVDName.set(avd);
    bool finished = false;
    model.connectEmulator([&] { finished = true; });
    ASSERT_TRUE(serveUntil([&] { return finished; }));
    EXPECT_EQ(model.connectionPhase.value(), ConnectionPhase::failed(each.message));
    EXPECT_EQ(coordination.activations.size(), each.activations);
  }
}

// A simulator that fails to activate is forgotten as the configured one before the failure is
// shown: whoever reads the configuration on the failed phase no longer finds it.
TEST_F(PreviewConnectionTest, AFailedSimulatorIsForgottenBeforeTheFailureShows) {
  coordination.failure = std::make_exception_ptr(std::runtime_error("simctl went away"));
  configuration.activeSimulatorUDID = "SIM-1";
  PreviewConnectionViewModel model(dependencies());
  std::optional<std::optional<std::string>> configuredOnFailure;
  auto watched = model.connectionPhase.subscribe([&](const ConnectionPhase& phase) {
    if (phase.kind == Phase::failed) configuredOnFailure = configuration.activeSimulatorUDID;
  });
  bool finished = false;
  model.connectSimulator({.udid = "SIM-1", .name = "iPhone 16", .state = platform::SimulatorDevice::DeviceState::booted},
                         [&] { finished = true; });
  ASSERT_TRUE(serveUntil([&] { return finished; }));
  EXPECT_EQ(model.connectionPhase.value(), ConnectionPhase::failed("Could not connect to iPhone 16: simctl went away"));
  ASSERT_TRUE(configuredOnFailure.has_value());
  EXPECT_EQ(*configuredOnFailure, std::nullopt);
  EXPECT_EQ(configuration.activeSimulatorUDID, std::nullopt);
}

// Another instance's claim shows in the panel's texts and refuses the connect before anything
// is booted or bound.
TEST_F(PreviewConnectionTest, AnAVDHeldByAnotherInstanceIsShownInUseAndNotConnected) {
  android.defineAVD(avd);
  testing::TestInstance other{home.root() / "Quarnel", claimsClock, "Window B"};
  auto held = other.registry.tryAcquire(instances::ClaimKind::emulator, avd, 30, {});
  ASSERT_TRUE(held);
  PreviewConnectionViewModel model(dependencies());
  emulators.refreshClaimHolders();
  ASSERT_TRUE(serveUntil([&] { return model.emulatorHolders.value().contains(avd); }));
  model.selectedAVDName.set(avd);
  EXPECT_TRUE(model.isEmulatorInUse(avd));
  EXPECT_EQ(model.emulatorStatusText(avd), "In use by Window B");
  EXPECT_EQ(model.inUseLabel(avd, model.emulatorHolders.value()), "In use by Window B");
  EXPECT_EQ(model.emulatorActionLabel(), "In use");
  model.connectEmulator();
  EXPECT_EQ(model.connectionPhase.value(), ConnectionPhase::failed("Emulator is already in use by Window B."));
  EXPECT_TRUE(coordination.activations.empty());
  EXPECT_FALSE(emulators.launchedProcess(avd));
}

// A physical device takes no claim and binds no target here: the configuration points at it,
// and it counts as connected after a short settle. Another window's claim refuses it first.
TEST_F(PreviewConnectionTest, APhysicalDeviceConnectsAfterASettleUnlessAnotherWindowHoldsIt) {
  testing::TestInstance other{home.root() / "Quarnel", claimsClock, "Window B"};
  auto held = other.registry.tryAcquire(instances::ClaimKind::device, "HELD", 30, {});
  ASSERT_TRUE(held);
  PreviewConnectionViewModel model(dependencies());
  devices.refreshClaimHolders();
  ASSERT_TRUE(serveUntil([&] { return model.deviceHolders.value().contains("HELD"); }));
  EXPECT_TRUE(model.isDeviceInUse("HELD"));
  EXPECT_EQ(model.deviceInUseText("HELD"), "In use by Window B");
  EXPECT_EQ(model.deviceInUseText("PHONE"), std::nullopt);

  agent_device::PhysicalDevice heldPhone{"HELD", "Ada's iPhone", "iPhone 15", "18.2", "wired", true, {"ada.local"}};
  model.connectPhysicalDevice(heldPhone);
  EXPECT_EQ(model.connectionPhase.value(), ConnectionPhase::failed("Device is already in use by Window B."));
  EXPECT_FALSE(configuration.physicalDeviceUDID);

  agent_device::PhysicalDevice phone{"PHONE", "Bob's iPhone", "iPhone 13", "17.5", "wifi", true, {"bob.local", "bob-2.local"}};
  bool finished = false;
  const auto started = std::chrono::steady_clock::now();
  model.connectPhysicalDevice(phone, [&] { finished = true; });
  EXPECT_EQ(model.connectionPhase.value().kind, Phase::connecting);
  EXPECT_EQ(configuration.physicalDeviceUDID, "PHONE");
  EXPECT_EQ(configuration.physicalDeviceHostname, "bob.local");
  ASSERT_TRUE(serveUntil([&] { return finished; }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_EQ(model.connectionPhase.value().kind, Phase::connected);
  EXPECT_TRUE(coordination.activations.empty());
  EXPECT_EQ(coordination.deactivations, 0) << "no preview, nothing to deactivate";
  EXPECT_EQ(devices.referenceCount("PHONE"), 0);
}

// Turning physical-device mode on leaves a connected simulator alone and lists the devices
// (none here: this machine has no device tool); turning it off drops the device, giving its
// claim back only when this instance holds it.
TEST_F(PreviewConnectionTest, SwitchingPhysicalDeviceModeOffReleasesOnlyThisInstancesDeviceClaim) {
  testing::TestInstance other{home.root() / "Quarnel", claimsClock, "Window B"};
  auto held = other.registry.tryAcquire(instances::ClaimKind::device, "HELD", 30, {});
  ASSERT_TRUE(held);
  std::vector<bool> told;
  auto deps = dependencies();
  deps.mirroringChanged = [&](bool enabled) { told.push_back(enabled); };
  PreviewConnectionViewModel model(std::move(deps));
  model.connectionPhase.set({Phase::connected, {}});
  model.setMirroringEnabled(true);
  EXPECT_TRUE(model.isiPhoneMirroringEnabled.value());
  EXPECT_TRUE(configuration.isiPhoneMirroringEnabled);
  EXPECT_EQ(model.connectionPhase.value().kind, Phase::connected);
  ASSERT_TRUE(serveUntil([&] { return model.deviceError.value().has_value(); }));
  EXPECT_EQ(model.deviceError.value(), "Device discovery failed");
  EXPECT_TRUE(model.discoveredDevices.value().empty());

  ASSERT_TRUE(devices.tryClaim("PHONE"));
  model.selectedDeviceUDID.set("PHONE");
  configuration.physicalDeviceUDID = "PHONE";
  configuration.physicalDeviceHostname = "bob.local";
  model.setMirroringEnabled(false);
  EXPECT_FALSE(model.isiPhoneMirroringEnabled.value());
  EXPECT_FALSE(configuration.isiPhoneMirroringEnabled);
  EXPECT_EQ(model.connectionPhase.value().kind, Phase::disconnected);
  EXPECT_EQ(model.selectedDeviceUDID.value(), std::nullopt);
  EXPECT_FALSE(configuration.physicalDeviceUDID);
  EXPECT_FALSE(configuration.physicalDeviceHostname);
  ASSERT_TRUE(serveUntil([&] {
    const auto& holders = model.deviceHolders.value();
    return holders.contains("HELD") && !holders.contains("PHONE");
  }));

  // Another window's device is never given back from here.
  configuration.physicalDeviceUDID = "HELD";
  model.setMirroringEnabled(false);
  EXPECT_TRUE(serveUntil([] { return true; }));
  devices.refreshClaimHolders();
  EXPECT_TRUE(serveUntil([&] { return model.deviceHolders.value().contains("HELD"); }));
  EXPECT_EQ(told, (std::vector<bool>{true, false, false}));
}

// Each way the connection drops the shown preview's target (another device chosen, device
// mode turned off, another platform picked) leaves the main loop free while the device works:
// the drop goes through the asynchronous deactivate.
TEST_F(PreviewConnectionTest, TheConnectionsDropsDoNotHoldTheMainLoop) {
  PreviewConnectionViewModel model(dependencies());
  preview = &shownPreview;
  const agent_device::PhysicalDevice phone{"PHONE", "Bob's iPhone", "iPhone 13", "17.5", "wifi", true, {"bob.local"}};
  const std::pair<const char*, std::function<void()>> drops[] = {
      {"another device", [&] { model.connectPhysicalDevice(phone); }},
      {"device mode off", [&] { model.setMirroringEnabled(false); }},
      {"another platform", [&] { model.selectPlatform(platform::TargetPlatform::android); }},
  };
  for (const auto& [name, drop] : drops) {
    SCOPED_TRACE(name);
    coordination.deactivations = 0;
    drop();
    EXPECT_TRUE(serveUntil([&] { return coordination.deactivations == 1; }));
    EXPECT_EQ(coordination.blockingDeactivations, 0);
  }
  // The new platform's device lists are read on the device queue: they end before the model.
  deviceQueue.waitUntilIdle();
  EXPECT_TRUE(serveUntil([] { return true; }));
}

// The road runs and agents take: a pinned AVD found or booted, then the device the
// coordinator settles on bound with a claim wait of 20 s; with nothing to find it says so.
TEST_F(PreviewConnectionTest, TheRoadFindsOrBootsThePinnedDeviceThenBindsIt) {
  android.defineAVD(avd);
  PreviewConnectionViewModel model(dependencies());
  coordination.defaultTarget_ = ActiveTarget{Kind::androidEmulator, avd, "Android Emulator"};
  std::optional<std::optional<std::string>> answer;
  auto connect = [&](platform::TargetPlatform platform, std::optional<PreviewConnectionViewModel::Pin> pin) {
    answer.reset();
    model.connect(platform, pin, [&](std::optional<std::string> failure) { answer = failure; });
    return serveUntil([&] { return answer.has_value(); });
  };

  // No simulator exists on this machine: nothing is found, booted or bound.
  ASSERT_TRUE(connect(platform::TargetPlatform::iOS, std::nullopt));
  EXPECT_EQ(*answer, "No iOS simulator could be found or booted");
  EXPECT_EQ(model.connectionPhase.value(), ConnectionPhase::failed("No iOS simulator could be found or booted"));
  EXPECT_TRUE(coordination.activations.empty());

  ASSERT_TRUE(connect(platform::TargetPlatform::android, PreviewConnectionViewModel::Pin{avd, avd}));
  EXPECT_EQ(*answer, std::nullopt);
  EXPECT_EQ(configuration.currentPlatform(), platform::TargetPlatform::android);
  EXPECT_EQ(model.selectedAVDName.value(), avd);
  ASSERT_EQ(coordination.activations.size(), 1u);
  EXPECT_EQ(coordination.activations[0].second, 20);
  EXPECT_EQ(emulators.referenceCount(avd), 1);
  EXPECT_EQ(model.connectionPhase.value().kind, Phase::connected);
}

// A pinned AVD is booted only when no emulator runs at all: beside an emulator that adb lists but
// that cannot tell its AVD name yet, the pin boots nothing (what the configuration then finds is
// its own affair: here it starts the first free AVD, not the pinned one).
TEST_F(PreviewConnectionTest, APinnedAVDIsNotBootedWhileAnyEmulatorRuns) {
  const auto first = testing::AndroidStandIn::uniqueAVDName("Aaa");
  const auto pinned = testing::AndroidStandIn::uniqueAVDName("Zzz");
  android.defineAVD(first);
  android.defineAVD(pinned);
  android.addRunningDevice("");  // booting: no AVD name to tell yet
  PreviewConnectionViewModel model(dependencies());
  std::optional<bool> ready;
  model.findOrBoot(platform::TargetPlatform::android, PreviewConnectionViewModel::Pin{pinned, pinned},
                   [&](bool found) { ready = found; });
  ASSERT_TRUE(serveUntil([&] { return ready.has_value(); }));
  EXPECT_EQ(emulators.serialForAVD(pinned), std::nullopt);
  EXPECT_EQ(model.selectedAVDName.value(), pinned);
}

// After a run's build the configured simulator is bound under the build's name for it, not the
// simulator list's; without a build the list's name holds.
TEST_F(PreviewConnectionTest, ABuiltSimulatorIsBoundUnderTheBuildsName) {
  PreviewConnectionViewModel model(dependencies());
  configuration.activeSimulatorUDID = "6F1D2B0C-3A4E-4C5D-9E8F-0A1B2C3D4E5F";
  configuration.simulatorName = "iPhone";
  for (const auto& [built, expected] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {"iPhone 16 Pro (built)", "iPhone 16 Pro (built)"}, {std::nullopt, "iPhone"}}) {
    SCOPED_TRACE(expected);
    coordination.activations.clear();
    coordination.deactivate();
    std::optional<std::optional<std::string>> answer;
    model.bind(platform::TargetPlatform::iOS, std::nullopt, 20, [&](std::optional<std::string> failure) { answer = failure; },
               {}, built);
    ASSERT_TRUE(serveUntil([&] { return answer.has_value(); }));
    ASSERT_EQ(coordination.activations.size(), 1u);
    EXPECT_EQ(coordination.activations[0].first.deviceName, expected);
  }
}

// The lists refresh with a default selection that an existing one (even a stale one) keeps.
TEST_F(PreviewConnectionTest, RefreshingTheListsChoosesARunningAVDFirstAndKeepsAChoiceMade) {
  const auto stopped = testing::AndroidStandIn::uniqueAVDName("Aaa");
  android.defineAVD(stopped);
  android.defineAVD(avd);
  android.addRunningDevice(avd);
  PreviewConnectionViewModel model(dependencies());
  model.selectedPlatform.set(platform::TargetPlatform::android);
  bool refreshed = false;
  model.refreshDeviceLists([&] { refreshed = true; });
  ASSERT_TRUE(serveUntil([&] { return refreshed; }));
  EXPECT_EQ(model.selectedAVDName.value(), avd);
  EXPECT_EQ(model.runningAVDNames.value(), std::set<std::string>{avd});
  EXPECT_EQ(model.emulatorStatusText(stopped), "Stopped");

  model.selectedAVDName.set("Gone");
  refreshed = false;
  model.refreshDeviceLists([&] { refreshed = true; });
  ASSERT_TRUE(serveUntil([&] { return refreshed; }));
  EXPECT_EQ(model.selectedAVDName.value(), "Gone");
}

// The emulator section's refresh lists the AVDs and the running ones again and chooses none on
// its own: a picker put back to "Select AVD…" stays there.
TEST_F(PreviewConnectionTest, RefreshingTheEmulatorsChoosesNoAVD) {
  android.defineAVD(avd);
  android.addRunningDevice(avd);
  PreviewConnectionViewModel model(dependencies());
  model.selectedPlatform.set(platform::TargetPlatform::android);
  bool refreshed = false;
  model.refreshEmulators([&] { refreshed = true; });
  ASSERT_TRUE(serveUntil([&] { return refreshed; }));
  EXPECT_EQ(model.selectedAVDName.value(), std::nullopt);
  EXPECT_EQ(model.runningAVDNames.value(), std::set<std::string>{avd});
  const auto listed = emulators.availableAVDs.value();
  EXPECT_NE(std::find(listed.begin(), listed.end(), avd), listed.end());
}

// The picker opened on its first platform for an Android project. It takes the configured
// platform as it appears, and the project's own once a newly shown project's settings are read
// (after the project is announced); a platform already shown changes nothing.
TEST_F(PreviewConnectionTest, ThePickerFollowsTheConfiguredPlatformAndEachProjectShown) {
  PreviewConnectionViewModel model(dependencies());
  ASSERT_EQ(model.selectedPlatform.value(), platform::TargetPlatform::iOS);
  // With no preview shown there is no target of its to drop: a choice deactivates nothing.
  model.selectPlatform(platform::TargetPlatform::iOS);
  EXPECT_TRUE(serveUntil([] { return true; }));
  EXPECT_EQ(coordination.deactivations, 0);
  preview = &shownPreview;
  configuration.setCurrentPlatform(platform::TargetPlatform::android);
  model.syncSelectedPlatform();
  EXPECT_EQ(model.selectedPlatform.value(), platform::TargetPlatform::android);
  ASSERT_TRUE(serveUntil([&] { return coordination.deactivations == 1; })) << "a change tears the connection down";
  model.syncSelectedPlatform();
  EXPECT_TRUE(serveUntil([] { return true; }));
  EXPECT_EQ(coordination.deactivations, 1) << "the same platform again is no choice";

  struct Opening {
    const char* folder;
    platform::TargetPlatform read;
    platform::TargetPlatform shown;
  };
  using P = platform::TargetPlatform;
  for (const auto& [folder, read, shown] : std::vector<Opening>{
           {"Shop", P::iOS, P::iOS},
           // The same folder shown again is no new project: the picker keeps the tester's choice.
           {"Shop", P::android, P::iOS},
           {"Bank", P::android, P::android},
       }) {
    SCOPED_TRACE(folder);
    model.projectShown(home.root() / folder);
    configuration.setCurrentPlatform(read);
    EXPECT_TRUE(serveUntil([] { return true; }));
    EXPECT_EQ(model.selectedPlatform.value(), shown);
  }
  // A closed project and the same one opened again follow its platform afresh.
  model.projectShown(std::nullopt);
  model.projectShown(home.root() / "Bank");
  configuration.setCurrentPlatform(P::iOS);
  EXPECT_TRUE(serveUntil([] { return true; }));
  EXPECT_EQ(model.selectedPlatform.value(), P::iOS);
  // Each change refreshes the lists on the device queue; the last one ends after the others.
  bool refreshed = false;
  model.refreshDeviceLists([&] { refreshed = true; });
  EXPECT_TRUE(serveUntil([&] { return refreshed; }));
}

TEST(SimulatorTexts, FollowTheStateAndTheHolder) {
  using State = platform::SimulatorDevice::DeviceState;
  struct Case {
    State state;
    const char* status;
    const char* action;
  };
  for (const auto& [state, status, action] : std::vector<Case>{{State::booted, "Running", "Connect"},
                                                              {State::shutdown, "Stopped", "Boot & Connect"},
                                                              {State::creating, "Creating", "Boot & Connect"},
                                                              {State::unknown, "Unknown", "Boot & Connect"}}) {
    testing::TemporaryHome home;
    base::SystemClock clock;
    testing::TestInstance instance{home.root() / "Quarnel", clock, "Window A"};
    testing::ManualExecutor emulatorsMain;
    platform::SimulatorDiscoveryService simulators{connectionRunner, instance.registry, clock, emulatorsMain};
    platform::EmulatorLifecycleManager emulators{connectionRunner, instance.registry, clock, emulatorsMain};
    agent_device::PhysicalDeviceService devices{connectionRunner, instance.registry, clock, emulatorsMain};
    platform::PlatformCommandRouter router{connectionRunner, connectionDelays, clock};
    platform::PlatformConfigurationService configuration{connectionRunner, router, simulators, emulators, instance.registry};
    base::IoContextExecutor main;
    ds::ScreenCaptureService capture{{main, clock, [] { return platform::TargetPlatform::iOS; }, {}, [](const std::string&, std::function<void()> done) { done(); }}};
    EmulatorClaims claims{emulators};
    PreviewConnectionViewModel model({.main = main,
                                      .onDeviceQueue = [](std::function<void()>) {},
                                      .runner = connectionRunner,
                                      .configuration = configuration,
                                      .simulators = simulators,
                                      .emulators = emulators,
                                      .devices = devices,
                                      .capture = capture,
                                      .claims = claims,
                                      .instanceId = instance.registry.identity().id,
                                      .coordinator = [] { return static_cast<ActiveTargetCoordination*>(nullptr); },
                                      .agentLifecycle = [] { return std::shared_ptr<agent_device::AgentLifecycleService>(); },
                                      .preview = [] { return static_cast<DevicePreview*>(nullptr); },
                                      .targetBound = [](const ActiveTarget&) {}});
    platform::SimulatorDevice simulator{"SIM-1", "iPhone 15", "iOS 18.2", state, std::nullopt};
    EXPECT_EQ(model.simulatorStatusText(simulator), status);
    EXPECT_EQ(model.simulatorActionLabel(simulator), action);
    EXPECT_EQ(model.canConnectSimulatorDirectly(simulator), state == State::booted);

    platform::ClaimHolderInfo own;
    own.kind = instances::ClaimKind::simulator;
    own.key = "SIM-1";
    own.ownerInstanceId = instance.registry.identity().id;
    own.ownerLabel = "Window A";
    auto other = own;
    other.ownerInstanceId = base::Uuid::random();
    other.ownerLabel = "Window B";
    model.simulatorHolders.set({{"SIM-1", own}});
    EXPECT_FALSE(model.isSimulatorInUse(simulator));
    model.simulatorHolders.set({{"SIM-1", other}});
    EXPECT_EQ(model.simulatorStatusText(simulator), "In use by Window B");
    EXPECT_EQ(model.simulatorActionLabel(simulator), "In use");
    EXPECT_FALSE(model.canConnectSimulatorDirectly(simulator));
  }
}

// The model may end on the main loop while the device queue reads the lists for it: the
// reading goes on with the services alone, never touching the model, and its answer, arriving
// after the end, is dropped.
TEST(PreviewConnectionLifetime, AModelEndedWhileItsListsAreReadIsNeverTouched) {
  testing::TemporaryHome home;
  const auto tools = home.root() / "gated-tools";
  std::filesystem::create_directories(tools);
  // An emulator tool that answers its AVD list only once the test lets it.
  const auto emulatorTool = tools / "emulator";
  std::ofstream(emulatorTool) << "#!/bin/sh\ntouch \"$0.asked\"\nwhile [ ! -e \"$0.go\" ]; do sleep 0.01; done\n"
                                 "echo Gated\n";
  std::filesystem::permissions(emulatorTool, std::filesystem::perms::owner_all);
  // Set before the claims instance starts its bus thread, which reads the environment.
  testing::ScopedEnvironment tool("QUARNEL_EMULATOR_PATH", emulatorTool.string());
  testing::ScopedEnvironment adb("QUARNEL_ADB_PATH", (tools / "no-adb").string());
  base::SystemClock clock;
  testing::TestInstance instance{home.root() / "Quarnel", clock, "Window A"};
  base::IoContextExecutor main;
  platform::SimulatorDiscoveryService simulators{connectionRunner, instance.registry, clock, main};
  platform::EmulatorLifecycleManager emulators{connectionRunner, instance.registry, clock, main};
  agent_device::PhysicalDeviceService devices{connectionRunner, instance.registry, clock, main};
  platform::PlatformCommandRouter router{connectionRunner, connectionDelays, clock};
  platform::PlatformConfigurationService configuration{connectionRunner, router, simulators, emulators, instance.registry};
  ds::ScreenCaptureService capture{{main, clock, [] { return platform::TargetPlatform::android; }, {}, [](const std::string&, std::function<void()> done) { done(); }}};
  EmulatorClaims claims{emulators};
  std::function<void()> queued;
  auto model = std::make_unique<PreviewConnectionViewModel>(PreviewConnectionViewModel::Dependencies{
      .main = main,
      .onDeviceQueue = [&](std::function<void()> task) { queued = std::move(task); },
      .runner = connectionRunner,
      .configuration = configuration,
      .simulators = simulators,
      .emulators = emulators,
      .devices = devices,
      .capture = capture,
      .claims = claims,
      .instanceId = instance.registry.identity().id,
      .coordinator = [] { return static_cast<ActiveTargetCoordination*>(nullptr); },
      .agentLifecycle = [] { return std::shared_ptr<agent_device::AgentLifecycleService>(); }});
  model->selectedPlatform.set(platform::TargetPlatform::android);
  bool answered = false;
  model->refreshDeviceLists([&] { answered = true; });
  ASSERT_TRUE(queued);
  std::thread deviceQueue(queued);
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(tools / "emulator.asked") && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::yield();
  model.reset();  // the listing is under way
  std::ofstream(tools / "emulator.go") << "";
  deviceQueue.join();
  main.runUntilIdle();
  EXPECT_FALSE(answered);
  EXPECT_EQ(emulators.availableAVDNames(), std::vector<std::string>{"Gated"});
  EXPECT_EQ(emulators.availableAVDs.value(), std::vector<std::string>{"Gated"});
}

}  // namespace
}  // namespace quarnel::injection

#include "app/ui/preview/preview_pane.hpp"

#include <gtest/gtest.h>

#include "app/injection/testing/emulator_claims.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::ui::preview {
namespace {

using namespace std::chrono_literals;
using Phase = injection::ConnectionPhase;
using Content = PaneContent;

struct Pane : ::testing::Test {
  // Each call makes a separate object, and comparing the shared pointers compares identity, so a
  // test can tell which frame is shown.
  injection::PreviewFrameRef frame() { return std::make_shared<const injection::PreviewFrame>(); }

  testing::ManualExecutor main;
  base::Observable<injection::PreviewFrameRef> image;
  base::Observable<bool> connected{false}, ready{false}, reconnecting{false};
  base::Observable<Phase> phase;
  // Declared after the executor and the observables, because it keeps references to them: members
  // are built in this order and destroyed in reverse, so the sources outlive the pane.
  DevicePreviewPane pane{main, {image, connected, ready, reconnecting, phase}};
};

// Goes through the sources one at a time, returning each to rest before the next, so that every
// status panel seen has a single cause.
TEST_F(Pane, NothingConnectedShowsQuickConnectAndAnyConnectionUnderWayTheStatusPanel) {
  for (auto kind : {Phase::Kind::disconnected, Phase::Kind::connected, Phase::Kind::failed}) {
    // A failed phase is not busy. With no frame, no simulator and no reconnect it leaves the
    // quick-connect panel up, where the user can retry.
    phase.set({kind, kind == Phase::Kind::failed ? "boom" : ""});
    EXPECT_EQ(pane.content.value(), Content::quickConnect);
  }
  for (auto kind : {Phase::Kind::booting, Phase::Kind::scanning, Phase::Kind::connecting}) {
    phase.set({kind, ""});
    EXPECT_EQ(pane.content.value(), Content::statusPanel);
  }
  // Back to the idle default phase, so the status panel expected below can come only from the
  // reconnect flag.
  phase.set({});
  reconnecting.set(true);
  EXPECT_EQ(pane.content.value(), Content::statusPanel);
  reconnecting.set(false);
  connected.set(true);
  EXPECT_EQ(pane.content.value(), Content::statusPanel);
  // A frame without a ready agent is still a connection under way, and no grace yet.
  connected.set(false);
  image.set(frame());
  EXPECT_EQ(pane.content.value(), Content::statusPanel);
  EXPECT_FALSE(pane.isGracePeriod());
  // The frame is already there, so readiness alone completes the connection and shows that same
  // frame live.
  ready.set(true);
  EXPECT_EQ(pane.content.value(), Content::live);
  EXPECT_EQ(pane.shownFrame.value(), image.value());
  EXPECT_TRUE(pane.hasBeenFullyConnected());
}

// A drop shows the last good frame; recovery within 3 s brings the live frame back, and each
// new frame during the drop starts the 3 s again.
TEST_F(Pane, AShortDropKeepsTheLastFrameAndFramesDuringItExtendTheGrace) {
  auto first = frame();
  image.set(first);
  ready.set(true);
  // Only the agent drops here; the image observable still holds the frame. The grace has to win
  // over the status panel that a frame without an agent would otherwise give.
  ready.set(false);
  EXPECT_EQ(pane.content.value(), Content::lastFrame);
  EXPECT_EQ(pane.shownFrame.value(), first);
  main.advance(2s);
  ready.set(true);
  EXPECT_EQ(pane.content.value(), Content::live);
  // Runs past the moment the timer of the first drop was due. Recovery raised the generation, so
  // that timer must leave the live content alone.
  main.advance(5s);
  EXPECT_EQ(pane.content.value(), Content::live);

  ready.set(false);
  main.advance(2s);
  auto second = frame();
  // This arrives 2 s into the second drop, replaces the frame kept and moves the end of the grace
  // from 3 s to 5 s.
  image.set(second);
  main.advance(2s);  // 4 s into the drop, 2 s after the newest frame
  EXPECT_EQ(pane.content.value(), Content::lastFrame);
  EXPECT_EQ(pane.shownFrame.value(), second);
  // Now 5.1 s into the drop, just past the restarted timer. Expiry clears the flag, the memory of
  // the full connection and the stored frame together.
  main.advance(1100ms);
  EXPECT_FALSE(pane.isGracePeriod());
  EXPECT_FALSE(pane.hasBeenFullyConnected());
  EXPECT_FALSE(pane.lastValidImage());
  // The frame itself is still there, so the status panel follows.
  EXPECT_EQ(pane.content.value(), Content::statusPanel);
  EXPECT_FALSE(pane.shownFrame.value());
}

// Here the stream is lost while the agent stays ready, the other way a full connection can break.
TEST_F(Pane, ALostStreamAfterTheGraceFallsThroughToQuickConnect) {
  image.set(frame());
  ready.set(true);
  // The null frame does not overwrite the stored one, which is why the last picture can still be
  // drawn.
  image.set(nullptr);
  EXPECT_EQ(pane.content.value(), Content::lastFrame);
  // Exactly the length of the grace, enough for the timer to run. Readiness alone does not count
  // as a connection under way, so the content skips the status panel.
  main.advance(3s);
  EXPECT_EQ(pane.content.value(), Content::quickConnect);
  // A later frame without the agent starts no grace: the view was never fully connected again.
  ready.set(false);
  image.set(frame());
  // Had the expiry kept the memory of the full connection, the frame just set would have been
  // stored and this loss would show it as the last frame.
  image.set(nullptr);
  EXPECT_EQ(pane.content.value(), Content::quickConnect);
}

// The fourth row is the one where both inputs apply: the failure takes the icon and buttons, the
// unlock wait the title and the retry line.
TEST(StatusPanelTexts, FailureDecidesIconAndButtonsAndTheUnlockWaitTheTitle) {
  using I = StatusPanel::Indicator;
  using B = StatusPanel::Buttons;
  struct Case {
    std::string status;
    bool unlock;
    I indicator;
    std::string title;
    B buttons;
  } cases[] = {
      {"Stopped", false, I::failure, "Connection Interrupted", B::retryAndDisconnect},
      {"Failed: agent crashed", false, I::failure, "Connection Interrupted", B::retryAndDisconnect},
      {"Waiting for unlock", true, I::unlock, "Unlock Your iPhone", B::cancel},
      {"Failed: locked", true, I::failure, "Unlock Your iPhone", B::retryAndDisconnect},
      {"Installing agent\u2026", false, I::spinner, "Establishing Connection", B::none},
  };
  // The status text is streamed into the failure messages to name the row. The subtitle is the
  // status itself and the retry line follows the unlock flag, so neither needs a column.
  for (const auto& c : cases) {
    auto panel = connectionStatusPanel(c.status, c.unlock);
    EXPECT_EQ(panel.indicator, c.indicator) << c.status;
    EXPECT_EQ(panel.title, c.title) << c.status;
    EXPECT_EQ(panel.buttons, c.buttons) << c.status;
    EXPECT_EQ(panel.subtitle, c.status);
    EXPECT_EQ(panel.showsRetryLine, c.unlock);
  }
}

// The expected values list spinner, label, orange and enabled in that order.
TEST(QuickConnectTexts, TheMainButtonFollowsThePhase) {
  EXPECT_EQ(mainButton({Phase::Kind::connecting, ""}, "Connect", false), (MainButton{true, "", false, false}));
  EXPECT_EQ(mainButton(Phase::failed("x"), "Connect", false), (MainButton{false, "Retry", true, true}));
  // A failure on a candidate held elsewhere: "Retry" replaces the title "In use", yet the button
  // stays disabled.
  EXPECT_EQ(mainButton(Phase::failed("x"), "In use", true), (MainButton{false, "Retry", true, false}));
  EXPECT_EQ(mainButton({Phase::Kind::connected, ""}, "Start & Connect", false),
            (MainButton{false, "Start & Connect", false, true}));
  EXPECT_EQ(statusCircle(true, true), StatusCircle::orange);
  EXPECT_EQ(statusCircle(false, true), StatusCircle::green);
  EXPECT_EQ(statusCircle(false, false), StatusCircle::gray);
  // The physical-device switch is on here and must make no difference for Android.
  EXPECT_EQ(quickConnectHeader(platform::TargetPlatform::android, true).title, "Android Emulator Not Connected");
  EXPECT_EQ(quickConnectHeader(platform::TargetPlatform::iOS, true).subtitle, "Select a paired device to connect");
  EXPECT_EQ(quickConnectHeader(platform::TargetPlatform::iOS, false).symbol, "iphone.gen3");
}

// The iOS half of the panel over the stand-in xcrun's simulators, with a second window ("Window
// B") that holds some of them through its own claims, as two instances on one machine do.
struct IOSPanel : ::testing::Test {
  using State = platform::SimulatorDevice::DeviceState;

  // Prepares five simulators in four states, one of them claimed by the other window. The claim
  // uses EXPECT_TRUE because GoogleTest's ASSERT macros cannot be used in a constructor.
  IOSPanel() {
    xcrun.setSimulators({{"devices",
                          {{"com.apple.CoreSimulator.SimRuntime.iOS-18-2",
                            {{{"udid", "SIM-BOOTED"}, {"name", "iPhone 16"}, {"state", "Booted"}, {"isAvailable", true}},
                             {{"udid", "SIM-HELD"}, {"name", "iPhone 15"}, {"state", "Booted"}, {"isAvailable", true}},
                             {{"udid", "SIM-OFF"}, {"name", "iPhone SE"}, {"state", "Shutdown"}, {"isAvailable", true}},
                             {{"udid", "SIM-NEW"}, {"name", "iPhone 16 Plus"}, {"state", "Creating"}, {"isAvailable", true}},
                             {{"udid", "SIM-ODD"}, {"name", "iPhone 16 Pro"}, {"state", "Shutting Down"},
                              {"isAvailable", true}}}}}}});
    // Each service keeps its own list, so both are refreshed: this window's to be shown, the
    // other's before it claims from it.
    simulators.refresh();
    otherSimulators.refresh();
    EXPECT_TRUE(otherSimulators.acquireClaim("SIM-HELD"));
    // The claim was made through the other service, so this one has to read the holders again
    // before its rows can show "Window B".
    simulators.refreshClaimHolders();
    main.runDue();  // the holders reach the model's mirror
  }
  // The rows take their holders from the service's map passed here, while the status asks the
  // model, which has its own copy. A test that changes claims must bring both up to date.
  SimulatorSection section() {
    return simulatorSection(vm, {simulators.simulatorList(), simulators.simulatorHolders.value()});
  }
  // The owner decides the meaning: pass instance for a claim of this window, other for one held
  // elsewhere.
  platform::ClaimHolderInfo holder(const std::string& key, const testing::TestInstance& owner) {
    return {instances::ClaimKind::device, key, owner.identity.id, owner.identity.label, 1, {}, {}, {}};
  }

  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  testing::ManualExecutor main;
  base::SystemClock clock;
  platform::ProcessRunner runner;
  platform::DelayConfiguration delays;
  // Both instances use the same directory under different labels, so a claim made by one is
  // visible to the other, as "In use by Window B" in the rows shows.
  testing::TestInstance instance{home.root() / "Quarnel", clock, "Window A"};
  testing::TestInstance other{home.root() / "Quarnel", clock, "Window B"};
  platform::SimulatorDiscoveryService simulators{runner, instance.registry, clock, main};
  platform::SimulatorDiscoveryService otherSimulators{runner, other.registry, clock, main};
  platform::EmulatorLifecycleManager emulators{runner, instance.registry, clock, main};
  agent_device::PhysicalDeviceService devices{runner, instance.registry, clock, main};
  platform::PlatformCommandRouter router{runner, delays, clock};
  platform::PlatformConfigurationService configuration{runner, router, simulators, emulators, instance.registry};
  platform::direct_stream::ScreenCaptureService capture{
      {main, clock, [] { return platform::TargetPlatform::iOS; }, {}, [](const std::string&, std::function<void()> done) { done(); }}};
  injection::rig::EmulatorClaims claims{emulators};
  // The model refers to nearly everything above, so it is declared last and destroyed first. Its
  // device queue drops the work given, and the coordinator and agent lifecycle are null: no
  // connection runs, and the tests set the phase themselves.
  injection::PreviewConnectionViewModel vm{{
      .main = main,
      .onDeviceQueue = [](std::function<void()>) {},
      .runner = runner,
      .configuration = configuration,
      .simulators = simulators,
      .emulators = emulators,
      .devices = devices,
      .capture = capture,
      .claims = claims,
      .instanceId = instance.identity.id,
      .coordinator = [] { return static_cast<injection::ActiveTargetCoordination*>(nullptr); },
      .agentLifecycle = [] { return std::shared_ptr<agent_device::AgentLifecycleService>(); },
  }};
};

// Covers the split by state and the order inside each list, then a list that empties under a
// selection.
TEST_F(IOSPanel, BootedSimulatorsAreListedUnderRunningOnlyAndEveryOtherStateUnderAvailable) {
  auto s = section();
  std::vector<PickerRow> running{{"SIM-HELD", "iPhone 15 (iOS 18.2)", "In use by Window B"},
                                 {"SIM-BOOTED", "iPhone 16 (iOS 18.2)", std::nullopt}};
  // In the service's order: booted first, then by name.
  std::vector<PickerRow> available{{"SIM-NEW", "iPhone 16 Plus (iOS 18.2)", std::nullopt},
                                   {"SIM-ODD", "iPhone 16 Pro (iOS 18.2)", std::nullopt},
                                   {"SIM-OFF", "iPhone SE (iOS 18.2)", std::nullopt}};
  EXPECT_EQ(s.running, running);
  EXPECT_EQ(s.available, available);
  // Nothing is selected until a test sets it, so no status may appear.
  EXPECT_FALSE(s.selected);
  EXPECT_FALSE(s.status);

  // No simulators at all: no "Running" rows, an empty "Available", and nothing selected shows.
  xcrun.setSimulators({{"devices", nlohmann::json::object()}});
  simulators.refresh();
  vm.selectedSimulatorUDID.set("SIM-OFF");  // a selection that is no longer listed
  s = section();
  EXPECT_TRUE(s.running.empty());
  EXPECT_TRUE(s.available.empty());
  // The stale selection is still passed on; only the status and button disappear.
  EXPECT_EQ(s.selected, "SIM-OFF");
  EXPECT_FALSE(s.status);
}

// Each row sets one selection and one phase and compares the whole status: circle, text, in-use
// flag and button.
TEST_F(IOSPanel, TheSelectedSimulatorsStatusAndButtonFollowItsStateItsHolderAndThePhase) {
  using Kind = injection::ConnectionPhase::Kind;
  using C = StatusCircle;
  struct Case {
    const char* udid;
    injection::ConnectionPhase phase;
    CandidateStatus want;
  };
  // SIM-NEW runs under a connected phase, which is neither busy nor failed, so the button keeps
  // its normal title. SIM-ODD, reported as "Shutting Down", is shown as "Unknown" and still offers
  // to boot.
  const Case cases[] = {
      {"SIM-BOOTED", {}, {C::green, "Running", false, {false, "Connect", false, true}}},
      {"SIM-OFF", {}, {C::gray, "Stopped", false, {false, "Boot & Connect", false, true}}},
      {"SIM-NEW", {Kind::connected, ""}, {C::gray, "Creating", false, {false, "Boot & Connect", false, true}}},
      {"SIM-ODD", {}, {C::gray, "Unknown", false, {false, "Boot & Connect", false, true}}},
      {"SIM-HELD", {}, {C::orange, "In use by Window B", true, {false, "In use", false, false}}},
      // A connection under way: the spinner, and no second click.
      {"SIM-OFF", {Kind::booting, ""}, {C::gray, "Stopped", false, {true, "", false, false}}},
      {"SIM-BOOTED", {Kind::scanning, ""}, {C::green, "Running", false, {true, "", false, false}}},
      // A failure offers the same action again, in orange, unless another window holds it.
      {"SIM-OFF", injection::ConnectionPhase::failed("boom"), {C::gray, "Stopped", false, {false, "Retry", true, true}}},
      {"SIM-HELD", injection::ConnectionPhase::failed("boom"),
       {C::orange, "In use by Window B", true, {false, "Retry", true, false}}},
  };
  for (const auto& c : cases) {
    // Names the row by UDID and by the number of its phase, as several rows share a UDID.
    SCOPED_TRACE(std::string(c.udid) + " " + std::to_string(static_cast<int>(c.phase.kind)));
    vm.selectedSimulatorUDID.set(c.udid);
    vm.connectionPhase.set(c.phase);
    // Built after both values are set: the section is a snapshot and does not follow the model.
    auto s = section();
    EXPECT_EQ(s.selected, c.udid);
    // Stops the test before the next line would read an empty optional.
    ASSERT_TRUE(s.status);
    EXPECT_EQ(*s.status, c.want);
  }
}

// This window's own claim on a simulator is no holder elsewhere, in the rows as in the status.
TEST_F(IOSPanel, ThisInstancesOwnClaimCountsAsFree) {
  ASSERT_TRUE(simulators.acquireClaim("SIM-BOOTED"));
  // The model's copy of the holders is updated through the executor; until this runs, the check
  // below would not find the claim.
  main.runDue();
  // Makes sure that the model does see the claim. Without this the simulator could look free
  // merely because the claim had not arrived.
  ASSERT_TRUE(vm.simulatorHolders.value().contains("SIM-BOOTED"));
  vm.selectedSimulatorUDID.set("SIM-BOOTED");
  auto s = section();
  // Index 1, because SIM-HELD sorts ahead of it among the booted ones.
  EXPECT_EQ(s.running[1], (PickerRow{"SIM-BOOTED", "iPhone 16 (iOS 18.2)", std::nullopt}));
  EXPECT_EQ(s.status->circle, StatusCircle::green);
  EXPECT_EQ(s.status->button.label, "Connect");
  EXPECT_TRUE(s.status->button.enabled);

  // The same rule for a phone. Its holder is written straight into the model, and the same map is
  // passed for the rows, so row and status judge the same claim.
  vm.deviceHolders.set({{"PHONE", holder("PHONE", instance)}});
  vm.selectedDeviceUDID.set("PHONE");
  agent_device::PhysicalDevice phone{"PHONE", "Ada's iPhone", "iPhone 15 Pro", "18.2", "wired", true, {}};
  auto d = deviceSection(vm, {{phone}, vm.deviceHolders.value(), std::nullopt});
  EXPECT_EQ(d.rows[0].inUse, std::nullopt);
  EXPECT_EQ(d.status->button.label, "Connect");
  EXPECT_TRUE(d.status->button.enabled);
}

// Crosses paired and unpaired with free and held, then adds a busy and a failed phase. The pairs
// flag must follow pairing alone, whoever holds the device.
TEST_F(IOSPanel, TheDeviceSectionPairsUnpairedDevicesAndConnectsPairedOnesThatNoOneElseHolds) {
  using C = StatusCircle;
  using Kind = injection::ConnectionPhase::Kind;
  agent_device::PhysicalDevice paired{"PAIRED", "Ada's iPhone", "iPhone 15 Pro", "18.2", "wired", true, {"ada.local"}};
  agent_device::PhysicalDevice unpaired{"NEW", "Bob's iPhone", "iPhone 13", "17.5", "wired", false, {}};
  // The held devices are copies that differ only in their UDID, so a different result can come
  // only from the claim.
  auto heldPaired = paired, heldUnpaired = unpaired;
  heldPaired.udid = "HELD-PAIRED";
  heldUnpaired.udid = "HELD-NEW";
  auto nameless = paired;
  nameless.udid = "HELD-NAMELESS";
  std::vector devicesListed{paired, unpaired, heldPaired, heldUnpaired, nameless};
  auto namelessHolder = holder("HELD-NAMELESS", other);
  namelessHolder.ownerLabel.clear();
  // Set on the model because the status and the button read the holders there; the calls below
  // hand the same map on for the rows.
  vm.deviceHolders.set({{"HELD-PAIRED", holder("HELD-PAIRED", other)},
                        {"HELD-NEW", holder("HELD-NEW", other)},
                        {"HELD-NAMELESS", namelessHolder}});
  struct Case {
    const char* udid;
    injection::ConnectionPhase phase;
    CandidateStatus want;
    bool pairs;
  };
  // HELD-PAIRED and HELD-NEW have the same owner and the same orange text but opposite buttons:
  // connecting is blocked, pairing is not.
  const Case cases[] = {
      {"PAIRED", {}, {C::green, "Ada's iPhone (iPhone 15 Pro, iOS 18.2)", false, {false, "Connect", false, true}}, false},
      {"NEW", {}, {C::gray, "Unpaired", false, {false, "Pair", false, true}}, true},
      {"HELD-PAIRED", {}, {C::orange, "In use by Window B", true, {false, "In use", false, false}}, false},
      // Pairing is this window's business with the phone: another window's claim does not stop it.
      {"HELD-NEW", {}, {C::orange, "In use by Window B", true, {false, "Pair", false, true}}, true},
      {"NEW", {Kind::connecting, ""}, {C::gray, "Unpaired", false, {true, "", false, false}}, true},
      {"PAIRED", injection::ConnectionPhase::failed("x"),
       {C::green, "Ada's iPhone (iPhone 15 Pro, iOS 18.2)", false, {false, "Retry", true, true}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.udid);
    vm.selectedDeviceUDID.set(c.udid);
    vm.connectionPhase.set(c.phase);
    // The error is given on every row to show that it passes through unchanged, whatever the phase
    // or the selection.
    auto s = deviceSection(vm, {devicesListed, vm.deviceHolders.value(), "Pairing failed"});
    ASSERT_TRUE(s.status);
    EXPECT_EQ(*s.status, c.want);
    EXPECT_EQ(s.pairs, c.pairs);
    EXPECT_EQ(s.error, "Pairing failed");
  }
  auto s = deviceSection(vm, {devicesListed, vm.deviceHolders.value(), std::nullopt});
  // An assertion, since the lines below index into the rows. They follow the input order, so index
  // 2 is the held paired device.
  ASSERT_EQ(s.rows.size(), 5u);
  EXPECT_EQ(s.rows[0], (PickerRow{"PAIRED", "Ada's iPhone", std::nullopt}));
  EXPECT_EQ(s.rows[2].inUse, "In use by Window B");
  EXPECT_FALSE(s.error);
  // A selection that no longer matches a device shows neither status nor button.
  vm.selectedDeviceUDID.set("GONE");
  // Passing no holders affects the rows only; the status is missing because no listed device has
  // the selected UDID.
  EXPECT_FALSE(deviceSection(vm, {devicesListed, {}, std::nullopt}).status);
}

// An empty title in a row means that no banner is expected at all.
TEST(XcodeBanner, ShowsTheMostFundamentalMissingToolAndOnlyWhereItCanBeFixedAFix) {
  using S = shell::RequirementStatus;
  using A = XcodeIssue::Action;
  struct Case {
    shell::RequirementStatuses statuses;
    bool installing;
    bool mac;
    std::optional<std::string> title;
    std::string label, icon;
    A action;
  };
  // Takes the statuses in the order xcodeIssue() checks them, so each row below reads from the
  // most basic tool to the least.
  auto st = [](S xcode, S tools, S license) {
    shell::RequirementStatuses statuses;
    statuses.xcode = xcode;
    statuses.commandLineTools = tools;
    statuses.xcodeLicense = license;
    return statuses;
  };
  // The first row has everything unknown and expects no banner, so nothing flashes up before the
  // checks have finished. The third has all three missing and expects Xcode alone; the fifth shows
  // an unknown Xcode letting the tools' issue through while an installation runs.
  const Case cases[] = {
      {st(S::unknown, S::unknown, S::unknown), false, true, std::nullopt, "", "", A::none},
      {st(S::satisfied, S::satisfied, S::satisfied), false, true, std::nullopt, "", "", A::none},
      {st(S::missing, S::missing, S::missing), false, true, "Xcode required for iOS", "Open App Store",
       "arrow.up.right.square", A::openXcodeInAppStore},
      {st(S::satisfied, S::missing, S::missing), false, true, "Xcode Command Line Tools required", "Install",
       "arrow.down.circle", A::installCommandLineTools},
      {st(S::unknown, S::missing, S::unknown), true, true, "Xcode Command Line Tools required", "Installing\u2026",
       "hourglass", A::installCommandLineTools},
      {st(S::satisfied, S::unknown, S::missing), false, true, "Accept the Xcode license", "Copy Command", "doc.on.doc",
       A::copyLicenseCommand},
      // Where Xcode cannot exist the banner says so, and offers no store and no installer.
      {st(S::missing, S::missing, S::missing), false, false, "Xcode required for iOS", "", "", A::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.value_or("none") + (c.mac ? " mac" : " linux"));
    auto issue = xcodeIssue(c.statuses, c.installing, c.mac);
    // Asserts that banner and expected title are present or absent together, so past the next line
    // both optionals hold a value and can be read.
    ASSERT_EQ(issue.has_value(), c.title.has_value());
    if (!issue) continue;
    EXPECT_EQ(issue->title, *c.title);
    EXPECT_EQ(issue->actionLabel, c.label);
    EXPECT_EQ(issue->actionIcon, c.icon);
    EXPECT_EQ(issue->action, c.action);
    // The body is checked only for being there. It matters most in the row without a fix, where
    // the explanation is all the banner offers.
    EXPECT_FALSE(issue->body.empty());
  }
}

}  // namespace
}  // namespace quarnel::ui::preview

/*
 * Turns the state of the preview connection into what the pane draws. The pane half is stateful:
 * changes in its five sources end in recompute(), which publishes a frame and a content, while
 * frame and readiness changes first pass through updateGracePeriod(), which starts or cancels the
 * timer behind a short drop. The rest are free functions that build a plain value from their
 * arguments and keep nothing, so a caller has to build a section again whenever the model or its
 * inputs change. The section builders share statusCircle() and mainButton(), which keeps the
 * colours and button states alike across emulators, simulators and devices.
 */
#include "app/ui/preview/preview_pane.hpp"

#include <algorithm>

namespace quarnel::ui::preview {

DevicePreviewPane::DevicePreviewPane(base::Executor& main, Sources sources) : main_(main), sources_(sources) {
  // The callbacks capture this, one reason the pane cannot be copied. Frames and agent readiness
  // make up isFullyConnected(), so only these two touch the grace; the other three sources merely
  // choose between the status panel and quick connect.
  subscriptions_.push_back(sources_.image.subscribe([this](const auto&) { frameChanged(); }));
  subscriptions_.push_back(sources_.isAgentReady.subscribe([this](bool) {
    updateGracePeriod();
    recompute();
  }));
  subscriptions_.push_back(sources_.isSimulatorConnected.subscribe([this](bool) { recompute(); }));
  subscriptions_.push_back(sources_.isReconnecting.subscribe([this](bool) { recompute(); }));
  subscriptions_.push_back(sources_.connectionPhase.subscribe([this](const auto&) { recompute(); }));
  if (sources_.image.value()) lastValidImage_ = sources_.image.value();
  // The sources may hold values before the pane exists, so the state is worked out once here
  // without waiting for a change. The grace flags come first because recompute() reads them.
  updateGracePeriod();
  recompute();
}

DevicePreviewPane::~DevicePreviewPane() = default;

bool DevicePreviewPane::isFullyConnected() const {
  return sources_.image.value() != nullptr && sources_.isAgentReady.value();
}

void DevicePreviewPane::frameChanged() {
  // A null frame leaves the last good one in place; it is what the pane draws while the stream is
  // gone.
  if (sources_.image.value()) lastValidImage_ = sources_.image.value();
  updateGracePeriod();
  recompute();
}

void DevicePreviewPane::updateGracePeriod() {
  if (isFullyConnected()) {
    hasBeenFullyConnected_ = true;
    ++graceGeneration_;  // cancels a pending grace
    isGracePeriod_ = false;
    return;
  }
  // Without an earlier full connection there is no drop to hide: a first frame that arrives before
  // the agent is ready starts no timer.
  if (!hasBeenFullyConnected_ || !lastValidImage_) return;
  // Every frame or readiness change in a drop starts the 3 s again.
  isGracePeriod_ = true;
  // Posted timers are not withdrawn, they go stale. Example: the first full connection makes the
  // generation 1, a drop at 0 s makes it 2 with a timer due at 3 s, and a frame at 2 s makes it 3
  // with a timer due at 5 s. At 3 s the older timer carries 2, not 3, and does nothing. The
  // lifetime watch covers a timer that outlives the pane.
  auto generation = ++graceGeneration_;
  main_.postAfter(PaneLooks::graceDuration, [this, alive = lifetime_.watch(), generation] {
    if (alive) graceExpired(generation);
  });
}

void DevicePreviewPane::graceExpired(unsigned generation) {
  if (generation != graceGeneration_) return;
  if (isFullyConnected()) return;
  isGracePeriod_ = false;
  // Forgetting the full connection ends the drop for good. If it stayed set, a later frame without
  // the agent would refill lastValidImage_ and start another grace.
  hasBeenFullyConnected_ = false;
  lastValidImage_.reset();
  recompute();
}

// The order of the tests is the priority. The last frame comes before the connection checks
// because a drop often coincides with a reconnect or a busy phase, which would otherwise replace
// the picture with the status panel at once.
void DevicePreviewPane::recompute() {
  PaneContent next = PaneContent::quickConnect;
  injection::PreviewFrameRef frame;
  if (isFullyConnected()) {
    next = PaneContent::live;
    frame = sources_.image.value();
  } else if (isGracePeriod_ && lastValidImage_) {
    next = PaneContent::lastFrame;
    frame = lastValidImage_;
  } else if (sources_.image.value() || sources_.isSimulatorConnected.value() ||
             sources_.connectionPhase.value().isBusy() || sources_.isReconnecting.value()) {
    next = PaneContent::statusPanel;
  }
  // The frame is set before the content, so an observer of the content that reads shownFrame finds
  // the frame belonging to it.
  shownFrame.set(std::move(frame));
  content.set(next);
}

bool isAgentFailed(const std::string& agentStatus) {
  // Only the start of the text counts, and case matters: "Failed: agent crashed" is a failure,
  // "Agent Failed" is not.
  return agentStatus.starts_with("Failed") || agentStatus.starts_with("Stopped");
}

StatusPanel connectionStatusPanel(const std::string& agentStatus, bool isWaitingForUnlock) {
  StatusPanel panel;
  bool failed = isAgentFailed(agentStatus);
  // A failure decides the icon and the buttons; the unlock wait the title and the retry line.
  if (failed) {
    panel.indicator = StatusPanel::Indicator::failure;
    panel.symbol = "exclamationmark.triangle.fill";
    panel.buttons = StatusPanel::Buttons::retryAndDisconnect;
  } else if (isWaitingForUnlock) {
    panel.indicator = StatusPanel::Indicator::unlock;
    panel.symbol = "lock.iphone";
    panel.buttons = StatusPanel::Buttons::cancel;
  }
  // The title tests the unlock wait first, the reverse of the order above. "Failed: locked" during
  // an unlock wait therefore shows the failure triangle with retry and disconnect under the title
  // "Unlock Your iPhone".
  panel.title = isWaitingForUnlock ? "Unlock Your iPhone" : failed ? "Connection Interrupted" : "Establishing Connection";
  panel.subtitle = agentStatus;
  panel.showsRetryLine = isWaitingForUnlock;
  return panel;
}

QuickConnectHeader quickConnectHeader(platform::TargetPlatform platform, bool isiPhoneMirroringEnabled) {
  // Android is decided first, so the iPhone switch has no effect there.
  if (platform == platform::TargetPlatform::android)
    return {"apps.iphone", "Android Emulator Not Connected", "Select an emulator to get started"};
  if (isiPhoneMirroringEnabled)
    return {"iphone.gen3", "Physical Device Not Connected", "Select a paired device to connect"};
  return {"iphone.gen3", "iOS Simulator Not Connected", "Select a simulator to get started"};
}

StatusCircle statusCircle(bool inUseElsewhere, bool ready) {
  // Use elsewhere outranks readiness: a running simulator held by another window is orange, not
  // green.
  if (inUseElsewhere) return StatusCircle::orange;
  return ready ? StatusCircle::green : StatusCircle::gray;
}

MainButton mainButton(const injection::ConnectionPhase& phase, const std::string& title, bool disabledByUse) {
  MainButton button;
  button.showsSpinner = phase.isBusy();
  // A failed phase replaces any title, even "In use". With that title and disabledByUse set, the
  // button reads "Retry" in orange but stays disabled.
  button.label = phase.isBusy() ? "" : phase.isFailed() ? "Retry" : title;
  button.orange = phase.isFailed();
  button.enabled = !phase.isBusy() && !disabledByUse;
  return button;
}

EmulatorSection emulatorSection(const injection::PreviewConnectionViewModel& vm, const EmulatorSectionInputs& inputs) {
  EmulatorSection section;
  // Without the tools the section carries the flag alone: no rows, no selection and no error.
  if (!inputs.toolsFound) {
    section.sdkMissing = true;
    return section;
  }
  for (const auto& name : inputs.availableAVDs) section.rows.push_back({name, vm.inUseLabel(name, inputs.managerHolders)});
  section.selected = vm.selectedAVDName.value();
  // The selected name is not looked up among the rows, so a selection missing from availableAVDs
  // still gets its status and button.
  if (section.selected) {
    const auto& name = *section.selected;
    bool inUse = vm.isEmulatorInUse(name);
    bool running = vm.runningAVDNames.value().contains(name);
    section.circle = statusCircle(inUse, !inUse && running);
    section.statusText = vm.emulatorStatusText(name);
    section.statusInUse = inUse;
    section.button = mainButton(vm.connectionPhase.value(), vm.emulatorActionLabel(), inUse);
  }
  section.error = inputs.lastError;
  return section;
}

namespace {

PickerRow simulatorRow(const injection::PreviewConnectionViewModel& vm, const platform::SimulatorDevice& simulator,
                       const std::map<std::string, platform::ClaimHolderInfo>& holders) {
  // The text reads like "iPhone 16 (iOS 18.2)", and the UDID is the tag, so two simulators with
  // the same text remain distinct choices.
  return {simulator.udid, simulator.name + " (" + simulator.runtime + ")", vm.inUseLabel(simulator.udid, holders)};
}

}  // namespace

SimulatorSection simulatorSection(const injection::PreviewConnectionViewModel& vm, const SimulatorSectionInputs& inputs) {
  using State = platform::SimulatorDevice::DeviceState;
  SimulatorSection section;
  for (const auto& simulator : inputs.simulators) {
    // Each list keeps the order of the input. Booted is the one state that counts as running; a
    // simulator still being created or shutting down goes under available.
    auto& rows = simulator.state == State::booted ? section.running : section.available;
    rows.push_back(simulatorRow(vm, simulator, inputs.serviceHolders));
  }
  section.selected = vm.selectedSimulatorUDID.value();
  // The selection is reported even when its simulator is no longer listed; status then stays
  // empty, and with it the button.
  if (auto simulator = vm.selectedSimulator()) {
    bool inUse = vm.isSimulatorInUse(*simulator);
    section.status = CandidateStatus{
        statusCircle(inUse, vm.canConnectSimulatorDirectly(*simulator)), vm.simulatorStatusText(*simulator), inUse,
        mainButton(vm.connectionPhase.value(), vm.simulatorActionLabel(*simulator), inUse)};
  }
  return section;
}

std::string deviceDescription(const agent_device::PhysicalDevice& device) {
  return device.name + " (" + device.modelName + ", iOS " + device.osVersion + ")";
}

DeviceSection deviceSection(const injection::PreviewConnectionViewModel& vm, const DeviceSectionInputs& inputs) {
  DeviceSection section;
  for (const auto& device : inputs.devices)
    section.rows.push_back({device.udid, device.name, vm.inUseLabel(device.udid, inputs.serviceHolders)});
  section.selected = vm.selectedDeviceUDID.value();
  // Set before the early returns, so the last error shows even with no selection or with one whose
  // device has gone.
  section.error = inputs.lastError;
  if (!section.selected) return section;
  auto found = std::find_if(inputs.devices.begin(), inputs.devices.end(),
                            [&](const auto& device) { return device.udid == *section.selected; });
  if (found == inputs.devices.end()) return section;
  const auto& device = *found;
  bool inUse = vm.isDeviceInUse(device.udid);
  CandidateStatus status;
  status.inUse = inUse;
  // Orange for a held device, paired or not; otherwise green when paired and gray when not.
  status.circle = statusCircle(inUse, device.isPaired);
  if (inUse) status.text = vm.deviceInUseText(device.udid).value_or(std::string(IOSSectionTexts::heldWithoutLabel));
  else status.text = device.isPaired ? deviceDescription(device) : std::string(IOSSectionTexts::unpaired);
  // Pairing is this window's own business with the phone: another window's claim does not
  // stop it, only a connection under way does.
  section.pairs = !device.isPaired;
  // Passing false for an unpaired device keeps "Pair" enabled under an orange circle, while a busy
  // phase still disables it inside mainButton().
  status.button = device.isPaired ? mainButton(vm.connectionPhase.value(), inUse ? "In use" : "Connect", inUse)
                                  : mainButton(vm.connectionPhase.value(), "Pair", false);
  section.status = std::move(status);
  return section;
}

std::optional<XcodeIssue> xcodeIssue(const shell::RequirementStatuses& statuses, bool isInstallingCommandLineTools,
                                     bool hostIsMacOS) {
  using shell::RequirementStatus;
  using Action = XcodeIssue::Action;
  // The checks run from the most basic tool upwards and the first missing one returns, so with all
  // three missing only Xcode is reported. An unknown status is not missing and falls through to
  // the next check.
  if (statuses.xcode == RequirementStatus::missing) {
    if (!hostIsMacOS)
      return XcodeIssue{"Xcode required for iOS",
                        "Xcode runs only on macOS, so the iOS Simulator cannot be driven from this machine. "
                        "Switch to Android to work here.",
                        "", "", Action::none};
    return XcodeIssue{"Xcode required for iOS",
                      "Quarnel drives the iOS Simulator via Xcode's command-line tools. Install Xcode to enable this "
                      "section \u2014 it's a one-time, ~7 GB download.",
                      "Open App Store", "arrow.up.right.square", Action::openXcodeInAppStore};
  }
  if (statuses.commandLineTools == RequirementStatus::missing) {
    std::string body = "We need xcrun, xcodebuild, and simctl to talk to the iOS Simulator. Quick install via Apple's GUI.";
    if (!hostIsMacOS) return XcodeIssue{"Xcode Command Line Tools required", body, "", "", Action::none};
    // A running installation changes the label and the icon only; the action stays
    // installCommandLineTools, so whoever handles it has to expect it during an installation too.
    return XcodeIssue{"Xcode Command Line Tools required", body,
                      isInstallingCommandLineTools ? "Installing\u2026" : "Install",
                      isInstallingCommandLineTools ? "hourglass" : "arrow.down.circle", Action::installCommandLineTools};
  }
  if (statuses.xcodeLicense == RequirementStatus::missing) {
    std::string body =
        "xcodebuild refuses to run until the license is accepted. Click Copy, then paste the command into Terminal.";
    if (!hostIsMacOS) return XcodeIssue{"Accept the Xcode license", body, "", "", Action::none};
    return XcodeIssue{"Accept the Xcode license", body, "Copy Command", "doc.on.doc", Action::copyLicenseCommand};
  }
  return std::nullopt;
}

}  // namespace quarnel::ui::preview

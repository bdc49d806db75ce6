#include "app/ui/preview/preview_pane.hpp"

namespace quarnel::ui::preview {

DevicePreviewPane::DevicePreviewPane(base::Executor& main, Sources sources) : main_(main), sources_(sources) {
  subscriptions_.push_back(sources_.image.subscribe([this](const auto&) { frameChanged(); }));
  subscriptions_.push_back(sources_.isAgentReady.subscribe([this](bool) {
    updateGracePeriod();
    recompute();
  }));
  subscriptions_.push_back(sources_.isSimulatorConnected.subscribe([this](bool) { recompute(); }));
  subscriptions_.push_back(sources_.isReconnecting.subscribe([this](bool) { recompute(); }));
  subscriptions_.push_back(sources_.connectionPhase.subscribe([this](const auto&) { recompute(); }));
  if (sources_.image.value()) lastValidImage_ = sources_.image.value();
  updateGracePeriod();
  recompute();
}

DevicePreviewPane::~DevicePreviewPane() = default;

bool DevicePreviewPane::isFullyConnected() const {
  return sources_.image.value() != nullptr && sources_.isAgentReady.value();
}

void DevicePreviewPane::frameChanged() {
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
  if (!hasBeenFullyConnected_ || !lastValidImage_) return;
  // Every frame or readiness change in a drop starts the 3 s again.
  isGracePeriod_ = true;
  auto generation = ++graceGeneration_;
  main_.postAfter(PaneLooks::graceDuration, [this, alive = std::weak_ptr(alive_), generation] {
    if (!alive.expired()) graceExpired(generation);
  });
}

void DevicePreviewPane::graceExpired(unsigned generation) {
  if (generation != graceGeneration_) return;
  if (isFullyConnected()) return;
  isGracePeriod_ = false;
  hasBeenFullyConnected_ = false;
  lastValidImage_.reset();
  recompute();
}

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
  shownFrame.set(std::move(frame));
  content.set(next);
}

bool isAgentFailed(const std::string& agentStatus) {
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
  panel.title = isWaitingForUnlock ? "Unlock Your iPhone" : failed ? "Connection Interrupted" : "Establishing Connection";
  panel.subtitle = agentStatus;
  panel.showsRetryLine = isWaitingForUnlock;
  return panel;
}

QuickConnectHeader quickConnectHeader(platform::TargetPlatform platform, bool isiPhoneMirroringEnabled) {
  if (platform == platform::TargetPlatform::android)
    return {"apps.iphone", "Android Emulator Not Connected", "Select an emulator to get started"};
  if (isiPhoneMirroringEnabled)
    return {"iphone.gen3", "Physical Device Not Connected", "Select a paired device to connect"};
  return {"iphone.gen3", "iOS Simulator Not Connected", "Select a simulator to get started"};
}

StatusCircle statusCircle(bool inUseElsewhere, bool ready) {
  if (inUseElsewhere) return StatusCircle::orange;
  return ready ? StatusCircle::green : StatusCircle::gray;
}

MainButton mainButton(const injection::ConnectionPhase& phase, const std::string& title, bool disabledByUse) {
  MainButton button;
  button.showsSpinner = phase.isBusy();
  button.label = phase.isBusy() ? "" : phase.isFailed() ? "Retry" : title;
  button.orange = phase.isFailed();
  button.enabled = !phase.isBusy() && !disabledByUse;
  return button;
}

EmulatorSection emulatorSection(const injection::PreviewConnectionViewModel& vm, const EmulatorSectionInputs& inputs) {
  EmulatorSection section;
  if (!inputs.toolsFound) {
    section.sdkMissing = true;
    return section;
  }
  for (const auto& name : inputs.availableAVDs) section.rows.push_back({name, vm.inUseLabel(name, inputs.managerHolders)});
  section.selected = vm.selectedAVDName.value();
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

}  // namespace quarnel::ui::preview

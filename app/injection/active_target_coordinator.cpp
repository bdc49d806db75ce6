#include "app/injection/active_target_coordinator.hpp"

#include "app/injection/adb_event_injector.hpp"
#include "app/injection/automation_error.hpp"
#include "app/injection/xcuitest_agent_injector.hpp"

namespace quarnel::injection {

using Kind = platform::ActiveTarget::Kind;

std::optional<platform::ActiveTarget> defaultActiveTarget(const DefaultTargetInputs& inputs) {
  if (inputs.platform == platform::TargetPlatform::android) {
    if (inputs.runningAVDNames.size() != 1) return std::nullopt;
    return platform::ActiveTarget{Kind::androidEmulator, *inputs.runningAVDNames.begin(), "Android Emulator"};
  }
  if (inputs.isiPhoneMirroringEnabled) {
    if (!inputs.physicalDeviceUDID) return std::nullopt;
    return platform::ActiveTarget{Kind::physicalDevice, *inputs.physicalDeviceUDID, *inputs.physicalDeviceUDID};
  }
  std::optional<std::string> udid = inputs.activeSimulatorUDID;
  if (!udid && !inputs.bootedSimulators.empty()) udid = inputs.bootedSimulators.front().udid;
  if (!udid) return std::nullopt;
  std::string name = inputs.simulatorName;
  for (const auto& simulator : inputs.availableSimulators) {
    if (simulator.udid == *udid) {
      name = simulator.name;
      break;
    }
  }
  return platform::ActiveTarget{Kind::simulator, *udid, name};
}

InjectorIdentity expectedIdentity(const platform::ActiveTarget& target) {
  switch (target.kind) {
    case Kind::simulator:
      return InjectorIdentity::simulator(target.key);
    case Kind::physicalDevice:
      return InjectorIdentity::device(target.key);
    case Kind::androidEmulator:
      return InjectorIdentity::emulator(target.key);
  }
  return InjectorIdentity::unbound();
}

ActiveTargetCoordinator::ActiveTargetCoordinator(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

std::optional<platform::ActiveTarget> ActiveTargetCoordinator::defaultTarget() {
  return defaultActiveTarget(dependencies_.defaultTargetInputs());
}

void ActiveTargetCoordinator::activate(const Target& target, double claimTimeout) {
  if (current_) {
    // The display name is not compared: the same device under another name is already bound.
    if (current_->kind == target.kind && current_->key == target.key) return;
    if (dependencies_.isTestRunActiveHere())
      throw AutomationError::targetNotReady("cannot change target while a test run is active");
  }
  if (isActivating_) throw AutomationError::targetNotReady("target activation already in progress");
  isActivating_ = true;
  if (onActivationStarted) onActivationStarted();
  const std::optional<Target> previous = current_;

  // Claim first: a refused claim leaves the previous target bound and untouched.
  if (!dependencies_.claims.claim(target.kind, target.key, claimTimeout)) {
    isActivating_ = false;
    throw AutomationError::targetNotReady(dependencies_.claims.claimFailureReason(target.kind));
  }
  tearDownInjection();
  dependencies_.applyActiveTarget(target);
  try {
    dependencies_.installInjector(target);
  } catch (...) {
    dependencies_.claims.release(target.kind, target.key);
    tearDownInjection();
    if (previous) dependencies_.claims.release(previous->kind, previous->key);
    current_.reset();
    isActivating_ = false;
    throw;
  }
  if (target.kind != Kind::physicalDevice) {
    bindFrameStream(target);
    if (dependencies_.waitForPreview) dependencies_.waitForPreview();
  }
  if (previous && previous->key != target.key) dependencies_.claims.release(previous->kind, previous->key);
  current_ = target;
  isActivating_ = false;
}

void ActiveTargetCoordinator::deactivate() {
  if (!current_) {
    tearDownInjection();
    return;
  }
  const Target taken = *current_;
  current_.reset();
  tearDownInjection();
  dependencies_.claims.release(taken.kind, taken.key);
}

void ActiveTargetCoordinator::tearDownInjection() {
  dependencies_.releaseInjector();
  dependencies_.capture.unbindDirectSource();
  dependencies_.installNoOpInjector();
}

void ActiveTargetCoordinator::bindFrameStream(const Target& target) {
  // A stream that fails to start is the capture service's to retry; binding never fails.
  auto factory = dependencies_.frameSourceFactory(target);
  if (factory) dependencies_.capture.bindDirectSource(target.key, std::move(*factory));
}

void ActiveTargetCoordinator::validateActiveInjector(const EventInjector& injector) const {
  const InjectorIdentity actual = injector.identity();
  std::string label = "active injector";
  if (current_) {
    const InjectorIdentity expected = expectedIdentity(*current_);
    if (actual != expected) throw AutomationError::injectorMismatch(expected.description(), actual.description());
    if (!dependencies_.claims.isHeld(current_->kind, current_->key))
      throw AutomationError::targetNotReady("active-target claim for " + expected.description() + " is no longer held");
    label = expected.description();
  } else if (actual.kind() != InjectorIdentity::Kind::unbound) {
    throw AutomationError::injectorMismatch("a bound active target",
                                            actual.description() + " injector installed with no active target");
  }
  const bool isReal = dynamic_cast<const ADBBackedInjector*>(&injector) != nullptr ||
                      dynamic_cast<const XCUITestAgentInjector*>(&injector) != nullptr;
  if (!isReal) throw AutomationError::targetNotReady("no real event injector for " + label);
  if (current_ && current_->kind != Kind::physicalDevice &&
      (!dependencies_.capture.directSource() || dependencies_.capture.directTargetKey() != current_->key))
    throw AutomationError::targetNotReady("direct capture stream not bound to the active target");
}

void ActiveTargetCoordinator::reestablish() {
  if (onReconnectingChanged) onReconnectingChanged(true);
  dependencies_.capture.unbindForReconnect();
  std::optional<Target> taken = current_;
  current_.reset();
  dependencies_.mainExecutor.post([this, taken] {
    tearDownInjection();
    if (taken) dependencies_.claims.release(taken->kind, taken->key);
  });
}

}  // namespace quarnel::injection

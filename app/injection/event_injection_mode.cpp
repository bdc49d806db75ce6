/*
 * Publishes the state of the device connection as observables and drives connecting and
 * disconnecting through a coordinator that the model holds only weakly. Call attach first: it
 * stores the coordinator and hooks up its callbacks, and without it autoConnect stops early and
 * disconnect only resets the flags. From autoConnect, control passes through a posted task to
 * connect, which resolves a target, then to activate, whose answer ends in syncFromCoordinator or
 * a failure text. Between those answers, agent states pushed by the coordinator rewrite the same
 * status and flags, so the latest writer wins.
 */
#include "app/injection/event_injection_mode.hpp"

#include "app/injection/automation_error.hpp"
#include "base/log.hpp"

namespace quarnel::injection {

namespace {

// Indexed by the mode's numeric value, so the order here must follow the enum's: value 1 gives
// "XCUITest Agent".
constexpr std::array<std::string_view, 3> kModeTexts{"CGEvent", "XCUITest Agent", "ADB Input"};

const char* const kConnecting = "Connecting\u2026";
const char* const kReconnecting = "Reconnecting\u2026";

}  // namespace

std::string_view rawValue(EventInjectionMode mode) { return kModeTexts[static_cast<std::size_t>(mode)]; }

// The reverse of rawValue, by exact comparison: "ADB Input" finds its mode, while "adb input" or
// an empty text gives nullopt.
std::optional<EventInjectionMode> eventInjectionModeFromRawValue(std::string_view text) {
  for (EventInjectionMode mode : kAllEventInjectionModes)
    if (rawValue(mode) == text) return mode;
  return std::nullopt;
}

// The model must be owned by a shared_ptr: without one, weak_from_this yields an empty pointer and
// the callbacks do nothing, and shared_from_this throws.
std::shared_ptr<EventInjectionModeViewModel> EventInjectionModeViewModel::create(Dependencies dependencies) {
  return std::shared_ptr<EventInjectionModeViewModel>(new EventInjectionModeViewModel(std::move(dependencies)));
}

EventInjectionModeViewModel::EventInjectionModeViewModel(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

void EventInjectionModeViewModel::attach(const std::shared_ptr<ActiveTargetCoordination>& coordinator) {
  coordinator_ = coordinator;
  currentPlatform.set(dependencies_.currentPlatform());
  agentStatus.set(kConnecting);
  if (!coordinator) return;
  // The callbacks hold the model weakly, so a coordinator that outlives it does not keep it alive;
  // a late call then finds nothing to lock.
  std::weak_ptr<EventInjectionModeViewModel> weak = weak_from_this();
  coordinator->onAgentState = [weak](const ActiveTargetCoordination::AgentState& state) {
    if (auto self = weak.lock()) self->applyAgentState(state);
  };
  coordinator->onActivationStarted = [weak] {
    if (auto self = weak.lock()) self->markActivationStarted();
  };
  coordinator->onReconnectingChanged = [weak](bool flag) {
    if (auto self = weak.lock()) self->isReconnecting.set(flag);
  };
}

void EventInjectionModeViewModel::autoConnect() {
  currentPlatform.set(dependencies_.currentPlatform());
  auto coordinator = coordinator_.lock();
  if (!coordinator) return;
  // A target that is current or being activated is not activated a second time. This check
  // precedes the unit test one, so a test host still sees an existing connection.
  if (coordinator->isActivating() || coordinator->current()) {
    syncFromCoordinator(*coordinator);
    return;
  }
  if (dependencies_.isUnitTestHost) {
    agentStatus.set("Auto-connect disabled under XCTest");
    return;
  }
  agentStatus.set(kConnecting);
  isAgentReady.set(false);
  std::weak_ptr<EventInjectionModeViewModel> weak = weak_from_this();
  dependencies_.mainExecutor.post([weak, coordinator] {
    // The task looks for the model once; from then on it keeps the model until it ends.
    auto self = weak.lock();
    if (!self) return;
    self->connect(coordinator);
  });
}

// The device listings and the device work run off the main loop; each answer comes back on it,
// to this model, held until the task ends.
void EventInjectionModeViewModel::connect(const std::shared_ptr<ActiveTargetCoordination>& coordinator) {
  coordinator->defaultTargetAsync([self = shared_from_this(), coordinator](std::optional<platform::ActiveTarget> target) {
    if (!target) {
      self->agentStatus.set("No device target resolved");
      return;
    }
    self->activate(coordinator, *target);
  });
}

void EventInjectionModeViewModel::activate(const std::shared_ptr<ActiveTargetCoordination>& coordinator,
                                           const platform::ActiveTarget& target) {
  coordinator->activateAsync(target, 0, [self = shared_from_this(), coordinator](std::exception_ptr failure) {
    // A null exception_ptr means success; a failure can only be read by rethrowing it.
    if (!failure) {
      self->syncFromCoordinator(*coordinator);
      return;
    }
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      // An activation failure never escapes the indicator: it becomes its status line.
      base::log(base::LogLevel::info, base::LogTag::EventInjection, "EventInjectionMode", std::string("auto-connect failed: ") + error.what());
      self->agentStatus.set(std::string("Failed: ") + error.what());
    } catch (...) {
      self->agentStatus.set("Failed: unknown error");
    }
    // Reached after either handler, so every failed activation clears both flags, whatever was
    // thrown.
    self->isAgentReady.set(false);
    self->isAgentAvailable.set(false);
  });
}

void EventInjectionModeViewModel::disconnect() {
  auto coordinator = coordinator_.lock();
  if (!coordinator) {
    isAgentReady.set(false);
    isAgentAvailable.set(false);
    agentStatus.set("Disconnected");
    return;
  }
  // While reconnecting, the flags drop but the coordinator is not asked to deactivate.
  if (isReconnecting.value()) {
    isAgentReady.set(false);
    isAgentAvailable.set(false);
    agentStatus.set(kReconnecting);
    return;
  }
  // During an activation the request changes nothing, neither flags nor status.
  if (coordinator->isActivating()) return;
  isAgentReady.set(false);
  isAgentAvailable.set(false);
  agentStatus.set("Disconnected");
  // The disconnect task needs no model; the agent's stop runs off the main loop.
  dependencies_.mainExecutor.post([coordinator] { coordinator->deactivateAsync({}); });
}

void EventInjectionModeViewModel::syncFromCoordinator(const ActiveTargetCoordination& coordinator) {
  auto current = coordinator.current();
  // With no current target the mode falls back to xcuiTestAgent, which also lets applyAgentState
  // accept agent states.
  activeMode.set(current && current->kind == platform::ActiveTarget::Kind::androidEmulator
                     ? EventInjectionMode::adbInput
                     : EventInjectionMode::xcuiTestAgent);
  isAgentAvailable.set(true);
  isAgentReady.set(true);
  agentStatus.set("Connected");
  isReconnecting.set(false);
}

void EventInjectionModeViewModel::applyAgentState(const ActiveTargetCoordination::AgentState& state) {
  // Agent states concern only the XCUITest mode; under adbInput they would overwrite the
  // emulator's status.
  if (activeMode.value() != EventInjectionMode::xcuiTestAgent) return;
  using Kind = ActiveTargetCoordination::AgentState::Kind;
  // Set on every accepted state, so moving from waitingForUnlock to any other clears it.
  isWaitingForUnlock.set(state.kind == Kind::waitingForUnlock);
  switch (state.kind) {
    case Kind::stopped:
      agentStatus.set("Stopped");
      isAgentAvailable.set(false);
      isAgentReady.set(false);
      break;
    case Kind::installing:
      agentStatus.set("Installing agent\u2026");
      // Installing and starting leave availability as it was.
      isAgentReady.set(false);
      break;
    case Kind::starting:
      agentStatus.set("Starting agent\u2026");
      isAgentReady.set(false);
      break;
    case Kind::running:
      agentStatus.set("Connected");
      isAgentAvailable.set(true);
      isAgentReady.set(true);
      break;
    case Kind::restarting:
      agentStatus.set(kReconnecting);
      // Readiness is kept here: going from running to restarting leaves ready true and available
      // false.
      isAgentAvailable.set(false);
      break;
    case Kind::waitingForUnlock:
      agentStatus.set("Unlock your iPhone to continue");
      isAgentAvailable.set(false);
      isAgentReady.set(false);
      break;
    case Kind::failed:
      agentStatus.set("Failed: " + state.message);
      isAgentAvailable.set(false);
      isAgentReady.set(false);
      break;
  }
}

void EventInjectionModeViewModel::markActivationStarted() {
  agentStatus.set(kConnecting);
  isAgentReady.set(false);
  isAgentAvailable.set(false);
}

}  // namespace quarnel::injection

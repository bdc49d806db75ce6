// What the window's connection indicator needs of the active target coordinator: the bound
// target, whether an activation runs, the default target, activate and deactivate, and the
// three callbacks through which the coordinator reports progress. activate and deactivate
// block the calling thread while the device works (activate fails with AutomationError); their
// asynchronous forms leave the main loop free and answer on it.
#pragma once

#include <exception>
#include <functional>
#include <optional>

#include "app/agent_device/agent_lifecycle_service.hpp"
#include "app/platform/active_target.hpp"

namespace quarnel::injection {

class EventInjector;

class ActiveTargetCoordination {
 public:
  using AgentState = agent_device::AgentLifecycleService::AgentState;

  virtual ~ActiveTargetCoordination() = default;

  virtual std::optional<platform::ActiveTarget> current() const = 0;
  virtual bool isActivating() const = 0;
  // The target the platform configuration points to, if exactly one can be told.
  virtual std::optional<platform::ActiveTarget> defaultTarget() = 0;
  // claimTimeout in seconds; 0 means a single claim attempt.
  virtual void activate(const platform::ActiveTarget& target, double claimTimeout) = 0;
  // Never fails: releases the bound target, if any, and leaves the no-op injector installed.
  virtual void deactivate() = 0;
  // The same two from the main loop without blocking it: the claim, the device tools and the
  // agent's start or stop run off it, each change of the window's state on it, and `done` comes
  // there once the work has ended, with the activation's failure, if any. Here they run in
  // place, for the stand-ins whose work is instant.
  virtual void activateAsync(const platform::ActiveTarget& target, double claimTimeout,
                             std::function<void(std::exception_ptr)> done) {
    std::exception_ptr failure;
    try {
      activate(target, claimTimeout);
    } catch (...) {
      failure = std::current_exception();
    }
    if (done) done(failure);
  }
  virtual void deactivateAsync(std::function<void()> done) {
    deactivate();
    if (done) done();
  }
  // defaultTarget with the device listings off the main loop; `done` comes on it.
  virtual void defaultTargetAsync(std::function<void(std::optional<platform::ActiveTarget>)> done) {
    done(defaultTarget());
  }
  // Fails with AutomationError when `injector` no longer belongs to the bound target or is not
  // ready; `probeReachability` also asks the device whether it still answers.
  virtual void validateActiveInjector(EventInjector& injector, bool probeReachability) = 0;

  // Every state change of the device agent.
  std::function<void(const AgentState&)> onAgentState;
  // An activation got past its refusals.
  std::function<void()> onActivationStarted;
  // True when the target is dropped for reconnection, false when the attempt ends.
  std::function<void(bool)> onReconnectingChanged;
};

}  // namespace quarnel::injection

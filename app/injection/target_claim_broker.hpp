// How a window claims the device it binds: one small interface whose implementation hands
// each call to the service of the target's kind (simulators, physical iPhones, emulators),
// which also brings the device up when it is claimed.
#pragma once

#include <string>

#include "app/platform/active_target.hpp"

namespace quarnel::platform {
class EmulatorLifecycleManager;
class SimulatorDiscoveryService;
}  // namespace quarnel::platform

namespace quarnel::agent_device {
class PhysicalDeviceService;
}  // namespace quarnel::agent_device

namespace quarnel::injection {

class TargetClaimBroking {
 public:
  using Kind = platform::ActiveTarget::Kind;
  virtual ~TargetClaimBroking() = default;
  // False when refused; never throws.
  virtual bool claim(Kind kind, const std::string& key, double timeoutSeconds) = 0;
  virtual void release(Kind kind, const std::string& key) = 0;
  virtual bool isHeld(Kind kind, const std::string& key) const = 0;
  // The service's last error, else a fixed text of the kind.
  virtual std::string claimFailureReason(Kind kind) const = 0;
};

class DiscoveryServiceClaimBroker final : public TargetClaimBroking {
 public:
  DiscoveryServiceClaimBroker(platform::SimulatorDiscoveryService& simulators,
                              agent_device::PhysicalDeviceService& devices,
                              platform::EmulatorLifecycleManager& emulators);
  bool claim(Kind kind, const std::string& key, double timeoutSeconds) override;
  void release(Kind kind, const std::string& key) override;
  bool isHeld(Kind kind, const std::string& key) const override;
  std::string claimFailureReason(Kind kind) const override;

 private:
  platform::SimulatorDiscoveryService& simulators_;
  agent_device::PhysicalDeviceService& devices_;
  platform::EmulatorLifecycleManager& emulators_;
};

}  // namespace quarnel::injection

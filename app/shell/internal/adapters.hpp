// The small adapters through which the composition root lets one module's service stand where
// another module declared the interface it needs: the physical-device claims of the claim
// broker over the device agent's device service, and the sign-in events on the bus.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/environment/auth_manager.hpp"
#include "app/injection/target_claim_broker.hpp"

namespace quarnel::instances {
class CrossProcessBus;
}  // namespace quarnel::instances

namespace quarnel::agent_device {
class PhysicalDeviceService;
}  // namespace quarnel::agent_device

namespace quarnel::shell::internal {

// The claim broker's view of physical iPhones: the device agent's device service.
class DeviceServiceClaims final : public injection::PhysicalDeviceClaims {
 public:
  explicit DeviceServiceClaims(agent_device::PhysicalDeviceService& devices) : devices_(devices) {}
  bool claim(const std::string& udid) override;
  void release(const std::string& udid) override;
  bool isHeld(const std::string& udid) const override;
  std::optional<std::string> lastError() const override;

 private:
  agent_device::PhysicalDeviceService& devices_;
};

// Sign-in, sign-out and refresh go out on the cross-process bus so that siblings reload.
class BusAuthEventPublisher final : public environment::AuthEventPublisher {
 public:
  explicit BusAuthEventPublisher(instances::CrossProcessBus& bus) : bus_(bus) {}
  void publish(environment::AuthBusEvent event) override;

 private:
  instances::CrossProcessBus& bus_;
};

}  // namespace quarnel::shell::internal

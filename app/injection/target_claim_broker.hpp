// How a window claims the device it binds: one small interface whose implementation hands
// each call to the service of the target's kind (simulators, physical iPhones, emulators),
// which also brings the device up when it is claimed.
#pragma once

#include <optional>
#include <string>

#include "app/platform/active_target.hpp"

namespace quarnel::platform {
class EmulatorLifecycleManager;
class SimulatorDiscoveryService;
}  // namespace quarnel::platform

namespace quarnel::injection {

// The claims of physical iOS devices, kept by the iOS device agent's device service.
class PhysicalDeviceClaims {
 public:
  virtual ~PhysicalDeviceClaims() = default;
  virtual bool claim(const std::string& udid) = 0;
  virtual void release(const std::string& udid) = 0;
  virtual bool isHeld(const std::string& udid) const = 0;
  virtual std::optional<std::string> lastError() const = 0;
};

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
  DiscoveryServiceClaimBroker(platform::SimulatorDiscoveryService& simulators, PhysicalDeviceClaims& devices,
                              platform::EmulatorLifecycleManager& emulators);
  bool claim(Kind kind, const std::string& key, double timeoutSeconds) override;
  void release(Kind kind, const std::string& key) override;
  bool isHeld(Kind kind, const std::string& key) const override;
  std::string claimFailureReason(Kind kind) const override;

 private:
  platform::SimulatorDiscoveryService& simulators_;
  PhysicalDeviceClaims& devices_;
  platform::EmulatorLifecycleManager& emulators_;
};

}  // namespace quarnel::injection

// The small adapters through which the composition root lets one module's service stand where
// another module declared the interface it needs: the device claims of the device services
// over the cross-instance claims registry, the physical-device claims of the claim broker over
// the device agent's device service, the project settings the platform configuration reads,
// the platform configuration a project window reads, and the sign-in events on the bus.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/environment/auth_manager.hpp"
#include "app/injection/target_claim_broker.hpp"
#include "app/platform/device_claims.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/projects/project_settings.hpp"
#include "app/projects/window_services.hpp"

namespace quarnel::instances {
class ClaimsRegistry;
class CrossProcessBus;
}  // namespace quarnel::instances

namespace quarnel::agent_device {
class PhysicalDeviceService;
}  // namespace quarnel::agent_device

namespace quarnel::shell::internal {

// The device services' claims, held as lease files of the claims registry so that every
// instance on the machine sees them.
class RegistryDeviceClaims final : public platform::DeviceClaims {
 public:
  explicit RegistryDeviceClaims(instances::ClaimsRegistry& registry);
  std::shared_ptr<platform::Claim> tryAcquire(platform::ClaimKind kind, const std::string& key,
                                              std::chrono::seconds lease, const Payload& payload) override;
  std::vector<platform::ClaimHolderInfo> holders(platform::ClaimKind kind) override;
  std::string instanceId() const override;

 private:
  instances::ClaimsRegistry& registry_;
};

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

// The platform configuration reads and writes a project's active platform in its settings file.
class StoredProjectSettingsAccess final : public platform::ProjectSettingsAccess {
 public:
  explicit StoredProjectSettingsAccess(const projects::ProjectSettingsStorage& storage) : storage_(storage) {}
  std::optional<platform::TargetPlatform> activePlatform(const std::filesystem::path& projectFolder) override;
  void saveActivePlatform(const std::filesystem::path& projectFolder, platform::TargetPlatform platform) override;

 private:
  const projects::ProjectSettingsStorage& storage_;
};

// What a project window reads of the platform configuration: its current platform, and the
// open project's folder it hands back.
class WindowPlatformConfiguration final : public projects::PlatformConfiguration {
 public:
  explicit WindowPlatformConfiguration(platform::PlatformConfigurationService& service);
  projects::TargetPlatform currentPlatform() const override;

 private:
  platform::PlatformConfigurationService& service_;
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

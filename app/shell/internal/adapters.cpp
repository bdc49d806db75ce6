#include "app/shell/internal/adapters.hpp"

#include <system_error>

#include "app/agent_device/physical_device_service.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"

namespace quarnel::shell::internal {
namespace {

// Both modules list the same eight kinds in the same order; the cast is checked here once.
instances::ClaimKind registryKind(platform::ClaimKind kind) {
  static_assert(static_cast<int>(platform::ClaimKind::triggerFile) == static_cast<int>(instances::ClaimKind::triggerFile));
  return static_cast<instances::ClaimKind>(static_cast<int>(kind));
}

platform::TargetPlatform platformOf(projects::TargetPlatform platform) {
  return platform == projects::TargetPlatform::android ? platform::TargetPlatform::android : platform::TargetPlatform::iOS;
}

projects::TargetPlatform projectPlatformOf(platform::TargetPlatform platform) {
  return platform == platform::TargetPlatform::android ? projects::TargetPlatform::android : projects::TargetPlatform::iOS;
}

}  // namespace

RegistryDeviceClaims::RegistryDeviceClaims(instances::ClaimsRegistry& registry) : registry_(registry) {}

std::shared_ptr<platform::Claim> RegistryDeviceClaims::tryAcquire(platform::ClaimKind kind, const std::string& key,
                                                                  std::chrono::seconds lease, const Payload& payload) {
  std::shared_ptr<instances::Claim> held =
      registry_.tryAcquire(registryKind(kind), key, static_cast<double>(lease.count()), payload);
  if (!held) return nullptr;
  auto claim = std::make_shared<platform::Claim>(platform::Claim{kind, key, false, nullptr});
  // The lease file goes when the device service lets its claim go, not when the last
  // reference to this view of it happens to die.
  claim->onRelease = [held](platform::Claim&) { held->release(); };
  return claim;
}

std::vector<platform::ClaimHolderInfo> RegistryDeviceClaims::holders(platform::ClaimKind kind) {
  std::vector<platform::ClaimHolderInfo> result;
  for (const auto& holder : registry_.holders(registryKind(kind))) {
    result.push_back({holder.key, holder.ownerInstanceId.string(), holder.ownerLabel});
  }
  return result;
}

std::string RegistryDeviceClaims::instanceId() const { return registry_.identity().id.string(); }

bool DeviceServiceClaims::claim(const std::string& udid) { return devices_.claim(udid); }

void DeviceServiceClaims::release(const std::string& udid) { devices_.release(udid); }

bool DeviceServiceClaims::isHeld(const std::string& udid) const { return devices_.referenceCount(udid) > 0; }

std::optional<std::string> DeviceServiceClaims::lastError() const { return devices_.lastError.value(); }

std::optional<platform::TargetPlatform> StoredProjectSettingsAccess::activePlatform(
    const std::filesystem::path& projectFolder) {
  std::error_code error;
  if (!std::filesystem::exists(projects::ProjectSettingsStorage::settingsFile(projectFolder), error)) return std::nullopt;
  return platformOf(storage_.load(projectFolder).activePlatform);
}

void StoredProjectSettingsAccess::saveActivePlatform(const std::filesystem::path& projectFolder,
                                                     platform::TargetPlatform platform) {
  projects::ProjectSettings settings = storage_.load(projectFolder);
  settings.activePlatform = projectPlatformOf(platform);
  storage_.save(settings, projectFolder);
}

WindowPlatformConfiguration::WindowPlatformConfiguration(platform::PlatformConfigurationService& service)
    : service_(service) {}

projects::TargetPlatform WindowPlatformConfiguration::currentPlatform() const {
  return projectPlatformOf(service_.currentPlatform());
}

void BusAuthEventPublisher::publish(environment::AuthBusEvent event) {
  switch (event) {
    case environment::AuthBusEvent::authSignedIn: return bus_.publish(instances::CrossProcessBusEvent::authSignedIn());
    case environment::AuthBusEvent::authSignedOut: return bus_.publish(instances::CrossProcessBusEvent::authSignedOut());
    case environment::AuthBusEvent::authTokensRefreshed:
      return bus_.publish(instances::CrossProcessBusEvent::authTokensRefreshed());
  }
}

}  // namespace quarnel::shell::internal

// The physical iPhones and iPads connected to this machine, through `xcrun devicectl`: the
// listed devices, pairing, app installs, and this instance's reference-counted claims on
// devices, so that two application instances never drive the same device at once.
// Confined to one thread, like the simulator service; waits go through the injected clock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/held_claims.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/observable.hpp"

namespace quarnel::platform {
class ProcessRunner;
}  // namespace quarnel::platform

namespace quarnel::agent_device {

struct PhysicalDevice {
  std::string udid;
  std::string name = "Unknown Device";
  std::string modelName = "iPhone";
  std::string osVersion = "?";
  std::string connectionType = "unknown";
  bool isPaired = false;
  std::vector<std::string> potentialHostnames;

  bool operator==(const PhysicalDevice&) const = default;
};

// The devices of a devicectl JSON listing, in order; empty when the text is not of that shape.
std::vector<PhysicalDevice> parseDeviceList(const std::string& json);

class PhysicalDeviceService {
 public:
  static constexpr const char* logTag = "[DeviceAgent]";

  PhysicalDeviceService(const platform::ProcessRunner& runner, platform::ClaimsRegistry& claims, base::Clock& clock);
  ~PhysicalDeviceService();

  base::Observable<std::vector<PhysicalDevice>> discoveredDevices;
  base::Observable<bool> isScanning{false};
  base::Observable<bool> pairingInProgress{false};
  base::Observable<std::optional<std::string>> lastError;
  base::Observable<std::map<std::string, platform::ClaimHolderInfo>> deviceHolders;

  void refreshDevices();
  // Claims the device and pairs it; true when both succeeded (the claim then stays held).
  bool claim(const std::string& udid);
  bool tryClaim(const std::string& udid);
  void release(const std::string& udid);
  bool installApp(const std::string& udid, const std::string& appPath);
  void refreshClaimHolders();

  std::int64_t referenceCount(const std::string& udid) const;

 private:
  const platform::ProcessRunner& runner_;
  platform::ClaimsRegistry& claims_;
  base::Clock& clock_;
  base::CancellationToken token_;
  platform::HeldClaims heldClaims_;
};

}  // namespace quarnel::agent_device

#include "app/platform/simulator_discovery_service.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/platform/boot_ledger.hpp"
#include "app/platform/log_category.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simctl_client.hpp"
#include "app/platform/tool_paths.hpp"

namespace quarnel::platform {
namespace {

std::string lowercased(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The listing as the application shows it: unavailable devices and iPads left out, booted
// ones first, then by name in plain character order. Any defect makes the whole listing
// unreadable, so a half-read document never replaces a good list.
base::Expected<std::vector<SimulatorDevice>, std::string> simulatorsOf(const SimctlDeviceList& listing) {
  if (auto defect = listing.firstDefect()) return base::Unexpected(*defect);
  std::vector<SimulatorDevice> devices;
  for (const auto& listed : listing.devices) {
    if (listed.isAvailable == false || listed.name.starts_with("iPad")) continue;
    SimulatorDevice device{listed.udid, listed.name, SimulatorDiscoveryService::runtimeDisplayName(listed.runtimeIdentifier),
                           SimulatorDevice::DeviceState::unknown, listed.deviceTypeIdentifier};
    auto lower = lowercased(listed.state.value_or(""));
    if (lower == "booted") device.state = SimulatorDevice::DeviceState::booted;
    else if (lower == "shutdown") device.state = SimulatorDevice::DeviceState::shutdown;
    else if (lower == "creating") device.state = SimulatorDevice::DeviceState::creating;
    devices.push_back(std::move(device));
  }
  std::stable_sort(devices.begin(), devices.end(), [](const SimulatorDevice& a, const SimulatorDevice& b) {
    bool aBooted = a.state == SimulatorDevice::DeviceState::booted;
    bool bBooted = b.state == SimulatorDevice::DeviceState::booted;
    if (aBooted != bBooted) return aBooted;
    return a.name < b.name;
  });
  return devices;
}

// A listing that cannot be read keeps the old list.
void publish(SimulatorDiscoveryService& service, base::Expected<std::vector<SimulatorDevice>, std::string> simulators) {
  if (!simulators) {
    service.lastError.set("Failed to parse simulator list: " + simulators.error());
    return;
  }
  service.availableSimulators.set(std::move(*simulators));
}

void multiInstanceTrace(const std::string& text) {
  const char* flag = std::getenv("QUARNEL_MULTI_INSTANCE_TRACE");
  if (flag && std::string_view(flag) == "1") diagnose(DiagnosticLevel::debug, LogCategory::Device, text);
}

}  // namespace

std::string_view rawValue(SimulatorDevice::DeviceState state) {
  switch (state) {
    case SimulatorDevice::DeviceState::booted: return "Booted";
    case SimulatorDevice::DeviceState::shutdown: return "Shutdown";
    case SimulatorDevice::DeviceState::creating: return "Creating";
    case SimulatorDevice::DeviceState::unknown: return "Unknown";
  }
  return "Unknown";
}

SimulatorDiscoveryService::SimulatorDiscoveryService(DeviceClaims& claims, base::Clock& clock)
    : claims_(claims), clock_(clock) {}

std::int64_t SimulatorDiscoveryService::referenceCount(const std::string& udid) const {
  return heldClaims_.count(udid);
}

std::vector<SimulatorDevice> SimulatorDiscoveryService::bootedSimulators() const {
  std::vector<SimulatorDevice> booted;
  for (const auto& device : availableSimulators.value())
    if (device.state == SimulatorDevice::DeviceState::booted) booted.push_back(device);
  return booted;
}

std::string SimulatorDiscoveryService::runtimeDisplayName(const std::string& runtimeIdentifier) {
  auto dot = runtimeIdentifier.rfind('.');
  std::string last = dot == std::string::npos ? runtimeIdentifier : runtimeIdentifier.substr(dot + 1);
  auto hyphen = last.find('-');
  if (hyphen == std::string::npos) return last;
  std::string version = last.substr(hyphen + 1);
  std::replace(version.begin(), version.end(), '-', '.');
  return last.substr(0, hyphen) + " " + version;
}

void SimulatorDiscoveryService::refresh() {
  isLoading.set(true);
  lastError.set(std::nullopt);
  auto listing = SimctlClient(ProcessRunner::shared()).listDevices();
  if (!listing && listing.error().kind == SimctlListingFailure::Kind::commandFailed) {
    lastError.set("Failed to list simulators: " + listing.error().detail);
  } else {
    publish(*this, listing ? simulatorsOf(*listing) : base::Unexpected(listing.error().detail));
    refreshClaimHolders();
  }
  isLoading.set(false);
}

void SimulatorDiscoveryService::parseSimulatorList(const std::string& text) {
  auto listing = SimctlClient::parseDeviceList(text);
  publish(*this, listing ? simulatorsOf(*listing) : base::Unexpected(listing.error()));
}

bool SimulatorDiscoveryService::boot(const std::string& udid) {
  auto result = ProcessRunner::shared().runCommand(xcrunPath(), {"simctl", "boot", udid});
  bool reportedBooted = result.stderrText.find("current state: Booted") != std::string::npos;
  if (result.exitCode != 149) {
    if (result.exitCode != 0 && !reportedBooted) {
      lastError.set("Failed to boot simulator: " + result.stderrText);
      return false;
    }
    if (result.exitCode == 0 && !reportedBooted) {
      BootLedger::record("sim-" + udid);
      sessionFreshUDIDs_.insert(udid);
    }
  }
  refresh();
  return true;
}

DeviceClaims::Payload SimulatorDiscoveryService::claimPayload(const std::string& udid) const {
  for (const auto& device : availableSimulators.value())
    if (device.udid == udid) return {{"deviceName", device.name}, {"runtime", device.runtime}};
  return {};
}

void SimulatorDiscoveryService::recordRefusal(const std::string& udid) {
  std::string label = "another Quarnel window";
  for (const auto& holder : claims_.holders(ClaimKind::simulator)) {
    if (holder.key == udid) {
      label = holder.ownerLabel;
      break;
    }
  }
  lastError.set("Simulator is already in use by " + label + ".");
  refreshClaimHolders();
}

bool SimulatorDiscoveryService::acquireClaim(const std::string& udid) {
  if (heldClaims_.retain(udid)) return true;
  if (auto claim = claims_.tryAcquire(ClaimKind::simulator, udid, std::chrono::seconds(30), claimPayload(udid))) {
    heldClaims_.hold(udid, std::move(claim));
    refreshClaimHolders();
    return true;
  }
  recordRefusal(udid);
  return false;
}

bool SimulatorDiscoveryService::waitForClaim(const std::string& udid, double timeoutSeconds) {
  if (heldClaims_.retain(udid)) return true;
  auto payload = claimPayload(udid);
  auto deadline = clock_.now() + std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(timeoutSeconds));
  base::CancellationToken neverCancelled;
  while (clock_.now() < deadline) {
    if (auto claim = claims_.tryAcquire(ClaimKind::simulator, udid, std::chrono::seconds(30), payload)) {
      heldClaims_.hold(udid, std::move(claim));
      refreshClaimHolders();
      return true;
    }
    (void)clock_.sleepFor(std::chrono::milliseconds(500), neverCancelled);
  }
  if (heldClaims_.retain(udid)) return true;
  recordRefusal(udid);
  return false;
}

bool SimulatorDiscoveryService::claim(const std::string& udid, double timeoutSeconds) {
  bool taken = timeoutSeconds > 0 ? waitForClaim(udid, timeoutSeconds) : acquireClaim(udid);
  if (!taken) return false;
  if (!sessionFreshUDIDs_.contains(udid)) ProcessRunner::shared().runCommand(xcrunPath(), {"simctl", "shutdown", udid});
  if (!boot(udid)) {
    release(udid);
    return false;
  }
  return true;
}

void SimulatorDiscoveryService::release(const std::string& udid) {
  if (!heldClaims_.release(udid)) return;
  refreshClaimHolders();
}

void SimulatorDiscoveryService::refreshClaimHolders() {
  auto holders = claims_.holders(ClaimKind::simulator);
  std::map<std::string, ClaimHolderInfo> map;
  for (const auto& holder : holders) map[holder.key] = holder;
  std::vector<std::string> pairs;
  for (const auto& holder : holders) pairs.push_back(holder.key + "|" + holder.ownerLabel);
  std::sort(pairs.begin(), pairs.end());
  std::string signature;
  for (const auto& pair : pairs) signature += (signature.empty() ? "" : ",") + pair;
  simulatorHolders.set(std::move(map));
  if (lastSimulatorHoldersTraceSignature_ == signature) return;
  lastSimulatorHoldersTraceSignature_ = signature;
  std::string line = "[SimulatorDiscovery] holders: " + std::to_string(holders.size());
  for (const auto& holder : holders) {
    line += ' ';
    line += holder.key.substr(0, 8);
    line += '=';
    line += holder.ownerLabel;
  }
  multiInstanceTrace(line);
}

}  // namespace quarnel::platform

#include "app/platform/simulator_discovery_service.hpp"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/platform/boot_ledger.hpp"
#include "app/platform/log_category.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"

namespace quarnel::platform {
namespace {

std::string lowercased(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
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

SimulatorDiscoveryService::SimulatorDiscoveryService(ClaimsRegistry& claims, base::Clock& clock)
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
  auto result = ProcessRunner::shared().runCommand(xcrunPath(), {"simctl", "list", "devices", "--json"});
  if (result.exitCode != 0) {
    lastError.set("Failed to list simulators: " + result.stderrText);
  } else {
    parseSimulatorList(result.stdoutText);
    refreshClaimHolders();
  }
  isLoading.set(false);
}

void SimulatorDiscoveryService::parseSimulatorList(const std::string& text) {
  std::vector<SimulatorDevice> devices;
  try {
    auto json = nlohmann::json::parse(text);
    const auto& runtimes = json.at("devices");
    if (!runtimes.is_object()) throw std::runtime_error("The \"devices\" value is not an object.");
    for (const auto& [runtime, list] : runtimes.items()) {
      if (!list.is_array()) throw std::runtime_error("The device list of " + runtime + " is not a list.");
      for (const auto& object : list) {
        auto udid = object.at("udid").get<std::string>();
        auto name = object.at("name").get<std::string>();
        std::optional<std::string> state, type;
        std::optional<bool> available;
        auto present = [&](const char* key) { return object.contains(key) && !object[key].is_null(); };
        if (present("state")) state = object["state"].get<std::string>();
        if (present("isAvailable")) available = object["isAvailable"].get<bool>();
        if (present("deviceTypeIdentifier")) type = object["deviceTypeIdentifier"].get<std::string>();
        if (available == false || name.starts_with("iPad")) continue;
        SimulatorDevice device{udid, name, runtimeDisplayName(runtime), SimulatorDevice::DeviceState::unknown, type};
        auto lower = lowercased(state.value_or(""));
        if (lower == "booted") device.state = SimulatorDevice::DeviceState::booted;
        else if (lower == "shutdown") device.state = SimulatorDevice::DeviceState::shutdown;
        else if (lower == "creating") device.state = SimulatorDevice::DeviceState::creating;
        devices.push_back(std::move(device));
      }
    }
  } catch (const std::exception& error) {
    lastError.set("Failed to parse simulator list: " + std::string(error.what()));
    return;
  }
  std::stable_sort(devices.begin(), devices.end(), [](const SimulatorDevice& a, const SimulatorDevice& b) {
    bool aBooted = a.state == SimulatorDevice::DeviceState::booted;
    bool bBooted = b.state == SimulatorDevice::DeviceState::booted;
    if (aBooted != bBooted) return aBooted;
    return a.name < b.name;
  });
  availableSimulators.set(std::move(devices));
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

ClaimPayload SimulatorDiscoveryService::claimPayload(const std::string& udid) const {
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
  if (auto claim = claims_.tryAcquire(ClaimKind::simulator, udid, kDeviceClaimLeaseSeconds, claimPayload(udid))) {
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
    if (auto claim = claims_.tryAcquire(ClaimKind::simulator, udid, kDeviceClaimLeaseSeconds, payload)) {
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

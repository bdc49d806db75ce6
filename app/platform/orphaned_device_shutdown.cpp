// The start-up pass that shuts down the devices an earlier process booted and left running.
#include <nlohmann/json.hpp>

#include "app/platform/adb_locator.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"

namespace quarnel::platform {
namespace {

std::vector<std::string> claimedKeys(ClaimsRegistry& claims, ClaimKind kind) {
  std::vector<std::string> keys;
  for (const auto& holder : claims.holders(kind)) keys.push_back(holder.key);
  return keys;
}

bool isClaimed(ClaimsRegistry& claims, ClaimKind kind, const std::string& key) {
  auto keys = claimedKeys(claims, kind);
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The UDIDs simctl lists as booted; anything unreadable adds nothing.
std::vector<std::string> bootedSimulators() {
  auto result = ProcessRunner::shared().runCommand(xcrunPath(), {"simctl", "list", "devices", "-j"});
  std::vector<std::string> booted;
  auto json = nlohmann::json::parse(result.stdoutText, nullptr, false);
  if (!json.is_object() || !json.contains("devices") || !json["devices"].is_object()) return booted;
  for (const auto& [runtime, list] : json["devices"].items()) {
    if (!list.is_array()) continue;
    for (const auto& device : list) {
      if (!device.is_object()) continue;
      auto state = device.find("state");
      auto udid = device.find("udid");
      if (state != device.end() && state->is_string() && *state == "Booted" && udid != device.end() && udid->is_string())
        booted.push_back(udid->get<std::string>());
    }
  }
  return booted;
}

}  // namespace

void BootLedger::shutdownOrphans(const std::optional<std::string>& keepSimulatorUDID, ClaimsRegistry& claims,
                                 EmulatorLifecycleManager& emulators) {
  auto simulators = partitionMarkers(entries("sim-"), bootedSimulators(), claimedKeys(claims, ClaimKind::simulator),
                                     keepSimulatorUDID);
  for (const auto& udid : simulators.stale) remove("sim-" + udid);
  for (const auto& udid : simulators.toShutDown) {
    if (isClaimed(claims, ClaimKind::simulator, udid)) continue;  // claimed since the partition
    ProcessRunner::shared().runCommand(xcrunPath(), {"simctl", "shutdown", udid});
    remove("sim-" + udid);
  }

  auto avds = entries("avd-");
  if (avds.empty() || !ADBLocator::adbPath()) return;
  auto running = emulators.runningAVDNames();
  auto emulatorsToStop = partitionMarkers(avds, std::vector<std::string>(running.begin(), running.end()),
                                          claimedKeys(claims, ClaimKind::emulator), std::nullopt);
  for (const auto& avd : emulatorsToStop.stale) remove("avd-" + avd);
  for (const auto& avd : emulatorsToStop.toShutDown) {
    if (isClaimed(claims, ClaimKind::emulator, avd)) continue;
    if (emulators.killEmulator(avd, 30)) remove("avd-" + avd);
  }
}

}  // namespace quarnel::platform

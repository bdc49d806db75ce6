// The start-up pass that shuts down the devices an earlier process booted and left running.
#include <algorithm>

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

// The UDIDs simctl lists as booted. Its exit status is not looked at: what it printed is read
// all the same. Only a device's "state" and "udid" count, so a booted device without a name
// still counts; output that is not such JSON, and entries without these texts, add nothing.
std::vector<std::string> bootedSimulators(const ProcessRunner& runner) {
  std::vector<std::string> booted;
  // Without the Xcode tools (any machine but a Mac) nothing is booted.
  if (!xcrunAvailable()) return booted;
  const auto listing = runner.runCommand(xcrunPath(), {"simctl", "list", "devices", "-j"});
  const auto document = nlohmann::json::parse(listing.stdoutText, nullptr, false);
  if (!document.is_object()) return booted;
  const auto runtimes = document.find("devices");
  if (runtimes == document.end() || !runtimes->is_object()) return booted;
  for (const auto& [runtime, devices] : runtimes->items()) {
    if (!devices.is_array()) continue;
    for (const auto& device : devices) {
      if (!device.is_object()) continue;
      const auto state = device.find("state");
      const auto udid = device.find("udid");
      if (state != device.end() && state->is_string() && *state == "Booted" && udid != device.end() &&
          udid->is_string())
        booted.push_back(udid->get<std::string>());
    }
  }
  return booted;
}

}  // namespace

void BootLedger::shutdownOrphans(const ProcessRunner& runner, const std::optional<std::string>& keepSimulatorUDID,
                                 ClaimsRegistry& claims, EmulatorLifecycleManager& emulators) {
  auto simulators = partitionMarkers(entries("sim-"), bootedSimulators(runner), claimedKeys(claims, ClaimKind::simulator),
                                     keepSimulatorUDID);
  for (const auto& udid : simulators.stale) remove("sim-" + udid);
  for (const auto& udid : simulators.toShutDown) {
    if (isClaimed(claims, ClaimKind::simulator, udid)) continue;  // claimed since the partition
    runner.runCommand(xcrunPath(), {"simctl", "shutdown", udid});
    remove("sim-" + udid);
  }

  auto avds = entries("avd-");
  if (avds.empty() || !ADBLocator::adbPath()) return;
  auto running = emulators.runningAVDNames();
  auto emulatorsToStop = partitionMarkers(avds, std::vector<std::string>(running.begin(), running.end()),
                                          claimedKeys(claims, ClaimKind::emulator), std::nullopt);
  for (const auto& avd : emulatorsToStop.stale) remove("avd-" + avd);
  for (const auto& avd : emulatorsToStop.toShutDown) {
    // One this run booted is no earlier run's leftover, even while no window claims it (a
    // sleep lets the claim go until the wake).
    if (emulators.launchedProcess(avd)) continue;
    if (isClaimed(claims, ClaimKind::emulator, avd)) continue;
    if (emulators.killEmulator(avd, 30)) remove("avd-" + avd);
  }
}

}  // namespace quarnel::platform

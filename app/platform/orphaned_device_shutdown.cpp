// The start-up pass that shuts down the devices an earlier process booted and left running.
#include "app/platform/adb_locator.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simctl_client.hpp"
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
std::vector<std::string> bootedSimulators(const ProcessRunner& runner) {
  std::vector<std::string> booted;
  auto listing = SimctlClient(runner).listDevices();
  if (!listing) return booted;
  for (const auto& device : listing->devices)
    if (device.state == "Booted") booted.push_back(device.udid);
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
    if (isClaimed(claims, ClaimKind::emulator, avd)) continue;
    if (emulators.killEmulator(avd, 30)) remove("avd-" + avd);
  }
}

}  // namespace quarnel::platform

/*
 * Keeps the window's platform and device choice in step with the router and the geometry, and
 * finds a device for runs that nobody watches. Picked targets and stored project settings both
 * reach the platform through setCurrentPlatform. Simulator lookup goes from remembered UDIDs to a
 * fresh list of booted devices, and with provisioning to claiming and booting one. A simulator
 * booted this way is stored as the active one, so the next lookup returns it without listing
 * devices.
 */
#include "app/platform/platform_configuration_service.hpp"

#include <algorithm>

#include "app/platform/adb_locator.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/log_category.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/run_stages.hpp"
#include "base/text.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::platform {

// Keeps references to its collaborators, so they must outlive the service.
PlatformConfigurationService::PlatformConfigurationService(const ProcessRunner& runner, PlatformCommandRouter& router,
                                                           SimulatorDiscoveryService& simulators,
                                                           EmulatorLifecycleManager& emulators, ClaimsRegistry& claims)
    : runner_(runner),
      router_(router), simulators_(simulators), emulators_(emulators), claims_(claims) {
  // An older release kept the platform in the user defaults; the project's settings hold it
  // now, so the stale value must not linger. A store that cannot be written keeps it harmlessly.
  try {
    base::UserDefaults::standard().remove("AnalysisViewModel.currentPlatform");
  } catch (const std::exception& error) {
    diagnose(DiagnosticLevel::debug, LogCategory::Platform,
             std::string("[PlatformConfiguration] Stale platform default kept: ") + error.what());
  }
  // The starting platform is iOS, and setting iOS again returns early, so without this call the
  // geometry would stay zeroed until the first real change.
  recomputeGeometry();
}

void PlatformConfigurationService::setCurrentPlatform(TargetPlatform platform) {
  // The early return skips the geometry too, so whoever changes isiPhoneMirroringEnabled has to
  // call recomputeGeometry separately.
  if (platform == currentPlatform_) return;
  currentPlatform_ = platform;
  router_.currentPlatform = platform;
  recomputeGeometry();
}

void PlatformConfigurationService::recomputeGeometry() {
  using Side = PlatformGeometry::ToolbarSide;
  // Android is tested first, so a mirroring flag left on has no effect while Android is current.
  if (currentPlatform_ == TargetPlatform::android) {
    currentGeometry_ = {24, 0, 0, 52, Side::right, 0, 0, 0};
  } else if (isiPhoneMirroringEnabled) {
    currentGeometry_ = {57, 0, 0, 0, Side::none, 11, 11, 2};
  } else {
    currentGeometry_ = {55, 0, 0, 0, Side::none, 0, 0, 0};
  }
}

void PlatformConfigurationService::applyActiveTarget(const ActiveTarget& target) {
  setCurrentPlatform(target.kind == ActiveTarget::Kind::androidEmulator ? TargetPlatform::android : TargetPlatform::iOS);
  simulatorName = target.deviceName;
  // After the switch at most one of the two UDIDs is set. That matters because
  // resolveSimulatorUDID prefers activeSimulatorUDID to everything else, and one left from an
  // earlier target would win.
  switch (target.kind) {
    case ActiveTarget::Kind::simulator:
      activeSimulatorUDID = target.key;
      physicalDeviceUDID.reset();
      break;
    case ActiveTarget::Kind::physicalDevice:
      physicalDeviceUDID = target.key;
      activeSimulatorUDID.reset();
      break;
    case ActiveTarget::Kind::androidEmulator:
      activeSimulatorUDID.reset();
      physicalDeviceUDID.reset();
      break;
  }
}

void PlatformConfigurationService::loadPlatform(const std::filesystem::path& projectFolder) {
  std::optional<TargetPlatform> stored;
  if (projectSettings) stored = projectSettings->storedPlatform(projectFolder);
  setCurrentPlatform(stored.value_or(kPlatformThatRunsHere));
}

void PlatformConfigurationService::persistPlatformToProject() {
  if (!currentProjectPathProvider || !projectSettings) return;
  auto folder = currentProjectPathProvider();
  if (!folder) return;
  // Compares with the same fallback that loadPlatform uses, so a project that never chose a
  // platform gets no settings written just for being on the default.
  if (projectSettings->storedPlatform(*folder).value_or(kPlatformThatRunsHere) == currentPlatform_) return;
  // The settings are loaded whole and one choice is changed, so that the save carries the
  // project's other settings along.
  auto settings = projectSettings->load(*folder);
  settings.choosePlatform(currentPlatform_);
  projectSettings->save(settings, *folder);
}

std::optional<std::string> PlatformConfigurationService::pickedOrBuiltSimulatorUDID() const {
  if (auto picked = activeSimulatorUDID.get()) {
    // A picked UDID of nothing but whitespace counts as no pick, and the last build is asked
    // instead.
    auto trimmed = base::trimmed(*picked, base::TrimSet::asciiWhitespace);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (lastBuildSimulatorUDID) {
    if (auto built = lastBuildSimulatorUDID(); built && !base::trimmed(*built, base::TrimSet::asciiWhitespace).empty()) return built;
  }
  return std::nullopt;
}

std::optional<std::string> PlatformConfigurationService::bootedSimulatorUDID(const std::vector<SimulatorDevice>& booted) const {
  // One copy serves the whole search, so a name set on another thread meanwhile cannot change what
  // the later devices are compared with.
  const std::string name = simulatorName;
  auto wanted = base::trimmed(name, base::TrimSet::asciiWhitespace);
  std::vector<SimulatorDevice> named;
  for (const auto& simulator : booted)
    if (simulator.name == wanted) named.push_back(simulator);
  // Two booted simulators of the same name are ambiguous and give none. The fallback below needs a
  // lone booted device: with "iPad" wanted and only an "iPhone 15" booted, the iPhone is returned,
  // but with two iPhones booted nothing is.
  if (named.size() == 1) return named.front().udid;
  if (named.empty() && booted.size() == 1) return booted.front().udid;
  return std::nullopt;
}

std::optional<std::string> PlatformConfigurationService::resolveSimulatorUDID() {
  if (auto udid = pickedOrBuiltSimulatorUDID()) return udid;
  // Reached only when there is neither a pick nor a build, so the usual case does not pay for a
  // new list.
  simulators_.refresh();
  return bootedSimulatorUDID(simulators_.bootedSimulators());
}

std::optional<std::string> PlatformConfigurationService::resolveSimulatorUDID(const std::vector<SimulatorDevice>& listed) const {
  if (auto udid = pickedOrBuiltSimulatorUDID()) return udid;
  // The caller's list may hold devices that are shut down, and they would spoil the count that the
  // lone-device rule depends on.
  std::vector<SimulatorDevice> booted;
  for (const auto& simulator : listed)
    if (simulator.state == SimulatorDevice::DeviceState::booted) booted.push_back(simulator);
  return bootedSimulatorUDID(booted);
}

std::optional<std::string> PlatformConfigurationService::ensureSimulator(bool provision) {
  if (auto udid = resolveSimulatorUDID()) return udid;
  if (!provision) return std::nullopt;
  simulators_.refresh();
  // The lookup settled on none of the booted simulators, so the choice stays open; booting one
  // more would not make it clearer.
  if (!simulators_.bootedSimulators().empty()) return std::nullopt;
  std::vector<std::string> heldElsewhere;
  // This instance's own claims are left out, so a simulator it already holds remains a candidate.
  for (const auto& holder : claims_.holders(ClaimKind::simulator))
    if (holder.ownerInstanceId != claims_.identity().id) heldElsewhere.push_back(holder.key);
  auto candidates = simulators_.simulatorList();  // the list readable off the main loop
  for (const auto& candidate : candidates) {
    if (std::find(heldElsewhere.begin(), heldElsewhere.end(), candidate.udid) != heldElsewhere.end()) continue;
    // Another instance may have claimed the device since the holders were read, so a refused claim
    // just moves on to the next one. The claim comes before the shutdown below, which would
    // otherwise stop a device somebody else has just taken.
    if (!simulators_.acquireClaim(candidate.udid)) continue;
    // The result is ignored, since simctl reports an error for a device that is already shut down,
    // and the boot decides anyway.
    if (!simulators_.sessionFreshUDIDs().contains(candidate.udid))
      runner_.runCommand(xcrunPath(), {"simctl", "shutdown", candidate.udid});
    if (simulators_.boot(candidate.udid)) {
      activeSimulatorUDID = candidate.udid;
      return candidate.udid;
    }
    // A failed boot gives the claim back before the next candidate is tried; a successful one
    // keeps it.
    simulators_.release(candidate.udid);
  }
  return std::nullopt;
}

bool PlatformConfigurationService::ensureAndroidEmulator(bool provision) {
  // Taken before the query, so the logged time includes looking for the running emulators.
  const auto started = base::RunStages::Clock::now();
  auto running = emulators_.runningAVDNames();
  if (!running.empty()) {
    base::RunStages::markSince(base::LogTag::Android, "device found", started,
                               running.size() == 1 ? "emulator " + *running.begin() + " running"
                                                   : std::to_string(running.size()) + " emulators running: none chosen");
    // With two or more running, the answer is false and no further one is started, even when
    // provisioning is allowed.
    return running.size() == 1;
  }
  if (!provision) return false;
  emulators_.publishAVDs(ADBLocator::listDevices(runner_));
  emulators_.refreshClaimHolders();
  std::vector<std::string> heldElsewhere;
  for (const auto& holder : claims_.holders(ClaimKind::emulator))
    if (holder.ownerInstanceId != claims_.identity().id) heldElsewhere.push_back(holder.key);
  auto avds = emulators_.availableAVDNames();
  for (const auto& avd : avds) {
    if (std::find(heldElsewhere.begin(), heldElsewhere.end(), avd) != heldElsewhere.end()) continue;
    // The first AVD that starts ends the search, and a failed start falls through to the next in
    // the list.
    if (emulators_.startEmulator(avd)) return true;
  }
  return false;
}

}  // namespace quarnel::platform

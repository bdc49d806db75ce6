/*
 * Keeps the application's list of simulators, boots them, and counts this process's claims on
 * them. Every change follows one pattern: alter the fields under mutex_, let the lock go, then
 * call publish, which copies the state and has show set the observables on the main executor. The
 * lock must be free by then because publish takes it again and a std::mutex is not recursive. A
 * claim goes from the counted references to the shared registry, then through a shutdown if
 * needed, a boot and a refresh; if the boot fails, the reference is given back.
 */
#include "app/platform/simulator_discovery_service.hpp"

#include <algorithm>

#include "app/instances/multi_instance_trace.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simctl_client.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/text.hpp"

namespace quarnel::platform {
namespace {

// The listing as the application shows it: unavailable devices and iPads left out, booted
// ones first, then by name in plain character order. Any defect makes the whole listing
// unreadable, so a half-read document never replaces a good list.
base::Expected<std::vector<SimulatorDevice>, std::string> simulatorsOf(const SimctlDeviceList& listing) {
  if (auto defect = listing.firstDefect()) return base::Unexpected(*defect);
  std::vector<SimulatorDevice> devices;
  for (const auto& listed : listing.devices) {
    // isAvailable is optional, and an absent value does not equal false, so a device that says
    // nothing about availability is kept. The iPad test is case-sensitive: "iPad Air" goes, "ipad
    // mini" stays.
    if (listed.isAvailable == false || listed.name.starts_with("iPad")) continue;
    SimulatorDevice device{listed.udid, listed.name, SimulatorDiscoveryService::runtimeDisplayName(listed.runtimeIdentifier),
                           SimulatorDevice::DeviceState::unknown, listed.deviceTypeIdentifier};
    // A missing state becomes an empty text that matches none of the names below, so the device
    // keeps the state unknown, as does one with an unfamiliar state.
    auto lower = base::lowercasedAscii(listed.state.value_or(""));
    if (lower == "booted") device.state = SimulatorDevice::DeviceState::booted;
    else if (lower == "shutdown") device.state = SimulatorDevice::DeviceState::shutdown;
    else if (lower == "creating") device.state = SimulatorDevice::DeviceState::creating;
    devices.push_back(std::move(device));
  }
  // Capitals sort before small letters, so "iPhone SE" comes before "iphone 15". Stable sorting
  // keeps devices of the same name and boot status in simctl's order, so the list does not shuffle
  // between refreshes.
  std::stable_sort(devices.begin(), devices.end(), [](const SimulatorDevice& a, const SimulatorDevice& b) {
    bool aBooted = a.state == SimulatorDevice::DeviceState::booted;
    bool bBooted = b.state == SimulatorDevice::DeviceState::booted;
    if (aBooted != bBooted) return aBooted;
    return a.name < b.name;
  });
  return devices;
}

}  // namespace

std::string_view rawValue(SimulatorDevice::DeviceState state) {
  switch (state) {
    case SimulatorDevice::DeviceState::booted: return "Booted";
    case SimulatorDevice::DeviceState::shutdown: return "Shutdown";
    case SimulatorDevice::DeviceState::creating: return "Creating";
    case SimulatorDevice::DeviceState::unknown: return "Unknown";
  }
  // Reached just for a value outside the enumeration; the switch has no default, so a compiler can
  // point out a state added later without a text.
  return "Unknown";
}

SimulatorDiscoveryService::SimulatorDiscoveryService(const ProcessRunner& runner, ClaimsRegistry& claims,
                                                     base::Clock& clock, base::Executor& main)
    : runner_(runner),
      claims_(claims),
      clock_(clock),
      snapshots_(main, [this](Snapshot&& snapshot, const std::function<bool()>& current) {
        show(std::move(snapshot), current);
      }) {}

SimulatorDiscoveryService::~SimulatorDiscoveryService() = default;

std::int64_t SimulatorDiscoveryService::referenceCount(const std::string& udid) const {
  std::lock_guard lock(mutex_);
  return heldClaims_.count(udid);
}

bool SimulatorDiscoveryService::holdsClaim(const std::string& udid) const {
  std::lock_guard lock(mutex_);
  return heldClaims_.contains(udid);
}

std::set<std::string> SimulatorDiscoveryService::sessionFreshUDIDs() const {
  std::lock_guard lock(mutex_);
  return sessionFreshUDIDs_;
}

std::optional<std::string> SimulatorDiscoveryService::currentError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

std::vector<SimulatorDevice> SimulatorDiscoveryService::simulatorList() const {
  std::lock_guard lock(mutex_);
  return simulators_;
}

std::vector<SimulatorDevice> SimulatorDiscoveryService::bootedSimulators() const {
  std::lock_guard lock(mutex_);
  std::vector<SimulatorDevice> booted;
  for (const auto& device : simulators_)
    if (device.state == SimulatorDevice::DeviceState::booted) booted.push_back(device);
  return booted;
}

void SimulatorDiscoveryService::publish() {
  // All four parts are copied in one go, so a snapshot cannot pair a new list with an old error.
  // Overlapping refreshes count up loading_, and loading turns false when the last of them ends.
  snapshots_.publish(mutex_, [this] { return Snapshot{simulators_, loading_ > 0, lastError_, holders_}; });
}

void SimulatorDiscoveryService::show(Snapshot snapshot, const std::function<bool()>& current) {
  // A subscriber may change the state again: the newer snapshot it shows ends this one.
  // The order of a single-threaded refresh: loading first, the list and holders, then done.
  if (snapshot.loading) isLoading.set(true);
  // Set even when there is no error, which is how an earlier message disappears from view.
  if (current()) lastError.set(std::move(snapshot.error));
  if (current()) availableSimulators.set(std::move(snapshot.simulators));
  if (current()) simulatorHolders.set(std::move(snapshot.holders));
  if (current() && !snapshot.loading) isLoading.set(false);
}

void SimulatorDiscoveryService::setError(std::optional<std::string> error) {
  {
    std::lock_guard lock(mutex_);
    lastError_ = std::move(error);
  }
  publish();
}

std::string SimulatorDiscoveryService::runtimeDisplayName(const std::string& runtimeIdentifier) {
  // Takes what follows the last dot, splits it at the first hyphen and turns the remaining hyphens
  // into dots: "iOS-18-2" gives "iOS" and "18-2", then "iOS 18.2". Without a dot the whole text is
  // used, and without a hyphen the last part is returned as it is.
  auto dot = runtimeIdentifier.rfind('.');
  std::string last = dot == std::string::npos ? runtimeIdentifier : runtimeIdentifier.substr(dot + 1);
  auto hyphen = last.find('-');
  if (hyphen == std::string::npos) return last;
  std::string version = last.substr(hyphen + 1);
  std::replace(version.begin(), version.end(), '-', '.');
  return last.substr(0, hyphen) + " " + version;
}

void SimulatorDiscoveryService::refresh() {
  {
    std::lock_guard lock(mutex_);
    ++loading_;
    lastError_.reset();
  }
  // Published before the tool runs, so that observers see the loading state and the cleared error
  // while simctl works. The lock is free during the run, and other threads can go on reading the
  // old list.
  publish();
  auto listing = SimctlClient(runner_).listDevices();
  // A failed command and an unreadable document get different messages, but both keep the old
  // list. The second goes through adopt, as a defect found by simulatorsOf does.
  if (!listing && listing.error().kind == SimctlListingFailure::Kind::commandFailed) {
    setError("Failed to list simulators: " + listing.error().detail);
  } else {
    adopt(listing ? simulatorsOf(*listing) : base::Unexpected(listing.error().detail));
    refreshClaimHolders();
  }
  {
    std::lock_guard lock(mutex_);
    // Reached on success and failure alike; without it isLoading would stay true after an error.
    --loading_;
  }
  publish();
}

void SimulatorDiscoveryService::parseSimulatorList(const std::string& text) {
  auto listing = SimctlClient::parseDeviceList(text);
  adopt(listing ? simulatorsOf(*listing) : base::Unexpected(listing.error()));
}

// A listing that cannot be read keeps the old list.
void SimulatorDiscoveryService::adopt(base::Expected<std::vector<SimulatorDevice>, std::string> simulators) {
  if (!simulators) {
    setError("Failed to parse simulator list: " + simulators.error());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    simulators_ = std::move(*simulators);
  }
  publish();
}

bool SimulatorDiscoveryService::boot(const std::string& udid) {
  auto result = runner_.runCommand(xcrunPath(), {"simctl", "boot", udid});
  bool reportedBooted = result.stderrText.find("current state: Booted") != std::string::npos;
  // Exit status 149 is what booting an already booted simulator ends with: it skips both branches
  // below, counts as success and leaves no marker.
  if (result.exitCode != 149) {
    if (result.exitCode != 0 && !reportedBooted) {
      // Returns without a refresh, which would clear the error just set.
      setError("Failed to boot simulator: " + result.stderrText);
      return false;
    }
    // A marker is left just for a boot this call really caused. A simulator found running belongs
    // to someone else, and claim relies on the difference to decide whether to restart it.
    if (result.exitCode == 0 && !reportedBooted) {
      BootLedger::record("sim-" + udid);
      std::lock_guard lock(mutex_);
      sessionFreshUDIDs_.insert(udid);
    }
  }
  refresh();
  return true;
}

ClaimPayload SimulatorDiscoveryService::claimPayloadLocked(const std::string& udid) const {
  // The name and runtime come from the list last adopted, so a simulator not listed yet is claimed
  // with an empty payload. Needs mutex_ held.
  for (const auto& device : simulators_)
    if (device.udid == udid) return {{"deviceName", device.name}, {"runtime", device.runtime}};
  return {};
}

// A fresh claim, or one more reference to the claim held already.
bool SimulatorDiscoveryService::tryClaimLocked(const std::string& udid, const ClaimPayload& payload) {
  if (heldClaims_.retain(udid)) return true;
  // The registry is asked under the same lock that guards heldClaims_, so two threads claiming one
  // simulator cannot both find it unheld: the second gets a reference to the first one's claim.
  auto claim = claims_.tryAcquire(ClaimKind::simulator, udid, kDeviceClaimLeaseSeconds, payload);
  if (!claim) return false;
  heldClaims_.hold(udid, std::move(claim));
  return true;
}

void SimulatorDiscoveryService::recordRefusal(const std::string& udid) {
  // Stays in use when the holder let go between the refused attempt and this look, or is not
  // listed.
  std::string label = "another Quarnel window";
  {
    std::lock_guard lock(mutex_);
    for (const auto& holder : claims_.holders(ClaimKind::simulator)) {
      if (holder.key == udid) {
        label = holder.ownerLabel;
        break;
      }
    }
  }
  setError("Simulator is already in use by " + label + ".");
  refreshClaimHolders();
}

bool SimulatorDiscoveryService::acquireClaim(const std::string& udid) {
  bool fresh;
  {
    std::lock_guard lock(mutex_);
    // One more reference changes nothing about who holds the simulator, so the holders are not
    // read again. Past this line a true result means a newly acquired claim.
    if (heldClaims_.retain(udid)) return true;
    fresh = tryClaimLocked(udid, claimPayloadLocked(udid));
  }
  if (!fresh) {
    recordRefusal(udid);
    return false;
  }
  refreshClaimHolders();
  return true;
}

bool SimulatorDiscoveryService::waitForClaim(const std::string& udid, double timeoutSeconds) {
  ClaimPayload payload;
  {
    std::lock_guard lock(mutex_);
    if (heldClaims_.retain(udid)) return true;
    payload = claimPayloadLocked(udid);
  }
  auto deadline = clock_.now() + std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(timeoutSeconds));
  base::CancellationToken neverCancelled;
  // Tries first and sleeps after, so a timeout of 5 seconds makes ten attempts, at 0, 0.5 and so
  // on up to 4.5 seconds. Each attempt takes the lock anew and the sleep holds none, which lets
  // other threads use the service meanwhile.
  while (clock_.now() < deadline) {
    bool taken;
    {
      std::lock_guard lock(mutex_);
      taken = tryClaimLocked(udid, payload);
    }
    if (taken) {
      refreshClaimHolders();
      return true;
    }
    (void)clock_.sleepFor(std::chrono::milliseconds(500), neverCancelled);
  }
  {
    std::lock_guard lock(mutex_);
    // Another thread of this process may have obtained the claim during the last sleep; sharing it
    // is better than reporting a refusal.
    if (heldClaims_.retain(udid)) return true;
  }
  recordRefusal(udid);
  return false;
}

bool SimulatorDiscoveryService::claim(const std::string& udid, double timeoutSeconds) {
  bool taken = timeoutSeconds > 0 ? waitForClaim(udid, timeoutSeconds) : acquireClaim(udid);
  if (!taken) return false;
  // The result is not looked at, since the boot that follows decides success. A simulator in the
  // session set was booted by this process and keeps running; for it the boot merely confirms the
  // state.
  if (!sessionFreshUDIDs().contains(udid)) runner_.runCommand(xcrunPath(), {"simctl", "shutdown", udid});
  if (!boot(udid)) {
    // Gives back just the reference taken above: other holders in this process keep theirs. The
    // boot error survives, because release does not touch it.
    release(udid);
    return false;
  }
  return true;
}

void SimulatorDiscoveryService::release(const std::string& udid) {
  {
    std::lock_guard lock(mutex_);
    // False means there is nothing to announce, as when the simulator is not held; otherwise the
    // holders are read again.
    if (!heldClaims_.release(udid)) return;
  }
  refreshClaimHolders();
}

void SimulatorDiscoveryService::refreshClaimHolders() {
  std::vector<ClaimHolderInfo> holders;
  bool traced;
  {
    std::lock_guard lock(mutex_);
    holders = claims_.holders(ClaimKind::simulator);
    holders_.clear();
    for (const auto& holder : holders) holders_[holder.key] = holder;
    std::vector<std::string> pairs;
    for (const auto& holder : holders) pairs.push_back(holder.key + "|" + holder.ownerLabel);
    // Sorted so that the same holders in another order give the same signature, such as
    // "AAAA-1|Window A,CCCC-3|Window B", and no new trace line.
    std::sort(pairs.begin(), pairs.end());
    std::string signature;
    for (const auto& pair : pairs) signature += (signature.empty() ? "" : ",") + pair;
    // The stored signature starts absent, which differs even from an empty one, so the first call
    // is traced even with no holders.
    traced = lastSimulatorHoldersTraceSignature_ == signature;
    lastSimulatorHoldersTraceSignature_ = signature;
  }
  // Comes before the early return: observers get the new holders even if no line is due.
  publish();
  if (traced) return;
  std::string line = "[SimulatorDiscovery] holders: " + std::to_string(holders.size());
  for (const auto& holder : holders) {
    line += ' ';
    line += holder.key.substr(0, 8);
    line += '=';
    line += holder.ownerLabel;
  }
  // The multi-instance layer's own trace: one switch, this instance's id on every line.
  instances::multiInstanceTrace(line);
}

}  // namespace quarnel::platform

#include "app/platform/emulator_lifecycle_manager.hpp"

#include <mutex>
#include <thread>

#include "app/platform/adb_locator.hpp"
#include "app/platform/avd_config.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/internal/text.hpp"
#include "base/text.hpp"
#include "app/platform/log_category.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/process.hpp"

namespace quarnel::platform {

// Ends of launched emulator processes, reported by their watcher threads and applied on the
// manager's own thread. Shared, so a watcher outliving the manager stays harmless.
struct EmulatorLifecycleManager::Terminations {
  std::mutex mutex;
  std::vector<std::pair<std::string, pid_t>> ended;
};

EmulatorLifecycleManager::EmulatorLifecycleManager(const ProcessRunner& runner, ClaimsRegistry& claims, base::Clock& clock)
    : runner_(runner), claims_(claims), clock_(clock), terminations_(std::make_shared<Terminations>()) {}

EmulatorLifecycleManager::~EmulatorLifecycleManager() = default;

std::string EmulatorLifecycleManager::emulatorArgumentPattern(const std::string& avdName) {
  std::string escaped;
  for (char c : avdName) {
    if (c == '.') escaped += '\\';
    escaped += c;
  }
  return "-avd " + escaped + "( |$)";
}

std::int64_t EmulatorLifecycleManager::referenceCount(const std::string& avdName) const {
  return heldClaims_.count(avdName);
}

std::optional<pid_t> EmulatorLifecycleManager::launchedProcess(const std::string& avdName) const {
  auto found = emulatorProcesses_.find(avdName);
  if (found == emulatorProcesses_.end()) return std::nullopt;
  return found->second;
}

void EmulatorLifecycleManager::processEndedEmulators() {
  std::vector<std::pair<std::string, pid_t>> ended;
  {
    std::lock_guard lock(terminations_->mutex);
    ended.swap(terminations_->ended);
  }
  for (const auto& [avdName, pid] : ended) {
    if (runningEmulator.value() == avdName) runningEmulator.set(std::nullopt);
    auto found = emulatorProcesses_.find(avdName);
    if (found != emulatorProcesses_.end() && found->second == pid) {
      emulatorProcesses_.erase(found);
      sessionFreshAVDs_.erase(avdName);
    }
  }
}

void EmulatorLifecycleManager::sleepSeconds(double seconds) {
  base::CancellationToken neverCancelled;
  (void)clock_.sleepFor(std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)),
                        neverCancelled);
}

std::vector<std::string> EmulatorLifecycleManager::emulatorSerials(const std::string& adb) {
  auto result = runner_.runCommand(adb, {"devices"});
  std::vector<std::string> serials;
  for (const auto& line : internal::splitLines(result.stdoutText)) {
    if (line.find("emulator") == std::string::npos || line.find("device") == std::string::npos) continue;
    auto words = internal::splitWords(line);
    if (!words.empty() && !words.front().empty()) serials.push_back(words.front());
  }
  return serials;
}

std::optional<std::string> EmulatorLifecycleManager::avdNameOfSerial(const std::string& adb,
                                                                     const std::string& serial) {
  auto result = runner_.runCommand(adb, {"-s", serial, "emu", "avd", "name"});
  for (const auto& line : internal::splitLines(result.stdoutText)) {
    auto name = base::trimmedBytes(line, " \t\r\n");
    if (!name.empty() && name != "OK") return std::string(name);
  }
  return std::nullopt;
}

std::set<std::string> EmulatorLifecycleManager::runningAVDNames() {
  processEndedEmulators();
  auto adb = ADBLocator::adbPath();
  if (!adb) return {};
  std::set<std::string> names;
  for (const auto& serial : emulatorSerials(*adb))
    if (auto name = avdNameOfSerial(*adb, serial)) names.insert(*name);
  return names;
}

std::optional<std::string> EmulatorLifecycleManager::serialForAVD(const std::string& avdName) {
  auto adb = ADBLocator::adbPath();
  if (!adb) return std::nullopt;
  for (const auto& serial : emulatorSerials(*adb))
    if (avdNameOfSerial(*adb, serial) == avdName) return serial;
  return std::nullopt;
}

std::optional<std::string> EmulatorLifecycleManager::firstRunningEmulatorSerial() {
  auto adb = ADBLocator::adbPath();
  if (!adb) return std::nullopt;
  auto serials = emulatorSerials(*adb);
  if (serials.empty()) return std::nullopt;
  return serials.front();
}

bool EmulatorLifecycleManager::isEmulatorRunning() {
  auto adb = ADBLocator::adbPath();
  if (!adb) return false;
  return !emulatorSerials(*adb).empty();
}

bool EmulatorLifecycleManager::acquireClaim(const std::string& avdName) {
  if (heldClaims_.retain(avdName)) return true;
  if (auto claim = claims_.tryAcquire(ClaimKind::emulator, avdName, kDeviceClaimLeaseSeconds, ClaimPayload{{"avdName", avdName}})) {
    heldClaims_.hold(avdName, std::move(claim));
    refreshClaimHolders();
    return true;
  }
  std::string label = "another Quarnel window";
  for (const auto& holder : claims_.holders(ClaimKind::emulator)) {
    if (holder.key == avdName) {
      label = holder.ownerLabel;
      break;
    }
  }
  lastError.set("Emulator AVD " + avdName + " is already in use by " + label + ".");
  refreshClaimHolders();
  return false;
}

void EmulatorLifecycleManager::release(const std::string& avdName) {
  if (!heldClaims_.release(avdName)) return;
  refreshClaimHolders();
}

void EmulatorLifecycleManager::refreshClaimHolders() {
  std::map<std::string, ClaimHolderInfo> holders;
  for (const auto& holder : claims_.holders(ClaimKind::emulator)) holders[holder.key] = holder;
  emulatorHolders.set(std::move(holders));
}

bool EmulatorLifecycleManager::startEmulator(const std::string& avdName) {
  processEndedEmulators();
  auto emulator = ADBLocator::emulatorPath();
  if (!emulator) {
    lastError.set("Android Emulator not found");
    return false;
  }
  if (!acquireClaim(avdName)) return false;
  isStartingEmulator.set(true);
  lastError.set(std::nullopt);
  (void)AVDConfig::ensureDeviceFrameHidden(avdName);

  base::ProcessSpec spec;
  spec.executable = *emulator;
  spec.arguments = {"-avd", avdName, "-no-snapshot", "-no-window"};
  spec.standardOutput = base::ChildStream::null();
  spec.standardError = base::ChildStream::null();
  auto started = base::spawnAttached(spec);
  if (!started) {
    isStartingEmulator.set(false);
    lastError.set("Failed to start emulator: " + started.error().reason());
    release(avdName);
    return false;
  }
  const pid_t pid = started->pid;

  std::thread([terminations = terminations_, avdName, pid] {
    (void)base::waitForExit(pid);
    std::lock_guard lock(terminations->mutex);
    terminations->ended.emplace_back(avdName, pid);
  }).detach();

  emulatorProcesses_[avdName] = pid;
  runningEmulator.set(avdName);
  BootLedger::record("avd-" + avdName);
  sessionFreshAVDs_.insert(avdName);

  bool booted = waitForBoot(avdName, 120);
  isStartingEmulator.set(false);
  if (!booted) {
    lastError.set("Emulator started but did not complete boot within timeout");
    release(avdName);
  }
  return booted;
}

bool EmulatorLifecycleManager::waitForBoot(const std::string& avdName, double timeoutSeconds) {
  auto adb = ADBLocator::adbPath();
  if (!adb) return false;
  auto start = clock_.now();
  auto elapsed = [&] { return std::chrono::duration<double>(clock_.now() - start).count(); };
  while (elapsed() < timeoutSeconds) {
    if (auto serial = serialForAVD(avdName)) {
      auto result = runner_.runCommand(*adb, {"-s", *serial, "shell", "getprop", "sys.boot_completed"});
      if (base::trimmedBytes(result.stdoutText, " \t\r\n") == "1") return true;
    }
    sleepSeconds(2);
  }
  return false;
}

bool EmulatorLifecycleManager::processMatches(const std::string& avdName) {
  auto result = runner_.runCommand(pgrepPath(), {"-f", "--", emulatorArgumentPattern(avdName)});
  return result.exitCode == 0;
}

bool EmulatorLifecycleManager::killEmulator(const std::string& avdName, double timeoutSeconds) {
  if (!processMatches(avdName)) return true;
  auto pattern = emulatorArgumentPattern(avdName);
  auto adb = ADBLocator::adbPath();
  std::optional<std::string> serial = adb ? serialForAVD(avdName) : std::nullopt;
  if (adb && serial) {
    runner_.runCommand(*adb, {"-s", *serial, "emu", "kill"});
  } else {
    runner_.runCommand(pkillPath(), {"-f", "--", pattern});
  }
  auto start = clock_.now();
  auto elapsed = [&] { return std::chrono::duration<double>(clock_.now() - start).count(); };
  bool terminateSent = false;
  while (true) {
    sleepSeconds(1);
    if (!processMatches(avdName)) {
      sleepSeconds(1);
      return true;
    }
    if (!terminateSent && elapsed() > timeoutSeconds / 2) {
      runner_.runCommand(pkillPath(), {"-f", "--", pattern});
      terminateSent = true;
    }
    if (elapsed() >= timeoutSeconds) break;
  }
  runner_.runCommand(pkillPath(), {"-9", "-f", "--", pattern});
  sleepSeconds(1);
  return !processMatches(avdName);
}

bool EmulatorLifecycleManager::claim(const std::string& avdName) {
  processEndedEmulators();
  bool listed = runningAVDNames().contains(avdName);
  bool matched = processMatches(avdName);
  if (!listed && !matched) return startEmulator(avdName);
  if (sessionFreshAVDs_.contains(avdName)) return acquireClaim(avdName);

  auto leftovers = BootLedger::entries("avd-");
  if (std::find(leftovers.begin(), leftovers.end(), avdName) != leftovers.end()) {
    if (!acquireClaim(avdName)) return false;
    if (killEmulator(avdName, 30)) {
      bool started = startEmulator(avdName);
      release(avdName);
      return started;
    }
    lastError.set("Could not shut down the emulator '" + avdName +
                  "' left over from a previous session. Close it manually (adb emu kill) and retry.");
    release(avdName);
    return false;
  }
  lastError.set("The emulator '" + avdName +
                "' is already running outside Quarnel (Android Studio?). Quarnel starts its devices fresh and "
                "won't take over an emulator it didn't launch \u2014 quit it there, or pick a different AVD.");
  return false;
}

}  // namespace quarnel::platform

/*
 * Starts, shares and shuts down Android emulators, allowing a device to be used only under a claim
 * that other windows can see. The main entry is claim, which looks for a running emulator and then
 * boots one, joins one launched in this session, restarts a leftover or refuses. lifecycleMutex_
 * is held through whole boots and shutdowns, while mutex_ covers only short accesses to the
 * fields, so the getters need not wait for a boot. Changes are made under mutex_ and published
 * after it is released. Ends of processes arrive from watcher threads through a separate record
 * and are applied by processEndedEmulators.
 */
#include "app/platform/emulator_lifecycle_manager.hpp"

#include <mutex>

#include "app/platform/adb_locator.hpp"
#include "app/platform/avd_config.hpp"
#include "app/platform/child_watchers.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/internal/text.hpp"
#include "app/platform/log_category.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/lines.hpp"
#include "base/process.hpp"
#include "base/run_stages.hpp"
#include "base/text.hpp"

namespace quarnel::platform {

// Ends of launched emulator processes, reported by their watcher threads and applied on the
// manager's own thread. Shared, so a watcher outliving the manager stays harmless.
struct EmulatorLifecycleManager::Terminations {
  // A lock of its own lets a watcher thread add an entry without touching the manager or its
  // mutex_.
  std::mutex mutex;
  std::vector<std::pair<std::string, pid_t>> ended;
};

EmulatorLifecycleManager::EmulatorLifecycleManager(const ProcessRunner& runner, ClaimsRegistry& claims, base::Clock& clock,
                                                   base::Executor& mainExecutor)
    : runner_(runner), claims_(claims), clock_(clock), main_(mainExecutor),
      terminations_(std::make_shared<Terminations>()),
      snapshots_(mainExecutor, [this](Snapshot&& snapshot, const std::function<bool()>& current) {
        show(std::move(snapshot), current);
      }) {}

EmulatorLifecycleManager::~EmulatorLifecycleManager() { lifetime_.end(); }

// Builds the extended regular expression that pgrep and pkill match against full command lines.
// The dot is escaped so it matches only itself, and the ending requires a space or the end of the
// line: "Pixel_7" becomes "-avd Pixel_7( |$)", which does not match an emulator started with "-avd
// Pixel_7_Pro".
std::string EmulatorLifecycleManager::emulatorArgumentPattern(const std::string& avdName) {
  std::string escaped;
  for (char c : avdName) {
    if (c == '.') escaped += '\\';
    escaped += c;
  }
  return "-avd " + escaped + "( |$)";
}

std::int64_t EmulatorLifecycleManager::referenceCount(const std::string& avdName) const {
  std::lock_guard lock(mutex_);
  return heldClaims_.count(avdName);
}

bool EmulatorLifecycleManager::holdsClaim(const std::string& avdName) const {
  std::lock_guard lock(mutex_);
  return heldClaims_.contains(avdName);
}

bool EmulatorLifecycleManager::isSessionFresh(const std::string& avdName) const {
  std::lock_guard lock(mutex_);
  return sessionFreshAVDs_.contains(avdName);
}

std::optional<pid_t> EmulatorLifecycleManager::launchedProcess(const std::string& avdName) const {
  std::lock_guard lock(mutex_);
  auto found = emulatorProcesses_.find(avdName);
  if (found == emulatorProcesses_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> EmulatorLifecycleManager::availableAVDNames() const {
  std::lock_guard lock(mutex_);
  return avds_;
}

std::optional<std::string> EmulatorLifecycleManager::currentError() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::optional<std::string> EmulatorLifecycleManager::runningEmulatorName() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::map<std::string, ClaimHolderInfo> EmulatorLifecycleManager::claimHolders() const {
  std::lock_guard lock(mutex_);
  return holders_;
}

// Called with mutex_ released, since the mutex is handed over here for the reading of the fields.
// Starts are kept as a count and shown as a plain yes or no.
void EmulatorLifecycleManager::publish() {
  snapshots_.publish(mutex_, [this] { return Snapshot{avds_, running_, starting_ > 0, error_, holders_}; });
}

void EmulatorLifecycleManager::show(Snapshot snapshot, const std::function<bool()>& current) {
  // A subscriber may change the state again: the newer snapshot it shows ends this one.
  availableAVDs.set(std::move(snapshot.avds));
  if (current()) lastError.set(std::move(snapshot.error));
  if (current()) runningEmulator.set(std::move(snapshot.running));
  if (current()) emulatorHolders.set(std::move(snapshot.holders));
  if (current()) isStartingEmulator.set(snapshot.starting);
}

void EmulatorLifecycleManager::setError(std::optional<std::string> error) {
  {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }
  publish();
}

void EmulatorLifecycleManager::publishAVDs(std::vector<std::string> names) {
  {
    std::lock_guard lock(mutex_);
    avds_ = std::move(names);
  }
  publish();
}

void EmulatorLifecycleManager::processEndedEmulators() {
  std::vector<std::pair<std::string, pid_t>> ended;
  {
    std::lock_guard lock(terminations_->mutex);
    // Swapping empties the shared record quickly, so watchers are not held up and the two locks
    // are never held together.
    ended.swap(terminations_->ended);
  }
  if (ended.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [avdName, pid] : ended) {
      if (running_ == avdName) running_.reset();
      auto found = emulatorProcesses_.find(avdName);
      // The name alone is not enough, as the device may have been launched again before the old
      // end was applied. If process 4100 ended but the map already holds 4200, the entry and its
      // fresh mark stay.
      if (found != emulatorProcesses_.end() && found->second == pid) {
        emulatorProcesses_.erase(found);
        sessionFreshAVDs_.erase(avdName);
      }
    }
  }
  publish();
}

// Waits on the injected clock, with a token that nothing cancels.
void EmulatorLifecycleManager::sleepSeconds(double seconds) {
  base::CancellationToken neverCancelled;
  (void)clock_.sleepFor(std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)),
                        neverCancelled);
}

std::vector<std::string> EmulatorLifecycleManager::emulatorSerials(const std::string& adb) {
  auto result = runner_.runCommandWithin(adb, {"devices"}, ProcessRunner::kDeviceQueryLimit);
  std::vector<std::string> serials;
  for (const auto& line : base::splitLines(result.stdoutText)) {
    // Keeps lines such as "emulator-5554 device". The heading "List of devices attached" lacks the
    // word emulator, and an emulator listed as offline lacks the word device, so both are skipped.
    if (line.find("emulator") == std::string::npos || line.find("device") == std::string::npos) continue;
    auto words = internal::splitWords(line);
    if (!words.empty() && !words.front().empty()) serials.push_back(words.front());
  }
  return serials;
}

std::optional<std::string> EmulatorLifecycleManager::avdNameOfSerial(const std::string& adb,
                                                                     const std::string& serial) {
  auto result = runner_.runCommandWithin(adb, {"-s", serial, "emu", "avd", "name"}, ProcessRunner::kDeviceQueryLimit);
  // The emulator console answers with the name and then a line "OK", so the first line that is
  // neither empty nor "OK" is the name. Trimming also removes the carriage return that would spoil
  // later comparisons.
  for (const auto& line : base::splitLines(result.stdoutText)) {
    auto name = base::trimmedBytes(line, " \t\r\n");
    if (!name.empty() && name != "OK") return std::string(name);
  }
  return std::nullopt;
}

// Asks adb once for the list and once more for each serial. An emulator that gives no name is left
// out, and without adb the result is empty, which does not prove that nothing runs.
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

// Returns the first emulator adb lists, whichever AVD it runs and whoever started it.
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

// Each success adds one hold that needs its own release. A device already held here only gains a
// hold; otherwise the registry is asked, still under mutex_, so two threads of this manager cannot
// both try for the same device. The error is set after the lock is released because setError takes
// mutex_ itself.
bool EmulatorLifecycleManager::acquireClaim(const std::string& avdName) {
  bool taken = false;
  {
    std::lock_guard lock(mutex_);
    if (heldClaims_.retain(avdName)) return true;
    auto claim = claims_.tryAcquire(ClaimKind::emulator, avdName, kDeviceClaimLeaseSeconds, ClaimPayload{{"avdName", avdName}});
    if (claim) {
      heldClaims_.hold(avdName, std::move(claim));
      taken = true;
    }
  }
  if (taken) {
    refreshClaimHolders();
    return true;
  }
  // Stays as the wording if the other holder has gone by the time the registry is listed.
  std::string label = "another Quarnel window";
  for (const auto& holder : claims_.holders(ClaimKind::emulator)) {
    if (holder.key == avdName) {
      label = holder.ownerLabel;
      break;
    }
  }
  setError("Emulator AVD " + avdName + " is already in use by " + label + ".");
  refreshClaimHolders();
  return false;
}

void EmulatorLifecycleManager::release(const std::string& avdName) {
  {
    std::lock_guard lock(mutex_);
    if (!heldClaims_.release(avdName)) return;
  }
  refreshClaimHolders();
}

void EmulatorLifecycleManager::refreshClaimHolders() {
  {
    // Read and stored under one hold: two threads refreshing at once otherwise store their reads
    // in the other order, and the older listing stays shown until the next refresh.
    std::lock_guard lock(mutex_);
    // Emptied first so that claims given back since the last reading disappear.
    holders_.clear();
    for (const auto& holder : claims_.holders(ClaimKind::emulator)) holders_[holder.key] = holder;
  }
  publish();
}

// Returns true only once the device has booted, and then leaves one hold for the caller to
// release. On failure no hold from this call remains. It blocks for the whole boot, up to about
// 120 seconds. claim calls it with lifecycleMutex_ already held, so that mutex must allow the same
// thread to lock it again.
bool EmulatorLifecycleManager::startEmulator(const std::string& avdName) {
  std::lock_guard lifecycle(lifecycleMutex_);
  processEndedEmulators();
  auto emulator = ADBLocator::emulatorPath();
  if (!emulator) {
    setError("Android Emulator not found");
    return false;
  }
  if (!acquireClaim(avdName)) return false;
  {
    std::lock_guard lock(mutex_);
    ++starting_;
    error_.reset();
  }
  publish();
  (void)AVDConfig::ensureDeviceFrameHidden(avdName);

  // Every way out after the count was raised must pass through here once, or the manager would
  // show a start under way forever. An empty error leaves the stored one as it is.
  auto endStart = [this](std::optional<std::string> error) {
    {
      std::lock_guard lock(mutex_);
      --starting_;
      if (error) error_ = std::move(error);
    }
    publish();
  };

  base::ProcessSpec spec;
  spec.executable = *emulator;
  // Without snapshots the device makes a cold boot instead of resuming a saved state, and it runs
  // with no window of its own.
  spec.arguments = {"-avd", avdName, "-no-snapshot", "-no-window"};
  spec.standardOutput = base::ChildStream::null();
  spec.standardError = base::ChildStream::null();
  auto started = base::spawnAttached(spec);
  if (!started) {
    endStart("Failed to start emulator: " + started.error().reason());
    release(avdName);
    return false;
  }
  const pid_t pid = started->pid;

  // Watched by the process's own watchers, not the manager's: the emulator may outlive the
  // manager and must still be reaped when it ends. The watcher owns the record it writes, and
  // the end is applied on the main executor while the manager lives.
  ChildWatchers::processWide().start([this, terminations = terminations_, avdName, pid, &main = main_,
                                      alive = lifetime_.watch()](const ChildWatchers::Wait& wait) {
    // A wait that ends without the process having exited leaves it unreaped and records nothing.
    if (!wait.exited(pid)) return;
    (void)base::waitForExit(pid);
    {
      std::lock_guard lock(terminations->mutex);
      terminations->ended.emplace_back(avdName, pid);
    }
    // Liveness is checked twice: before the executor is used from this thread, and again inside
    // the posted task, because the manager may be destroyed between the two.
    alive.runIfAlive([&] {
      main.post([this, alive] {
        if (alive) processEndedEmulators();
      });
    });
  });

  {
    std::lock_guard lock(mutex_);
    emulatorProcesses_[avdName] = pid;
    running_ = avdName;
    sessionFreshAVDs_.insert(avdName);
  }
  publish();
  // Recorded before the boot is awaited, so a launch that never finishes booting is also known as
  // a leftover later. The prefix must match the one claim looks up.
  BootLedger::record("avd-" + avdName);

  bool booted = waitForBoot(avdName, 120);
  endStart(booted ? std::nullopt : std::optional<std::string>("Emulator started but did not complete boot within timeout"));
  if (!booted) release(avdName);
  return booted;
}

// Polls until the device reports its boot complete. The limit is tested only between rounds, so a
// slow adb call can run past it. Without adb it fails at once. The timeout follows the injected
// clock, while the logged duration uses the clock of RunStages.
bool EmulatorLifecycleManager::waitForBoot(const std::string& avdName, double timeoutSeconds) {
  auto adb = ADBLocator::adbPath();
  if (!adb) return false;
  auto start = clock_.now();
  const auto timed = base::RunStages::Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(clock_.now() - start).count(); };
  int polls = 0;
  while (elapsed() < timeoutSeconds) {
    // Only rounds in which adb knows the device are counted, so a log of 0 polls means it was
    // never found there, not that its boot was slow.
    if (auto serial = serialForAVD(avdName)) {
      ++polls;
      auto result = runner_.runCommand(*adb, {"-s", *serial, "shell", "getprop", "sys.boot_completed"});
      if (base::trimmedBytes(result.stdoutText, " \t\r\n") == "1") {
        base::RunStages::markSince(base::LogTag::Android, "device booted", timed,
                                   avdName + " after " + std::to_string(polls) + " boot poll(s)");
        return true;
      }
    }
    // The boot is polled every 2 seconds: the emulator offers no event for it, and a
    // getprop every 2 seconds costs a real emulator nothing while it boots.
    sleepSeconds(2);
  }
  base::RunStages::markSince(base::LogTag::Android, "device not booted", timed,
                             avdName + " after " + std::to_string(polls) + " boot poll(s)");
  return false;
}

bool EmulatorLifecycleManager::processMatches(const std::string& avdName) {
  // The double dash is needed because the pattern itself begins with a dash and would be read as
  // an option. pgrep exits with 0 only on a match, so a failure to run it also reads as no match.
  auto result = runner_.runCommand(pgrepPath(), {"-f", "--", emulatorArgumentPattern(avdName)});
  return result.exitCode == 0;
}

// Returns true when no matching process is left, including when there was none to begin with. It
// escalates in steps: with a limit of 30 seconds it first asks through the emulator console, sends
// a terminate signal once more than 15 seconds have passed, and kills the process at 30. If adb
// cannot find the device, the terminate signal is the first step as well.
bool EmulatorLifecycleManager::killEmulator(const std::string& avdName, double timeoutSeconds) {
  std::lock_guard lifecycle(lifecycleMutex_);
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
  // This signal cannot be caught or ignored, so it comes last, after the emulator has had the
  // whole limit to close by itself.
  runner_.runCommand(pkillPath(), {"-9", "-f", "--", pattern});
  sleepSeconds(1);
  return !processMatches(avdName);
}

bool EmulatorLifecycleManager::claim(const std::string& avdName) {
  // A second caller waits here for a boot or a restart of the same device under way.
  std::lock_guard lifecycle(lifecycleMutex_);
  processEndedEmulators();
  // Both checks are needed: adb does not list an emulator that is still coming up, and the process
  // search misses one whose command line lacks the expected -avd argument.
  bool listed = runningAVDNames().contains(avdName);
  bool matched = processMatches(avdName);
  if (!listed && !matched) return startEmulator(avdName);
  // Must come before the ledger lookup. Each launch is also recorded there, so a second claim in
  // the same session would otherwise take the running device for a leftover and kill it.
  if (isSessionFresh(avdName)) return acquireClaim(avdName);

  auto leftovers = BootLedger::entries("avd-");
  if (std::find(leftovers.begin(), leftovers.end(), avdName) != leftovers.end()) {
    // Claimed before the shutdown so that no other window can take the device between the kill and
    // the new start.
    if (!acquireClaim(avdName)) return false;
    if (killEmulator(avdName, 30)) {
      bool started = startEmulator(avdName);
      // Drops the hold taken for the shutdown. After a good start the count goes from 2 to 1 and
      // the caller keeps the start's hold; after a failed start it goes from 1 to 0.
      release(avdName);
      return started;
    }
    setError("Could not shut down the emulator '" + avdName +
             "' left over from a previous session. Close it manually (adb emu kill) and retry.");
    release(avdName);
    return false;
  }
  // The device was neither launched in this session nor found in the ledger, so it is left running
  // and no claim is taken.
  setError("The emulator '" + avdName +
           "' is already running outside Quarnel (Android Studio?). Quarnel starts its devices fresh and "
           "won't take over an emulator it didn't launch \u2014 quit it there, or pick a different AVD.");
  return false;
}

}  // namespace quarnel::platform

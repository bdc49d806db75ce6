/*
 * Finds out which developer tools are present and decides from that, and from the chosen
 * platforms, whether the gate passes. A refresh runs the probes on a worker thread and posts the
 * statuses back to the main executor, where they are published, allSatisfied is recomputed and its
 * value is remembered for the next launch. Polling repeats this on a timer, and a generation
 * number retires timers of an earlier round. Callbacks test a lifetime watch before touching the
 * manager, and the destructor ends that lifetime before it joins the workers.
 */
#include "app/shell/minimum_requirements.hpp"

#include <filesystem>
#include <utility>

#include "app/platform/adb_locator.hpp"
#include "app/platform/process_runner.hpp"
#include "base/text.hpp"

namespace quarnel::shell {

namespace {

constexpr const char* kXcodeBundleIdentifier = "com.apple.dt.Xcode";
constexpr const char* kCommandLineToolsBin = "/Library/Developer/CommandLineTools/usr/bin/";

// Gives the xcodebuild inside the Xcode application, or nothing when the application is not
// located or the file is not in it.
std::optional<std::string> xcodeAppXcodebuildPath(const RequirementProbes& probes) {
  auto location = probes.applicationLocation(kXcodeBundleIdentifier);
  if (!location) return std::nullopt;
  auto path = (std::filesystem::path(*location) / "Contents/Developer/usr/bin/xcodebuild").string();
  return probes.fileExists(path) ? std::optional(path) : std::nullopt;
}

RequirementStatus present(bool yes) { return yes ? RequirementStatus::satisfied : RequirementStatus::missing; }

}  // namespace

RequirementProbes RequirementProbes::system() {
  RequirementProbes probes;
  probes.run = [](const std::string& command, const std::vector<std::string>& arguments) {
    auto result = platform::ProcessRunner().runCommand(command, arguments);
    return CommandResult{result.exitCode, result.stdoutText};
  };
  // The error_code overload reports a path that cannot be examined as absent. The throwing one
  // could let an exception out of a worker thread, which ends the process.
  probes.fileExists = [](const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
  };
  // Always answers none, so with these probes Xcode is recognised only by the path xcode-select
  // prints.
  probes.applicationLocation = [](const std::string&) { return std::optional<std::string>(); };
  probes.adbPath = [] { return platform::ADBLocator::adbPath(); };
  probes.emulatorPath = [] { return platform::ADBLocator::emulatorPath(); };
#if defined(__APPLE__)
  probes.hostIsMacOS = true;
#else
  probes.hostIsMacOS = false;
#endif
  return probes;
}

// The Android tools are checked on every host, the Xcode ones only on macOS. The licence check
// comes last because it needs the results for Xcode and the command line tools to pick an
// xcodebuild. It is the one status that can still be unknown on return.
RequirementStatuses checkRequirements(const RequirementProbes& probes) {
  RequirementStatuses found;
  found.adb = present(probes.adbPath().has_value());
  found.emulator = present(probes.emulatorPath().has_value());
  if (!probes.hostIsMacOS) {
    // Known absent, so the rows say so at once instead of spinning; nothing is started.
    found.xcode = found.commandLineTools = found.xcodeLicense = RequirementStatus::missing;
    return found;
  }
  // The command prints the active developer directory.
  // "/Applications/Xcode.app/Contents/Developer" settles it; "/Library/Developer/CommandLineTools"
  // does not contain "Xcode.app", so the application lookup decides, as it does when the command
  // fails.
  auto select = probes.run("xcode-select", {"-p"});
  if (select.exitStatus == 0 && base::trimmedBytes(select.output, " \t\r\n").find("Xcode.app") != std::string::npos) {
    found.xcode = RequirementStatus::satisfied;
  } else {
    found.xcode = present(probes.applicationLocation(kXcodeBundleIdentifier).has_value());
  }
  const std::string bin = kCommandLineToolsBin;
  // One of the three files is enough, and an xcodebuild inside the Xcode application counts as
  // well, so a full Xcode needs no separate tools package.
  bool tools = probes.fileExists(bin + "clang") || probes.fileExists(bin + "git") || probes.fileExists(bin + "xcrun");
  found.commandLineTools = present(tools || xcodeAppXcodebuildPath(probes).has_value());

  std::optional<std::string> xcodebuild;
  // Xcode's own xcodebuild is preferred; the one in the tools folder is tried only when the first
  // gave nothing.
  if (found.xcode == RequirementStatus::satisfied) xcodebuild = xcodeAppXcodebuildPath(probes);
  if (!xcodebuild && found.commandLineTools == RequirementStatus::satisfied && probes.fileExists(bin + "xcodebuild")) {
    xcodebuild = bin + "xcodebuild";
  }
  // Exit status 0 means satisfied and anything else, including -1 for a command that could not
  // start, means missing. Without an xcodebuild to ask, the status stays unknown.
  if (xcodebuild) found.xcodeLicense = present(probes.run(*xcodebuild, {"-checkFirstLaunchStatus"}).exitStatus == 0);
  return found;
}

// A platform that is off counts as passed, so with both off the result is true whatever the
// statuses are; the setters below keep that from arising. For a platform that is on, unknown
// blocks just as missing does.
bool allSatisfied(const RequirementStatuses& s, bool iosEnabled, bool androidEnabled) {
  using enum RequirementStatus;
  bool ios = !iosEnabled || (s.xcode == satisfied && s.commandLineTools == satisfied && s.xcodeLicense == satisfied);
  bool android = !androidEnabled || (s.adb == satisfied && s.emulator == satisfied);
  return ios && android;
}

ToolSearchPlaces ToolSearchPlaces::current() {
  return {platform::ADBLocator::adbCandidates(), platform::ADBLocator::emulatorCandidates()};
}

namespace {

std::string joinedPlaces(const std::vector<std::string>& places) {
  if (places.empty()) return "nowhere (no place to look was set)";
  std::string text;
  for (std::size_t i = 0; i < places.size(); ++i) text += (i == 0 ? "" : ", ") + places[i];
  return text;
}

}  // namespace

// Builds the text in three stages: nothing if the gate passes, nothing if an awaited status is
// still unknown, otherwise a lead sentence followed by one sentence per finding. With only Android
// on, adb missing and the emulator satisfied, the lead is followed by the adb sentence alone.
std::optional<std::string> requirementsFinding(const RequirementStatuses& s, bool iosEnabled, bool androidEnabled,
                                               bool hostIsMacOS, const ToolSearchPlaces& places) {
  if (allSatisfied(s, iosEnabled, androidEnabled)) return std::nullopt;
  using enum RequirementStatus;
  std::vector<RequirementStatus> awaited;
  if (androidEnabled) awaited.insert(awaited.end(), {s.adb, s.emulator});
  // The licence stays unknown where no xcodebuild can be asked: it holds nothing up.
  if (iosEnabled) awaited.insert(awaited.end(), {s.xcode, s.commandLineTools});
  // Only what the checks found; a check still running may yet find the tool.
  for (auto status : awaited)
    if (status == unknown) return std::nullopt;
  std::vector<std::string> found;
  if (androidEnabled && s.adb == missing) {
    found.push_back("adb (the Android Debug Bridge) was not found; it was looked for at " + joinedPlaces(places.adb) +
                    ". " +
                    (hostIsMacOS ? "Android SDK Platform-Tools provide it (brew install --cask android-platform-tools)."
                                 : "Debian's package adb provides it (sudo apt install adb), as do the Android SDK's "
                                   "Platform-Tools (platform-tools/adb of the SDK in ~/Android/Sdk)."));
  }
  if (androidEnabled && s.emulator == missing) {
    found.push_back("The Android emulator was not found; it was looked for at " + joinedPlaces(places.emulator) +
                    ". The Android SDK's Emulator package provides it: Android Studio's SDK Manager installs it as "
                    "emulator/emulator of the SDK in " +
                    std::string(hostIsMacOS ? "~/Library/Android/sdk" : "~/Android/Sdk") + ".");
  }
  // Off macOS the three Xcode statuses are all missing, and one sentence about the platform choice
  // stands in for three install hints that could not be followed there.
  if (iosEnabled && !hostIsMacOS) {
    found.push_back("iOS is chosen, but Xcode's tools run only on macOS; turn iOS off in the requirements gate.");
  } else if (iosEnabled) {
    if (s.xcode == missing) found.push_back("Xcode was not found; install it from the App Store.");
    if (s.commandLineTools == missing)
      found.push_back("Xcode's Command Line Tools were not found in /Library/Developer/CommandLineTools; install "
                      "them with xcode-select --install.");
    // An unknown licence is mentioned only when Xcode itself was found; otherwise the sentence
    // about the missing Xcode already covers it.
    if (s.xcodeLicense == unknown && s.xcode == satisfied)
      found.push_back("Xcode's licence could not be checked: no xcodebuild answered.");
    if (s.xcodeLicense == missing)
      found.push_back("Xcode's licence has not been accepted; run " + std::string(MinimumRequirementsManager::kLicenseCommand) +
                      ".");
  }
  std::string text = "Quarnel's minimum-requirements gate has not passed on this machine, so no project can open for "
                     "the run.";
  for (const auto& line : found) text += " " + line;
  return text;
}

std::optional<std::string> MinimumRequirementsManager::finding() const {
  return requirementsFinding(statuses_.value(), iosEnabled_.value(), androidEnabled_.value(), probes_->hostIsMacOS,
                             ToolSearchPlaces::current());
}

// The order matters: the platform choice is settled first, then the remembered statuses, then
// allSatisfied is computed directly, and only then do the subscriptions start, since they hear
// later changes only. `main` is kept by reference and must outlive the manager.
MinimumRequirementsManager::MinimumRequirementsManager(base::Executor& main, base::UserDefaults defaults,
                                                       RequirementProbes probes, DesktopSeams seams)
    : main_(main),
      defaults_(std::move(defaults)),
      probes_(std::make_shared<const RequirementProbes>(std::move(probes))),
      seams_(std::move(seams)) {
  // Where the Xcode tools cannot exist, iOS starts off: with it on the gate could never pass.
  const bool iosByDefault = probes_->hostIsMacOS;
  // The choice a first launch starts with is stored at once, then read back.
  if (!defaults_.contains(kIOSEnabledKey)) defaults_.setBoolean(kIOSEnabledKey, iosByDefault);
  if (!defaults_.contains(kAndroidEnabledKey)) defaults_.setBoolean(kAndroidEnabledKey, true);
  bool ios = defaults_.boolean(kIOSEnabledKey).value_or(iosByDefault);
  bool android = defaults_.boolean(kAndroidEnabledKey).value_or(true);
  // Stored settings with both platforms off would let the gate pass unchecked, so the first-launch
  // choice is restored and saved: both on for macOS, Android alone elsewhere.
  if (!ios && !android) {
    ios = iosByDefault;
    android = true;
    defaults_.setBoolean(kIOSEnabledKey, ios);
    defaults_.setBoolean(kAndroidEnabledKey, android);
  }
  iosEnabled_.set(ios);
  androidEnabled_.set(android);
  // A launch after one that found everything passes the gate at once; the next refresh
  // replaces these with what it finds.
  if (defaults_.boolean(kLastAllSatisfiedKey).value_or(false)) {
    using enum RequirementStatus;
    statuses_.set({satisfied, satisfied, satisfied, satisfied, satisfied});
  }
  updateAllSatisfied();
  subscriptions_.push_back(statuses_.subscribe([this](const RequirementStatuses&) { updateAllSatisfied(); }));
  subscriptions_.push_back(iosEnabled_.subscribe([this](bool) { updateAllSatisfied(); }));
  subscriptions_.push_back(androidEnabled_.subscribe([this](bool) { updateAllSatisfied(); }));
}

// Ending the lifetime first makes results already posted, or posted while joining, return without
// touching the manager. The joins are needed because destroying a std::thread that is still
// joinable terminates the process.
MinimumRequirementsManager::~MinimumRequirementsManager() {
  lifetime_.end();
  std::vector<Worker> workers;
  {
    // The list is taken out under the lock and joined after its release, so the mutex is not held
    // while checks finish.
    std::lock_guard lock(workersMutex_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.thread.join();
}

// Runs `body` on a new thread that the manager owns until it is joined. `body` must not throw, as
// an exception leaving a thread ends the process.
void MinimumRequirementsManager::startWorker(std::function<void()> body) {
  std::lock_guard lock(workersMutex_);
  // Finished workers are joined here, so the list stays as long as the work in flight.
  std::erase_if(workers_, [](Worker& worker) {
    // The flag is set as the thread's last step, so joining a finished worker hardly waits.
    // Unfinished ones are kept, which keeps the main executor from blocking on a slow check.
    if (!worker.finished->load()) return false;
    worker.thread.join();
    return true;
  });
  // Shared by the thread and its list entry, so the flag stays valid when the vector moves or
  // erases entries.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back({std::thread([body = std::move(body), finished] {
                        body();
                        finished->store(true);
                      }),
                      finished});
}

void MinimumRequirementsManager::updateAllSatisfied() {
  allSatisfied_.set(shell::allSatisfied(statuses_.value(), iosEnabled_.value(), androidEnabled_.value()));
}

// The last platform is never published as off, not even for a moment: with both off the
// gate would count as passed and report its milestone.
void MinimumRequirementsManager::setIOSEnabled(bool enabled) {
  // A request to turn iOS off while Android is off gives false || true, so iOS stays on. The next
  // line stores this resulting value, not the requested one.
  iosEnabled_.set(enabled || !androidEnabled_.value());
  defaults_.setBoolean(kIOSEnabledKey, iosEnabled_.value());
}

void MinimumRequirementsManager::setAndroidEnabled(bool enabled) {
  androidEnabled_.set(enabled || !iosEnabled_.value());
  defaults_.setBoolean(kAndroidEnabledKey, androidEnabled_.value());
}

// Each call starts its own worker. The worker uses copies of the probes pointer, the executor
// pointer and the watch, and `this` is dereferenced only in the posted callback, after the
// lifetime test.
void MinimumRequirementsManager::refresh(std::function<void()> done) {
  ++refreshesStarted_;
  const auto alive = lifetime_.watch();
  auto probes = probes_;
  base::Executor* main = &main_;
  startWorker([this, alive, probes, main, done = std::move(done)]() mutable {
    auto found = checkRequirements(*probes);
    main->post([this, alive, found, done = std::move(done)] {
      // Tested on the main executor, where the manager is also used and destroyed, so it cannot go
      // away between this test and the lines after it.
      if (!alive) return;
      auto& manager = *this;
      manager.statuses_.set(found);
      manager.updateAllSatisfied();
      // The stored value is compared first, so polling every 1.5 seconds does not rewrite the
      // settings while nothing changes.
      try {
        // Unset reads as not satisfied: a first launch that finds something missing writes nothing.
        if (manager.defaults_.boolean(kLastAllSatisfiedKey).value_or(false) != manager.allSatisfied_.value())
          manager.defaults_.setBoolean(kLastAllSatisfiedKey, manager.allSatisfied_.value());
      } catch (const std::exception&) {
        // The remembered value only speeds up the next launch's gate; an unwritable settings
        // file must not stop the statuses from showing.
      }
      // Reached even when saving failed, with the new statuses already published; it is not called
      // if the manager is gone.
      if (done) done();
    });
  });
}

// Checks at once, then every kPollInterval through tick(). A call while polling is already on
// changes nothing, so there is a single chain of timers.
void MinimumRequirementsManager::startPolling() {
  if (polling_) return;
  polling_ = true;
  refresh();
  // Marks this round's timers. Start, stop and start again give generations 1, 2 and 3; if the
  // first timer fires after that, tick(1) sees 3 and ends, where otherwise two chains would run
  // side by side.
  std::uint64_t generation = ++pollGeneration_;
  const auto alive = lifetime_.watch();
  main_.postAfter(kPollInterval, [this, alive, generation] {
    if (alive) tick(generation);
  });
}

// Re-arms itself with the same generation, so the chain goes on until stopPolling() changes the
// number.
void MinimumRequirementsManager::tick(std::uint64_t generation) {
  if (!polling_ || generation != pollGeneration_) return;
  refresh();
  const auto alive = lifetime_.watch();
  main_.postAfter(kPollInterval, [this, alive, generation] {
    if (alive) tick(generation);
  });
}

// A pending timer is not cancelled; it still fires, finds polling off or the generation changed,
// and does nothing.
void MinimumRequirementsManager::stopPolling() {
  polling_ = false;
  ++pollGeneration_;
}

void MinimumRequirementsManager::track(const char* tool, const char* action) {
  if (seams_.track) seams_.track("min_requirement_action_taken", {{"tool", tool}, {"action", action}});
}

// Goes worker, main executor, refresh, delay: the command runs off the main executor, its exit
// status is ignored, and a fresh check tells what is installed. `installing_` stays true until two
// seconds after that check is published, and a second call meanwhile is dropped.
void MinimumRequirementsManager::installCommandLineTools() {
  // The Xcode actions have nothing to act on where Xcode cannot exist; the gate offers none.
  if (installing_.value() || !probes_->hostIsMacOS) return;
  track("command_line_tools", "install");
  installing_.set(true);
  const auto alive = lifetime_.watch();
  auto probes = probes_;
  base::Executor* main = &main_;
  startWorker([this, alive, probes, main] {
    probes->run("xcode-select", {"--install"});
    main->post([this, alive, main] {
      // The lifetime is tested again at each hop, because the manager may be destroyed during the
      // command, the refresh or the delay.
      if (!alive) return;
      refresh([this, alive, main] {
        main->postAfter(std::chrono::seconds(2), [this, alive] {
          if (alive) installing_.set(false);
        });
      });
    });
  });
}

void MinimumRequirementsManager::openXcodeInAppStore() {
  if (!probes_->hostIsMacOS) return;
  track("xcode", "open_app_store");
  if (seams_.openUrl) seams_.openUrl(std::string(kXcodeStoreUrl));
}

void MinimumRequirementsManager::copyLicenseCommand() {
  if (!probes_->hostIsMacOS) return;
  track("xcode_license", "copy_command");
  if (seams_.copyText) seams_.copyText(std::string(kLicenseCommand));
}

std::string_view MinimumRequirementsManager::adbInstallCommand() const {
  return probes_->hostIsMacOS ? kAdbInstallCommand : kLinuxAdbInstallCommand;
}

// Has no host test, unlike the Xcode actions: adb can be installed on either kind of host, and
// adbInstallCommand() picks the command that fits.
void MinimumRequirementsManager::copyAdbInstallCommand() {
  track("adb", "copy_command");
  if (seams_.copyText) seams_.copyText(std::string(adbInstallCommand()));
}

void MinimumRequirementsManager::openAndroidStudioDownload() {
  track("android_studio", "open_download");
  if (seams_.openUrl) seams_.openUrl(std::string(kAndroidStudioUrl));
}

}  // namespace quarnel::shell

// Whether the developer tools the application drives are installed, and the user's choice of
// platforms. Publishes statuses only; the main window shows its gate while `allSatisfied` is
// false, and the gate polls every 1.5 seconds while it is on screen. The checks run on a
// worker; their results are published on the main executor. Main executor only.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::shell {

enum class RequirementStatus { unknown, satisfied, missing };

// What the checks ask of the machine; every member may be called from a worker thread.
struct RequirementProbes {
  struct CommandResult {
    int exitStatus = -1;
    std::string output;
  };
  // A child process through /usr/bin/env; -1 when it cannot start.
  std::function<CommandResult(const std::string& command, const std::vector<std::string>& arguments)> run;
  std::function<bool(const std::string& path)> fileExists;
  // Where the application with this bundle identifier lies; none on Linux.
  std::function<std::optional<std::string>(const std::string& bundleIdentifier)> applicationLocation;
  std::function<std::optional<std::string>()> adbPath;
  std::function<std::optional<std::string>()> emulatorPath;
  // Whether the Xcode tools can exist on this machine at all. Where they cannot (Linux) the
  // iOS platform starts switched off, its checks answer `missing` without running anything,
  // and the fix actions name what works on this machine.
  bool hostIsMacOS = true;

  // The process runner, the file system, no application lookup, the Android tool locator;
  // `hostIsMacOS` as the program was built.
  static RequirementProbes system();
};

// Fix actions open addresses and fill the clipboard through these, so tests start no opener.
struct DesktopSeams {
  std::function<void(const std::string& url)> openUrl;
  std::function<void(const std::string& text)> copyText;
  // (event, properties as key/value pairs)
  std::function<void(const std::string& event, const std::vector<std::pair<std::string, std::string>>&)> track;
};

struct RequirementStatuses {
  RequirementStatus xcode = RequirementStatus::unknown, commandLineTools = RequirementStatus::unknown,
                    xcodeLicense = RequirementStatus::unknown, adb = RequirementStatus::unknown,
                    emulator = RequirementStatus::unknown;
  bool operator==(const RequirementStatuses&) const = default;
};

// The four checks and the licence check, synchronously, on the calling thread.
RequirementStatuses checkRequirements(const RequirementProbes& probes);

class MinimumRequirementsManager {
 public:
  static constexpr std::string_view kIOSEnabledKey = "Quarnel.MinimumRequirementsManager.IOSEnabled";
  static constexpr std::string_view kAndroidEnabledKey = "Quarnel.MinimumRequirementsManager.AndroidEnabled";
  static constexpr std::string_view kLastAllSatisfiedKey = "Quarnel.MinimumRequirementsManager.LastAllSatisfied";
  static constexpr std::chrono::milliseconds kPollInterval{1500};
  static constexpr std::string_view kLicenseCommand = "sudo xcodebuild -license";
  static constexpr std::string_view kAdbInstallCommand = "brew install --cask android-platform-tools";
  // Debian's own package of the Android Debug Bridge; it installs /usr/bin/adb, on the PATH.
  static constexpr std::string_view kLinuxAdbInstallCommand = "sudo apt install adb";
  static constexpr std::string_view kXcodeStoreUrl = "macappstore://apps.apple.com/app/xcode/id497799835";
  static constexpr std::string_view kAndroidStudioUrl = "https://developer.android.com/studio";

  MinimumRequirementsManager(base::Executor& main, base::UserDefaults defaults, RequirementProbes probes,
                             DesktopSeams seams);
  // Waits for checks still running on workers; their results are dropped.
  ~MinimumRequirementsManager();
  MinimumRequirementsManager(const MinimumRequirementsManager&) = delete;
  MinimumRequirementsManager& operator=(const MinimumRequirementsManager&) = delete;

  // Setting the statuses (as a refresh does) re-evaluates allSatisfied.
  base::Observable<RequirementStatuses>& statuses() { return statuses_; }
  base::Observable<bool>& iosEnabled() { return iosEnabled_; }
  base::Observable<bool>& androidEnabled() { return androidEnabled_; }
  base::Observable<bool>& isInstallingCommandLineTools() { return installing_; }
  // Re-evaluated whenever a status or the platform choice changes.
  base::Observable<bool>& allSatisfied() { return allSatisfied_; }

  // At least one platform stays on: turning off the last one turns it back on.
  void setIOSEnabled(bool enabled);
  void setAndroidEnabled(bool enabled);

  // Runs the checks on a worker and publishes them; `done` runs on the main executor after.
  void refresh(std::function<void()> done = {});
  void startPolling();
  void stopPolling();
  bool polling() const { return polling_; }
  std::size_t refreshesStarted() const { return refreshesStarted_; }

  void installCommandLineTools();
  void openXcodeInAppStore();
  void copyLicenseCommand();
  void copyAdbInstallCommand();
  void openAndroidStudioDownload();
  bool hostIsMacOS() const { return probes_->hostIsMacOS; }
  // The command copyAdbInstallCommand copies on this machine.
  std::string_view adbInstallCommand() const;
  // requirementsFinding of the statuses and platform choice published now.
  std::optional<std::string> finding() const;

 private:
  void updateAllSatisfied();
  void tick(std::uint64_t generation);
  void track(const char* tool, const char* action);

  base::Executor& main_;
  base::UserDefaults defaults_;
  std::shared_ptr<const RequirementProbes> probes_;
  DesktopSeams seams_;
  base::Observable<RequirementStatuses> statuses_;
  base::Observable<bool> iosEnabled_{true};
  base::Observable<bool> androidEnabled_{true};
  base::Observable<bool> installing_{false};
  base::Observable<bool> allSatisfied_{false};
  bool polling_ = false;
  std::uint64_t pollGeneration_ = 0;
  std::size_t refreshesStarted_ = 0;
  base::Lifetime lifetime_;
  std::vector<base::Subscription> subscriptions_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void startWorker(std::function<void()> body);
  std::mutex workersMutex_;
  std::vector<Worker> workers_;
};

bool allSatisfied(const RequirementStatuses& statuses, bool iosEnabled, bool androidEnabled);

// Where a missing tool was looked for, each place in the order it was tried.
struct ToolSearchPlaces {
  std::vector<std::string> adb;
  std::vector<std::string> emulator;
  // The Android tool locator's candidates, read now.
  static ToolSearchPlaces current();
};

// What the gate shows, as one text for a program with no window to show it in (a request an
// agent sent to a `quarnel` started without a display): for each tool the chosen platforms
// need and the checks found missing, where it was looked for and what provides it. Nothing
// when the gate passes, and nothing while a status it waits on is not known yet.
std::optional<std::string> requirementsFinding(const RequirementStatuses& statuses, bool iosEnabled,
                                               bool androidEnabled, bool hostIsMacOS, const ToolSearchPlaces& places);

}  // namespace quarnel::shell

// Carries a test's app-level commands (open an app by its visible name, open a URL, terminate
// the app, go home, go back) to the device of the current platform: `xcrun simctl` on a
// simulator, the device agent's injector on an iPhone, `adb` on Android. Turns visible app
// names into bundle identifiers and caches what it resolved until resetCaches.
//
// Every command that runs a tool hands it to the process runner's worker and waits there for
// the answer: the router is driven from the engine's worker thread (test execution, the adb
// injector's fallback), never from the main loop, which must not block. The main loop changes
// its platform (the platform configuration), its injector and its caches (the active target
// coordinator) while a step may be looking up: the platform is atomic, the injector reference
// and the caches are kept under locks that no tool runs inside. Two lookups of one name may
// both run the tool, and the later one stores the same or a newer answer. None of the
// commands throws except launchApp and openURL.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/platform/app_command_injector.hpp"
#include "app/platform/target_platform.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"

namespace quarnel::platform {

class PlatformConfigurationService;
class ProcessRunner;
struct DelayConfiguration;
struct ShellCommandResult;

class SimctlCommandError : public Error {
 public:
  enum class Kind { launchFailed, noBoundSimulator };
  static SimctlCommandError launchFailed(const std::string& target, const std::string& standardError);
  static SimctlCommandError noBoundSimulator();
  Kind kind() const { return kind_; }

 private:
  SimctlCommandError(Kind kind, const std::string& description) : Error(description), kind_(kind) {}
  Kind kind_;
};

class PlatformCommandRouter {
 public:
  // The delays are read when each wait begins, so a preset applied later takes effect.
  PlatformCommandRouter(const ProcessRunner& runner, const DelayConfiguration& delays, base::Clock& clock);

  // Where the bound simulator and the mirroring state come from.
  void setConfiguration(PlatformConfigurationService* configuration) { configuration_ = configuration; }

  // The injector of the active target, replaced on the main loop while a step reads it.
  class InjectorReference {
   public:
    InjectorReference& operator=(std::weak_ptr<AppCommandInjector> injector) {
      std::lock_guard lock(mutex_);
      injector_ = std::move(injector);
      return *this;
    }
    std::shared_ptr<AppCommandInjector> lock() const {
      std::lock_guard lock(mutex_);
      return injector_.lock();
    }
    void reset() { *this = std::weak_ptr<AppCommandInjector>(); }

   private:
    mutable std::mutex mutex_;
    std::weak_ptr<AppCommandInjector> injector_;
  };

  std::atomic<TargetPlatform> currentPlatform{TargetPlatform::iOS};
  InjectorReference eventInjector;
  // The caches and the app opened last. Test steps read and fill them on the engine's thread
  // while the main loop clears them, so they are reached only through the calls below, each
  // under the router's lock.
  struct Caches {
    std::map<std::string, std::string> bundleIdCache;
    std::set<std::string> unresolvedAppNames;
    std::map<std::string, std::string> webClipURLCache;
    std::optional<std::string> lastOpenedAppName;
  };
  // A copy of all of them, taken at once.
  Caches caches() const;
  // Changes them in one step under the lock; `change` must not run a tool or wait.
  void updateCaches(const std::function<void(Caches&)>& change);
  // The cached bundle identifier under a key already normalised by the caller, and storing one.
  std::optional<std::string> cachedBundleIdentifierForKey(const std::string& key) const;
  void cacheBundleIdentifier(const std::string& key, const std::string& identifier);
  std::optional<std::string> lastOpenedAppName() const;
  void setLastOpenedAppName(std::optional<std::string> name);

  // The 37 normalised names of the iOS system apps and their bundle identifiers.
  static const std::map<std::string, std::string>& builtInAppIdentifiers();

  // Empties the three caches and forgets lastOpenedAppName; platform and injector stay.
  void resetCaches();
  void clearCaches() { resetCaches(); }

  // The simulator lookup: cache (a cached web clip is dropped and the name marked
  // unresolved), built-in names, the unresolved mark, then the bound simulator's app list.
  std::optional<std::string> resolveBundleIdentifier(const std::string& appName);
  // No tool, no waiting: cache, built-in names, or a dotted name taken as an identifier.
  std::optional<std::string> cachedBundleIdentifier(const std::optional<std::string>& appName) const;
  // The URL of the bound simulator's home-screen web clip of that name, read from the clip's
  // Info.plist; nothing when there is no such clip or its URL cannot be read.
  std::optional<std::string> webClipURL(const std::string& appName);
  // The bundle identifier of an app on a physical iPhone or iPad, from devicectl's app list.
  std::optional<std::string> deviceBundleIdentifier(const std::string& appName, const std::string& deviceUDID);
  std::optional<std::string> resolveDeviceBundleIdentifier(const std::string& appName, const std::string& deviceUDID) {
    return deviceBundleIdentifier(appName, deviceUDID);
  }
  // iOS, physical-device mode with a device UDID, and the device agent's injector installed.
  bool targetsPhysicalDevice() const;
  bool usesDeviceAgent() const { return targetsPhysicalDevice(); }
  // The bound simulator's app list searched for the name (exact display, bundle or executable
  // name first, then containment among user apps); it stores nothing.
  std::optional<std::string> simulatorBundleIdentifier(const std::string& appName) const;

  void launchApp(const std::string& bundleIdentifier);  // throws SimctlCommandError
  void openURL(const std::string& url);                 // throws SimctlCommandError
  void terminateApp(const std::string& bundleIdentifier);

  // Closes the named app (none: the app opened last) by the means of the current target:
  // the focused app on Android, simctl on a simulator, else the injector.
  void closeApp(const std::optional<std::string>& appName);
  void terminateNamedApp(const std::optional<std::string>& appName) { closeApp(appName); }
  // True when a simulator terminate command was issued for the resolved name.
  bool closeSimulatorApp(const std::optional<std::string>& appName);
  bool terminateSimulatorApp(const std::optional<std::string>& appName) { return closeSimulatorApp(appName); }
  // The injector's Home, or adb's home key on Android without an injector.
  void goHome(bool skipDelay);
  // The adb commands go to `serial` when one is given, else to adb's default device (which adb
  // refuses while two devices are attached).
  void pressHomeAndroid(bool skipDelay, const std::optional<std::string>& serial = std::nullopt);
  void goHomeAndroid(bool skipDelay) { pressHomeAndroid(skipDelay); }
  void goBackAndroid(bool skipDelay, const std::optional<std::string>& serial = std::nullopt);
  void terminateForegroundAndroidApp(const std::optional<std::string>& serial = std::nullopt);

  static std::optional<std::string> foregroundPackage(const std::string& text);
  // Lower-cased by full Unicode case mapping, then trimmed of white space and line breaks.
  static std::string normalizedAppName(const std::string& name);

  // simctl's app listing of the simulator, when it reads as a map of apps to their properties.
  std::optional<nlohmann::json> listedApps(const std::string& udid) const;

 private:
  std::optional<std::string> boundSimulator() const;
  void wait(double seconds);
  ShellCommandResult run(const std::string& command, std::vector<std::string> arguments) const;

  const ProcessRunner& runner_;
  const DelayConfiguration& delays_;
  base::Clock& clock_;
  PlatformConfigurationService* configuration_ = nullptr;
  mutable std::mutex cacheMutex_;
  Caches caches_;  // under cacheMutex_
};

}  // namespace quarnel::platform

// Carries a test's app-level commands (open an app by its visible name, open a URL, terminate
// the app, go home, go back) to the device of the current platform: `xcrun simctl` on a
// simulator, the device agent's injector on an iPhone, `adb` on Android. Turns visible app
// names into bundle identifiers and caches what it resolved until clearCaches.
#pragma once

#include <map>
#include <memory>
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
  explicit PlatformCommandRouter(base::Clock& clock);
  static PlatformCommandRouter& shared();

  // Where the bound simulator and the mirroring state come from.
  void setConfiguration(PlatformConfigurationService* configuration) { configuration_ = configuration; }

  TargetPlatform currentPlatform = TargetPlatform::iOS;
  std::weak_ptr<AppCommandInjector> eventInjector;
  std::map<std::string, std::string> bundleIdCache;
  std::set<std::string> unresolvedAppNames;
  std::map<std::string, std::string> webClipURLCache;
  std::optional<std::string> lastOpenedAppName;

  void clearCaches();
  std::optional<std::string> resolveBundleIdentifier(const std::string& appName);
  std::optional<std::string> cachedBundleIdentifier(const std::optional<std::string>& appName) const;
  // The URL of the bound simulator's home-screen web clip of that name, read from the clip's
  // Info.plist; nothing when there is no such clip or its URL cannot be read.
  std::optional<std::string> webClipURL(const std::string& appName);
  // The bundle identifier of an app on a physical iPhone or iPad, from devicectl's app list.
  std::optional<std::string> resolveDeviceBundleIdentifier(const std::string& appName, const std::string& deviceIdentifier);
  bool usesDeviceAgent() const;

  void launchApp(const std::string& bundleIdentifier);  // throws SimctlCommandError
  void openURL(const std::string& url);                 // throws SimctlCommandError
  void terminateApp(const std::string& bundleIdentifier);
  bool terminateSimulatorApp(const std::optional<std::string>& appName);
  void terminateNamedApp(const std::optional<std::string>& appName);
  void goHome(bool skipDelay);
  void goHomeAndroid(bool skipDelay);
  void goBackAndroid(bool skipDelay);
  void terminateForegroundAndroidApp();

  static std::optional<std::string> foregroundPackage(const std::string& text);
  // Lower-cased, then trimmed of white space and line breaks.
  static std::string normalizedAppName(const std::string& name);

 private:
  std::optional<std::string> boundSimulator() const;
  std::optional<std::string> simulatorAppLookup(const std::string& name) const;
  // simctl's app listing of the simulator, when it reads as a map of apps to their properties.
  std::optional<nlohmann::json> listedApps(const std::string& udid) const;
  void wait(double seconds);

  base::Clock& clock_;
  PlatformConfigurationService* configuration_ = nullptr;
};

}  // namespace quarnel::platform

#include "app/platform/platform_command_router.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include <plist/plist.h>

#include "app/platform/adb_locator.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/internal/old_style_plist.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"

namespace quarnel::platform {
namespace {

constexpr std::string_view kWebClipPrefix = "com.apple.WebKit.PushBundle.";

const std::map<std::string, std::string>& builtInApps() { return PlatformCommandRouter::builtInAppIdentifiers(); }

bool containsNonEmpty(const std::string& haystack, const std::string& needle) {
  return !haystack.empty() && !needle.empty() && haystack.find(needle) != std::string::npos;
}

// The text under "URL" of a property list file in XML or binary form.
std::optional<std::string> propertyListURL(const std::filesystem::path& file) {
  auto bytes = base::readFile(file);
  if (!bytes || bytes->empty() || bytes->size() > UINT32_MAX) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
  if (!root) return std::nullopt;
  std::optional<std::string> url;
  if (plist_get_node_type(root) == PLIST_DICT) {
    plist_t node = plist_dict_get_item(root, "URL");
    if (node && plist_get_node_type(node) == PLIST_STRING) {
      char* value = nullptr;
      plist_get_string_val(node, &value);
      if (value) {
        url = std::string(value);
        std::free(value);
      }
    }
  }
  plist_free(root);
  return url;
}

// A property list node as JSON: dictionaries, arrays, texts, booleans and numbers. Data and
// dates become null: the lookups read only texts, and those are not texts.
nlohmann::json jsonOfNode(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
      auto object = nlohmann::json::object();
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        if (!key) break;
        object[key] = value ? jsonOfNode(value) : nlohmann::json();
        std::free(key);
      }
      std::free(iterator);
      return object;
    }
    case PLIST_ARRAY: {
      auto array = nlohmann::json::array();
      for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i) array.push_back(jsonOfNode(plist_array_get_item(node, i)));
      return array;
    }
    case PLIST_STRING: {
      char* value = nullptr;
      plist_get_string_val(node, &value);
      std::string text = value ? value : "";
      std::free(value);
      return text;
    }
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value != 0;
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return value;
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value;
    }
    default: return nullptr;
  }
}

// A tool's property list in any of its forms: the old-style text simctl prints, else XML or
// binary.
std::optional<nlohmann::json> parsedPropertyList(const std::string& text) {
  if (auto parsed = internal::parseOldStylePlist(text)) return parsed;
  if (text.size() > UINT32_MAX) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(text.data(), static_cast<uint32_t>(text.size()), &root);
  if (!root) return std::nullopt;
  auto parsed = jsonOfNode(root);
  plist_free(root);
  return parsed;
}

// An adb command line for the device with `serial`, or for adb's default device without one.
std::vector<std::string> addressedTo(const std::optional<std::string>& serial, std::vector<std::string> arguments) {
  if (serial) arguments.insert(arguments.begin(), {"-s", *serial});
  return arguments;
}

}  // namespace

SimctlCommandError SimctlCommandError::launchFailed(const std::string& target, const std::string& standardError) {
  return SimctlCommandError(Kind::launchFailed, "Failed to launch " + target + " via simctl: " + standardError);
}

SimctlCommandError SimctlCommandError::noBoundSimulator() {
  return SimctlCommandError(Kind::noBoundSimulator,
                            "No simulator is bound to this Quarnel window. Connect preview to a simulator, run an iOS "
                            "build, or boot only one simulator.");
}

PlatformCommandRouter::PlatformCommandRouter(const ProcessRunner& runner, const DelayConfiguration& delays,
                                             base::Clock& clock)
    : runner_(runner), delays_(delays), clock_(clock) {}

// The tool's answer, waited for on this (worker) thread while the runner's worker runs it.
ShellCommandResult PlatformCommandRouter::run(const std::string& command, std::vector<std::string> arguments) const {
  return runner_.runCommandAsync(command, std::move(arguments)).get();
}

const std::map<std::string, std::string>& PlatformCommandRouter::builtInAppIdentifiers() {
  static const std::map<std::string, std::string> apps{
      {"settings", "com.apple.Preferences"}, {"maps", "com.apple.Maps"},
      {"safari", "com.apple.mobilesafari"}, {"photos", "com.apple.mobileslideshow"},
      {"camera", "com.apple.camera"}, {"messages", "com.apple.MobileSMS"},
      {"phone", "com.apple.mobilephone"}, {"mail", "com.apple.mobilemail"},
      {"calendar", "com.apple.mobilecal"}, {"notes", "com.apple.mobilenotes"},
      {"reminders", "com.apple.reminders"}, {"clock", "com.apple.mobiletimer"},
      {"weather", "com.apple.weather"}, {"calculator", "com.apple.calculator"},
      {"contacts", "com.apple.MobileAddressBook"}, {"music", "com.apple.Music"},
      {"podcasts", "com.apple.podcasts"}, {"news", "com.apple.news"},
      {"health", "com.apple.Health"}, {"wallet", "com.apple.Passbook"},
      {"files", "com.apple.DocumentsApp"}, {"app store", "com.apple.AppStore"},
      {"appstore", "com.apple.AppStore"}, {"shortcuts", "com.apple.shortcuts"},
      {"voice memos", "com.apple.VoiceMemos"}, {"translate", "com.apple.Translate"},
      {"freeform", "com.apple.freeform"}, {"fitness", "com.apple.Fitness"},
      {"find my", "com.apple.findmy"}, {"facetime", "com.apple.facetime"},
      {"books", "com.apple.iBooks"}, {"home", "com.apple.Home"},
      {"tips", "com.apple.tips"}, {"tv", "com.apple.tv"},
      {"stocks", "com.apple.stocks"}, {"compass", "com.apple.compass"},
      {"measure", "com.apple.measure"}};
  return apps;
}

std::string PlatformCommandRouter::normalizedAppName(const std::string& name) {
  return std::string(base::trimmedWhitespace(base::lowercased(name)));
}

void PlatformCommandRouter::resetCaches() {
  std::lock_guard lock(cacheMutex_);
  caches_ = Caches();
}

PlatformCommandRouter::Caches PlatformCommandRouter::caches() const {
  std::lock_guard lock(cacheMutex_);
  return caches_;
}

void PlatformCommandRouter::updateCaches(const std::function<void(Caches&)>& change) {
  std::lock_guard lock(cacheMutex_);
  change(caches_);
}

std::optional<std::string> PlatformCommandRouter::cachedBundleIdentifierForKey(const std::string& key) const {
  std::lock_guard lock(cacheMutex_);
  if (auto cached = caches_.bundleIdCache.find(key); cached != caches_.bundleIdCache.end()) return cached->second;
  return std::nullopt;
}

void PlatformCommandRouter::cacheBundleIdentifier(const std::string& key, const std::string& identifier) {
  std::lock_guard lock(cacheMutex_);
  caches_.bundleIdCache[key] = identifier;
}

std::optional<std::string> PlatformCommandRouter::lastOpenedAppName() const {
  std::lock_guard lock(cacheMutex_);
  return caches_.lastOpenedAppName;
}

void PlatformCommandRouter::setLastOpenedAppName(std::optional<std::string> name) {
  std::lock_guard lock(cacheMutex_);
  caches_.lastOpenedAppName = std::move(name);
}

void PlatformCommandRouter::wait(double seconds) {
  base::CancellationToken token;
  (void)clock_.sleepFor(std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)), token);
}

std::optional<std::string> PlatformCommandRouter::boundSimulator() const {
  if (!configuration_) return std::nullopt;
  return configuration_->resolveSimulatorUDID();
}

std::optional<std::string> PlatformCommandRouter::resolveBundleIdentifier(const std::string& appName) {
  auto key = normalizedAppName(appName);
  {
    std::lock_guard lock(cacheMutex_);
    if (auto cached = caches_.bundleIdCache.find(key); cached != caches_.bundleIdCache.end()) {
      if (!cached->second.starts_with(kWebClipPrefix)) return cached->second;
      caches_.bundleIdCache.erase(cached);
      caches_.unresolvedAppNames.insert(key);
      return std::nullopt;
    }
    if (auto builtIn = builtInApps().find(key); builtIn != builtInApps().end()) {
      caches_.bundleIdCache[key] = builtIn->second;
      return builtIn->second;
    }
    if (caches_.unresolvedAppNames.contains(key)) return std::nullopt;
  }
  // The tool runs outside the lock; a reset meanwhile is followed by this store, as an
  // overlapping lookup's would be.
  auto found = simulatorBundleIdentifier(appName);
  std::lock_guard lock(cacheMutex_);
  if (found) {
    caches_.bundleIdCache[key] = *found;
    return found;
  }
  caches_.unresolvedAppNames.insert(key);
  return std::nullopt;
}

std::optional<nlohmann::json> PlatformCommandRouter::listedApps(const std::string& udid) const {
  auto result = run(xcrunPath(), {"simctl", "listapps", udid});
  if (result.exitCode != 0 || result.stdoutText.empty()) return std::nullopt;
  auto apps = parsedPropertyList(result.stdoutText);
  if (!apps || !apps->is_object()) return std::nullopt;
  for (const auto& [identifier, properties] : apps->items())
    if (!properties.is_object()) return std::nullopt;
  return apps;
}

std::optional<std::string> PlatformCommandRouter::simulatorBundleIdentifier(const std::string& name) const {
  auto udid = boundSimulator();
  if (!udid) return std::nullopt;
  auto apps = listedApps(*udid);
  if (!apps) return std::nullopt;
  auto query = normalizedAppName(name);
  struct App {
    std::string identifier, display, bundle, executable;
    bool user;
  };
  std::vector<App> listed;
  for (const auto& [identifier, properties] : apps->items()) {
    if (identifier.starts_with(kWebClipPrefix)) continue;
    auto text = [&properties = properties](const char* key) {
      auto found = properties.find(key);
      return found != properties.end() && found->is_string() ? base::lowercased(found->get<std::string>()) : std::string();
    };
    auto type = properties.find("ApplicationType");
    bool user = type != properties.end() && type->is_string() && type->get<std::string>() == "User";
    listed.push_back({identifier, text("CFBundleDisplayName"), text("CFBundleName"), text("CFBundleExecutable"), user});
  }
  for (const auto& app : listed)
    if (app.display == query || app.bundle == query || app.executable == query) return app.identifier;
  for (const auto& app : listed) {
    if (!app.user) continue;
    if (containsNonEmpty(app.display, query) || containsNonEmpty(app.bundle, query) ||
        containsNonEmpty(query, app.display) || containsNonEmpty(query, app.bundle))
      return app.identifier;
  }
  return std::nullopt;
}

std::optional<std::string> PlatformCommandRouter::cachedBundleIdentifier(const std::optional<std::string>& appName) const {
  std::lock_guard lock(cacheMutex_);
  auto name = appName ? appName : caches_.lastOpenedAppName;
  if (!name || name->empty()) return std::nullopt;
  auto key = normalizedAppName(*name);
  if (auto cached = caches_.bundleIdCache.find(key); cached != caches_.bundleIdCache.end()) return cached->second;
  if (auto builtIn = builtInApps().find(key); builtIn != builtInApps().end()) return builtIn->second;
  if (name->find('.') != std::string::npos) return name;
  return std::nullopt;
}

std::optional<std::string> PlatformCommandRouter::webClipURL(const std::string& appName) {
  auto key = normalizedAppName(appName);
  {
    std::lock_guard lock(cacheMutex_);
    if (auto cached = caches_.webClipURLCache.find(key); cached != caches_.webClipURLCache.end()) return cached->second;
  }
  auto udid = boundSimulator();
  if (!udid) return std::nullopt;
  auto apps = listedApps(*udid);
  if (!apps) return std::nullopt;
  std::optional<std::string> folder;
  for (const auto& [identifier, properties] : apps->items()) {
    if (!identifier.starts_with(kWebClipPrefix)) continue;
    auto text = [&properties = properties](const char* name) {
      auto found = properties.find(name);
      return found != properties.end() && found->is_string() ? base::lowercased(found->get<std::string>()) : std::string();
    };
    auto matches = [&](const std::string& name) {
      return (!name.empty() && name == key) || containsNonEmpty(name, key) || containsNonEmpty(key, name);
    };
    if (matches(text("CFBundleDisplayName")) || matches(text("CFBundleName"))) {
      folder = identifier.substr(kWebClipPrefix.size());
      break;
    }
  }
  // The folder name comes from the tool's listing: one that is not a plain name (a path
  // separator, "." or "..") would lead the read outside the clips' folder, so it names no clip.
  if (!folder || folder->empty() || *folder == "." || *folder == ".." || folder->find('/') != std::string::npos)
    return std::nullopt;
  auto file = base::userHomeDirectory() / "Library/Developer/CoreSimulator/Devices" / *udid / "data/Library/WebClips" /
              (*folder + ".webclip") / "Info.plist";
  auto url = propertyListURL(file);
  if (!url || url->empty()) return std::nullopt;
  std::lock_guard lock(cacheMutex_);
  caches_.webClipURLCache[key] = *url;
  return url;
}

std::optional<std::string> PlatformCommandRouter::deviceBundleIdentifier(const std::string& appName,
                                                                         const std::string& deviceUDID) {
  namespace fs = std::filesystem;
  auto output = base::userTemporaryDirectory() / ("quarnel_devicectl_apps_" + base::Uuid::random().string() + ".json");
  auto found = [&]() -> std::optional<std::string> {
    auto result = run(
        xcrunPath(), {"devicectl", "device", "info", "apps", "--device", deviceUDID, "--json-output", output.string()});
    if (result.exitCode != 0) return std::nullopt;
    auto text = base::readFile(output);
    if (!text) return std::nullopt;
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("result") || !json["result"].is_object()) return std::nullopt;
    const auto& apps = json["result"].value("apps", nlohmann::json());
    if (!apps.is_array()) return std::nullopt;
    for (const auto& app : apps)
      if (!app.is_object()) return std::nullopt;
    auto query = normalizedAppName(appName);
    auto texts = [](const nlohmann::json& app) {
      return app.contains("name") && app["name"].is_string() && app.contains("bundleIdentifier") &&
             app["bundleIdentifier"].is_string();
    };
    for (const auto& app : apps)
      if (texts(app) && base::lowercased(app["name"].get<std::string>()) == query) return app["bundleIdentifier"].get<std::string>();
    for (const auto& app : apps) {
      auto built = app.find("builtByDeveloper");
      if (!texts(app) || built == app.end() || !built->is_boolean() || !built->get<bool>()) continue;
      auto name = base::lowercased(app["name"].get<std::string>());
      if (containsNonEmpty(name, query) || containsNonEmpty(query, name)) return app["bundleIdentifier"].get<std::string>();
    }
    return std::nullopt;
  }();
  if (found) {
    std::lock_guard lock(cacheMutex_);
    caches_.bundleIdCache[normalizedAppName(appName)] = *found;
  }
  std::error_code error;
  fs::remove(output, error);
  return found;
}

bool PlatformCommandRouter::targetsPhysicalDevice() const {
  if (currentPlatform != TargetPlatform::iOS || !configuration_) return false;
  if (!configuration_->isiPhoneMirroringEnabled || !configuration_->physicalDeviceUDID) return false;
  auto injector = eventInjector.lock();
  return injector && injector->isDeviceAgentInjector();
}

void PlatformCommandRouter::launchApp(const std::string& bundleIdentifier) {
  auto udid = boundSimulator();
  if (!udid) throw SimctlCommandError::noBoundSimulator();
  auto result = run(xcrunPath(), {"simctl", "launch", *udid, bundleIdentifier});
  if (result.exitCode != 0) throw SimctlCommandError::launchFailed(bundleIdentifier, result.stderrText);
  wait(delays_.postGoHomeDelay);
}

void PlatformCommandRouter::openURL(const std::string& url) {
  auto udid = boundSimulator();
  if (!udid) throw SimctlCommandError::noBoundSimulator();
  auto result = run(xcrunPath(), {"simctl", "openurl", *udid, url});
  if (result.exitCode != 0) throw SimctlCommandError::launchFailed(url, result.stderrText);
  wait(delays_.postGoHomeDelay);
}

void PlatformCommandRouter::terminateApp(const std::string& bundleIdentifier) {
  auto udid = boundSimulator();
  if (!udid) return;
  run(xcrunPath(), {"simctl", "terminate", *udid, bundleIdentifier});
  wait(delays_.postTerminateDelay);
}

bool PlatformCommandRouter::closeSimulatorApp(const std::optional<std::string>& appName) {
  if (currentPlatform != TargetPlatform::iOS) return false;
  if (configuration_ && configuration_->isiPhoneMirroringEnabled) return false;
  auto name = appName ? appName : lastOpenedAppName();
  if (!name || name->empty()) return false;
  auto identifier = resolveBundleIdentifier(*name);
  if (!identifier) return false;
  terminateApp(*identifier);
  return true;
}

void PlatformCommandRouter::closeApp(const std::optional<std::string>& appName) {
  if (currentPlatform == TargetPlatform::android) {
    terminateForegroundAndroidApp();
    return;
  }
  if (closeSimulatorApp(appName)) return;
  auto injector = eventInjector.lock();
  if (injector && targetsPhysicalDevice()) {
    injector->terminateApp(cachedBundleIdentifier(appName));
  } else if (injector) {
    injector->terminateTargetApp();
  }
}

void PlatformCommandRouter::goHome(bool skipDelay) {
  if (auto injector = eventInjector.lock()) {
    injector->goHome(skipDelay);
  } else if (currentPlatform == TargetPlatform::android) {
    pressHomeAndroid(skipDelay);
  }
}

void PlatformCommandRouter::pressHomeAndroid(bool skipDelay, const std::optional<std::string>& serial) {
  auto adb = ADBLocator::adbPath();
  if (!adb) return;
  run(*adb, addressedTo(serial, {"shell", "input", "keyevent", "3"}));
  if (!skipDelay) wait(delays_.postGoHomeDelay);
}

void PlatformCommandRouter::goBackAndroid(bool skipDelay, const std::optional<std::string>& serial) {
  auto adb = ADBLocator::adbPath();
  if (!adb) return;
  run(*adb, addressedTo(serial, {"shell", "input", "keyevent", "4"}));
  if (!skipDelay) wait(delays_.postGoHomeDelay);
}

void PlatformCommandRouter::terminateForegroundAndroidApp(const std::optional<std::string>& serial) {
  auto adb = ADBLocator::adbPath();
  if (!adb) return;
  static const std::array<const char*, 4> queries{
      "dumpsys window displays | grep -E 'mCurrentFocus|mFocusedApp'",
      "dumpsys activity activities | grep -E 'mResumedActivity|topResumedActivity'",
      "dumpsys activity top | grep ACTIVITY | head -1",
      "dumpsys activity recents | grep 'Recent #0' | head -1"};
  std::optional<std::string> package;
  for (const char* query : queries) {
    auto result = run(*adb, addressedTo(serial, {"shell", query}));
    if (result.exitCode != 0 || result.stdoutText.empty()) continue;
    package = foregroundPackage(result.stdoutText);
    if (package) break;
  }
  bool system = package && (package->starts_with("com.android.") ||
                            package->starts_with("com.google.android.apps.nexuslauncher") ||
                            package->starts_with("com.sec.android"));
  if (package && !system) {
    auto stopped = run(*adb, addressedTo(serial, {"shell", "am", "force-stop", *package}));
    if (stopped.exitCode != 0) run(*adb, addressedTo(serial, {"shell", "am", "kill", *package}));
    run(*adb, addressedTo(serial, {"shell", "am", "task", "lock", "stop", *package}));
  }
  pressHomeAndroid(true, serial);
  wait(delays_.postTerminateDelay);
}

std::optional<std::string> PlatformCommandRouter::foregroundPackage(const std::string& text) {
  static const std::string name = R"([a-zA-Z][a-zA-Z0-9_]*(?:\.[a-zA-Z][a-zA-Z0-9_]*){2,})";
  static const std::regex component("(" + name + ")/");
  static const std::regex named("packageName=(" + name + ")");
  static const std::regex bare(name);
  std::smatch match;
  if (std::regex_search(text, match, component)) return match[1].str();
  if (std::regex_search(text, match, named)) return match[1].str();
  if (std::regex_search(text, match, bare)) return match[0].str();
  return std::nullopt;
}

}  // namespace quarnel::platform

// Which app the device agent acts on: resolved from the last build, the project settings, the
// router's app-name cache and the simulator's apps, pushed to the agent, and recorded in the
// project settings when the user picks one by name.
#include <nlohmann/json.hpp>

#include "app/automation/automation_command_center.hpp"
#include "app/platform/build_pipeline_types.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"
#include "app/projects/project_settings.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

// The device agent's own host app is never the app under test.
constexpr std::string_view kAgentHostName = "QuarnelAgentHost";

// A dot is what tells an identifier from an app name here: "com.shop.app" is used as it stands,
// while "Shop" has to be resolved first.
bool hasDot(std::string_view text) { return text.find('.') != std::string_view::npos; }

std::string trimmedText(std::string_view text) {
  return std::string(base::trimmed(text, base::TrimSet::whitespaceAndNewlines));
}

// The agent host is looked for anywhere in the identifier because the name can sit in the middle,
// as in "com.quarnel.QuarnelAgentHost.xctrunner".
bool isUserApp(const std::string& identifier) {
  return !identifier.starts_with("com.apple.") && identifier.find(kAgentHostName) == std::string::npos;
}

// A missing or non-string property reads as empty, which contains() then refuses, so an app is not
// matched by a name it lacks.
std::string lowerProperty(const nlohmann::json& properties, const char* key) {
  auto found = properties.find(key);
  return found != properties.end() && found->is_string() ? base::lowercased(found->get<std::string>()) : std::string();
}

// Containment of or in an empty text never counts.
bool contains(const std::string& text, const std::string& part) {
  // find() returns 0 for an empty part, so without these checks an app with no display name would
  // match every project folder.
  return !text.empty() && !part.empty() && text.find(part) != std::string::npos;
}

}  // namespace

bool AutomationCommandCenter::agentDrivesTarget() const { return eventInjector()->isDeviceAgentInjector(); }

void AutomationCommandCenter::pushToAgent(const std::string& bundleIdentifier) {
  try {
    eventInjector()->setTarget(bundleIdentifier);
  } catch (const Error& error) {
    // The agent learns the app again at the next push; the run goes on with what it had.
    base::log(base::LogLevel::warn, base::LogTag::XCUIAgent, "AppUnderTest", std::string("could not set the target app: ") + error.what());
  }
  // Reached after a caught error too, so the record names the app last tried, whether or not the
  // agent took it.
  setLastSentBundleID(bundleIdentifier);
}

// The first source that yields an identifier ends the lookup, so the order of the blocks is the
// order of precedence; the guesses among the simulator's apps come last.
std::optional<std::string> AutomationCommandCenter::resolveTargetBundleID() {
  if (dependencies().lastBuildResult) {
    if (auto build = dependencies().lastBuildResult()) return build->bundleIdentifier;
  }
  const core::TargetPlatform platform =
      dependencies().currentPlatform ? dependencies().currentPlatform() : core::TargetPlatform::iOS;
  const bool android = platform == core::TargetPlatform::android;
  const auto project = activeRun().currentProjectPath;
  if (project && dependencies().settingsStorage) {
    auto settings = dependencies().settingsStorage->load(*project);
    // An unset field and an empty one count the same: both move on to the router's cache.
    const std::string named = (android ? settings.applicationId : settings.bundleIdentifier).value_or("");
    if (!named.empty()) {
      // On Android an undotted name such as "Shop" is neither returned nor resolved; it falls
      // through to the app opened last.
      if (hasDot(named)) return named;
      if (!android && dependencies().router) {
        if (auto resolved = dependencies().router->resolveBundleIdentifier(named)) {
          // Loaded again after the name was resolved, so that only the identifier changes in
          // whatever is stored by then. The next lookup finds the dotted form and needs no router.
          auto fresh = dependencies().settingsStorage->load(*project);
          fresh.bundleIdentifier = *resolved;
          dependencies().settingsStorage->save(fresh, *project);
          return resolved;
        }
      }
    }
  }
  if (auto* router = dependencies().router) {
    if (auto last = router->lastOpenedAppName()) {
      if (auto hit = router->cachedBundleIdentifierForKey(trimmedText(base::lowercased(*last)))) return hit;
    }
  }
  // Both guesses below ask simctl about the simulator in use, which cannot hold an Android app.
  if (android) return std::nullopt;
  if (auto picked = pickInstalledSimulatorApp()) return picked;
  return findRunningBuiltInApp();
}

std::optional<std::string> AutomationCommandCenter::pickInstalledSimulatorApp() {
  if (!dependencies().resolvedSimulatorUDID || !dependencies().router || !dependencies().runner) return std::nullopt;
  auto udid = dependencies().resolvedSimulatorUDID();
  if (!udid || udid->empty()) return std::nullopt;
  auto apps = dependencies().router->listedApps(*udid);
  if (!apps) return std::nullopt;
  std::vector<std::pair<std::string, nlohmann::json>> userApps;
  for (const auto& [identifier, properties] : apps->items()) {
    if (isUserApp(identifier)) userApps.emplace_back(identifier, properties);
  }
  if (userApps.empty()) return std::nullopt;
  // A lone candidate is taken whether or not it runs, which saves a command; with several, each is
  // probed in turn until one reports that it is running.
  if (userApps.size() == 1) return userApps.front().first;
  for (const auto& [identifier, properties] : userApps) {
    auto status =
        dependencies().runner->runCommand(platform::xcrunPath(), {"simctl", "get_app_status", *udid, identifier});
    if (trimmedText(status.stdoutText).find("Running") != std::string::npos) return identifier;
  }
  const auto project = activeRun().currentProjectPath;
  if (!project) return std::nullopt;
  // The last part of the path: ".../Projects/Shop" gives "shop". A path ending in a separator
  // gives an empty name, which matches no app.
  const std::string name = base::lowercased(project->filename().string());
  for (const auto& [identifier, properties] : userApps) {
    const std::string display = lowerProperty(properties, "CFBundleDisplayName");
    const std::string bundle = lowerProperty(properties, "CFBundleName");
    // Containment counts both ways: the folder "Shop" matches an app called "Shop Demo", and the
    // folder "ShopProject" matches one called "Shop". The first match in the list wins.
    if (contains(display, name) || contains(bundle, name) || contains(name, display) || contains(name, bundle)) {
      return identifier;
    }
  }
  return std::nullopt;
}

std::optional<std::string> AutomationCommandCenter::findRunningBuiltInApp() {
  if (!dependencies().resolvedSimulatorUDID || !dependencies().runner) return std::nullopt;
  auto udid = dependencies().resolvedSimulatorUDID();
  if (!udid || udid->empty()) return std::nullopt;
  // Array order decides: with Maps and Safari both running, Maps is the answer and Safari is not
  // probed.
  for (const char* identifier : kBuiltInProbeApps) {
    auto status =
        dependencies().runner->runCommand(platform::xcrunPath(), {"simctl", "get_app_status", *udid, identifier});
    if (status.exitCode == 0 && trimmedText(status.stdoutText).find("Running") != std::string::npos) return identifier;
  }
  return std::nullopt;
}

// The activation half runs with or without force; only the push half depends on it.
void AutomationCommandCenter::syncAgentTargetApp(bool force) {
  if (auto* coordinator = activeTargetCoordinator(); coordinator && !coordinator->isActivating()) {
    auto target = coordinator->defaultTarget();
    auto current = coordinator->current();
    // Kind and key together identify a target. When both agree with the current one it stays
    // active instead of being torn down and set up again.
    if (target && (!current || current->kind != target->kind || current->key != target->key)) {
      try {
        if (current) coordinator->deactivate();
        coordinator->activate(*target, 0);
      } catch (const Error& error) {
        // The push below still runs; the step's own readiness check reports a missing target.
        base::log(base::LogLevel::warn, base::LogTag::ActiveTarget, "AppUnderTest", std::string("activation failed: ") + error.what());
      }
    }
  }
  // The injector is asked about only after the activation, because activating a target can install
  // a different one.
  if (!force || !agentDrivesTarget()) return;
  // Cleared before the lookup, so that when no app can be told the record does not keep naming an
  // earlier one.
  setLastSentBundleID(std::nullopt);
  if (auto identifier = resolveTargetBundleID()) pushToAgent(*identifier);
}

// Unlike a forced sync, this activates no target and leaves the last-sent record alone when no app
// can be told.
void AutomationCommandCenter::pushTargetAppToAgent() {
  if (!agentDrivesTarget()) return;
  if (auto identifier = resolveTargetBundleID()) pushToAgent(*identifier);
}

// A blank text, or a name that cannot be resolved, changes nothing: neither the settings nor the
// agent is touched.
void AutomationCommandCenter::pushConfiguredAppToAgent(const std::string& app) {
  const std::string rest = trimmedText(app);
  if (rest.empty()) return;
  std::optional<std::string> identifier;
  if (hasDot(rest)) {
    identifier = rest;
  } else if (dependencies().router) {
    identifier = dependencies().router->resolveBundleIdentifier(rest);
  }
  if (!identifier) return;
  if (const auto project = activeRun().currentProjectPath; project && dependencies().settingsStorage) {
    // Kept where the next run's lookup reads it: an Android project names its app by its
    // application id, so storing it as a bundle identifier would ask again on every run.
    const bool android =
        dependencies().currentPlatform && dependencies().currentPlatform() == core::TargetPlatform::android;
    auto settings = dependencies().settingsStorage->load(*project);
    // A reference into the loaded settings, so assigning through it changes the record that save()
    // writes.
    auto& stored = android ? settings.applicationId : settings.bundleIdentifier;
    // An identifier already stored is kept, yet the push below still happens: the agent can be
    // sent to "com.other.app" while the project goes on naming "com.shop.app".
    if (stored.value_or("").empty()) {
      stored = *identifier;
      dependencies().settingsStorage->save(settings, *project);
    }
  }
  pushToAgent(*identifier);
}

}  // namespace quarnel::automation

/*
 * Finds out which version and build of an app is installed by running a platform tool and reading
 * what it prints or points to. `identify` settles the platform and identifier on the calling
 * thread; a task in `probes_` then does the blocking lookup and posts the answer to the main
 * executor. Android goes through adb's package dump, any other platform through the simulator's
 * app container. A missing or empty identifier gives no identity at all, while a later failed step
 * still gives the identifier with the unread fields empty.
 */
#include "app/agent_bridge/app_identity_probe.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

#include "app/platform/adb_locator.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace quarnel::agent_bridge {

using core::AgentRunResult;

namespace {

// A value of another type, such as an integer, counts as absent. The node belongs to the
// dictionary and is not freed here, but the string libplist hands out is a heap copy that the
// caller must free.
std::optional<std::string> plistString(plist_t dictionary, const char* key) {
  plist_t node = plist_dict_get_item(dictionary, key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (!value) return std::nullopt;
  std::string text(value);
  std::free(value);
  return text;
}

}  // namespace

AgentRunResult::AppIdentity parsePackageDump(const std::string& applicationId, std::string_view dump) {
  AgentRunResult::AppIdentity identity{applicationId, std::nullopt, std::nullopt};
  constexpr std::string_view kName = "versionName=", kCode = "versionCode=";
  while (!dump.empty() && !(identity.version && identity.build)) {
    // On a last line without a line feed `end` is npos: substr then takes all that is left, and
    // the dump is emptied so the loop ends.
    auto end = dump.find('\n');
    auto line = base::trimmedBytes(dump.substr(0, end), " \t");
    dump = end == std::string_view::npos ? std::string_view{} : dump.substr(end + 1);
    // The key must open the trimmed line; one further along a line is not seen. An empty name
    // still counts as found, whereas an empty code below is passed over and a later line may
    // supply it.
    if (!identity.version && line.starts_with(kName)) {
      identity.version = std::string(line.substr(kName.size()));
    } else if (!identity.build && line.starts_with(kCode)) {
      // For "versionCode=42 minSdk=24" the rest is "42 minSdk=24", the space is at 2, and the
      // build is "42". With no space the whole rest is taken.
      auto rest = base::trimmedBytes(line.substr(kCode.size()), " ");
      if (!rest.empty()) identity.build = std::string(rest.substr(0, rest.find(' ')));
    }
  }
  return identity;
}

AppUnderTestProbe::AppUnderTestProbe(base::Executor& main, const platform::ProcessRunner& runner,
                                     std::function<LastImportedApp()> lastImport)
    : main_(main), runner_(runner), lastImport_(std::move(lastImport)) {}

void AppUnderTestProbe::identify(std::optional<core::TargetPlatform> platform, std::optional<std::string> identifier,
                                 std::function<void(std::optional<AgentRunResult::AppIdentity>)> done) {
  // Without a platform both values come from the last import, and an identifier passed in is
  // replaced. With one, the identifier is used as given.
  if (!platform) {
    // Read on the main executor, before the work leaves it.
    auto last = lastImport_ ? lastImport_() : LastImportedApp{};
    platform = last.platform;
    identifier = last.identifier;
  }
  // Even this immediate answer is posted, so `done` does not run inside the call.
  if (!platform || !identifier || identifier->empty()) {
    main_.post([done] { done(std::nullopt); });
    return;
  }
  // The task holds references to the executor and runner themselves, not to the probe, so both
  // objects must outlive the probe.
  probes_.spawn([&main = main_, &runner = runner_, platform = *platform, identifier, done] {
    auto identity = appUnderTestIdentity(runner, platform, identifier);
    main.post([done, identity] { done(identity); });
  });
}

std::optional<AgentRunResult::AppIdentity> AppUnderTestProbe::appUnderTestIdentity(
    const platform::ProcessRunner& runner, core::TargetPlatform platform, const std::optional<std::string>& identifier) {
  if (!identifier || identifier->empty()) return std::nullopt;
  if (platform == core::TargetPlatform::android) {
    return appVersionOnAndroid(runner, *identifier, platform::ADBLocator::adbPath());
  }
  return appVersionOnSimulator(runner, *identifier);
}

AgentRunResult::AppIdentity AppUnderTestProbe::appVersionOnSimulator(const platform::ProcessRunner& runner,
                                                                     const std::string& bundleIdentifier) {
  AgentRunResult::AppIdentity identity{bundleIdentifier, std::nullopt, std::nullopt};
  auto result = runner.runCommand(platform::xcrunPath(), {"simctl", "get_app_container", "booted", bundleIdentifier, "app"});
  if (result.exitCode != 0) return identity;
  // The tool ends its output with a line feed, which would otherwise become part of the path.
  auto container = std::string(base::trimmedBytes(result.stdoutText, " \t\r\n"));
  if (container.empty()) return identity;
  auto bytes = base::readFile(std::filesystem::path(container) / "Info.plist");
  if (!bytes) return identity;
  plist_t root = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
  // A failed parse leaves `root` null, as it was initialised.
  if (!root) return identity;
  // Frees the whole tree on each return below, including the one for a root that is no dictionary.
  std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
  if (plist_get_node_type(root) != PLIST_DICT) return identity;
  identity.version = plistString(root, "CFBundleShortVersionString");
  identity.build = plistString(root, "CFBundleVersion");
  return identity;
}

AgentRunResult::AppIdentity AppUnderTestProbe::appVersionOnAndroid(const platform::ProcessRunner& runner,
                                                                   const std::string& applicationId,
                                                                   const std::optional<std::string>& adbPath) {
  if (!adbPath) return {applicationId, std::nullopt, std::nullopt};
  auto result = runner.runCommand(*adbPath, {"shell", "dumpsys", "package", applicationId});
  if (result.exitCode != 0 || result.stdoutText.empty()) return {applicationId, std::nullopt, std::nullopt};
  return parsePackageDump(applicationId, result.stdoutText);
}

}  // namespace quarnel::agent_bridge

#include "app/platform/adb_locator.hpp"

#include "app/platform/android_screen_metrics.hpp"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string_view>

#include "app/platform/internal/paths.hpp"
#include "app/platform/process_runner.hpp"
#include "base/data_roots.hpp"
#include "base/text.hpp"

namespace quarnel::platform {
namespace fs = std::filesystem;
namespace {

using internal::pathExists;

// The fixed candidates, or the one path an override variable names (nothing when it is set
// to a path where nothing exists).
std::vector<std::string> candidates(const char* overrideVariable, std::vector<std::string> fixed) {
  if (const char* value = std::getenv(overrideVariable); value && *value) return {value};
  return fixed;
}

std::string sdkFolder() { return base::userHomeDirectory().string() + "/Library/Android/sdk"; }

// An SDK folder an environment variable names; only absolute values count, as a relative one
// would depend on whatever folder the program was started in.
void addVariableRoot(std::vector<std::string>& roots, const char* variable) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') roots.emplace_back(value);
}

// Where a Linux user keeps the SDK, before the fixed places: the two variables the SDK's own
// tools read, then the folder the SDK manager installs into by default.
std::vector<std::string> sdkRoots() {
  std::vector<std::string> roots;
  addVariableRoot(roots, "ANDROID_HOME");
  addVariableRoot(roots, "ANDROID_SDK_ROOT");
  roots.push_back(base::userHomeDirectory().string() + "/Android/Sdk");
  return roots;
}

// `tool` in every absolute folder of $PATH, in order (a distribution's package puts adb in
// /usr/bin). Empty and relative entries are skipped for the same reason as above.
std::vector<std::string> onPath(const std::string& tool) {
  std::vector<std::string> found;
  const char* path = std::getenv("PATH");
  if (!path) return found;
  std::string_view rest(path);
  while (true) {
    auto colon = rest.find(':');
    auto folder = rest.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      std::string entry(folder);
      while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
      found.push_back(entry + "/" + tool);
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return found;
}

// The SDK folders' copy (`inSdk` below each root), the fixed places, then $PATH.
std::vector<std::string> toolCandidates(const std::string& inSdk, std::vector<std::string> fixed, const std::string& tool) {
  std::vector<std::string> all;
  for (const auto& root : sdkRoots()) all.push_back(root + "/" + inSdk);
  all.insert(all.end(), fixed.begin(), fixed.end());
  for (auto& entry : onPath(tool)) all.push_back(std::move(entry));
  return all;
}

// Pieces between newline characters; a last piece without one counts too.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

}  // namespace

std::vector<std::string> ADBLocator::adbCandidates() {
  return candidates("QUARNEL_ADB_PATH",
                    toolCandidates("platform-tools/adb",
                                   {sdkFolder() + "/platform-tools/adb", "/usr/local/bin/adb", "/opt/homebrew/bin/adb"},
                                   "adb"));
}

std::vector<std::string> ADBLocator::emulatorCandidates() {
  return candidates("QUARNEL_EMULATOR_PATH",
                    toolCandidates("emulator/emulator",
                                   {sdkFolder() + "/emulator/emulator", "/usr/local/bin/emulator",
                                    "/opt/homebrew/bin/emulator"},
                                   "emulator"));
}

std::optional<std::string> ADBLocator::firstExistingPath(const std::vector<std::string>& candidates) {
  for (const auto& candidate : candidates)
    if (pathExists(candidate)) return candidate;
  return std::nullopt;
}

std::optional<std::string> ADBLocator::adbPath() { return firstExistingPath(adbCandidates()); }

std::optional<std::string> ADBLocator::emulatorPath() { return firstExistingPath(emulatorCandidates()); }

std::optional<std::string> ADBLocator::androidSDKRoot() {
  if (auto adb = adbPath()) {
    auto root = fs::path(*adb).parent_path().parent_path();
    if (!root.empty() && pathExists(root.string())) return root.string();
  }
  for (const auto& root : sdkRoots())
    if (pathExists(root)) return root;
  if (pathExists(sdkFolder())) return sdkFolder();
  return std::nullopt;
}

std::optional<std::string> ADBLocator::gradlewPath(const std::string& projectFolder) {
  // Joined as a path component, so a folder given with a trailing slash gives one separator.
  auto path = (fs::path(projectFolder) / "gradlew").string();
  if (pathExists(path)) return path;
  return std::nullopt;
}

std::optional<std::vector<std::string>> ADBLocator::missingToolMessage() {
  std::vector<std::string> messages;
  if (!adbPath()) messages.push_back("ADB not found. Install Android SDK Platform-Tools.");
  if (!emulatorPath()) messages.push_back("Android Emulator not found. Install Android Emulator via Android Studio.");
  if (messages.empty()) return std::nullopt;
  return messages;
}

std::vector<std::string> ADBLocator::listAVDs(const ProcessRunner& runner) {
  auto emulator = emulatorPath();
  if (!emulator) return {};
  auto result = runner.runCommandWithin(*emulator, {"-list-avds"}, ProcessRunner::kDeviceQueryLimit);
  if (result.exitCode != 0) return {};
  std::vector<std::string> names;
  for (const auto& line : lines(result.stdoutText)) {
    auto name = base::trimmedBytes(line, " \t");
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

std::optional<PixelSize> ADBLocator::parseScreenSize(const std::string& output) {
  static const std::regex pattern(R"((\d+)x(\d+))");
  for (const auto& line : lines(output)) {
    std::smatch match;
    if (!std::regex_search(line, match, pattern)) continue;
    try {
      return PixelSize{std::stod(match[1]), std::stod(match[2])};
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The measurements follow the screen-metrics reader: any failing adb call gives nothing.
std::optional<PixelSize> ADBLocator::screenSize(const ProcessRunner& runner, const std::optional<std::string>& serial) {
  return AndroidScreenMetrics::screenSize(runner, serial);
}

std::optional<StableInsetsPayload> ADBLocator::parseStableInsets(const std::string& output, PixelSize size) {
  return AndroidScreenMetrics::parseStableInsets(output, size);
}

std::optional<StableInsetsPayload> ADBLocator::stableInsets(const ProcessRunner& runner,
                                                         const std::optional<std::string>& serial) {
  return AndroidScreenMetrics::stableInsets(runner, serial);
}

}  // namespace quarnel::platform

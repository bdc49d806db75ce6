#include "app/platform/adb_locator.hpp"

#include "app/platform/android_screen_metrics.hpp"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "app/platform/internal/paths.hpp"
#include "app/platform/process_runner.hpp"
#include "base/data_roots.hpp"
#include "base/text.hpp"

namespace quarnel::platform {
namespace fs = std::filesystem;
namespace {

using internal::pathExists;

// The fixed candidates, or the one path a test seam names (nothing when it is set to a path
// where nothing exists). The seam is for tests only: it points them at the stand-in tools so
// that no real system tool is ever started by accident.
std::vector<std::string> candidates(const char* seam, std::vector<std::string> fixed) {
  if (const char* value = std::getenv(seam); value && *value) return {value};
  return fixed;
}

// The folder Android Studio's SDK Manager installs into on Linux, below the home folder as the
// system reports it at the time of the call.
std::string sdkFolder() { return base::userHomeDirectory().string() + "/Android/Sdk"; }

// Pieces between newline characters; a last piece without one counts too.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

}  // namespace

// Fixed places only: no environment variable and no search path is read, so what is found
// does not depend on how the program was started.
std::vector<std::string> ADBLocator::adbCandidates() {
  return candidates("QUARNEL_ADB_PATH", {sdkFolder() + "/platform-tools/adb", "/usr/local/bin/adb", "/usr/bin/adb"});
}

std::vector<std::string> ADBLocator::emulatorCandidates() {
  return candidates("QUARNEL_EMULATOR_PATH",
                    {sdkFolder() + "/emulator/emulator", "/usr/local/bin/emulator", "/usr/bin/emulator"});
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

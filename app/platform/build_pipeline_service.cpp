/*
 * Drives xcrun and xcodebuild through an injected runner to take an Xcode project to an app
 * installed on a simulator. runPipeline calls the steps in a fixed order, each feeding the next:
 * project path, minimum version, simulator, built bundle. State, progress and log are published to
 * the main executor, while the service keeps its own log under a mutex and gathers build errors
 * from it. Failures leave as exceptions; only a missing project folder and a cancellation also
 * publish a failed state, so after other errors the state stays at the last step published.
 */
#include "app/platform/build_pipeline_service.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <system_error>

#include <plist/plist.h>

#include "app/platform/simctl_client.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/files.hpp"
#include "base/lines.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::platform {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Tool output's lines, each without the carriage return of a "\r\n" end.
std::vector<std::string> linesWithoutReturns(const std::string& text) {
  auto lines = base::splitLines(text);
  // The emptiness check guards back(), which is undefined on an empty string. One return at most
  // is removed per line.
  for (auto& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

std::string trimSpacesAndTabs(const std::string& text) { return std::string(base::trimmedBytes(text, " \t")); }

// `what` must not be empty, or find would match at the same place forever. The search resumes
// where the erased piece stood, so a match formed across the joint stays: "aabb" without "ab"
// gives "ab".
std::string removeAll(std::string text, const std::string& what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
  return text;
}

// Accepts exactly two numeric parts: "17.4" passes, while "17", "17.4.1" and "$(RECOMMENDED)" do
// not, which sends the callers on to their next line.
bool isDottedVersion(const std::string& text) {
  static const std::regex pattern("^[0-9]+\\.[0-9]+$");
  return std::regex_match(text, pattern);
}

bool contains(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

// The first `limit` user-perceived characters of a line, or the line itself when it is short
// enough.
std::optional<std::string> truncatedToCharacters(const std::string& line, std::size_t limit) {
  // An empty result means that the line fits, and appendOutput then stores it unchanged.
  if (line.size() <= limit) return std::nullopt;  // bytes bound characters from above
  if (base::graphemeCountUpTo(line, limit + 1) <= limit) return std::nullopt;
  return std::string(base::firstGraphemes(line, limit));
}

}  // namespace

std::string simulatorAppLauncher() {
  // A variable that is set but empty counts as unset and falls through to the platform's choice.
  if (const char* path = std::getenv("QUARNEL_OPEN_PATH"); path && *path) return path;
#ifdef __APPLE__
  return "open";
#else
  return {};
#endif
}

BuildPipelineService::BuildPipelineService(const ProcessRunner& runner, SimulatorDiscoveryService& simulators,
                                           base::Clock& clock, SimulatorPreviewConnection& preview,
                                           base::Executor& mainExecutor)
    : runner_(runner), simulators_(simulators), clock_(clock), preview_(preview), main_(mainExecutor) {}

// Only raises the flag. A tool that is already running is not interrupted by it.
void BuildPipelineService::cancel() { isCancelled_ = true; }

// Publishes the failed state before throwing, since runPipeline has no handler that would do so
// afterwards.
void BuildPipelineService::checkCancelled() {
  if (!isCancelled_) return;
  published_.set(state, BuildPipelineState::failedWith(BuildPipelineError::cancelled()));
  throw BuildPipelineError::cancelled();
}

void BuildPipelineService::wait(std::chrono::milliseconds duration) {
  // A wait cut short by cancellation simply ends; the next check stops the run.
  (void)clock_.sleepFor(duration, base::CancellationToken());
}

ShellCommandResult BuildPipelineService::runTool(const std::string& command, const std::vector<std::string>& arguments) const {
  return runner_.runCommand(command, arguments);
}

std::optional<BuildPipelineResult> BuildPipelineService::lastResult() const {
  // The copy is made under the lock because a run on another thread may be storing a new result.
  std::lock_guard lock(lastResultMutex_);
  return lastResult_;
}

BuildPipelineResult BuildPipelineService::runPipeline(const std::string& projectPath, const std::string& bundleIdentifier,
                                                      const std::optional<std::string>& boundSimulatorUDID) {
  cancel();
  // Lowered so that a cancellation meant for an earlier run does not end this one at its first
  // check.
  isCancelled_ = false;
  clearOutput();

  std::error_code error;
  // symlink_status does not follow links, so a dangling link passes here and fails in
  // findXcodeProject when the folder is listed. Errors other than "not found" are left to that
  // listing too.
  if (fs::symlink_status(projectPath, error).type() == fs::file_type::not_found) {
    auto notFound = BuildPipelineError::projectNotFound(projectPath);
    published_.set(state, BuildPipelineState::failedWith(notFound));
    throw notFound;
  }
  // Comes before any state is published and before the cleanup, so a folder without a project
  // throws while state and progress keep their old values and no simulator has been shut down.
  std::string xcodeProject = findXcodeProject(projectPath);
  published_.set(progressMessage, "Found project: " + xcodeProject);

  preCleanup();
  checkCancelled();

  published_.set(state, {BuildPipelineState::Step::extractingMinIOSVersion, std::nullopt});
  std::string minVersion = detectMinimumIOSVersion(xcodeProject);
  published_.set(progressMessage, "Minimum iOS version: " + minVersion);
  checkCancelled();

  published_.set(state, {BuildPipelineState::Step::detectingSimulator, std::nullopt});
  SimulatorInfo simulator = selectSimulator(minVersion, boundSimulatorUDID);
  published_.set(progressMessage, "Selected simulator: " + simulator.name + " (iOS " + simulator.iosVersion + ")");
  checkCancelled();

  published_.set(state, {BuildPipelineState::Step::bootingSimulator, std::nullopt});
  bootSimulator(simulator.udid);
  published_.set(progressMessage, "Simulator booted");
  checkCancelled();

  published_.set(state, {BuildPipelineState::Step::buildingApp, std::nullopt});
  published_.set(progressMessage, "Building... this may take a few minutes");
  buildApp(xcodeProject, simulator.udid);
  published_.set(progressMessage, "Build complete");
  checkCancelled();

  published_.set(state, {BuildPipelineState::Step::extractingAppName, std::nullopt});
  // The products lie beside the project file, which may be one level below projectPath: for
  // /p/ios/App.xcodeproj this looks under /p/ios, the folder buildApp builds into.
  auto [appName, appPath] = locateBuiltApp(fs::path(xcodeProject).parent_path().string());
  published_.set(progressMessage, "App name: " + appName + ", path: " + appPath);
  checkCancelled();

  published_.set(state, {BuildPipelineState::Step::installingApp, std::nullopt});
  installApp(appPath, simulator.udid, bundleIdentifier);
  published_.set(progressMessage, "App installed");
  checkCancelled();

  published_.set(state, {BuildPipelineState::Step::openingSimulator, std::nullopt});
  // No check follows this step, so a cancellation during its wait no longer stops the run.
  openSimulatorApp();

  BuildPipelineResult result{simulator, appName, appPath, bundleIdentifier};
  {
    // Stored before readyToRun is published, so whoever reacts to that state finds this run's
    // result. A failed run never gets here and leaves the previous result in place.
    std::lock_guard lock(lastResultMutex_);
    lastResult_ = result;
  }
  published_.set(state, {BuildPipelineState::Step::readyToRun, std::nullopt});
  published_.set(progressMessage, "Ready to run tests on " + simulator.name);
  return result;
}

// The preview lets go of its simulator before the shutdown takes it away, and gets 250 ms to do
// so. The exit code of the shutdown is ignored, so a failure there does not stop the run.
void BuildPipelineService::preCleanup() {
  published_.set(progressMessage, "Cleaning up simulators...");
  if (preview_.isSimulatorConnected()) {
    published_.set(progressMessage, "Pre-cleanup: disconnecting previous Quarnel\xE2\x86\x92simulator session");
    preview_.disconnect();
    wait(250ms);
  }
  (void)runTool(xcrunPath(), {"simctl", "shutdown", "all"});
  wait(1s);
}

void BuildPipelineService::bootSimulator(const std::string& udid) {
  appendOutput("\xE2\x96\xB6 xcrun simctl boot " + udid);
  if (simulators_.boot(udid)) {
    appendOutput("\xE2\x9C\x93 Simulator booted");
    // The wait gives the booted simulator time to settle. The check in runPipeline after this
    // method returns picks up a cancellation made meanwhile.
    wait(3s);
    return;
  }
  appendOutput("\xE2\x9D\x8C Failed to boot simulator");
  // boot tells only success or failure; the reason is read from the discovery service afterwards,
  // with a fixed text when it has none.
  throw BuildPipelineError::simulatorBootFailed(simulators_.currentError().value_or("unknown boot failure"));
}

// The uninstall's result is ignored, so an app that was not there before does not stop the run;
// the install alone decides. The identifier is the caller's and is not compared with the one in
// the built bundle.
void BuildPipelineService::installApp(const std::string& appPath, const std::string& udid, const std::string& bundleIdentifier) {
  appendOutput("\xE2\x96\xB6 xcrun simctl uninstall " + bundleIdentifier);
  (void)runTool(xcrunPath(), {"simctl", "uninstall", udid, bundleIdentifier});
  appendOutput("\xE2\x96\xB6 xcrun simctl install <app>");
  auto installed = runTool(xcrunPath(), {"simctl", "install", udid, appPath});
  if (installed.exitCode != 0) {
    appendOutput("\xE2\x9D\x8C Install failed: " + installed.stderrText);
    throw BuildPipelineError::installFailed(installed.stderrText);
  }
  appendOutput("\xE2\x9C\x93 App installed successfully");
}

void BuildPipelineService::openSimulatorApp() {
  // An empty launcher skips the command but not the wait below, and a failed launch is ignored.
  if (auto launcher = simulatorAppLauncher(); !launcher.empty()) (void)runTool(launcher, {"-a", "Simulator"});
  wait(2s);
}

// MARK: the Xcode project

std::string BuildPipelineService::findXcodeProject(const std::string& projectPath) const {
  std::error_code error;
  std::vector<fs::path> entries;
  // Collected in full before it is searched, so a project at the top level wins over one in a
  // subfolder, in whatever order the folder lists them.
  for (fs::directory_iterator it(projectPath, error), end; !error && it != end; it.increment(error)) entries.push_back(it->path());
  // increment reports through the same error code, so a listing broken off halfway throws too
  // instead of passing for a complete one.
  if (error) throw base::FileError("Could not list " + projectPath + ": " + error.message());
  for (const auto& entry : entries) {
    // With several projects in one folder the first one listed wins, and directory iteration has
    // no specified order.
    if (entry.extension() == ".xcodeproj") return entry.string();
  }
  for (const auto& entry : entries) {
    if (!fs::is_directory(entry, error)) continue;
    std::error_code inner;
    // Goes one level down and no further: ios/App.xcodeproj is found, a/b/App.xcodeproj is not.
    // The separate error code lets a subfolder that cannot be listed be skipped without ending the
    // search.
    for (fs::directory_iterator it(entry, inner), end; !inner && it != end; it.increment(inner)) {
      if (it->path().extension() == ".xcodeproj") return it->path().string();
    }
  }
  throw BuildPipelineError::xcodeProjectNotFound(projectPath);
}

// Returns the first non-blank line after the "Schemes:" heading, trimmed, so "        Shop" gives
// "Shop". Without the heading, or with only blank lines after it, there is no scheme.
std::optional<std::string> BuildPipelineService::firstScheme(const std::string& schemeListOutput) {
  bool afterHeading = false;
  for (const auto& line : linesWithoutReturns(schemeListOutput)) {
    if (!afterHeading) {
      afterHeading = contains(line, "Schemes:");
      continue;
    }
    if (auto trimmed = trimSpacesAndTabs(line); !trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

// Tries three sources in turn: the project file, the build settings of the first scheme, and the
// default. An unreadable file or a failing xcodebuild leads on to the next source instead of
// ending the run.
std::string BuildPipelineService::detectMinimumIOSVersion(const std::string& xcodeProjectPath) {
  // Read as UTF-8 text: a file that is not one counts as unreadable.
  if (auto text = base::readFile(fs::path(xcodeProjectPath) / "project.pbxproj"); text && base::isValidUtf8(*text)) {
    for (const auto& line : linesWithoutReturns(*text)) {
      if (!contains(line, "IPHONEOS_DEPLOYMENT_TARGET") || contains(line, "/*") || contains(line, "SETTING_NAME")) continue;
      std::string value = line;
      // Removing the name and the punctuation leaves the bare value: IPHONEOS_DEPLOYMENT_TARGET =
      // "17.0"; becomes 17.0 once trimmed. The first value of two parts wins, not the lowest one
      // in the file.
      for (const char* piece : {"IPHONEOS_DEPLOYMENT_TARGET", "=", ";", "\""}) value = removeAll(value, piece);
      value = trimSpacesAndTabs(value);
      if (isDottedVersion(value)) return value;
    }
  }
  auto list = runTool("xcodebuild", {"-project", xcodeProjectPath, "-list"});
  std::optional<std::string> scheme = list.exitCode == 0 ? firstScheme(list.stdoutText) : std::nullopt;
  if (scheme) {
    auto settings = runTool("xcodebuild", {"-project", xcodeProjectPath, "-scheme", *scheme, "-showBuildSettings"});
    if (settings.exitCode == 0) {
      for (const auto& line : linesWithoutReturns(settings.stdoutText)) {
        if (!contains(line, "IPHONEOS_DEPLOYMENT_TARGET = ")) continue;
        auto equals = line.find('=');
        auto second = line.substr(equals + 1);
        // Takes what stands between the first "=" and a second one. Without a second, find gives
        // npos and substr keeps the whole rest, so "IPHONEOS_DEPLOYMENT_TARGET = 16.2" gives
        // "16.2".
        second = trimSpacesAndTabs(second.substr(0, second.find('=')));
        if (isDottedVersion(second)) return second;
      }
    }
  }
  published_.set(progressMessage, "Could not detect min iOS version, defaulting to 17.0");
  return std::string(kDefaultMinimumIOSVersion);
}

// Looks first where buildApp's derived data path puts the products, then in a Build folder
// directly beside the project. The first .app whose Info.plist parses to a dictionary wins; others
// are skipped, and it throws only when both folders have nothing to offer.
std::pair<std::string, std::string> BuildPipelineService::locateBuiltApp(const std::string& projectDirectory) const {
  for (const std::string suffix : {"/build/Build/Products/Debug-iphonesimulator", "/Build/Products/Debug-iphonesimulator"}) {
    std::string candidate = projectDirectory + suffix;
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(candidate, error), end; !error && it != end; it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    // A folder that is absent, or whose listing breaks off, is passed over whole.
    if (error) continue;
    for (const auto& name : names) {
      if (!name.ends_with(".app")) continue;
      std::string appPath = candidate + "/" + name;
      auto bytes = base::readFile(appPath + "/Info.plist");
      if (!bytes || bytes->empty()) continue;
      plist_t root = nullptr;
      plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
      // root was set to null beforehand, so a null here is how a file that does not parse shows
      // itself.
      if (!root) continue;
      // Frees the whole tree on every way out of this pass. The nodes that plist_dict_get_item
      // returns belong to the tree and must not be freed on their own.
      std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
      if (plist_get_node_type(root) != PLIST_DICT) continue;
      // A missing key and a value that is not a string both count as absent, which lets the next
      // name in line be tried.
      auto stringValue = [root](const char* key) -> std::optional<std::string> {
        plist_t node = plist_dict_get_item(root, key);
        if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
        char* value = nullptr;
        plist_get_string_val(node, &value);
        if (!value) return std::nullopt;
        std::string text(value);
        // plist_get_string_val hands out an allocated copy that the caller must free; the text has
        // been copied by now.
        std::free(value);
        return text;
      };
      // The display name comes first, then the bundle name, then the file name: Shop.app with
      // neither key gives "Shop".
      std::string appName = stringValue("CFBundleDisplayName").value_or(stringValue("CFBundleName").value_or(removeAll(name, ".app")));
      return {appName, appPath};
    }
  }
  throw BuildPipelineError::appBundleNotFound();
}

// MARK: simulator selection

int BuildPipelineService::compareVersions(const std::string& a, const std::string& b) {
  auto numbers = [](const std::string& text) {
    std::vector<long long> parts;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, '.')) {
      if (piece.empty()) continue;
      std::size_t start = (piece[0] == '+' || piece[0] == '-') ? 1 : 0;
      // The whole piece must be digits after an optional sign, since stoll alone would read
      // "5beta" as 5. Pieces that fail are dropped, not read as 0, so later ones move up: "18..2"
      // becomes 18 and 2, "18.beta" just 18.
      if (start == piece.size() || !std::all_of(piece.begin() + start, piece.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      try {
        parts.push_back(std::stoll(piece));
      } catch (const std::exception&) {
        // Out of range: not a number this comparison can read, so it is dropped.
      }
    }
    return parts;
  };
  auto left = numbers(a), right = numbers(b);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    long long x = i < left.size() ? left[i] : 0, y = i < right.size() ? right[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The newest available iOS runtime at or above the project's minimum.
std::string BuildPipelineService::targetRuntimeVersion(const std::string& minVersion) {
  appendOutput("\xE2\x96\xB6 xcrun simctl list runtimes");
  auto runtimes = runTool(xcrunPath(), {"simctl", "list", "runtimes"});
  if (runtimes.exitCode != 0) {
    appendOutput("\xE2\x9D\x8C Failed to list runtimes");
    throw BuildPipelineError::commandFailed("simctl list runtimes", runtimes.exitCode, runtimes.stderrText);
  }
  static const std::regex runtimePattern("iOS ([0-9]+\\.[0-9]+)");
  std::vector<std::string> versions;
  for (const auto& line : linesWithoutReturns(runtimes.stdoutText)) {
    if (!contains(line, "iOS") || contains(line, "unavailable")) continue;
    std::smatch match;
    // Only major and minor are taken, so "iOS 18.3.1" gives "18.3".
    if (std::regex_search(line, match, runtimePattern)) versions.push_back(removeAll(match.str(0), "iOS "));
  }
  // Newest first. Testing for 1 makes equal versions compare false, as a sort's strict ordering
  // requires.
  std::stable_sort(versions.begin(), versions.end(), [](const std::string& x, const std::string& y) { return compareVersions(x, y) == 1; });
  // In descending order the first version not below the minimum is the newest of all: with 18.2
  // and 17.5 and a minimum of 17.0 it is 18.2. If the newest is too old, none fits.
  auto target = std::find_if(versions.begin(), versions.end(), [&](const std::string& v) { return compareVersions(v, minVersion) != -1; });
  if (target == versions.end()) {
    appendOutput("\xE2\x9D\x8C No iOS runtime >= " + minVersion + " found");
    throw BuildPipelineError::noCompatibleSimulator(minVersion);
  }
  published_.set(progressMessage, "Target iOS version: " + *target);
  appendOutput("\xE2\x9C\x93 Found iOS " + *target + " runtime");
  return *target;
}

// simctl's devices; a listing whose lists are not lists of objects offers no simulator. A
// device without its udid or name is simply not offered.
std::vector<SimctlDevice> BuildPipelineService::listSimulators(const std::string& minVersion) {
  appendOutput("\xE2\x96\xB6 xcrun simctl list devices --json");
  auto listing = SimctlClient(runner_).listDevices();
  if (!listing && listing.error().kind == SimctlListingFailure::Kind::commandFailed)
    throw BuildPipelineError::commandFailed("simctl list devices", listing.error().exitCode, listing.error().detail);
  // Other listing failures and a malformed listing end as "no compatible simulator"; only a failed
  // command keeps its exit code and message.
  if (!listing || listing->structureDefect) throw BuildPipelineError::noCompatibleSimulator(minVersion);
  // devices is a member and not a local variable, so without the move the return would copy it.
  return std::move(listing->devices);
}

namespace {

// "iOS-17-5" or "iOS 17.5" in a runtime identifier, as "17.5".
std::optional<std::string> iOSVersionOfRuntime(const std::string& runtimeIdentifier) {
  static const std::regex pattern("iOS[- ]([0-9]+)[-.]([0-9]+)");
  std::smatch match;
  if (!std::regex_search(runtimeIdentifier, match, pattern)) return std::nullopt;
  // Drops the four characters "iOS-" or "iOS " with which the match begins.
  std::string version = match.str(0).substr(4);
  std::replace(version.begin(), version.end(), '-', '.');
  return version;
}

// Newer models first, and within a model the larger variants.
long long iPhoneScore(const std::string& name) {
  static const std::regex modelPattern("iPhone ([0-9]+)");
  long long score = 0;
  std::smatch match;
  if (std::regex_search(name, match, modelPattern)) {
    // A renamed simulator may carry any number; one too large to score counts as none.
    std::string digits = match.str(1);
    // Fifteen digits times 100 stay below 10^17, well inside a long long, and stoll cannot
    // overflow either.
    if (digits.size() <= 15) score = std::stoll(digits) * 100;
  }
  // "Pro Max" must be tested before "Pro", which it contains. An iPhone 16 Pro Max scores 1620,
  // the Pro 1615, the Plus 1610 and the plain model 1600, all below the 1700 of an iPhone 17. A
  // name without a model number starts from 0.
  if (contains(name, "Pro Max")) return score + 20;
  if (contains(name, "Pro")) return score + 15;
  if (contains(name, "Plus")) return score + 10;
  return score;
}

}  // namespace

// The bound simulator, when it is listed, available and new enough; otherwise a warning and
// nothing, so the best available one is chosen instead.
std::optional<SimulatorInfo> BuildPipelineService::boundSimulator(const std::vector<SimctlDevice>& devices,
                                                                  const std::string& boundUDID,
                                                                  const std::string& minVersion) {
  std::optional<std::string> belowMinimum;
  for (const auto& device : devices) {
    auto runtimeVersion = iOSVersionOfRuntime(device.runtimeIdentifier);
    // Identifiers are compared without regard to case. The name is not looked at, so an iPad can
    // be bound although bestIPhone would never pick one.
    if (!runtimeVersion || base::lowercasedAscii(device.udid) != base::lowercasedAscii(boundUDID) || device.isAvailable != true) continue;
    std::string label = device.name + " (iOS " + *runtimeVersion + ")";
    if (compareVersions(*runtimeVersion, minVersion) == -1) {
      // Remembered so that the warning can say the device is too old rather than not found.
      belowMinimum = label;
      continue;
    }
    published_.set(progressMessage, "Using bound device: " + label);
    appendOutput("\xE2\x9C\x93 Using bound device: " + label);
    return SimulatorInfo{device.udid, device.name, *runtimeVersion};
  }
  if (belowMinimum) {
    appendOutput("\xE2\x9A\xA0\xEF\xB8\x8F Bound device " + *belowMinimum + " is below the project minimum iOS " + minVersion +
                 " \xE2\x80\x94 falling back to best available");
  } else {
    appendOutput("\xE2\x9A\xA0\xEF\xB8\x8F Bound device " + boundUDID +
                 " not found/available \xE2\x80\x94 falling back to best available");
  }
  return std::nullopt;
}

// The highest-scoring available iPhone of the target runtime; the first of equal scores wins.
std::optional<SimulatorInfo> BuildPipelineService::bestIPhone(const std::vector<SimctlDevice>& devices,
                                                              const std::string& targetVersion) {
  // The runtime may be spelled "iOS-18-2" or "iOS 18.2", so both forms of the target are looked
  // for below.
  std::string dashed = targetVersion;
  std::replace(dashed.begin(), dashed.end(), '.', '-');
  std::optional<SimulatorInfo> best;
  long long bestScore = 0;
  for (const auto& device : devices) {
    const auto& runtime = device.runtimeIdentifier;
    if (!contains(runtime, "iOS-" + dashed) && !contains(runtime, "iOS " + targetVersion)) continue;
    if (device.isAvailable != true || !contains(device.name, "iPhone")) continue;
    // Starting from 0 with a strict comparison also shuts out names that score 0, such as "iPhone
    // SE (3rd generation)". When no other iPhone is there, the result is empty.
    if (long long score = iPhoneScore(device.name); score > bestScore) {
      bestScore = score;
      best = SimulatorInfo{device.udid, device.name, targetVersion};
    }
  }
  return best;
}

// The runtime is settled first, so having none new enough fails even with a bound simulator. A
// bound device need only reach the minimum, not the target: with a minimum of 17.0 and a newest
// runtime of 18.2, a bound 17.5 device is used.
SimulatorInfo BuildPipelineService::selectSimulator(const std::string& minVersion,
                                                    const std::optional<std::string>& boundSimulatorUDID) {
  std::string targetVersion = targetRuntimeVersion(minVersion);
  auto devices = listSimulators(minVersion);
  // An empty identifier counts as no binding and causes no warning.
  if (boundSimulatorUDID && !boundSimulatorUDID->empty()) {
    if (auto bound = boundSimulator(devices, *boundSimulatorUDID, minVersion)) return *bound;
  }
  auto best = bestIPhone(devices, targetVersion);
  if (!best) {
    appendOutput("\xE2\x9D\x8C No iPhone simulator found");
    throw BuildPipelineError::noCompatibleSimulator(minVersion);
  }
  appendOutput("\xE2\x9C\x93 Selected: " + best->name + " (iOS " + targetVersion + ")");
  return *best;
}

// MARK: the build and its log

void BuildPipelineService::clearOutput() {
  // The log and its published copy are emptied under one lock, so no append can post older lines
  // in between.
  std::lock_guard lock(logMutex_);
  log_.clear();
  published_.set(buildOutput, {});
}

void BuildPipelineService::appendOutput(const std::string& line) {
  std::lock_guard lock(logMutex_);
  auto& lines = log_;
  if (auto head = truncatedToCharacters(line, kMaxLineCharacters)) {
    lines.push_back(*head + "...");
  } else {
    lines.push_back(line);
  }
  // Runs when the 501st line arrives and leaves 401, so the next hundred or so appends need no
  // shifting.
  if (lines.size() > kMaxLines) lines.erase(lines.begin(), lines.begin() + kTrimmedLines);
  // Posted under the lock, so the copies reach the main executor in the order they were made.
  published_.set(buildOutput, lines);
}

// Keeps diagnostics, the final verdict and lines that begin with a known build step. "error:" and
// "warning:" match in any case, but a prefix must open the line exactly: "CompileC x" stays, "
// Linking indented" goes.
void BuildPipelineService::handleStdoutChunk(const std::string& chunk) {
  for (const auto& line : linesWithoutReturns(chunk)) {
    if (line.empty()) continue;
    std::string lower = base::lowercasedAscii(line);
    bool keep = contains(lower, "error:") || contains(lower, "warning:") || contains(line, "BUILD SUCCEEDED") ||
                contains(line, "BUILD FAILED");
    for (const char* prefix : {"Compil", "Link", "Process", "Sign", "Copy", "Generate"}) keep = keep || line.starts_with(prefix);
    if (keep) appendOutput(line);
  }
}

void BuildPipelineService::handleStderrChunk(const std::string& chunk) {
  for (const auto& line : linesWithoutReturns(chunk)) {
    if (line.empty()) continue;
    // Case matters here, unlike on standard output. The sign put in front is also what buildApp
    // looks for when it gathers the failure text, so warnings from standard error end up in it.
    if (contains(line, "error:") || contains(line, "warning:")) appendOutput("\xE2\x9A\xA0\xEF\xB8\x8F " + line);
  }
}

// Builds the first listed scheme. A failed listing or a missing scheme ends the run here, whereas
// detectMinimumIOSVersion falls back to its default.
void BuildPipelineService::buildApp(const std::string& xcodeProjectPath, const std::string& udid) {
  auto list = runTool("xcodebuild", {"-project", xcodeProjectPath, "-list"});
  if (list.exitCode != 0) throw BuildPipelineError::commandFailed("xcodebuild -list", list.exitCode, list.stderrText);
  auto scheme = firstScheme(list.stdoutText);
  if (!scheme) throw BuildPipelineError::noSchemesFound();
  published_.set(progressMessage, "Building scheme: " + *scheme);
  appendOutput("\xE2\x96\xB6 xcodebuild -scheme " + *scheme + " -destination id=" + udid + " build");
  std::string projectDirectory = fs::path(xcodeProjectPath).parent_path().string();
  // The derived data path fixes where the products go, which is the folder locateBuiltApp searches
  // first. The handlers fill the log while the build runs, and the exit status alone decides on
  // success.
  std::int32_t status = runner_.runCommandStreaming(
      "xcodebuild",
      {"-project", xcodeProjectPath, "-scheme", *scheme, "-destination", "id=" + udid, "-configuration", "Debug",
       "-derivedDataPath", projectDirectory + "/build", "build"},
      projectDirectory, std::nullopt, [this](const std::string& chunk) { handleStdoutChunk(chunk); },
      [this](const std::string& chunk) { handleStderrChunk(chunk); }, main_);
  if (status == 0) {
    appendOutput("\xE2\x9C\x85 Build succeeded");
    return;
  }
  std::string failure;
  std::vector<std::string> lines;
  {
    // Reads the service's own log rather than buildOutput, whose value belongs to the main
    // executor. Copying it keeps the lock short.
    std::lock_guard lock(logMutex_);
    lines = log_;
  }
  for (const auto& line : lines) {
    // Only a lower-case "error:" or the warning sign counts, so a line with "ERROR:" is logged but
    // not gathered. If nothing matches, the exit code makes the message, as in "Build failed with
    // exit code 65".
    if (!contains(line, "error:") && !contains(line, "\xE2\x9A\xA0\xEF\xB8\x8F")) continue;
    if (!failure.empty()) failure += "\n";
    failure += line;
  }
  if (failure.empty()) failure = "Build failed with exit code " + std::to_string(status);
  throw BuildPipelineError::buildFailed(failure);
}

// Passes the path on as the folder in which runPipeline searches for the .xcodeproj, and flattens
// the simulator into the router's result. Exceptions go through unchanged.
IOSBuildResult IOSBuildPipelineAdapter::runPipeline(const std::string& xcodeProjectPath, const std::string& bundleIdentifier,
                                                    const std::optional<std::string>& simulatorUDID) {
  auto result = service_.runPipeline(xcodeProjectPath, bundleIdentifier, simulatorUDID);
  return IOSBuildResult{result.simulator.udid, result.simulator.name, result.appName, result.appBundlePath,
                        result.bundleIdentifier};
}

}  // namespace quarnel::platform

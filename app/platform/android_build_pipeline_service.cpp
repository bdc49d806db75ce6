/*
 * runPipeline works through its steps on the calling thread and posts state and progress to the
 * main executor through published_. Gradle's output comes back in chunks, which the two handlers
 * split into lines, filter and pass to appendOutput; that fills log_, guarded by logMutex_, and
 * posts a copy as buildOutput. When a build fails, runGradleBuild reads log_ again to put the
 * message together. Errors leave as AndroidBuildError in two ways: fail() first publishes the
 * failed state, while errors thrown by runGradleBuild, findAPK and installAPK leave the state at
 * the step that was running.
 */
#include "app/platform/android_build_pipeline_service.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "app/platform/adb_locator.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/internal/paths.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/text.hpp"

namespace quarnel::platform {
namespace fs = std::filesystem;
namespace {

// The result becomes the exception's what() text. The last four kinds have fixed messages and drop
// `text`.
std::string describe(AndroidBuildError::Kind kind, const std::string& text) {
  using Kind = AndroidBuildError::Kind;
  switch (kind) {
    case Kind::projectNotFound: return "Android project not found at: " + text;
    case Kind::gradleNotFound: return "No gradlew found in: " + text;
    case Kind::sdkNotConfigured: return "Android SDK not configured: " + text;
    case Kind::emulatorStartFailed: return "Failed to start emulator: " + text;
    case Kind::buildFailed: return "Build failed: " + text;
    case Kind::installFailed: return "Failed to install app: " + text;
    case Kind::jdkNotFound:
      return "No Java Development Kit (JDK) found. Gradle needs one to build the app.\n\nQuickest install:  sudo apt "
             "install openjdk-17-jdk\nOr install Android Studio, which bundles its own JDK.\n\nAfter installing, set "
             "JAVA_HOME or relaunch Quarnel.";
    case Kind::noEmulatorAvailable: return "No Android emulator available. Create one via Android Studio.";
    case Kind::apkNotFound: return "Built APK not found";
    case Kind::cancelled: return "Build pipeline was cancelled";
  }
  return {};
}

using internal::pathExists;

// Splits at every newline character (line feed, carriage return, and the rest of Unicode's).
std::vector<std::string> splitAtLineBreaks(const std::string& chunk) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    char c = chunk[i];
    // A "\r\n" pair ends two lines, the second of them empty: "a\r\nb" gives "a", "" and "b". Both
    // Gradle handlers skip empty lines, so the extra one does not reach the log.
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      lines.push_back(std::exchange(line, {}));
      continue;
    }
    auto rest = std::string_view(chunk).substr(i);
    // The UTF-8 forms of U+0085, U+2028 and U+2029, compared as whole sequences because their
    // single bytes also occur inside other characters.
    if (rest.starts_with("\xC2\x85") || rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
      lines.push_back(std::exchange(line, {}));
      // The loop's own ++i steps over one byte, so one more is skipped for the two-byte break and
      // two more for the three-byte ones.
      i += rest.starts_with("\xC2\x85") ? 1 : 2;
      continue;
    }
    line += c;
  }
  // What follows the last break is added even when it is empty, so an empty chunk gives one empty
  // line.
  lines.push_back(line);
  return lines;
}

}  // namespace

// The base class is initialised first, so describe() reads `text` before it is moved into text_.
AndroidBuildError::AndroidBuildError(Kind kind, std::string text)
    : Error(describe(kind, text)), kind_(kind), text_(std::move(text)) {}

std::string AndroidBuildState::progressText() const {
  switch (kind) {
    case Kind::idle: return "Ready";
    case Kind::checkingEmulator: return "Checking emulator...";
    case Kind::startingEmulator: return "Starting Android emulator...";
    case Kind::buildingApp: return "Building Android app...";
    case Kind::installingApp: return "Installing app...";
    case Kind::readyToRun: return "Ready to run tests";
    // `error` is optional, so a failed state made without one reads "Failed: " with nothing after
    // it.
    case Kind::failed: return "Failed: " + (error ? error->errorDescription() : std::string());
  }
  return {};
}

// The runner, the emulator manager and the executor are kept as references and must outlive the
// service.
AndroidBuildPipelineService::AndroidBuildPipelineService(const ProcessRunner& runner, EmulatorLifecycleManager& emulators,
                                                         JdkPlaces jdkPlaces, base::Executor& mainExecutor)
    : runner_(runner), emulators_(emulators), jdkPlaces_(std::move(jdkPlaces)), main_(mainExecutor) {}

// The failed state is posted before the exception leaves, so the caller's handler runs with the
// state change already on its way.
void AndroidBuildPipelineService::fail(const AndroidBuildError& error) {
  published_.set(state, {AndroidBuildState::Kind::failed, error});
  throw error;
}

// cancel() just sets a flag, which is read here between steps. A cancel during the Gradle build
// therefore lets Gradle finish, and the run ends before the install.
void AndroidBuildPipelineService::checkpoint() {
  if (isCancelled_) fail(AndroidBuildError(AndroidBuildError::Kind::cancelled));
}

namespace {

// Debian names its JDK folders after the machine's architecture.
constexpr const char* debianArchitecture() {
#if defined(__aarch64__)
  return "arm64";
#elif defined(__arm__)
  return "armhf";
#elif defined(__powerpc64__)
  return "ppc64el";
#elif defined(__riscv)
  return "riscv64";
#elif defined(__s390x__)
  return "s390x";
#else
  return "amd64";
#endif
}

}  // namespace

JdkPlaces JdkPlaces::onLinux(const fs::path& root) {
  const std::string arch = debianArchitecture();
  const fs::path jvm = root / "usr/lib/jvm";
  // The order is the priority, since findJDK takes the first folder that exists: with both
  // java-11-openjdk-amd64 and jdk-17 present, the JDK 11 package is chosen.
  return {{root / "opt/android-studio/jbr", root / "snap/android-studio/current/jbr", root / "opt/android-studio/jre",
           root / "snap/android-studio/current/jre", jvm / "default-java", jvm / ("java-17-openjdk-" + arch),
           jvm / ("java-11-openjdk-" + arch), jvm / "jdk-17", jvm / "jdk-11"}};
}

std::optional<std::string> AndroidBuildPipelineService::findJDK() const {
  // An empty JAVA_HOME counts as unset, and one that names a missing path falls through to the
  // folders.
  if (const char* home = std::getenv("JAVA_HOME"); home && *home && pathExists(home)) return std::string(home);
  for (const auto& folder : jdkPlaces_.folders)
    if (pathExists(folder.string())) return folder.string();
  return std::nullopt;
}

// An SDK or JDK that is not found leaves its variable out of the map instead of failing. The map
// is sorted by name, which also fixes the order of these lines in the build log.
std::map<std::string, std::string> AndroidBuildPipelineService::buildEnvironment() const {
  std::map<std::string, std::string> environment;
  if (auto sdk = ADBLocator::androidSDKRoot()) {
    environment["ANDROID_HOME"] = *sdk;
    environment["ANDROID_SDK_ROOT"] = *sdk;
  }
  if (auto jdk = findJDK()) environment["JAVA_HOME"] = *jdk;
  return environment;
}

bool AndroidBuildPipelineService::classifyGradleLine(const std::string& line) {
  auto lower = base::lowercasedAscii(line);
  // These words match in either case and are tested first, so a download line with "error" in its
  // address is shown even if it carries progress dots.
  if (lower.find("error") != std::string::npos || lower.find("failure") != std::string::npos ||
      lower.find("warning") != std::string::npos)
    return true;
  if (line.starts_with("> Task")) return true;
  if (line.find("BUILD SUCCESSFUL") != std::string::npos || line.find("BUILD FAILED") != std::string::npos) return true;
  if (line.find("Download") != std::string::npos) return line.find("..") == std::string::npos;
  return false;
}

void AndroidBuildPipelineService::appendOutput(std::string line) {
  // Counting to 201 is enough to tell that a line is too long. 250 letters become the first 200
  // plus "...", while exactly 200 stay whole; cutting by grapheme keeps a multi-byte character in
  // one piece.
  if (base::graphemeCountUpTo(line, 201) > 200) line = std::string(base::firstGraphemes(line, 200)) + "...";
  std::lock_guard lock(logMutex_);
  log_.push_back(std::move(line));
  // The 501st line drops the oldest 100 and leaves 401, so the costly shift at the front happens
  // once per 100 lines when full, not at each append.
  if (log_.size() > 500) log_.erase(log_.begin(), log_.begin() + 100);
  // Posted under the lock, so the copies reach the main executor in the order they were made.
  published_.set(buildOutput, log_);
}

void AndroidBuildPipelineService::handleGradleOutput(const std::string& chunk) {
  for (const auto& line : splitAtLineBreaks(chunk))
    if (!line.empty() && classifyGradleLine(line)) appendOutput(line);
}

void AndroidBuildPipelineService::handleGradleError(const std::string& chunk) {
  for (const auto& line : splitAtLineBreaks(chunk)) {
    if (line.empty()) continue;
    // Unlike classifyGradleLine this match depends on case. The warning sign put in front is also
    // what runGradleBuild looks for when it collects the lines of a failed build.
    if (line.find("error") != std::string::npos || line.find("FAILURE") != std::string::npos ||
        line.find("warning") != std::string::npos)
      appendOutput("\u26A0\uFE0F " + line);
  }
}

std::string AndroidBuildPipelineService::findAPK(const std::string& projectPath) {
  auto preferred = projectPath + "/app/build/outputs/apk/debug/app-debug.apk";
  if (pathExists(preferred)) return preferred;
  // Reached when the default name is absent, for example with a renamed APK. The second folder
  // serves projects whose app module is the project root.
  for (const auto& folder : {projectPath + "/app/build/outputs/apk/debug", projectPath + "/build/outputs/apk/debug"}) {
    std::error_code error;
    std::vector<std::string> names;
    // The error_code overloads make a missing folder yield no names instead of throwing, so the
    // search moves on to the next folder.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      auto name = it->path().filename().string();
      if (name.ends_with(".apk")) names.push_back(name);
    }
    // The listing order is the file system's; the first name in sorted order keeps a choice
    // among several APKs stable from run to run.
    std::sort(names.begin(), names.end());
    if (!names.empty()) return folder + "/" + names.front();
  }
  throw AndroidBuildError(AndroidBuildError::Kind::apkNotFound);
}

std::string AndroidBuildPipelineService::runGradleBuild(const std::string& wrapperPath, const std::string& projectPath) {
  appendOutput("\u25B6 ./gradlew assembleDebug");
  // A failed chmod is logged but does not stop the run, because the wrapper may be executable
  // already.
  if (runner_.runCommand(chmodPath(), {"+x", wrapperPath}).exitCode != 0)
    appendOutput("\u26A0\uFE0F Warning: Could not chmod gradlew");
  auto environment = buildEnvironment();
  for (const auto& [name, value] : environment) appendOutput("  " + name + "=" + value);
  // Returns Gradle's exit status once the build has ended; meanwhile the handlers add to log_ from
  // the main executor.
  auto status = runner_.runCommandStreaming(
      wrapperPath, {"assembleDebug", "--no-daemon", "--stacktrace"}, projectPath, environment,
      [this](const std::string& chunk) { handleGradleOutput(chunk); },
      [this](const std::string& chunk) { handleGradleError(chunk); }, main_);
  if (status == 0) {
    appendOutput("\u2705 Build succeeded");
    return findAPK(projectPath);
  }
  std::string failure;
  std::vector<std::string> lines;
  {
    // Copied under the lock and searched outside it, so the handlers are not held up by the
    // search.
    std::lock_guard lock(logMutex_);
    lines = log_;
  }
  // Lines from the error stream qualify by their warning sign, lines from standard output by
  // "error:" or "FAILURE". Lines already trimmed from the log can't be found here.
  for (const auto& line : lines) {
    if (line.find("error:") == std::string::npos && line.find("\u26A0\uFE0F") == std::string::npos &&
        line.find("FAILURE") == std::string::npos)
      continue;
    if (!failure.empty()) failure += "\n";
    failure += line;
  }
  // A build that failed without a matching line still gets a message, such as "Build failed with
  // exit code 1".
  if (failure.empty()) failure = "Build failed with exit code " + std::to_string(status);
  throw AndroidBuildError(AndroidBuildError::Kind::buildFailed, failure);
}

void AndroidBuildPipelineService::installAPK(const std::string& apkPath, const std::string& applicationId) {
  auto adb = ADBLocator::adbPath();
  // runPipeline has checked the tools before, but the path is looked up anew here and must hold a
  // value before it is dereferenced.
  if (!adb) throw AndroidBuildError(AndroidBuildError::Kind::sdkNotConfigured, "ADB not found");
  appendOutput("\u25B6 adb uninstall " + applicationId);
  // The result is ignored because the app may not be installed yet. Removing it first avoids the
  // refusal Android gives when the installed copy has a different signature; the app's data on the
  // device goes with it.
  runner_.runCommand(*adb, {"uninstall", applicationId});
  appendOutput("\u25B6 adb install -r <apk>");
  auto result = runner_.runCommand(*adb, {"install", "-r", apkPath});
  if (result.exitCode != 0) {
    // The log line is cut to 200 graphemes, while the exception carries adb's whole error text.
    appendOutput("\u274C Install failed: " + result.stderrText);
    throw AndroidBuildError(AndroidBuildError::Kind::installFailed, result.stderrText);
  }
  appendOutput("\u2713 App installed successfully");
}

AndroidBuildResult AndroidBuildPipelineService::runPipeline(const std::string& projectPath,
                                                            const std::string& applicationId) {
  using Kind = AndroidBuildError::Kind;
  // Cleared at the start, so a cancel left over from before this run has no effect on it.
  isCancelled_ = false;
  {
    // Clearing and posting the empty log under one lock keeps them in order with the copies that
    // appendOutput posts.
    std::lock_guard lock(logMutex_);
    log_.clear();
    published_.set(buildOutput, {});
  }
  if (auto missing = ADBLocator::missingToolMessage()) {
    std::string joined;
    // Two missing tools give one text, "first message; second message".
    for (const auto& message : *missing) joined += (joined.empty() ? "" : "; ") + message;
    fail(AndroidBuildError(Kind::sdkNotConfigured, joined));
  }
  if (!pathExists(projectPath)) fail(AndroidBuildError(Kind::projectNotFound, projectPath));
  auto wrapper = ADBLocator::gradlewPath(projectPath);
  if (!wrapper) fail(AndroidBuildError(Kind::gradleNotFound, projectPath));
  published_.set(progressMessage, "Found gradlew: " + *wrapper);
  checkpoint();
  // This lookup is just a check, made before an emulator is started for a build that could not
  // run; buildEnvironment looks the folder up again.
  if (!findJDK()) fail(AndroidBuildError(Kind::jdkNotFound));
  checkpoint();

  published_.set(state, {AndroidBuildState::Kind::checkingEmulator, std::nullopt});
  if (emulators_.isEmulatorRunning()) {
    checkpoint();
  } else {
    published_.set(progressMessage, "No emulator running, attempting to start one...");
    // The manager gets the current device list and refreshes the claim holders before its
    // available names are read, since the choice below takes the first of them.
    emulators_.publishAVDs(ADBLocator::listDevices(runner_));
    emulators_.refreshClaimHolders();
    auto avds = emulators_.availableAVDNames();
    if (avds.empty()) fail(AndroidBuildError(Kind::noEmulatorAvailable));
    published_.set(state, {AndroidBuildState::Kind::startingEmulator, std::nullopt});
    if (!emulators_.startEmulator(avds.front()))
      fail(AndroidBuildError(Kind::emulatorStartFailed, emulators_.currentError().value_or("Unknown error")));
    published_.set(progressMessage, "Emulator started: " + avds.front());
    checkpoint();
  }

  published_.set(state, {AndroidBuildState::Kind::buildingApp, std::nullopt});
  published_.set(progressMessage, "Building... this may take a few minutes");
  auto apk = runGradleBuild(*wrapper, projectPath);
  published_.set(progressMessage, "Build complete: " + apk);
  checkpoint();
  published_.set(state, {AndroidBuildState::Kind::installingApp, std::nullopt});
  installAPK(apk, applicationId);
  published_.set(progressMessage, "App installed");
  checkpoint();
  AndroidBuildResult result{apk, applicationId};
  // The result is posted before readyToRun, so an observer of the state finds it in place. A run
  // that fails leaves the result of an earlier one standing.
  published_.set(lastResult, result);
  published_.set(state, {AndroidBuildState::Kind::readyToRun, std::nullopt});
  published_.set(progressMessage, "Ready to run tests");
  return result;
}

}  // namespace quarnel::platform

/*
 * Turns the steps of an import into observable values: a stage, a one-line detail message and a
 * capped log. Callers report file, parsing, project, build and test progress, while
 * `followPipelines` feeds in the iOS and Android pipelines' own states and output through the main
 * executor. The stage is also a gate: pipeline states count only while it is building. A
 * generation counter governs the countdown that dismisses a finished import, and the lifetime
 * token keeps posted work from touching a destroyed model.
 */
#include "app/agent_bridge/import_progress_model.hpp"

#include <algorithm>
#include <filesystem>

#include "app/platform/build_pipeline_service.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lines.hpp"
#include "base/text.hpp"

namespace quarnel::agent_bridge {

namespace {

using Step = platform::BuildPipelineState::Step;
using AndroidKind = platform::AndroidBuildState::Kind;

// The last component of a path as written: a folder given with a trailing separator is named by
// its own name, not by the empty text after the separator.
std::string lastPathComponent(const std::string& path) {
  // "/work/App/" has an empty filename, so one step up gives "/work/App" and the name "App". The
  // relative-path test ends the loop at "/", which is its own parent and would otherwise repeat
  // forever.
  std::filesystem::path named(path);
  while (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
  return named.filename().string();
}

}  // namespace

// Text of up to ten lines comes back unchanged. Thirteen lines become the first ten followed by
// "... (3 more lines)".
std::string firstTenLines(const std::string& text) {
  auto pieces = base::linePieces(text);
  if (pieces.size() <= 10) return text;
  std::string cut;
  for (std::size_t i = 0; i < 10; ++i) cut += pieces[i] + "\n";
  return cut + "... (" + std::to_string(pieces.size() - 10) + " more lines)";
}

// Only a build failure is shortened, as its text may be a whole compiler log. A missing file and a
// cancel have fixed wording and ignore `text`.
std::string AgentImportError::errorDescription() const {
  switch (kind) {
    case Kind::parseError: return "Failed to parse test: " + text;
    case Kind::importFailed: return "Failed to import project: " + text;
    case Kind::buildFailed: return "Build failed: " + firstTenLines(text);
    case Kind::installFailed: return "Install failed: " + text;
    case Kind::fileNotFound: return "No test file found in AgentImports / CursorImports folders";
    case Kind::cancelled: return "Import was cancelled";
  }
  return text;
}

AgentImportProgressModel::AgentImportProgressModel(base::Executor& main, const base::Clock& clock,
                                                   std::function<void()> cancelBuilds)
    : main_(main), clock_(clock), cancelBuilds_(std::move(cancelBuilds)) {}

// Subscriptions go first so that no further pipeline change is posted from them. Ending the
// lifetime then turns callbacks already waiting on the main executor into no-ops.
AgentImportProgressModel::~AgentImportProgressModel() {
  pipelineSubscriptions_.clear();
  lifetime_.end();
}

// Stopping the countdown keeps one left from an earlier import from closing the window just shown.
void AgentImportProgressModel::present() {
  isPresented.set(true);
  stopCountdown();
}

void AgentImportProgressModel::fileDetected(const std::string& fileName) {
  stage.set(AgentImportStage::detectingFile());
  detailMessage.set("Found: " + fileName);
  appendLog("📄 Detected test file: " + fileName, LogType::info);
}

void AgentImportProgressModel::parsingStarted(const std::string& fileName) {
  stage.set(AgentImportStage::parsingTest(fileName));
  detailMessage.set("Validating test structure...");
  appendLog("🔍 Parsing test file...", LogType::info);
}

void AgentImportProgressModel::testsParsed(std::size_t count) {
  detailMessage.set("Found " + std::to_string(count) + " test(s)");
  appendLog("✅ Parsed " + std::to_string(count) + " test(s)", LogType::success);
}

void AgentImportProgressModel::importStarted(const std::string& projectName) {
  stage.set(AgentImportStage::importingProject(projectName));
  detailMessage.set("Setting up project: " + projectName);
  appendLog("📦 Importing project: " + projectName, LogType::info);
}

// Entering the building stage opens the gate for the pipeline handlers, which ignore state changes
// in any other stage. It must therefore come before the pipeline states that are to be shown.
void AgentImportProgressModel::buildStarted(const std::string& projectPath, const std::string& bundleIdentifier) {
  stage.set(AgentImportStage::building({Step::extractingMinIOSVersion, std::nullopt}));
  detailMessage.set("Preparing build...");
  appendLog("🔨 Starting build pipeline...", LogType::info);
  appendLog("   iOS Project: " + lastPathComponent(projectPath), LogType::info);
  appendLog("   Bundle ID: " + bundleIdentifier, LogType::info);
}

void AgentImportProgressModel::buildCompleted(const std::string& appName, const std::string& simulatorName) {
  detailMessage.set("Built " + appName + " for " + simulatorName);
  appendLog("✅ Build completed: " + appName, LogType::success);
  appendLog("   Simulator: " + simulatorName, LogType::info);
}

// The stage keeps the whole message, while the log gets at most its first five lines. Blank ones
// are skipped but still count: seven lines with the second blank give four log entries and the
// closing hint.
void AgentImportProgressModel::reportBuildFailure(const std::string& message) {
  stage.set(AgentImportStage::failed(AgentImportError::buildFailed(message)));
  detailMessage.set("Build failed");
  appendLog("❌ Build failed", LogType::error);
  auto pieces = base::linePieces(message);
  for (std::size_t i = 0; i < std::min<std::size_t>(5, pieces.size()); ++i) {
    if (!pieces[i].empty()) appendLog("   " + pieces[i], LogType::error);
  }
  if (pieces.size() > 5) appendLog("   ... (see above for more details)", LogType::error);
}

// Completion here means the import is done and the tests are about to run, not that they passed.
// Leaving the building stage also shuts out later pipeline states.
void AgentImportProgressModel::testsStarting(std::size_t count, const std::string& appName) {
  auto tests = std::to_string(count) + " test(s)";
  stage.set(AgentImportStage::completed(true, "Running " + tests));
  detailMessage.set("App '" + appName + "' installed, tests starting...");
  appendLog("🚀 Starting " + tests + "...", LogType::success);
  startAutoDismiss(kAutoDismissSeconds);
}

// Starts no countdown of its own, unlike `testsStarting`, so the error can stay up until it is
// dismissed.
void AgentImportProgressModel::fail(const AgentImportError& error) {
  stage.set(AgentImportStage::failed(error));
  detailMessage.set(error.errorDescription());
  appendLog("❌ " + error.errorDescription(), LogType::error);
}

// Works on a copy and publishes once, so observers never see a list over the limit. Passing the
// limit drops a block of the oldest entries in one go, which spares a trim on every later append.
// The block must not be larger than the limit plus one, or the erase would run past the end.
void AgentImportProgressModel::appendLog(const std::string& message, LogType type) {
  auto entries = logs.value();
  entries.push_back({base::Uuid::random(), clock_.now(), message, type});
  if (entries.size() > kMaxLogEntries) entries.erase(entries.begin(), entries.begin() + kDroppedLogEntries);
  logs.set(std::move(entries));
}

void AgentImportProgressModel::cancel() {
  // Both pipelines stop: a Cancel that left an Android build running would install an app the
  // user no longer wants.
  if (cancelBuilds_) cancelBuilds_();
  // With the stage now failed, pipeline states handled from here on are ignored, so the cancel
  // stays what is shown.
  stage.set(AgentImportStage::failed(AgentImportError::cancelled()));
  detailMessage.set("Import cancelled by user");
  appendLog("⏹️ Import cancelled", LogType::warning);
}

void AgentImportProgressModel::dismiss() {
  hide();
  reset();
}

// Keeps the stage, message and log, so the import can be presented again with its content;
// `dismiss` clears them as well.
void AgentImportProgressModel::hide() {
  isPresented.set(false);
  stopCountdown();
}

void AgentImportProgressModel::reset() {
  stopCountdown();
  stage.set(AgentImportStage::idle());
  detailMessage.set("");
  logs.set({});
  // Back to zero, so the next build's output is read from its first line.
  lastBuildOutputCount_ = 0;
}

void AgentImportProgressModel::stopCountdown() {
  ++countdownGeneration_;  // a tick of an older countdown finds itself stale and stops
  autoDismissCountdown.set(0);
}

// Taking a new generation retires any countdown still running, so two never tick together. With 3
// seconds it publishes 3, then 2, 1 and 0 a second apart, and dismisses at 0. Zero or less
// dismisses at once.
void AgentImportProgressModel::startAutoDismiss(int seconds) {
  auto generation = ++countdownGeneration_;
  autoDismissCountdown.set(seconds);
  countdownTick(generation, seconds);
}

void AgentImportProgressModel::countdownTick(std::uint64_t generation, int remaining) {
  // Checked here as well as in the posted callback, because the countdown may be stopped while the
  // new value is being published.
  if (generation != countdownGeneration_) return;
  if (remaining <= 0) return dismiss();
  const auto alive = lifetime_.watch();
  main_.postAfter(std::chrono::seconds(1), [this, alive, generation, remaining] {
    // Must come before any use of the model, which may have been destroyed during the second's
    // wait.
    if (!alive) return;
    auto& model = *this;
    if (generation != model.countdownGeneration_) return;
    model.autoDismissCountdown.set(remaining - 1);
    model.countdownTick(generation, remaining - 1);
  });
}

// MARK: the pipelines

void AgentImportProgressModel::iosPipelineStateChanged(const platform::BuildPipelineState& state) {
  if (stage.value().kind != AgentImportStage::Kind::building) return;
  stage.set(AgentImportStage::building(state));
  detailMessage.set(state.progressText());
  switch (state.step) {
    case Step::idle: break;
    case Step::extractingMinIOSVersion: appendLog("📋 Analyzing project requirements...", LogType::info); break;
    case Step::detectingSimulator: appendLog("🔍 Finding compatible simulator...", LogType::info); break;
    case Step::bootingSimulator: appendLog("📱 Booting simulator...", LogType::info); break;
    case Step::buildingApp: appendLog("⚙️ Compiling iOS app (this may take a few minutes)...", LogType::info); break;
    case Step::extractingAppName: appendLog("📝 Extracting app info...", LogType::info); break;
    case Step::installingApp: appendLog("📲 Installing app on simulator...", LogType::info); break;
    case Step::openingSimulator: appendLog("🖥️ Opening Simulator.app...", LogType::info); break;
    case Step::readyToRun: appendLog("✅ Build pipeline completed", LogType::success); break;
    case Step::failed:
      appendLog("❌ Build error: " + (state.error ? state.error->errorDescription() : std::string()), LogType::error);
      break;
  }
}

// Maps Android states onto the iOS steps, so the stage carries one type for both platforms:
// checking the emulator shows as detecting the simulator, starting it as booting. The detail
// message keeps Android's own wording.
void AgentImportProgressModel::androidPipelineStateChanged(const platform::AndroidBuildState& state) {
  if (stage.value().kind != AgentImportStage::Kind::building) return;
  platform::BuildPipelineState shown;
  switch (state.kind) {
    case AndroidKind::idle: shown.step = Step::idle; break;
    case AndroidKind::checkingEmulator:
      appendLog("🔍 Checking Android emulator status...", LogType::info);
      shown.step = Step::detectingSimulator;
      break;
    case AndroidKind::startingEmulator:
      appendLog("📱 Starting Android emulator...", LogType::info);
      shown.step = Step::bootingSimulator;
      break;
    case AndroidKind::buildingApp:
      appendLog("⚙️ Building Android app (this may take a few minutes)...", LogType::info);
      shown.step = Step::buildingApp;
      break;
    case AndroidKind::installingApp:
      appendLog("📲 Installing APK on emulator...", LogType::info);
      shown.step = Step::installingApp;
      break;
    case AndroidKind::readyToRun:
      appendLog("✅ Android build pipeline completed", LogType::success);
      shown.step = Step::readyToRun;
      break;
    case AndroidKind::failed: {
      auto description = state.error ? state.error->errorDescription() : std::string();
      appendLog("❌ Android build error: " + description, LogType::error);
      // The Android error is rewrapped as an iOS build error, since the shown state can only hold
      // that type.
      shown = platform::BuildPipelineState::failedWith(platform::BuildPipelineError::buildFailed(description));
      break;
    }
  }
  stage.set(AgentImportStage::building(shown));
  detailMessage.set(state.progressText());
}

// Matches without regard to ASCII case. Errors pass first, so an error that mentions "deprecated"
// is kept. A deprecation warning is dropped unless it also contains one of the progress words
// below.
bool AgentImportProgressModel::isInformativeBuildLine(const std::string& line) {
  auto lower = base::lowercasedAscii(line);
  auto has = [&lower](const char* word) { return lower.find(word) != std::string::npos; };
  if (has("error:") || has("fatal:")) return true;
  if (has("warning:") && !has("deprecated")) return true;
  for (auto word : {"compiling", "linking", "signing", "build succeeded", "build failed", "processing", "generating"}) {
    if (has(word)) return true;
  }
  return false;
}

// Each call brings the whole output so far, and the stored count marks how much was already
// examined. With a count of 40 and 43 lines, only indexes 40 to 42 are looked at. The count covers
// uninformative lines too, so they are not tested again.
void AgentImportProgressModel::buildOutputChanged(const std::vector<std::string>& lines) {
  if (lines.size() <= lastBuildOutputCount_) return;
  for (auto i = lastBuildOutputCount_; i < lines.size(); ++i) {
    if (isInformativeBuildLine(lines[i])) appendLog(lines[i], LogType::buildOutput);
  }
  lastBuildOutputCount_ = lines.size();
}

// Meant to be called once per model: each call adds four subscriptions, and a second set would log
// every step twice.
void AgentImportProgressModel::followPipelines(platform::BuildPipelineService& ios,
                                               platform::AndroidBuildPipelineService& android) {
  const auto alive = lifetime_.watch();
  auto onMain = [this, &main = main_, alive](auto member) {
    return [this, &main, alive, member](const auto& value) {
      // The value is copied into the posted task, because the reference need not outlive the
      // notification. The lifetime is checked inside the task, on the main executor, just before
      // the member runs.
      main.post([this, alive, member, value] {
        if (alive) (this->*member)(value);
      });
    };
  };
  pipelineSubscriptions_.push_back(ios.state.subscribe(onMain(&AgentImportProgressModel::iosPipelineStateChanged)));
  pipelineSubscriptions_.push_back(android.state.subscribe(onMain(&AgentImportProgressModel::androidPipelineStateChanged)));
  pipelineSubscriptions_.push_back(ios.buildOutput.subscribe(onMain(&AgentImportProgressModel::buildOutputChanged)));
  pipelineSubscriptions_.push_back(android.buildOutput.subscribe(onMain(&AgentImportProgressModel::buildOutputChanged)));
}

}  // namespace quarnel::agent_bridge

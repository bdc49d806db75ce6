/*
 * Records the course of one scheduled run as observable state and derives from its stage what an
 * overlay draws. Methods such as beginBuild and fail set the stage, the detail line and the log;
 * the handle methods feed in pipeline states and output lines. The stage links the parts: pipeline
 * states count only while it is building, and its failure text decides which step is drawn as
 * failed. reportTestsStarted begins a countdown that ends in dismiss, with a generation number
 * telling a current tick from a stale one. SchedulerProgressLook keeps no state and maps its
 * arguments to plain values.
 */
#include "app/scheduler/scheduler_progress.hpp"

#include <filesystem>
#include <optional>
#include <utility>

#include "base/text.hpp"

namespace quarnel::scheduler {

using Type = SchedulerLogEntry::Type;

// Zero takes the plural form: 0 gives "0 tests".
std::string countOfTests(int count) { return std::to_string(count) + (count == 1 ? " test" : " tests"); }

// The switch has no default, so a compiler that checks enum coverage can point at a kind added
// later; the return after it serves values outside the enum.
std::string SchedulerRunStage::title() const {
  switch (kind) {
    case Kind::idle: return "";
    case Kind::preparing: return "Running: " + eventName;
    case Kind::resolvingTests: return "Preparing Tests";
    case Kind::building: return "Building App";
    case Kind::startingTests: return "Starting Tests";
    // This stage is set when the tests start, not when they finish, hence "Running": 1 gives
    // "Running 1 Test", 3 gives "Running 3 Tests".
    case Kind::completed: return "Running " + std::to_string(testCount) + (testCount == 1 ? " Test" : " Tests");
    case Kind::failed: return "Run Failed";
  }
  return "";
}

SchedulerProgressViewModel::SchedulerProgressViewModel(base::Executor& mainExecutor, base::Clock& clock)
    : main_(mainExecutor), clock_(clock) {}

SchedulerProgressViewModel::~SchedulerProgressViewModel() = default;

// Works on a copy and sets it once, so observers see the new line and the trimming as a single
// change.
void SchedulerProgressViewModel::appendLog(std::string message, Type type) {
  auto entries = log.value();
  entries.push_back({base::Uuid::random(), clock_.now(), std::move(message), type});
  // With 201 entries this erases exactly the first one. The size check also keeps end() minus the
  // limit from pointing before the start of a shorter list.
  if (entries.size() > kMaxLogEntries) entries.erase(entries.begin(), entries.end() - kMaxLogEntries);
  // Counts lines appended, not lines kept: after 250 lines of build output this is 250 while the
  // log holds 200 entries.
  if (type == Type::buildOutput) ++buildOutputLines_;
  log.set(std::move(entries));
}

// Neither shows the overlay nor clears an earlier log; isPresented and reset are separate matters
// for the caller.
void SchedulerProgressViewModel::beginScheduledRun(const std::string& eventName) {
  stage.set(SchedulerRunStage::preparing(eventName));
  detailMessage.set("Preparing scheduled run...");
  appendLog("Starting scheduled run: " + eventName, Type::info);
}

void SchedulerProgressViewModel::beginResolvingTarget(const std::string& description) {
  stage.set(SchedulerRunStage::resolvingTests());
  detailMessage.set("Finding tests for: " + description);
  appendLog("Resolving target: " + description, Type::info);
}

// Leaves the stage alone, so after beginResolvingTarget the Prepare step stays active while the
// tests are counted.
void SchedulerProgressViewModel::reportFoundTests(int count) {
  detailMessage.set("Found " + countOfTests(count) + " to run");
  appendLog("Found " + std::to_string(count) + " test(s)", Type::success);
}

// Must run before pipeline states arrive, because both state handlers drop what comes while the
// stage is not building. The default build state has a step for which buildStatus returns nothing,
// so the footer stays empty until a pipeline reports one that has a text.
void SchedulerProgressViewModel::beginBuild(platform::TargetPlatform platform, const std::string& projectPath,
                                            const std::string& identifier) {
  const bool android = platform == platform::TargetPlatform::android;
  stage.set(SchedulerRunStage::building());
  detailMessage.set("Starting build...");
  appendLog(android ? "Building Android app..." : "Building iOS app...", Type::info);
  // The folder's own name also when the path ends in "/", as paths an agent hands in may.
  std::string_view trimmed = projectPath;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  // For "/work/App/" filename() would be empty; trimmed to "/work/App" it gives "App". The size
  // check above keeps a lone "/" from being trimmed to nothing.
  appendLog("  Project: " + std::filesystem::path(trimmed).filename().string(), Type::info);
  appendLog("  Bundle ID: " + identifier, Type::info);
}

// The stage stays at building, so pipeline states that arrive after this call are still shown,
// until beginLaunchingTests moves on.
void SchedulerProgressViewModel::reportBuildCompleted(const std::string& appName, const std::string& deviceName) {
  detailMessage.set("Built " + appName + " for " + deviceName);
  appendLog("Build completed: " + appName, Type::success);
}

// The stage text contains "Build", which makes steps() draw Prepare as completed and Build as
// failed. Leaving the building stage also means that a late pipeline state cannot overwrite the
// failure.
void SchedulerProgressViewModel::reportBuildFailed(const std::string& errorText) {
  stage.set(SchedulerRunStage::failed("Build failed"));
  detailMessage.set("Build failed");
  appendLog("Build failed", Type::error);
  // Every line or paragraph separator ends a piece of its own (so CR LF leaves an empty piece
  // between); of the first five pieces the empty ones are not logged but still count.
  static const std::vector<std::string_view> separators{"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"};
  // Traced for "a\r\nb": the first piece is "a", the second is the empty one between the two
  // separators, the third is "b", so two lines are logged and three of the five pieces are used
  // up.
  std::size_t start = 0;
  // start may equal the size when the text is empty or ends in a separator; that round yields an
  // empty piece, logs nothing and leaves at the width check.
  for (int piece = 0; piece < 5 && start <= errorText.size(); ++piece) {
    std::size_t end = errorText.size();
    std::size_t width = 0;
    for (auto separator : separators) {
      auto found = errorText.find(separator, start);
      // An absent separator gives npos, the largest size, which is not below end and so needs no
      // test of its own. The nearest separator wins, and its width is kept because separators
      // differ in length: "\n" is one byte, U+2028 is three in UTF-8.
      if (found < end) {
        end = found;
        width = separator.size();
      }
    }
    if (end > start) appendLog("  " + errorText.substr(start, end - start), Type::error);
    if (width == 0) break;
    start = end + width;
  }
}

void SchedulerProgressViewModel::beginLaunchingTests(int count) {
  stage.set(SchedulerRunStage::startingTests(count));
  detailMessage.set("Launching " + countOfTests(count) + "...");
  appendLog("Starting " + std::to_string(count) + " test(s)...", Type::success);
}

// Restarts the countdown if one is pending: the new generation makes the older chain of ticks stop
// by itself.
void SchedulerProgressViewModel::reportTestsStarted(int count) {
  stage.set(SchedulerRunStage::completed(count));
  detailMessage.set("Tests are now running");
  appendLog("Tests started", Type::success);
  cancelAutoDismiss();
  // The increment comes first, so generations start at 1 and 0 stays free to mean that no
  // countdown is pending.
  autoDismissGeneration_ = ++nextGeneration_;
  autoDismissCountdown.set(kAutoDismissSeconds);
  tick(autoDismissGeneration_);
}

// Each call posts one step, a second later. From 2 the first step sets 1 and posts again; the
// second sets 0 and dismisses.
void SchedulerProgressViewModel::tick(std::uint64_t generation) {
  const auto alive = lifetime_.watch();
  main_.postAfter(std::chrono::seconds(1), [this, alive, generation] {
    // The lifetime test has to come first, since reading the generation already touches the
    // object.
    if (!alive || autoDismissGeneration_ != generation) return;
    auto& model = *this;
    int left = model.autoDismissCountdown.value() - 1;
    model.autoDismissCountdown.set(left > 0 ? left : 0);
    if (left > 0) return model.tick(generation);
    model.dismiss();
  });
}

// Wording matters here, as steps() searches it: "No tests found" marks the Run step as failed,
// while a text without "build" or "test" marks Prepare.
void SchedulerProgressViewModel::fail(const std::string& text) {
  stage.set(SchedulerRunStage::failed(text));
  detailMessage.set(text);
  appendLog(text, Type::error);
}

// Takes nothing off the executor. A step already posted still fires, finds a different generation
// and returns.
void SchedulerProgressViewModel::cancelAutoDismiss() { autoDismissGeneration_ = 0; }

// Unlike dismiss, keeps the stage, the detail and the log, so their content is still there if the
// overlay is shown again.
void SchedulerProgressViewModel::hide() {
  isPresented.set(false);
  cancelAutoDismiss();
  autoDismissCountdown.set(0);
}

// Does not touch isPresented, so it can also clear the state while the overlay is visible.
void SchedulerProgressViewModel::reset() {
  stage.set(SchedulerRunStage::idle());
  detailMessage.set("");
  log.set({});
  buildOutputLines_ = 0;
  // The next list of build output is looked at from its first line again.
  lastBuildOutputCount_ = 0;
  cancelAutoDismiss();
  autoDismissCountdown.set(0);
}

// Leaves the overlay open and the log readable; dismiss is what closes it. With the stage at
// failed, later pipeline states are ignored.
void SchedulerProgressViewModel::cancelRun() {
  // Calling an empty std::function would throw, so an unset callback is skipped.
  if (cancelBuilds) cancelBuilds();
  stage.set(SchedulerRunStage::failed("Cancelled by user"));
  detailMessage.set("Run cancelled");
  appendLog("Run cancelled", Type::warning);
}

// Hides first and clears afterwards, so observers are told that the overlay is gone before its
// content empties.
void SchedulerProgressViewModel::dismiss() {
  isPresented.set(false);
  cancelAutoDismiss();
  autoDismissCountdown.set(0);
  reset();
}

// Every accepted state updates the stage and the detail; the switch then adds at most one log
// line, and idle adds none.
void SchedulerProgressViewModel::handleBuildPipelineState(const platform::BuildPipelineState& state) {
  using Step = platform::BuildPipelineState::Step;
  if (stage.value().kind != SchedulerRunStage::Kind::building) return;
  stage.set(SchedulerRunStage::building(state));
  detailMessage.set(state.progressText());
  switch (state.step) {
    case Step::idle: return;
    case Step::extractingMinIOSVersion: return appendLog("Analyzing project requirements...", Type::info);
    case Step::detectingSimulator: return appendLog("Selecting compatible simulator...", Type::info);
    case Step::bootingSimulator: return appendLog("Preparing simulator...", Type::info);
    case Step::buildingApp: return appendLog("Compiling app (this may take a few minutes)...", Type::info);
    case Step::extractingAppName: return appendLog("Locating built app bundle...", Type::info);
    case Step::installingApp: return appendLog("Installing app on simulator...", Type::info);
    case Step::openingSimulator: return appendLog("Launching Simulator...", Type::info);
    case Step::readyToRun: return appendLog("Build pipeline completed", Type::success);
    case Step::failed:
      return appendLog("Build error: " + (state.error ? state.error->errorDescription() : std::string()), Type::error);
  }
}

// Translates Android kinds to the steps steps() and buildStatus understand. startingEmulator
// becomes bootingSimulator, for instance, so the footer shows its "Preparing simulator..." status
// for an emulator too.
void SchedulerProgressViewModel::handleAndroidBuildState(const platform::AndroidBuildState& state) {
  using Step = platform::BuildPipelineState::Step;
  using Android = platform::AndroidBuildState::Kind;
  if (stage.value().kind != SchedulerRunStage::Kind::building) return;
  // The stage always carries an iOS state; the detail is the Android state's own text.
  platform::BuildPipelineState shown;
  // Stays empty for idle, which updates the stage and the detail without a log line.
  std::optional<std::pair<std::string, Type>> line;
  switch (state.kind) {
    case Android::idle: shown.step = Step::idle; break;
    case Android::checkingEmulator:
      shown.step = Step::detectingSimulator;
      line = {"Checking Android emulator status...", Type::info};
      break;
    case Android::startingEmulator:
      shown.step = Step::bootingSimulator;
      line = {"Starting Android emulator...", Type::info};
      break;
    case Android::buildingApp:
      shown.step = Step::buildingApp;
      line = {"Building Android app (this may take a few minutes)...", Type::info};
      break;
    case Android::installingApp:
      shown.step = Step::installingApp;
      line = {"Installing APK on emulator...", Type::info};
      break;
    case Android::readyToRun:
      shown.step = Step::readyToRun;
      line = {"Android build pipeline completed", Type::success};
      break;
    // The description is wrapped in a build error because the stage carries the iOS error type;
    // without an error object it is an empty string.
    case Android::failed: {
      const std::string description = state.error ? state.error->errorDescription() : std::string();
      shown = platform::BuildPipelineState::failedWith(platform::BuildPipelineError::buildFailed(description));
      line = {"Android build error: " + description, Type::error};
      break;
    }
  }
  stage.set(SchedulerRunStage::building(shown));
  detailMessage.set(state.progressText());
  if (line) appendLog(line->first, line->second);
}

// Expects the whole accumulated list at each call, not just the new lines. After 3 lines were
// looked at, a list of 5 has only indexes 3 and 4 examined.
void SchedulerProgressViewModel::handleBuildOutput(const std::vector<std::string>& lines) {
  // A pipeline that empties its list at the start of a build does not lower the count.
  if (lines.size() <= lastBuildOutputCount_) return;
  for (std::size_t index = lastBuildOutputCount_; index < lines.size(); ++index)
    if (classifyBuildLine(lines[index])) appendLog(lines[index], Type::buildOutput);
  // Lines that were not worth logging count as well, otherwise they would be examined again at the
  // next call.
  lastBuildOutputCount_ = lines.size();
}

// Looks for the words anywhere in a lowercased copy, so entries in the lists must be lowercase: ">
// task" matches "> Task :app:assembleDebug".
bool SchedulerProgressViewModel::classifyBuildLine(const std::string& line) {
  const std::string lower = base::lowercasedAscii(line);
  auto has = [&lower](std::string_view word) { return lower.find(word) != std::string::npos; };
  if (has("error:") || has("fatal:") || has("failure")) return true;
  // A deprecation warning is not rejected here, it only fails this test; if it also contains
  // "compiling", a later list still accepts it.
  if (has("warning:") && !has("deprecated")) return true;
  for (std::string_view word : {"compiling", "linking", "signing", "build succeeded", "build failed"})
    if (has(word)) return true;
  for (std::string_view word : {"> task", "build successful", "build failed", "download", "assembledebug", "install"})
    if (has(word)) return true;
  // The marks count only at the very start of the original line, so an indented mark does not
  // match.
  for (std::string_view sign : {"\u25B6", "\u2705", "\u2713", "\u274C", "\u26A0\uFE0F"})
    if (line.starts_with(sign)) return true;
  return false;
}

}  // namespace quarnel::scheduler

namespace quarnel::scheduler {

using Kind = SchedulerRunStage::Kind;

// Turns the stage into three indexes and compares each step with them. For startingTests,
// completed is 1 and active is 2: Prepare and Build are completed and Run is active. With all
// three at -1, as for idle, no flag is set.
std::vector<SchedulerProgressStep> SchedulerProgressLook::steps(const SchedulerRunStage& stage) {
  // The last completed, the active and the failed index; -1 where none applies.
  int completed = -1, active = -1, failed = -1;
  switch (stage.kind) {
    case Kind::idle: break;
    case Kind::preparing:
    case Kind::resolvingTests: active = 0; break;
    case Kind::building: completed = 0, active = 1; break;
    case Kind::startingTests: completed = 1, active = 2; break;
    case Kind::completed: completed = 2; break;
    case Kind::failed: {
      const auto& text = stage.failure;
      auto has = [&text](std::string_view word) { return text.find(word) != std::string::npos; };
      // The search is case-sensitive, hence both spellings, and build is tried before test: "Build
      // of test app failed" marks Build. "Cancelled by user" matches neither and marks Prepare,
      // with nothing completed.
      if (has("Build") || has("build")) completed = 0, failed = 1;
      else if (has("test") || has("Test")) completed = 1, failed = 2;
      else failed = 0;
      break;
    }
  }
  std::vector<SchedulerProgressStep> steps;
  int index = 0;
  for (const char* name : {"Prepare", "Build", "Run"}) {
    steps.push_back({name, index <= completed, index == active, index == failed});
    ++index;
  }
  return steps;
}

std::string SchedulerProgressLook::stageColor(const SchedulerRunStage& stage) {
  switch (stage.kind) {
    case Kind::idle: return "clear";
    case Kind::preparing:
    case Kind::resolvingTests: return "accent";
    case Kind::building: return "orange";
    case Kind::startingTests:
    case Kind::completed: return "green";
    case Kind::failed: return "red";
  }
  return "clear";
}

std::string SchedulerProgressLook::stageSymbol(const SchedulerRunStage& stage) {
  switch (stage.kind) {
    case Kind::idle: return "";
    case Kind::preparing:
    case Kind::resolvingTests: return "list.bullet.clipboard";
    case Kind::building: return "hammer.fill";
    case Kind::startingTests: return "play.circle.fill";
    case Kind::completed: return "checkmark.circle.fill";
    case Kind::failed: return "exclamationmark.triangle.fill";
  }
  return "";
}

// True for the four stages in which work is still going on.
bool SchedulerProgressLook::stagePulses(const SchedulerRunStage& stage) {
  return stage.kind == Kind::preparing || stage.kind == Kind::resolvingTests || stage.kind == Kind::building ||
         stage.kind == Kind::startingTests;
}

// Android builds get these texts as well, because handleAndroidBuildState stores a translated step
// in the stage.
std::optional<SchedulerBuildStatus> SchedulerProgressLook::buildStatus(const SchedulerRunStage& stage) {
  using Step = platform::BuildPipelineState::Step;
  if (stage.kind != Kind::building) return std::nullopt;
  switch (stage.buildState.step) {
    case Step::bootingSimulator: return SchedulerBuildStatus{"iphone", "accent", "Preparing simulator...", false};
    case Step::installingApp: return SchedulerBuildStatus{"arrow.down.circle", "green", "Installing app...", false};
    case Step::buildingApp: return SchedulerBuildStatus{"hammer.fill", "orange", "Compiling... please wait", true};
    default: return std::nullopt;
  }
}

std::optional<std::string> SchedulerProgressLook::buttonTitle(const SchedulerRunStage& stage) {
  switch (stage.kind) {
    case Kind::idle: return std::nullopt;
    case Kind::completed: return "Close";
    case Kind::failed: return "Dismiss";
    // Covers preparing, resolving, building and starting tests, the stages with something left to
    // cancel.
    default: return "Cancel";
  }
}

bool SchedulerProgressLook::buttonIsProminent(const SchedulerRunStage& stage) {
  return stage.kind == Kind::completed || stage.kind == Kind::failed;
}

bool SchedulerProgressLook::backdropDismisses(const SchedulerRunStage& stage) {
  return stage.kind == Kind::completed || stage.kind == Kind::failed || stage.kind == Kind::idle;
}

std::string SchedulerProgressLook::logColor(SchedulerLogEntry::Type type) {
  switch (type) {
    case SchedulerLogEntry::Type::info: return "primary";
    case SchedulerLogEntry::Type::success: return "green";
    case SchedulerLogEntry::Type::warning: return "orange";
    case SchedulerLogEntry::Type::error: return "red";
    case SchedulerLogEntry::Type::buildOutput: return "secondary";
  }
  return "primary";
}

// Zero is the resting value that hide and reset set, so the text disappears with them; 1 still
// gives "Closing in 1s".
std::optional<std::string> SchedulerProgressLook::countdownText(int seconds) {
  if (seconds < 1) return std::nullopt;
  return "Closing in " + std::to_string(seconds) + "s";
}

}  // namespace quarnel::scheduler

// The shared progress of the scheduled run of the moment, behind the window's progress overlay:
// its stage, one detail line and a log of at most 200 lines. The executor drives it; during the
// build step it follows the state and the telling output lines of both build pipelines (the
// composition root hands their changes over on the main executor); once the tests are running
// the overlay counts down two seconds and closes and resets itself. Main executor only.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_types.hpp"
#include "app/platform/target_platform.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::scheduler {

struct SchedulerRunStage {
  enum class Kind { idle, preparing, resolvingTests, building, startingTests, completed, failed };
  using BuildState = platform::BuildPipelineState;
  Kind kind = Kind::idle;
  std::string eventName;  // preparing
  int testCount = 0;      // startingTests, completed
  std::string failure;    // failed
  BuildState buildState;  // building: the pipeline state shown

  static SchedulerRunStage idle() { return {}; }
  static SchedulerRunStage preparing(std::string name) { return {Kind::preparing, std::move(name), 0, {}, {}}; }
  static SchedulerRunStage resolvingTests() { return {Kind::resolvingTests, {}, 0, {}, {}}; }
  static SchedulerRunStage building(BuildState state = {BuildState::Step::extractingMinIOSVersion, std::nullopt}) {
    return {Kind::building, {}, 0, {}, std::move(state)};
  }
  static SchedulerRunStage startingTests(int count) { return {Kind::startingTests, {}, count, {}, {}}; }
  static SchedulerRunStage completed(int count) { return {Kind::completed, {}, count, {}, {}}; }
  static SchedulerRunStage failed(std::string text) { return {Kind::failed, {}, 0, std::move(text), {}}; }
  // "Running: Nightly", "Building App", "Running 2 Tests", ...
  std::string title() const;
  bool operator==(const SchedulerRunStage&) const = default;
};

struct SchedulerLogEntry {
  enum class Type { info, success, warning, error, buildOutput };
  base::Uuid id;
  base::Date timestamp;
  std::string message;
  Type type = Type::info;
  bool operator==(const SchedulerLogEntry&) const = default;
};

class SchedulerProgressViewModel {
 public:
  // The overlay stays this many seconds once the tests have started, counting down each second.
  static constexpr int kAutoDismissSeconds = 2;
  static constexpr std::size_t kMaxLogEntries = 200;

  SchedulerProgressViewModel(base::Executor& mainExecutor, base::Clock& clock);
  ~SchedulerProgressViewModel();

  base::Observable<bool> isPresented{false};
  base::Observable<int> autoDismissCountdown{0};
  base::Observable<SchedulerRunStage> stage;
  base::Observable<std::string> detailMessage;
  base::Observable<std::vector<SchedulerLogEntry>> log;
  int buildOutputLines() const { return buildOutputLines_; }
  // How many lines of a pipeline's output were looked at; one count for both pipelines.
  std::size_t lastBuildOutputCount() const { return lastBuildOutputCount_; }

  // Cancels whatever build the iOS and the Android pipeline run; set by the composition root.
  std::function<void()> cancelBuilds;

  // Appends a line; past 200 lines the oldest goes.
  void appendLog(std::string message, SchedulerLogEntry::Type type);
  void beginScheduledRun(const std::string& eventName);
  void beginResolvingTarget(const std::string& description);
  void reportFoundTests(int count);
  void beginBuild(platform::TargetPlatform platform, const std::string& projectPath, const std::string& identifier);
  void reportBuildCompleted(const std::string& appName, const std::string& deviceName);
  void reportBuildFailed(const std::string& errorText);
  void beginLaunchingTests(int count);
  void reportTestsStarted(int count);
  // A step that ends the run early: the stage, the detail and an error line all say `text`.
  void fail(const std::string& text);
  // Hides the overlay at once.
  void hide();
  void reset();
  // The overlay's Cancel: both pipelines stop their build; the engine's next call moves on.
  void cancelRun();
  // Close, Dismiss, a click on the backdrop once the run is over, and the countdown's end.
  void dismiss();
  // The pipelines' published values, handed over on the main executor; states change the stage
  // only during the build step, output lines are logged whenever they arrive.
  void handleBuildPipelineState(const platform::BuildPipelineState& state);
  void handleAndroidBuildState(const platform::AndroidBuildState& state);
  void handleBuildOutput(const std::vector<std::string>& lines);
  // Whether a line of build output is worth a log line (errors, warnings that are not about
  // deprecation, compile and link steps, Gradle tasks, the pipelines' own marks).
  static bool classifyBuildLine(const std::string& line);

  bool autoDismissPending() const { return autoDismissGeneration_ != 0; }
  void cancelAutoDismiss();

 private:
  void tick(std::uint64_t generation);

  base::Executor& main_;
  base::Clock& clock_;
  int buildOutputLines_ = 0;
  std::size_t lastBuildOutputCount_ = 0;
  std::uint64_t autoDismissGeneration_ = 0;
  std::uint64_t nextGeneration_ = 0;
  base::Lifetime lifetime_;
};

// "1 test", "3 tests".
std::string countOfTests(int count);

// How the progress overlay draws a stage: the three steps, the header's icon and colour, the
// build status in the footer and the one button. Colours are named by the standard colour the
// view maps them to ("accent", "orange", "green", "red", "clear").
struct SchedulerProgressStep {
  std::string name;  // "Prepare", "Build", "Run"
  bool completed = false, active = false, failed = false;
  bool operator==(const SchedulerProgressStep&) const = default;
};

struct SchedulerBuildStatus {
  std::string symbol, color, text;
  bool pulses = false;
  bool operator==(const SchedulerBuildStatus&) const = default;
};

struct SchedulerProgressLook {
  static constexpr double panelWidth = 480, panelHeight = 380, cornerRadius = 16;
  static constexpr double backdropOpacity = 0.7;
  static constexpr int logScrollMilliseconds = 200;
  static constexpr const char* timestampPattern = "HH:mm:ss";

  static std::vector<SchedulerProgressStep> steps(const SchedulerRunStage& stage);
  static std::string stageColor(const SchedulerRunStage& stage);
  static std::string stageSymbol(const SchedulerRunStage& stage);
  static bool stagePulses(const SchedulerRunStage& stage);
  // Only while building, and only for the three states that say something.
  static std::optional<SchedulerBuildStatus> buildStatus(const SchedulerRunStage& stage);
  // "Cancel", "Close", "Dismiss", or nothing while idle.
  static std::optional<std::string> buttonTitle(const SchedulerRunStage& stage);
  // The button is the prominent kind once the run is over.
  static bool buttonIsProminent(const SchedulerRunStage& stage);
  // A click on the dimmed background closes the overlay only once nothing runs.
  static bool backdropDismisses(const SchedulerRunStage& stage);
  static std::string logColor(SchedulerLogEntry::Type type);
  // "Closing in 2s"; nothing while no countdown runs.
  static std::optional<std::string> countdownText(int seconds);
};

}  // namespace quarnel::scheduler

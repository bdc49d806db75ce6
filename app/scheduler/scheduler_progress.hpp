// The shared progress of the scheduled run of the moment, behind the window's progress overlay:
// its stage, one detail line and a log. The executor drives it; once the tests are running the
// overlay counts down and dismisses itself. Main executor only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::scheduler {

struct SchedulerRunStage {
  enum class Kind { idle, preparing, resolvingTests, building, startingTests, completed, failed };
  Kind kind = Kind::idle;
  std::string eventName;  // preparing
  int testCount = 0;      // startingTests, completed
  std::string failure;    // failed

  static SchedulerRunStage idle() { return {}; }
  static SchedulerRunStage preparing(std::string name) { return {Kind::preparing, std::move(name), 0, {}}; }
  static SchedulerRunStage resolvingTests() { return {Kind::resolvingTests, {}, 0, {}}; }
  static SchedulerRunStage building() { return {Kind::building, {}, 0, {}}; }
  static SchedulerRunStage startingTests(int count) { return {Kind::startingTests, {}, count, {}}; }
  static SchedulerRunStage completed(int count) { return {Kind::completed, {}, count, {}}; }
  static SchedulerRunStage failed(std::string text) { return {Kind::failed, {}, 0, std::move(text)}; }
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
  static constexpr int kAutoDismissSeconds = 5;

  SchedulerProgressViewModel(base::Executor& mainExecutor, base::Clock& clock);
  ~SchedulerProgressViewModel();

  base::Observable<bool> isPresented{false};
  base::Observable<int> autoDismissCountdown{0};
  base::Observable<SchedulerRunStage> stage;
  base::Observable<std::string> detailMessage;
  base::Observable<std::vector<SchedulerLogEntry>> log;
  int buildOutputLines() const { return buildOutputLines_; }

  void appendLog(std::string message, SchedulerLogEntry::Type type);
  void beginScheduledRun(const std::string& eventName);
  void beginResolvingTarget(const std::string& description);
  void reportFoundTests(int count);
  void beginBuild(const std::string& projectPath, const std::string& identifier);
  void reportBuildCompleted(const std::string& appName, const std::string& deviceName);
  void reportBuildFailed(const std::string& errorText);
  void beginLaunchingTests(int count);
  void reportTestsStarted(int count);
  // A step that ends the run early: the stage, the detail and an error line all say `text`.
  void fail(const std::string& text);
  // Hides the overlay at once.
  void hide();
  void reset();

  bool autoDismissPending() const { return autoDismissGeneration_ != 0; }
  void cancelAutoDismiss();

 private:
  void tick(std::uint64_t generation);

  base::Executor& main_;
  base::Clock& clock_;
  int buildOutputLines_ = 0;
  std::uint64_t autoDismissGeneration_ = 0;
  std::uint64_t nextGeneration_ = 0;
  std::shared_ptr<SchedulerProgressViewModel*> alive_;
};

// "1 test", "3 tests".
std::string countOfTests(int count);

}  // namespace quarnel::scheduler

// The progress the user sees while agent-authored test files are imported: the stage, a line
// of detail, a time-stamped log, whether the overlay is up and its closing countdown. The
// importer drives it step by step; on its own it follows the two build pipelines, turning
// their states and build output into stage updates and log lines, so the importer never
// relays pipeline progress. Everything runs on the main executor; the pipelines publish on
// the worker that runs them, so `followPipelines` hands their values over to the main
// executor first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_types.hpp"
#include "base/iso8601.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::base {
class Clock;
class Executor;
}  // namespace quarnel::base

namespace quarnel::platform {
class BuildPipelineService;
}

namespace quarnel::agent_bridge {

// Why an import stopped, with the text the user reads.
struct AgentImportError {
  enum class Kind { parseError, importFailed, buildFailed, installFailed, fileNotFound, cancelled };
  Kind kind = Kind::importFailed;
  std::string text;  // none for fileNotFound and cancelled

  static AgentImportError parseError(std::string text) { return {Kind::parseError, std::move(text)}; }
  static AgentImportError importFailed(std::string text) { return {Kind::importFailed, std::move(text)}; }
  static AgentImportError buildFailed(std::string text) { return {Kind::buildFailed, std::move(text)}; }
  static AgentImportError installFailed(std::string text) { return {Kind::installFailed, std::move(text)}; }
  static AgentImportError fileNotFound() { return {Kind::fileNotFound, {}}; }
  static AgentImportError cancelled() { return {Kind::cancelled, {}}; }

  std::string errorDescription() const;
  bool operator==(const AgentImportError&) const = default;
};

// A build error cut to its first 10 lines, with a note of how many more there were.
std::string firstTenLines(const std::string& text);

struct AgentImportStage {
  enum class Kind { idle, detectingFile, parsingTest, importingProject, building, completed, failed };
  Kind kind = Kind::idle;
  std::string text;                   // the file name, the project name or the completion message
  platform::BuildPipelineState pipeline;  // while building
  bool success = false;               // when completed
  std::optional<AgentImportError> error;  // when failed

  static AgentImportStage idle() { return {}; }
  static AgentImportStage detectingFile() { return {Kind::detectingFile, {}, {}, false, {}}; }
  static AgentImportStage parsingTest(std::string fileName) { return {Kind::parsingTest, std::move(fileName), {}, false, {}}; }
  static AgentImportStage importingProject(std::string projectName) {
    return {Kind::importingProject, std::move(projectName), {}, false, {}};
  }
  static AgentImportStage building(platform::BuildPipelineState state) { return {Kind::building, {}, std::move(state), false, {}}; }
  static AgentImportStage completed(bool success, std::string message) {
    return {Kind::completed, std::move(message), {}, success, {}};
  }
  static AgentImportStage failed(AgentImportError error) { return {Kind::failed, {}, {}, false, std::move(error)}; }

  bool operator==(const AgentImportStage&) const = default;
};

class AgentImportProgressModel {
 public:
  static constexpr std::size_t kMaxLogEntries = 250;
  static constexpr std::size_t kDroppedLogEntries = 50;
  static constexpr int kAutoDismissSeconds = 3;

  struct LogEntry {
    enum class Type { info, success, warning, error, buildOutput };
    base::Uuid id;
    base::Date timestamp;
    std::string message;
    Type type = Type::info;
    bool operator==(const LogEntry&) const = default;
  };
  using LogType = LogEntry::Type;

  // `cancelBuilds` stops the build pipelines; it may be empty.
  AgentImportProgressModel(base::Executor& main, const base::Clock& clock, std::function<void()> cancelBuilds = {});
  ~AgentImportProgressModel();
  AgentImportProgressModel(const AgentImportProgressModel&) = delete;
  AgentImportProgressModel& operator=(const AgentImportProgressModel&) = delete;

  base::Observable<AgentImportStage> stage;
  base::Observable<std::string> detailMessage;
  base::Observable<std::vector<LogEntry>> logs;
  base::Observable<bool> isPresented{false};
  base::Observable<int> autoDismissCountdown{0};

  // What the importer calls, in the order of an import.
  void present();
  void fileDetected(const std::string& fileName);
  void parsingStarted(const std::string& fileName);
  void testsParsed(std::size_t count);
  void importStarted(const std::string& projectName);
  void buildStarted(const std::string& projectPath, const std::string& bundleIdentifier);
  void buildCompleted(const std::string& appName, const std::string& simulatorName);
  void reportBuildFailure(const std::string& message);
  void testsStarting(std::size_t count, const std::string& appName);
  void fail(const AgentImportError& error);
  void appendLog(const std::string& message, LogType type);

  // The overlay's controls.
  void cancel();
  void dismiss();
  void hide();
  void reset();
  void startAutoDismiss(int seconds);

  // The pipelines' values, on the main executor; each does nothing unless the stage is building.
  void iosPipelineStateChanged(const platform::BuildPipelineState& state);
  void androidPipelineStateChanged(const platform::AndroidBuildState& state);
  // Either pipeline's output list; only lines past those already handled are looked at.
  void buildOutputChanged(const std::vector<std::string>& lines);

  // Subscribes to both pipelines' state and output for the model's life. Their values are set
  // on the worker that runs a build and handed to the main executor here; subscribe before any
  // build starts.
  void followPipelines(platform::BuildPipelineService& ios, platform::AndroidBuildPipelineService& android);

  // Whether a build output line is worth the user's eye.
  static bool isInformativeBuildLine(const std::string& line);

 private:
  void countdownTick(std::uint64_t generation, int remaining);
  void stopCountdown();

  base::Executor& main_;
  const base::Clock& clock_;
  std::function<void()> cancelBuilds_;
  std::size_t lastBuildOutputCount_ = 0;
  std::uint64_t countdownGeneration_ = 0;
  std::vector<base::Subscription> pipelineSubscriptions_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::agent_bridge

// The values of the iOS build pipeline: the simulator a run chose, the result of a run that
// got the app onto it, the step a run is at with the line progress views show, and the error
// that ends a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace quarnel::platform {

struct SimulatorInfo {
  std::string udid;
  std::string name;
  std::string iosVersion;
  bool operator==(const SimulatorInfo&) const = default;
};

struct BuildPipelineResult {
  SimulatorInfo simulator;
  std::string appName;
  std::string appBundlePath;
  std::string bundleIdentifier;  // the caller's, never read from the built app
};

class BuildPipelineError : public Error {
 public:
  enum class Kind {
    projectNotFound,
    xcodeProjectNotFound,
    noCompatibleSimulator,
    simulatorBootFailed,
    buildFailed,
    installFailed,
    commandFailed,
    noSchemesFound,
    minIOSVersionNotDetected,
    appBundleNotFound,
    cancelled,
  };

  static BuildPipelineError projectNotFound(std::string path) { return {Kind::projectNotFound, std::move(path)}; }
  static BuildPipelineError xcodeProjectNotFound(std::string path) { return {Kind::xcodeProjectNotFound, std::move(path)}; }
  static BuildPipelineError noCompatibleSimulator(std::string minVersion) { return {Kind::noCompatibleSimulator, std::move(minVersion)}; }
  static BuildPipelineError simulatorBootFailed(std::string message) { return {Kind::simulatorBootFailed, std::move(message)}; }
  static BuildPipelineError buildFailed(std::string message) { return {Kind::buildFailed, std::move(message)}; }
  static BuildPipelineError installFailed(std::string message) { return {Kind::installFailed, std::move(message)}; }
  static BuildPipelineError commandFailed(std::string command, std::int32_t exitCode, std::string stderrText) {
    return {Kind::commandFailed, std::move(command), exitCode, std::move(stderrText)};
  }
  static BuildPipelineError noSchemesFound() { return {Kind::noSchemesFound}; }
  static BuildPipelineError minIOSVersionNotDetected() { return {Kind::minIOSVersionNotDetected}; }
  static BuildPipelineError appBundleNotFound() { return {Kind::appBundleNotFound}; }
  static BuildPipelineError cancelled() { return {Kind::cancelled}; }

  Kind kind() const { return kind_; }
  // The path, version or message of the cases that carry one; the command of commandFailed.
  const std::string& payload() const { return payload_; }
  std::int32_t exitCode() const { return exitCode_; }
  const std::string& stderrText() const { return stderr_; }
  const std::string& errorDescription() const { return description_; }

  bool operator==(const BuildPipelineError& other) const {
    return kind_ == other.kind_ && payload_ == other.payload_ && exitCode_ == other.exitCode_ && stderr_ == other.stderr_;
  }

 private:
  BuildPipelineError(Kind kind, std::string payload = {}, std::int32_t exitCode = 0, std::string stderrText = {});
  static std::string describe(Kind kind, const std::string& payload, std::int32_t exitCode, const std::string& stderrText);

  Kind kind_;
  std::string payload_;
  std::int32_t exitCode_;
  std::string stderr_;
  std::string description_;
};

struct BuildPipelineState {
  enum class Step {
    idle,
    extractingMinIOSVersion,
    detectingSimulator,
    bootingSimulator,
    buildingApp,
    extractingAppName,
    installingApp,
    openingSimulator,
    readyToRun,
    failed,
  };

  Step step = Step::idle;
  std::optional<BuildPipelineError> error;  // set exactly when step is failed

  static BuildPipelineState failedWith(BuildPipelineError error) { return {Step::failed, std::move(error)}; }
  std::string progressText() const;
  bool operator==(const BuildPipelineState&) const = default;
};

}  // namespace quarnel::platform

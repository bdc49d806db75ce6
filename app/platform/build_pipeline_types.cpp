#include "app/platform/build_pipeline_types.hpp"

namespace quarnel::platform {

BuildPipelineError::BuildPipelineError(Kind kind, std::string payload, std::int32_t exitCode, std::string stderrText)
    : Error(describe(kind, payload, exitCode, stderrText)),
      kind_(kind),
      payload_(std::move(payload)),
      exitCode_(exitCode),
      stderr_(std::move(stderrText)),
      description_(what()) {}

std::string BuildPipelineError::describe(Kind kind, const std::string& payload, std::int32_t exitCode,
                                         const std::string& stderrText) {
  switch (kind) {
    case Kind::projectNotFound: return "iOS project not found at: " + payload;
    case Kind::xcodeProjectNotFound: return "No .xcodeproj found in: " + payload;
    case Kind::noCompatibleSimulator: return "No simulator found compatible with iOS " + payload + "+";
    case Kind::simulatorBootFailed: return "Failed to boot simulator: " + payload;
    case Kind::buildFailed: return "Build failed: " + payload;
    case Kind::installFailed: return "Failed to install app: " + payload;
    case Kind::commandFailed:
      return "Command '" + payload + "' failed (exit " + std::to_string(exitCode) + "): " + stderrText;
    case Kind::noSchemesFound: return "No build schemes found in project";
    case Kind::minIOSVersionNotDetected: return "Could not detect minimum iOS version from project";
    case Kind::appBundleNotFound: return "Built .app bundle not found";
    case Kind::cancelled: return "Build pipeline was cancelled";
  }
  return {};
}

std::string BuildPipelineState::progressText() const {
  switch (step) {
    case Step::idle: return "Ready";
    case Step::extractingMinIOSVersion: return "Analyzing project requirements...";
    case Step::detectingSimulator: return "Selecting compatible simulator...";
    case Step::bootingSimulator: return "Preparing simulator...";
    case Step::buildingApp: return "Compiling iOS app...";
    case Step::extractingAppName: return "Locating built app...";
    case Step::installingApp: return "Installing app...";
    case Step::openingSimulator: return "Launching Simulator...";
    case Step::readyToRun: return "Ready to run tests";
    case Step::failed: return "Failed: " + (error ? error->errorDescription() : std::string());
  }
  return {};
}

}  // namespace quarnel::platform

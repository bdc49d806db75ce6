// Brings the iOS app under test onto a simulator from nothing but its project folder: shuts
// down running simulators, finds the Xcode project and its minimum iOS version, chooses and
// boots a simulator, builds the app for it, installs it and opens the Simulator application.
// A run publishes its step, a progress line and a capped log of build output. Xcode's tools
// run through the process runner: xcrun at its fixed (overridable) path, xcodebuild by name.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/build_pipeline_types.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/unified_build_pipeline_router.hpp"
#include "base/clock.hpp"
#include "base/observable.hpp"
#include "base/observable_publisher.hpp"

namespace quarnel::platform {

class SimulatorDiscoveryService;
struct SimctlDevice;

// The live device preview, which must let go of a simulator before all are shut down.
class SimulatorPreviewConnection {
 public:
  virtual ~SimulatorPreviewConnection() = default;
  virtual bool isSimulatorConnected() const = 0;
  virtual void disconnect() = 0;
};

// Runs on the caller's thread, a worker; the published values live on the main executor, where
// the window reads them, and every change of them is posted there (the build log's handlers
// run there too). `cancel` may come from any thread and is seen at the run's next check. Every
// wait goes through the injected clock.
class BuildPipelineService {
 public:
  static constexpr std::size_t kMaxLineCharacters = 200;
  static constexpr std::size_t kMaxLines = 500;
  static constexpr std::size_t kTrimmedLines = 100;
  static constexpr std::string_view kDefaultMinimumIOSVersion = "17.0";

  BuildPipelineService(const ProcessRunner& runner, SimulatorDiscoveryService& simulators, base::Clock& clock,
                       SimulatorPreviewConnection& preview, base::Executor& mainExecutor);

  base::Observable<BuildPipelineState> state;
  base::Observable<std::string> progressMessage;
  base::Observable<std::vector<std::string>> buildOutput;
  // The last successful run's result, for any thread: runs go on a worker while the scheduler,
  // the editor's runs and the agent importer read it from the main executor.
  std::optional<BuildPipelineResult> lastResult() const;
  bool isCancelled() const { return isCancelled_; }

  // Throws BuildPipelineError, or base::FileError when the project folder cannot be listed.
  BuildPipelineResult runPipeline(const std::string& projectPath, const std::string& bundleIdentifier,
                                  const std::optional<std::string>& boundSimulatorUDID);
  void cancel();

  // The steps of a run.
  std::string findXcodeProject(const std::string& projectPath) const;
  static std::optional<std::string> firstScheme(const std::string& schemeListOutput);
  std::string detectMinimumIOSVersion(const std::string& xcodeProjectPath);
  SimulatorInfo selectSimulator(const std::string& minVersion, const std::optional<std::string>& boundSimulatorUDID);
  static int compareVersions(const std::string& a, const std::string& b);
  void buildApp(const std::string& xcodeProjectPath, const std::string& udid);
  // The app's display name and its ".app" path below the project directory's products.
  std::pair<std::string, std::string> locateBuiltApp(const std::string& projectDirectory) const;
  void installApp(const std::string& appPath, const std::string& udid, const std::string& bundleIdentifier);
  void openSimulatorApp();
  ShellCommandResult runTool(const std::string& command, const std::vector<std::string>& arguments) const;

  // The log: lines over 200 characters are cut to 200 plus "...", and past 500 lines the
  // oldest 100 go.
  void appendOutput(const std::string& line);
  // Empties the log, and its copy on the main executor.
  void clearOutput();
  void handleStdoutChunk(const std::string& chunk);
  void handleStderrChunk(const std::string& chunk);

 private:
  // The steps of selectSimulator.
  std::string targetRuntimeVersion(const std::string& minVersion);
  std::vector<SimctlDevice> listSimulators(const std::string& minVersion);
  std::optional<SimulatorInfo> boundSimulator(const std::vector<SimctlDevice>& devices, const std::string& boundUDID,
                                              const std::string& minVersion);
  static std::optional<SimulatorInfo> bestIPhone(const std::vector<SimctlDevice>& devices,
                                                 const std::string& targetVersion);

  void preCleanup();
  void bootSimulator(const std::string& udid);
  void checkCancelled();
  void wait(std::chrono::milliseconds duration);

  const ProcessRunner& runner_;
  SimulatorDiscoveryService& simulators_;
  base::Clock& clock_;
  SimulatorPreviewConnection& preview_;
  std::atomic<bool> isCancelled_{false};
  mutable std::mutex lastResultMutex_;
  std::optional<BuildPipelineResult> lastResult_;
  // The log as the run knows it: buildOutput is its copy on the main executor. Written by the
  // run and by the log's handlers on the main executor, which take turns but may meet while
  // the application shuts down.
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  base::Executor& main_;
  base::ObservablePublisher published_{main_};
};

// The pipeline as the unified build router reaches it.
class IOSBuildPipelineAdapter final : public IOSBuildPipeline {
 public:
  explicit IOSBuildPipelineAdapter(BuildPipelineService& service) : service_(service) {}
  IOSBuildResult runPipeline(const std::string& xcodeProjectPath, const std::string& bundleIdentifier,
                             const std::optional<std::string>& simulatorUDID) override;
  void cancel() override { service_.cancel(); }

 private:
  BuildPipelineService& service_;
};

// The command that brings the Simulator application up: "open" on macOS; elsewhere only
// $QUARNEL_OPEN_PATH, since the "open" of other systems opens files instead. Empty: skip.
std::string simulatorAppLauncher();

}  // namespace quarnel::platform

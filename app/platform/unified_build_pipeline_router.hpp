// The one entry that builds and installs the app under test whatever its platform: checks
// the settings that platform needs, runs the iOS or the Android pipeline and returns one
// platform-neutral result; after a successful build it fills the app name into the open
// project's open-app and terminate-app steps.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/platform/target_platform.hpp"
#include "base/error.hpp"

namespace quarnel::platform {

class AndroidBuildPipelineService;
class EmulatorLifecycleManager;

// The project settings a build reads.
struct BuildSettings {
  std::optional<std::string> xcodeProjectPath{};
  std::optional<std::string> bundleIdentifier{};
  std::optional<std::string> simulatorUDID{};
  std::optional<std::string> androidProjectPath{};
  std::optional<std::string> applicationId{};
  std::optional<std::string> avdName{};
};

struct IOSBuildResult {
  std::string simulatorUDID;
  std::string simulatorName;
  std::string appName;
  std::string appBundlePath;
  std::string bundleIdentifier;
};

// The iOS build pipeline (xcodebuild onto a simulator); its errors pass through unchanged.
class IOSBuildPipeline {
 public:
  virtual ~IOSBuildPipeline() = default;
  virtual IOSBuildResult runPipeline(const std::string& xcodeProjectPath, const std::string& bundleIdentifier,
                                     const std::optional<std::string>& simulatorUDID) = 0;
  // Stops a build in progress at its next checkpoint.
  virtual void cancel() = 0;
};

// The open project's step placeholders: replaces "{{APP_NAME}}" in its open-app and
// terminate-app steps and returns how many steps changed.
class AppNamePlaceholderTarget {
 public:
  virtual ~AppNamePlaceholderTarget() = default;
  virtual int resolveAppNamePlaceholders(const std::string& appName) = 0;
};

class UnifiedBuildError : public Error {
 public:
  enum class Kind { missingProjectPath, missingIdentifier };
  UnifiedBuildError(Kind kind, TargetPlatform platform);
  Kind kind() const { return kind_; }
  TargetPlatform platform() const { return platform_; }

 private:
  Kind kind_;
  TargetPlatform platform_;
};

struct UnifiedBuildResult {
  TargetPlatform platform;
  std::string appName;
  std::string deviceName;
  std::string bundleOrApplicationId;
  std::optional<std::string> appBundlePath;
  std::optional<std::string> simulatorUDID;
  std::optional<std::string> apkPath;
  std::optional<std::string> avdName;
  bool operator==(const UnifiedBuildResult&) const = default;
  // What a run's open-app step carries after this build: the app's name on iOS, where apps are
  // opened by name, and the application id on Android.
  const std::string& builtAppIdentifier() const {
    return platform == TargetPlatform::iOS ? appName : bundleOrApplicationId;
  }
};

class UnifiedBuildPipelineRouter {
 public:
  // What the window shows, asked after (and, for the simulator, before) each build; both
  // required: construction fails naming the one missing.
  struct WindowState {
    // The open project whose placeholders a successful build fills; none when nothing is open.
    std::function<AppNamePlaceholderTarget*()> currentProjectProvider;
    // The simulator the live device preview drives, if any.
    std::function<std::optional<std::string>()> currentBoundDevice;
  };

  UnifiedBuildPipelineRouter(IOSBuildPipeline& ios, AndroidBuildPipelineService& android,
                             EmulatorLifecycleManager& emulators, WindowState window);

  std::function<AppNamePlaceholderTarget*()> currentProjectProvider;
  std::function<std::optional<std::string>()> currentBoundDevice;

  // Throws UnifiedBuildError before any pipeline starts, or the pipeline's own error.
  UnifiedBuildResult buildAndPrepare(const BuildSettings& settings, TargetPlatform platform);
  // Stops a build in progress at its next checkpoint, whichever the platform; from any thread.
  void cancel();

 private:
  IOSBuildPipeline& ios_;
  AndroidBuildPipelineService& android_;
  EmulatorLifecycleManager& emulators_;
};

}  // namespace quarnel::platform

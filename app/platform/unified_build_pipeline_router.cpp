/*
 * Routes a build to the iOS or the Android pipeline and maps the answer onto one result type.
 * Settings are checked first, so a missing one costs no build, and a pipeline's exception skips
 * the placeholder step, leaving the open project's steps alone. The window's callbacks are asked
 * during each build, so it sees the device and project of that moment. The pipelines and the
 * emulator manager are held by reference and must outlive the router.
 */
#include "app/platform/unified_build_pipeline_router.hpp"

#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"

#include <utility>

namespace quarnel::platform {
namespace {

std::string describe(UnifiedBuildError::Kind kind, TargetPlatform platform) {
  if (kind == UnifiedBuildError::Kind::missingProjectPath) return std::string(displayName(platform)) + " project path not configured.";
  return platform == TargetPlatform::iOS ? "iOS Bundle Identifier not configured." : "Android Application ID not configured.";
}

}  // namespace

UnifiedBuildError::UnifiedBuildError(Kind kind, TargetPlatform platform)
    : Error(describe(kind, platform)), kind_(kind), platform_(platform) {}

UnifiedBuildPipelineRouter::UnifiedBuildPipelineRouter(IOSBuildPipeline& ios, AndroidBuildPipelineService& android,
                                                       EmulatorLifecycleManager& emulators, WindowState window)
    : currentProjectProvider(std::move(window.currentProjectProvider)),
      currentBoundDevice(std::move(window.currentBoundDevice)),
      ios_(ios),
      android_(android),
      emulators_(emulators) {
  // Tests the members, because the functions in `window` have already been moved out.
  if (!currentProjectProvider) throw Error("UnifiedBuildPipelineRouter needs a currentProjectProvider");
  if (!currentBoundDevice) throw Error("UnifiedBuildPipelineRouter needs a currentBoundDevice");
}

void UnifiedBuildPipelineRouter::cancel() {
  // Both pipelines are told to stop, since the router keeps no record of which one is running.
  ios_.cancel();
  android_.cancel();
}

UnifiedBuildResult UnifiedBuildPipelineRouter::buildAndPrepare(const BuildSettings& settings, TargetPlatform platform) {
  UnifiedBuildResult result{platform, {}, {}, {}, {}, {}, {}, {}};
  if (platform == TargetPlatform::iOS) {
    // The path is checked before the identifier, so when both are absent the error names the path.
    if (!settings.xcodeProjectPath) throw UnifiedBuildError(UnifiedBuildError::Kind::missingProjectPath, platform);
    if (!settings.bundleIdentifier) throw UnifiedBuildError(UnifiedBuildError::Kind::missingIdentifier, platform);
    std::optional<std::string> udid;
    // An empty UDID counts as none: with "" in the settings and "SIM-1" bound, the build goes to
    // "SIM-1". With neither, the pipeline receives nullopt.
    if (settings.simulatorUDID && !settings.simulatorUDID->empty()) udid = settings.simulatorUDID;
    else if (currentBoundDevice) udid = currentBoundDevice();
    auto built = ios_.runPipeline(*settings.xcodeProjectPath, *settings.bundleIdentifier, udid);
    result.appName = built.appName;
    result.deviceName = built.simulatorName;
    result.bundleOrApplicationId = built.bundleIdentifier;
    result.appBundlePath = built.appBundlePath;
    result.simulatorUDID = built.simulatorUDID;
  } else {
    if (!settings.androidProjectPath) throw UnifiedBuildError(UnifiedBuildError::Kind::missingProjectPath, platform);
    if (!settings.applicationId) throw UnifiedBuildError(UnifiedBuildError::Kind::missingIdentifier, platform);
    auto built = android_.runPipeline(*settings.androidProjectPath, *settings.applicationId);
    // The settings' name wins. Otherwise the running emulator is looked up after the pipeline
    // returns, so the answer reflects what runs by then.
    std::string device = settings.avdName ? *settings.avdName
                                          : emulators_.runningEmulatorName().value_or("Android Emulator");
    // The application id doubles as the app name here, so it is also what fills the placeholders
    // below.
    result.appName = *settings.applicationId;
    result.deviceName = device;
    result.bundleOrApplicationId = built.applicationId;
    result.apkPath = built.apkPath;
    result.avdName = device;
  }
  // Tested again because this public member can be reassigned after construction. The provider may
  // also return null when no project is open.
  if (currentProjectProvider) {
    if (auto* project = currentProjectProvider()) (void)project->resolveAppNamePlaceholders(result.appName);
  }
  return result;
}

}  // namespace quarnel::platform

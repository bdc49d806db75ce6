// The importer's builds and devices over the application's own build pipelines and platform
// configuration. A build, a boot or an emulator start blocks for as long as it takes, so each
// runs on a worker of its own, one at a time, and its answer comes back on the main executor;
// the configuration's fields are only touched on the main executor.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/agent_bridge/agent_test_importer.hpp"
#include "base/lifetime.hpp"

namespace quarnel::base {
class SerialQueue;
}

namespace quarnel::platform {
class AndroidBuildPipelineService;
class BuildPipelineService;
class PlatformConfigurationService;
}  // namespace quarnel::platform

namespace quarnel::agent_bridge {

class PlatformImportBuilds final : public ImportBuilds {
 public:
  struct Services {
    base::Executor& main;
    platform::BuildPipelineService& ios;
    platform::AndroidBuildPipelineService& android;
    platform::PlatformConfigurationService& configuration;
    // The simulator the live device preview drives; none when it drives none or another kind.
    std::function<std::optional<std::string>()> currentBoundDevice{};
    // The simulator the device preview has selected, and how it is told a new one.
    std::function<std::optional<std::string>()> previewSelectedSimulator{};
    std::function<void(const std::string& udid)> selectPreviewSimulator{};
    // Told, on the main executor, what a successful build made, as a run's open-app step names
    // it: the app's name on iOS, the application id on Android. Required.
    std::function<void(core::TargetPlatform, const std::string& app)> builtApp{};
  };

  // Throws when `builtApp` is missing.
  explicit PlatformImportBuilds(Services services);
  ~PlatformImportBuilds() override;

  void buildIOS(const std::string& projectPath, const std::string& bundleIdentifier,
                const std::optional<std::string>& simulatorUDID,
                std::function<void(base::Expected<IOSBuilt, std::string>)> done) override;
  void buildAndroid(const std::string& projectPath, const std::string& applicationId,
                    std::function<void(base::Expected<AndroidBuilt, std::string>)> done) override;
  void ensureDeviceReady(core::TargetPlatform platform, std::function<void(bool)> done) override;
  std::optional<std::string> boundSimulatorUDID() override;
  std::optional<std::string> lastIOSAppName() override;
  void selectPlatform(core::TargetPlatform platform) override;
  void adoptBuiltSimulator(const IOSBuilt& built) override;

  // Stops a build in progress at its next checkpoint, whichever the platform.
  void cancelBuilds();

 private:
  // Runs `work` on the worker and hands its value to `done` on the main executor, unless this
  // object has gone by then.
  template <typename T>
  void onWorker(std::function<T()> work, std::function<void(T)> done);

  Services services_;
  base::Lifetime lifetime_;
  std::unique_ptr<base::SerialQueue> worker_;
};

}  // namespace quarnel::agent_bridge

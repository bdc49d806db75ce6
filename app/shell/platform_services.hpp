// The composition root's platform groups. DeviceListServices is made first, as soon as the
// claims registry exists and before the coordinator starts: the process runner and the three
// device lists that show which instance holds each device (simulators, emulators, physical
// devices), so that the hardware-claim watcher's first reading of the holders, at its start,
// reaches them. PlatformServices is made just after analytics: the local inference engines with
// their registry and setup manager, then the command router and the platform configuration
// over the device lists. DeviceServices comes once the data folders exist: the device agent's
// service, the claim broker, the two build pipelines with their router, the screen capture
// service and the sleep observer.
//
// Main executor only, except where a service's own header says otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/environment/http_transport.hpp"
#include "app/platform/unified_build_pipeline_router.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::environment {
class AnalyticsClient;
}
namespace quarnel::instances {
class ClaimsRegistry;
}
namespace quarnel::inference {
class LocalModelRegistry;
class LocalSupportManager;
}  // namespace quarnel::inference
namespace quarnel::agent_device {
class AgentLifecycleService;
class PhysicalDeviceService;
}  // namespace quarnel::agent_device
namespace quarnel::injection {
class AnalysisViewModel;
class DiscoveryServiceClaimBroker;
class PreviewConnectionViewModel;
}
namespace quarnel::platform {
class AndroidBuildPipelineService;
class BuildPipelineService;
class EmulatorLifecycleManager;
class IOSBuildPipelineAdapter;
class PlatformCommandRouter;
class PlatformConfigurationService;
class ProcessRunner;
class SimulatorPreviewConnection;
struct DelayConfiguration;
class SimulatorDiscoveryService;
class UnifiedBuildPipelineRouter;
namespace direct_stream {
class DeviceFreezeProbe;
class ScreenCaptureService;
class SystemSleepObserver;
class SystemSleepSignal;
class WakeRecoveryTarget;
}  // namespace direct_stream
}  // namespace quarnel::platform

namespace quarnel::shell {

struct DeviceListInputs {
  base::Executor& main;
  base::Clock& clock;
  instances::ClaimsRegistry& claims;
};

// Making these runs no tool and reads no file: each list first asks the tools, or re-reads its
// holders, when it is told to.
class DeviceListServices {
 public:
  explicit DeviceListServices(DeviceListInputs inputs);
  ~DeviceListServices();
  DeviceListServices(const DeviceListServices&) = delete;
  DeviceListServices& operator=(const DeviceListServices&) = delete;

  const platform::ProcessRunner& processRunner() const { return *runner_; }
  platform::SimulatorDiscoveryService& simulators() { return *simulators_; }
  platform::EmulatorLifecycleManager& emulators() { return *emulators_; }
  agent_device::PhysicalDeviceService& physicalDevices() { return *physicalDevices_; }

 private:
  std::unique_ptr<platform::ProcessRunner> runner_;
  std::unique_ptr<platform::SimulatorDiscoveryService> simulators_;
  std::unique_ptr<platform::EmulatorLifecycleManager> emulators_;
  std::unique_ptr<agent_device::PhysicalDeviceService> physicalDevices_;
};

struct PlatformInputs {
  std::filesystem::path baseRoot;
  std::shared_ptr<base::Executor> mainExecutor;
  std::shared_ptr<base::Clock> clock;
  std::shared_ptr<environment::HttpTransport> transport;
  instances::ClaimsRegistry& claims;
  DeviceListServices& deviceLists;
  // The signed-in user's ID token, for the local models' manifest.
  std::function<std::optional<std::string>()> idToken;
};

class PlatformServices {
 public:
  explicit PlatformServices(PlatformInputs inputs);
  ~PlatformServices();
  PlatformServices(const PlatformServices&) = delete;
  PlatformServices& operator=(const PlatformServices&) = delete;

  // A launch task: simulators and emulators an earlier run of the program booted and left
  // behind (no window claims them, and the simulator is not the one the settings name) are shut
  // down once the launch has returned. `runAfterLaunch` is where the task starts (none: the main
  // loop); there it only reads the simulator to keep, and the pass itself, with its device
  // tools and its waits for an emulator to stop, runs on a worker queue of its own, so the main
  // loop never waits on it. `finished`, when given, is posted to the main loop after the pass.
  void shutDownOrphanedDevicesAfterLaunch(const std::function<void(std::function<void()>)>& runAfterLaunch = nullptr,
                                          std::function<void()> finished = nullptr);
  // A launch task not yet run stays unrun; a pass under way is waited for.
  void stop() { lifetime_.end(); }

  const std::shared_ptr<inference::LocalModelRegistry>& localModels() const { return localModels_; }
  // The manager behind the local-inference settings.
  const std::shared_ptr<inference::LocalSupportManager>& localSupport() const { return localSupport_; }
  // The device lists' runner and lists, made before this group.
  const platform::ProcessRunner& processRunner() const { return deviceLists_.processRunner(); }
  const platform::DelayConfiguration& delays() const { return *delays_; }
  platform::PlatformCommandRouter& commandRouter() { return *router_; }
  platform::SimulatorDiscoveryService& simulators() { return deviceLists_.simulators(); }
  platform::EmulatorLifecycleManager& emulators() { return deviceLists_.emulators(); }
  platform::PlatformConfigurationService& configuration() { return *configuration_; }

 private:
  base::Executor& main_;
  instances::ClaimsRegistry& claims_;
  DeviceListServices& deviceLists_;
  std::shared_ptr<inference::LocalModelRegistry> localModels_;
  std::shared_ptr<inference::LocalSupportManager> localSupport_;
  std::unique_ptr<platform::DelayConfiguration> delays_;
  std::unique_ptr<platform::PlatformCommandRouter> router_;
  std::unique_ptr<platform::PlatformConfigurationService> configuration_;
  base::Lifetime lifetime_;
  // Made after the services the orphaned-device pass uses, so it ends (waiting for a pass under
  // way) before they do.
  std::unique_ptr<base::SerialQueue> orphanPass_;
};

struct DeviceInputs {
  base::Executor& main;
  base::Clock& clock;
  PlatformServices& platform;
  DeviceListServices& deviceLists;
  environment::AnalyticsClient& analytics;
  // Where the iOS device agent's build ships.
  std::optional<std::filesystem::path> resourceDirectory;
  // Sleep and wake notices; none: the sleep observer is not made.
  std::shared_ptr<platform::direct_stream::SystemSleepSignal> sleepSignal;
  // What drops its device before a system sleep and binds it again after: the engine's active
  // target, made later; none until then.
  std::function<platform::direct_stream::WakeRecoveryTarget*()> wakeTarget;
  // The live preview and its connection (main executor), made later, which an iOS build's
  // pre-cleanup disconnects before it shuts every simulator down; none while they are not made
  // or the graph has no window. Required.
  std::function<injection::AnalysisViewModel*()> preview;
  std::function<injection::PreviewConnectionViewModel*()> previewConnection;
  // The open project a build fills the app name into, and the preview's simulator; required.
  platform::UnifiedBuildPipelineRouter::WindowState buildWindow;
};

class DeviceServices {
 public:
  explicit DeviceServices(DeviceInputs inputs);
  ~DeviceServices();
  DeviceServices(const DeviceServices&) = delete;
  DeviceServices& operator=(const DeviceServices&) = delete;

  // Stops the sleep observer, once; whether this call stopped it.
  bool stop();

  // The device lists' physical devices, made before this group.
  agent_device::PhysicalDeviceService& physicalDevices() { return physicalDevices_; }
  // Makes the device agent's service; the engine makes its one at the first iOS activation.
  std::shared_ptr<agent_device::AgentLifecycleService> makeAgentLifecycleService() const { return makeAgentLifecycle_(); }
  injection::DiscoveryServiceClaimBroker& claimBroker() { return *claimBroker_; }
  // The two build pipelines, whose progress the window shows while a session prepares a device.
  platform::BuildPipelineService& iosBuilds() { return *iosBuilds_; }
  platform::AndroidBuildPipelineService& androidBuilds() { return *androidBuilds_; }
  platform::UnifiedBuildPipelineRouter& buildRouter() { return *buildRouter_; }
  platform::direct_stream::ScreenCaptureService& screenCapture() { return *screenCapture_; }
  platform::direct_stream::SystemSleepObserver* sleepObserver() { return sleepObserver_.get(); }

 private:
  agent_device::PhysicalDeviceService& physicalDevices_;
  std::function<std::shared_ptr<agent_device::AgentLifecycleService>()> makeAgentLifecycle_;
  std::unique_ptr<injection::DiscoveryServiceClaimBroker> claimBroker_;
  std::unique_ptr<platform::SimulatorPreviewConnection> previewOnMain_;
  std::unique_ptr<platform::BuildPipelineService> iosBuilds_;
  std::unique_ptr<platform::IOSBuildPipelineAdapter> iosBuildAdapter_;
  std::unique_ptr<platform::AndroidBuildPipelineService> androidBuilds_;
  std::unique_ptr<platform::UnifiedBuildPipelineRouter> buildRouter_;
  std::unique_ptr<platform::direct_stream::DeviceFreezeProbe> freezeProbe_;
  std::unique_ptr<platform::direct_stream::ScreenCaptureService> screenCapture_;
  std::unique_ptr<platform::direct_stream::SystemSleepObserver> sleepObserver_;
  bool sleepObserverStopped_ = false;
};

}  // namespace quarnel::shell

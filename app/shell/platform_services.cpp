/*
 * Builds the platform side in three layers: the device lists with their process runner, the
 * platform services over them (local models, command router, configuration), and the device
 * services over both (agent, builds, screen capture, sleep handling). Upper layers borrow from
 * lower ones by reference or plain pointer, so the lower ones must live longer, and each
 * constructor makes a part before whatever borrows it. Worker threads reach main-loop state by
 * posting to the main executor or by asking it and waiting.
 */
#include "app/shell/platform_services.hpp"

#include <utility>

#include "app/agent_device/agent_lifecycle_service.hpp"
#include "app/agent_device/physical_device_service.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/inference/local/claude_subscription_engine.hpp"
#include "app/inference/local/local_support_manager.hpp"
#include "app/inference/local/ollama_inference_engine.hpp"
#include "app/inference/local_engines.hpp"
#include "app/injection/analysis_view_model.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/injection/target_claim_broker.hpp"
#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/direct_stream/device_freeze_probe.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/direct_stream/wake_recovery.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/unified_build_pipeline_router.hpp"
#include "app/shell/internal/adapters.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::shell {

namespace {

// The live preview as an iOS build's pre-cleanup reaches it from the device queue: it is asked
// and disconnected on the main executor, where it lives. A main loop that does not answer in
// time (it is shutting down) counts as no preview.
class PreviewOnMain final : public platform::SimulatorPreviewConnection {
 public:
  // Takes getters rather than the view models, so each question finds the one that exists at that
  // moment, or null when there is none.
  PreviewOnMain(base::Executor& main, std::function<injection::AnalysisViewModel*()> preview,
                std::function<injection::PreviewConnectionViewModel*()> connection)
      : main_(main), preview_(std::move(preview)), connection_(std::move(connection)) {}

  bool isSimulatorConnected() const override {
    return onMain([this] {
      auto* preview = preview_();
      return preview && preview->isSimulatorConnected();
    });
  }
  void disconnect() override {
    (void)onMain([this] {
      if (auto* connection = connection_()) connection->disconnect();
      // The value just satisfies onMain's signature; it is dropped, so a disconnect that got no
      // answer goes unreported.
      return true;
    });
  }

 private:
  // No answer from the main loop becomes false, so isSimulatorConnected() reports no preview
  // instead of failing.
  bool onMain(std::function<bool()> ask) const { return internal::answeredOnMain(main_, std::move(ask)).value_or(false); }

  base::Executor& main_;
  std::function<injection::AnalysisViewModel*()> preview_;
  std::function<injection::PreviewConnectionViewModel*()> connection_;
};

}  // namespace

DeviceListServices::DeviceListServices(DeviceListInputs in)
    : runner_(std::make_unique<platform::ProcessRunner>()),
      simulators_(std::make_unique<platform::SimulatorDiscoveryService>(*runner_, in.claims, in.clock, in.main)),
      emulators_(std::make_unique<platform::EmulatorLifecycleManager>(*runner_, in.claims, in.clock, in.main)),
      physicalDevices_(std::make_unique<agent_device::PhysicalDeviceService>(*runner_, in.claims, in.clock, in.main)) {}

// Defaulted here because destroying the unique_ptr members needs their complete types, which the
// includes above supply.
DeviceListServices::~DeviceListServices() = default;

PlatformServices::PlatformServices(PlatformInputs in)
    : main_(*in.mainExecutor), claims_(in.claims), deviceLists_(in.deviceLists) {
  // The local engines, their registry (which the inference client is given later) and the
  // manager behind the settings, whose resume of a setup left unfinished is a launch task.
  auto ollama = std::make_shared<inference::OllamaInferenceEngine>(in.transport, in.clock,
                                                                   inference::OllamaRuntimeSettings::fromEnvironment());
  auto claude = std::make_shared<inference::ClaudeSubscriptionEngine>(
      in.clock, inference::ClaudeEngineSettings::defaults(in.baseRoot));
  // The registry and the manager below are given the same two engine objects, so both work with
  // one state per engine.
  localModels_ = std::make_shared<inference::LocalModelRegistry>(
      inference::LocalModelRegistry::Dependencies{ollama, claude, in.transport, in.idToken});
  // The machine is judged from /proc/meminfo and /sys/class/drm, unless the settings point elsewhere.
  auto machine = inference::makeSystemHardwareFacts(inference::MachineFactSources::fromEnvironment());
  localSupport_ = std::make_shared<inference::LocalSupportManager>(
      inference::LocalSupportManager::Dependencies{ollama, claude, localModels_, machine, in.mainExecutor});

  base::Clock& clock = *in.clock;
  const auto& runner = deviceLists_.processRunner();
  delays_ = std::make_unique<platform::DelayConfiguration>(base::UserDefaults::standard());
  router_ = std::make_unique<platform::PlatformCommandRouter>(runner, *delays_, clock);
  // Router and configuration refer to each other: the configuration takes the router when made,
  // and the router has no configuration until setConfiguration() below hands it a plain pointer.
  configuration_ = std::make_unique<platform::PlatformConfigurationService>(
      runner, *router_, deviceLists_.simulators(), deviceLists_.emulators(), in.claims);
  router_->setConfiguration(configuration_.get());
}

PlatformServices::~PlatformServices() = default;

// Takes two hops: a task on the main loop reads which simulator to keep, then a worker queue does
// the pass, which may wait long for a device to stop. `finished` comes back on the main executor.
void PlatformServices::shutDownOrphanedDevicesAfterLaunch(const std::function<void(std::function<void()>)>& runAfterLaunch,
                                                          std::function<void()> finished) {
  // Made on first use and kept, so passes from repeated calls queue behind one another instead of
  // running side by side.
  if (!orphanPass_) orphanPass_ = std::make_unique<base::SerialQueue>("orphaned-devices");
  auto task = [this, alive = lifetime_.watch(), finished = std::move(finished)]() mutable {
    if (!alive) return;
    // Read on the main loop, where the configuration lives.
    std::optional<std::string> keep = configuration_->activeSimulatorUDID;
    orphanPass_->post([this, alive, keep = std::move(keep), finished = std::move(finished)] {
      // The pass runs under the lifetime watch, since it uses members of this object. If the
      // services were gone first, it is skipped and `finished` is not called.
      const bool ran = alive.runIfAlive(
          [&] { platform::BootLedger::shutdownOrphans(processRunner(), keep, claims_, emulators()); });
      if (ran && finished) main_.post(finished);
    });
  };
  // Without a launch scheduler the task is posted, so even then the pass does not start inside
  // this call.
  if (runAfterLaunch) {
    runAfterLaunch(std::move(task));
  } else {
    main_.post(std::move(task));
  }
}

DeviceServices::DeviceServices(DeviceInputs in) : physicalDevices_(in.deviceLists.physicalDevices()) {
  auto& platform = in.platform;
  auto& runner = platform.processRunner();
  auto& simulators = platform.simulators();
  auto& emulators = platform.emulators();
  auto& configuration = platform.configuration();
  // Made at the first iOS activation, not at launch: making it finds the agent build, which may
  // unpack the shipped archive, and starts the agent client's I/O thread.
  makeAgentLifecycle_ = [&runner, &simulators, devices = &physicalDevices_, &clock = in.clock,
                         resources = in.resourceDirectory, &configuration] {
    // The factory holds references and pointers into the platform services and device lists, so
    // these must outlive it.
    agent_device::AgentLifecycleService::Dependencies agent;
    agent.runner = &runner;
    agent.simulators = &simulators;
    agent.devices = devices;
    agent.clock = &clock;
    agent.resourceDirectory = resources;
    // Read at each call, so a hostname set after the agent service was made still counts.
    agent.physicalDeviceHostname = [&configuration]() -> std::optional<std::string> {
      return configuration.physicalDeviceHostname;
    };
    return std::make_shared<agent_device::AgentLifecycleService>(std::move(agent));
  };
  claimBroker_ = std::make_unique<injection::DiscoveryServiceClaimBroker>(simulators, physicalDevices_, emulators);

  // Checked before the getters are moved on; an empty one would otherwise throw when first called,
  // in the middle of a build.
  if (!in.preview || !in.previewConnection) throw Error("DeviceServices needs the live preview and its connection");
  previewOnMain_ = std::make_unique<PreviewOnMain>(in.main, std::move(in.preview), std::move(in.previewConnection));
  // The order matters: the iOS pipeline takes the preview wrapper, the adapter takes the pipeline,
  // and the router takes the adapter.
  iosBuilds_ = std::make_unique<platform::BuildPipelineService>(runner, simulators, in.clock, *previewOnMain_, in.main);
  iosBuildAdapter_ = std::make_unique<platform::IOSBuildPipelineAdapter>(*iosBuilds_);
  androidBuilds_ = std::make_unique<platform::AndroidBuildPipelineService>(runner, emulators,
                                                                           platform::JdkPlaces::onLinux(), in.main);
  buildRouter_ = std::make_unique<platform::UnifiedBuildPipelineRouter>(*iosBuildAdapter_, *androidBuilds_, emulators,
                                                                        std::move(in.buildWindow));
  // Asks the pipeline at each call; nullopt until a build has left a result.
  configuration.lastBuildSimulatorUDID = [ios = iosBuilds_.get()]() -> std::optional<std::string> {
    if (!ios->lastResult()) return std::nullopt;
    return ios->lastResult()->simulator.udid;
  };

  auto& analytics = in.analytics;
  // Made before the capture service, whose freezeProbe callback keeps a plain pointer to it.
  freezeProbe_ = std::make_unique<platform::direct_stream::DeviceFreezeProbe>(runner, emulators, in.main);
  screenCapture_ = std::make_unique<platform::direct_stream::ScreenCaptureService>(
      platform::direct_stream::ScreenCaptureService::Dependencies{
          .mainExecutor = in.main,
          .clock = in.clock,
          .currentPlatform = [&configuration] { return configuration.currentPlatform(); },
          .trackError = [&analytics](const std::string& area,
                                     const std::string& code) { analytics.trackError(area, code); },
          .freezeProbe = [probe = freezeProbe_.get()](const std::string& key,
                                                      std::function<void()> done) { probe->probe(key, std::move(done)); },
      });
  // Without a signal there is no observer, and stop() then returns false. Anything added below
  // this line would be skipped too.
  if (!in.sleepSignal) return;
  sleepObserver_ = std::make_unique<platform::direct_stream::SystemSleepObserver>(
      platform::direct_stream::SystemSleepObserver::Dependencies{
          .mainExecutor = in.main,
          .clock = in.clock,
          .signal = *in.sleepSignal,
          .captureService = *screenCapture_,
          .coordinator = std::move(in.wakeTarget),
      });
  sleepObserver_->start();
}

DeviceServices::~DeviceServices() { stop(); }

// True just for the call that stops the observer; later calls, including the destructor's, find
// the flag set and do nothing.
bool DeviceServices::stop() {
  if (!sleepObserver_ || sleepObserverStopped_) return false;
  sleepObserver_->stop();
  sleepObserverStopped_ = true;
  return true;
}

}  // namespace quarnel::shell

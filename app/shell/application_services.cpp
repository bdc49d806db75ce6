#include "app/shell/application_services.hpp"

#include <chrono>
#include <utility>

#include "app/agent_bridge/agent_project_loading.hpp"
#include "app/agent_bridge/agent_services.hpp"
#include "app/agent_bridge/app_name_placeholder.hpp"
#include "app/agent_bridge/coding_client_integration.hpp"
#include "app/agent_bridge/engine_target_devices.hpp"
#include "app/agent_bridge/step_reference_validation.hpp"
#include "app/agent_device/agent_lifecycle_service.hpp"
#include "app/agent_device/physical_device_service.hpp"
#include "app/costs/cost_estimation_service.hpp"
#include "app/costs/engine_cost_scopes.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/runtime_config.hpp"
#include "app/inference/local/claude_subscription_engine.hpp"
#include "app/inference/local/local_support_manager.hpp"
#include "app/inference/local/ollama_inference_engine.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/segmentation_client.hpp"
#include "app/inference/usage_booking.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/injection/target_claim_broker.hpp"
#include "app/instances/auth_refresh_lock.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/hardware_claim_watcher.hpp"
#include "app/instances/launch_guards.hpp"
#include "app/instances/project_presence_registry.hpp"
#include "app/instances/sibling_auth_bridge.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/scheduler/scheduler_progress.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/direct_stream/wake_recovery.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/unified_build_pipeline_router.hpp"
#include "app/automation/run/run_sleep_inhibitor.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/capture/capture_service.hpp"
#include "app/capture/engine_capture_hooks.hpp"
#include "app/history/editor_run_data.hpp"
#include "app/history/engine_run_recorder.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/history/run_data_reset.hpp"
#include "app/history/run_recorder.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_settings.hpp"
#include "app/healing/transcript_store.hpp"
#include "app/shell/engine_services.hpp"
#include "app/automation/automation_command_center.hpp"
#include "app/injection/analysis_view_model.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/shell/internal/adapters.hpp"
#include "app/shell/internal/context_sources.hpp"
#include "app/shell/internal/explore_root.hpp"
#include "app/shell/scheduling_services.hpp"
#include "app/suites/suite_data.hpp"
#include "app/suites/suite_service.hpp"
#include "app/sync/cloud_sync_service.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/vision/vision_service.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::shell {
namespace fs = std::filesystem;

namespace {

void require(bool present, const char* what) {
  if (!present) throw Error(std::string("ApplicationServices needs ") + what);
}

// The editor's runs go to the engine once it exists; before that, and after shut-down, a run
// ends at once. Until the device preview connects a device of its own, a run the user starts
// counts the engine's bound target as the connected device.
class EngineEditorRuns final : public EditorRunEngine {
 public:
  using Runner = std::function<void(const model::TestPtr&, const std::vector<model::TestPtr>&, std::function<void()>)>;
  EngineEditorRuns(base::Executor& main, Runner run, std::function<void()> cancel, std::function<bool()> connected,
                   std::function<bool()> android)
      : main_(main), run_(std::move(run)), cancel_(std::move(cancel)), connected_(std::move(connected)),
        android_(std::move(android)) {}

  void run(const model::TestPtr& test, const std::vector<model::TestPtr>& projectTests,
           std::function<void()> done) override {
    if (!run_) return main_.post(std::move(done));
    run_(test, projectTests, std::move(done));
  }
  void cancel() override {
    if (cancel_) cancel_();
  }
  bool isDeviceConnected() const override { return connected_ && connected_(); }
  std::string platformDisplayName() const override { return android_ && android_() ? "Android" : "iOS"; }

 private:
  base::Executor& main_;
  Runner run_;
  std::function<void()> cancel_;
  std::function<bool()> connected_;
  std::function<bool()> android_;
};

}  // namespace

ApplicationServices::ApplicationServices(ApplicationInputs inputs, LaterWindowServices later)
    : inputs_(std::move(inputs)),
      later_(std::move(later)),
      identity_(inputs_.identity ? *inputs_.identity : instances::InstanceIdentity::current()) {
  require(inputs_.mainExecutor != nullptr, "a main executor");
  require(inputs_.clock != nullptr, "a clock");
  require(inputs_.secretStore != nullptr, "a secret store");
  require(inputs_.transport != nullptr, "an HTTP transport");
  require(static_cast<bool>(inputs_.makeEditor), "a test editor factory");
  // The documented default, picked here rather than by the engine: logind's inhibitor.
  if (!inputs_.sleepInhibitor) inputs_.sleepInhibitor = std::make_shared<automation::LogindIdleInhibitor>();
  // Everything that reads tokens, the coordinator's first sign-in notice included, reads them
  // from this store. Both go back to what they were when this graph ends.
  accessorUninstalls_.push_back(
      [previous = environment::QuarnelKeychain::setStore(inputs_.secretStore)] { environment::QuarnelKeychain::setStore(previous); });
  if (inputs_.serviceEndpoints) {
    accessorUninstalls_.push_back([previous = environment::QuarnelConfig::serviceEndpoints()] {
      environment::QuarnelConfig::setServiceEndpoints(previous);
    });
    environment::QuarnelConfig::setServiceEndpoints(*inputs_.serviceEndpoints);
  }

  try {
    startCoordinator();
    startAnalytics();
    startPlatformConfiguration();
    applyEnvironment();
    makeAccountAndInference();
    startRuntimeConfig();
    shutDownOrphanedDevices();
    makeDataFolders();
    makeDevicesAndBuilds();
    makeCloudSync();
    makeProjects();
    makeDevicePreview();
    makeEngine();
    attachDevicePreview();
    makeScheduling();
    makeAgentServices();
  } catch (...) {
    shutDown();
    uninstallShared();
    throw;
  }
}

ApplicationServices::~ApplicationServices() {
  shutDown();
  uninstallShared();
}

// The process-wide settings this graph changed go back to what they were, in the reverse
// order of setting.
void ApplicationServices::uninstallShared() {
  while (!accessorUninstalls_.empty()) {
    accessorUninstalls_.back()();
    accessorUninstalls_.pop_back();
  }
}

// MARK: start-up

void ApplicationServices::startCoordinator() {
  base::Executor& main = *inputs_.mainExecutor;
  const fs::path root = inputs_.baseRoot;
  center_ = std::make_unique<instances::DistributedNotificationCenter>(root / "Bus", identity_.id.string());
  bus_ = std::make_unique<instances::CrossProcessBus>(*center_, identity_);
  claims_ = std::make_unique<instances::ClaimsRegistry>(root, identity_, *bus_, *inputs_.clock);
  // The account manager comes later in the start-up; a sibling's sign-in reaches it once it
  // exists (the bridge calls on the main executor, where it is made).
  authBridge_ = std::make_unique<instances::SiblingAuthBridge>(*bus_, main, [this] {
    if (auth_) auth_->reloadFromKeychain();
  });
  hardwareWatcher_ = std::make_unique<instances::HardwareClaimWatcher>(
      *bus_, main,
      instances::DeviceHolderRefreshers{
          .refreshSimulatorHolders = [this] { if (simulators_) simulators_->refreshClaimHolders(); },
          .refreshEmulatorHolders = [this] { if (emulators_) emulators_->refreshClaimHolders(); },
          .refreshDeviceHolders = [this] { if (physicalDevices_) physicalDevices_->refreshClaimHolders(); },
      });
  presence_ = std::make_unique<instances::ProjectPresenceRegistry>(
      root, identity_, *bus_, [this] { return coordinator_ && coordinator_->isStarted(); }, *inputs_.clock);

  instances::CoordinatorServices services{
      .baseRoot = [root] { return root; },
      .userRoot = [] { return environment::userDataRoot(); },
      .keychainHoldsTokens =
          [] {
            return environment::QuarnelKeychain::read("idToken").has_value() &&
                   environment::QuarnelKeychain::read("refreshToken").has_value();
          },
      .registry = claims_.get(),
      .bus = bus_.get(),
      .authBridge = authBridge_.get(),
      .hardwareWatcher = hardwareWatcher_.get(),
      .clearProjectPresence =
          [this] {
            noteStopped();
            presence_->clear();
            shutDownSteps_.push_back("presence");
          },
      .probe = inputs_.probe ? inputs_.probe : instances::FilesystemLocalityPrecheck::Probe(
                                                   instances::FilesystemLocalityPrecheck::probeFileSystem),
      .presentAlert = inputs_.presentAlert,
      .announceRunning = [root] { instances::RunningInstances::announce(root); },
      .withdrawRunning = [root] { instances::RunningInstances::withdraw(root); },
  };
  coordinator_ = std::make_unique<instances::MultiInstanceCoordinator>(std::move(services));
  if (!coordinator_->start()) {
    throw LaunchRefusedError("The support folder cannot coordinate several instances; this launch ends.");
  }
}

void ApplicationServices::startAnalytics() {
  analytics_ = std::make_unique<environment::AnalyticsClient>();
  analytics_->start(inputs_.bundle, inputs_.analyticsService, inputs_.crashReporter);
  analytics_->track(environment::AnalyticsEvent::appLaunched, environment::AnalyticsProperties{{"cold_start", true}});
}

void ApplicationServices::startPlatformConfiguration() {
  // The local engines, their registry (which the inference client is given later) and the
  // manager behind the settings, which resumes a setup left unfinished.
  auto ollama = std::make_shared<inference::OllamaInferenceEngine>(
      inputs_.transport, inputs_.clock, inference::OllamaRuntimeSettings::fromEnvironment());
  auto claude = std::make_shared<inference::ClaudeSubscriptionEngine>(
      inputs_.clock, inference::ClaudeEngineSettings::defaults(inputs_.baseRoot));
  localModels_ = std::make_shared<inference::LocalModelRegistry>(
      inference::LocalModelRegistry::Dependencies{ollama, claude, inputs_.transport});
  localSupport_ = std::make_shared<inference::LocalSupportManager>(inference::LocalSupportManager::Dependencies{
      ollama, claude, localModels_, inference::makeSystemHardwareFacts(), inputs_.mainExecutor});
  localSupport_->resumeOnLaunch();

  base::Clock& clock = *inputs_.clock;
  runner_ = std::make_unique<platform::ProcessRunner>();
  delays_ = std::make_unique<platform::DelayConfiguration>(base::UserDefaults::standard());
  router_ = std::make_unique<platform::PlatformCommandRouter>(*runner_, *delays_, clock);
  simulators_ = std::make_unique<platform::SimulatorDiscoveryService>(*runner_, *claims_, clock);
  emulators_ = std::make_unique<platform::EmulatorLifecycleManager>(*runner_, *claims_, clock);
  platformConfiguration_ = std::make_unique<platform::PlatformConfigurationService>(*runner_, *router_, *simulators_,
                                                                                    *emulators_, *claims_);
  router_->setConfiguration(platformConfiguration_.get());
}

void ApplicationServices::applyEnvironment() {
  auto selected = environment::selectedEnvironment();
  std::optional<environment::BootstrapConfig> config =
      inputs_.bootstrap ? inputs_.bootstrap : environment::BootstrapConfigClient::loadAtLaunch(selected);
  const std::string name(environment::rawValue(selected));
  if (!config) {
    // Production always carries its built-in document: without one the build itself is broken.
    if (environment::isProduction(selected)) {
      throw LaunchRefusedError("No bootstrap config for prod and no bundled fallback. Build is broken.");
    }
    environment::QuarnelLogger::error("[Bootstrap] No config available for env=" + name +
                                      ". Connect to network and relaunch, or switch to prod.");
    return;
  }
  environment::QuarnelConfig::configure(*config);
  environment::QuarnelLogger::info("QuarnelAPI configured for env=" + name + " (bootstrap generated " +
                                   config->meta.generatedAt + ")");
  // A document the launch was handed is the caller's; one from the cache or the bundle is
  // fetched anew in a launch task, for the next launch.
  if (!inputs_.bootstrap) refreshBootstrapFor_ = selected;
}

void ApplicationServices::makeAccountAndInference() {
  const fs::path root = inputs_.baseRoot;
  auth_ = environment::QuarnelAuthManager::create({
      .transport = inputs_.transport,
      .clock = inputs_.clock,
      .mainExecutor = inputs_.mainExecutor,
      .bus = std::make_shared<internal::BusAuthEventPublisher>(*bus_),
      .refreshLock = environment::makeDescriptorRefreshLock(
          [root](double timeout) { return instances::AuthRefreshLock::acquire(timeout, root); }),
      .analytics = analytics_.get(),
  });
  identityPool_ = environment::IdentityPoolClient::create(inputs_.transport, inputs_.clock);

  metaTracker_ = std::make_shared<inference::InferenceMetaTracker>(inputs_.mainExecutor);
  inference::BackendClientDependencies backend;
  backend.transport = inputs_.transport;
  backend.identityPoolClient = identityPool_;
  std::weak_ptr<environment::QuarnelAuthManager> weakAuth = auth_;
  backend.refreshTokensCoalesced = [weakAuth] {
    if (auto auth = weakAuth.lock()) auth->refreshTokensCoalesced();
  };
  backend.clock = inputs_.clock;
  // Usage is booked on the main loop, where the cost service lives.
  costs_ = std::make_shared<costs::CostEstimationService>(inputs_.clock, [] { return projects::currentProjectsRoot(); });
  costScopes_ = std::make_shared<costs::EngineCostScopes>(costs_);
  backend.costs = costs_;
  backend.mainExecutor = inputs_.mainExecutor;
  inference::InferenceClient::Dependencies client;
  static_cast<inference::BackendClientDependencies&>(client) = backend;
  client.localModels = localModels_;
  client.metaTracker = metaTracker_;
  client.analytics = analytics_.get();
  inferenceClient_ = inference::InferenceClient::create(std::move(client));
  segmentationClient_ = inference::SegmentationClient::create(backend);
  vision_ = std::make_unique<vision::VisionService>();
}

void ApplicationServices::startRuntimeConfig() {
  runtimeConfig_ = environment::RuntimeConfigClient::create({
      .cacheDirectoryOverride = std::nullopt,
      .transport = inputs_.transport,
      .clock = inputs_.clock,
      .analytics = analytics_.get(),
  });
  // A launch task: nothing on the launch path waits for the network. The task runs on the main
  // loop once the launch has returned, and hands the cache read and the first fetch to a worker
  // of its own, so neither the launch nor the loop waits for the server.
  launchWork_ = std::make_shared<base::SerialQueue>("launch tasks");
  std::weak_ptr<base::SerialQueue> work = launchWork_;
  std::weak_ptr<environment::RuntimeConfigClient> client = runtimeConfig_;
  inputs_.mainExecutor->post([work, client, loop = inputs_.runtimeConfigLoop, bootstrap = refreshBootstrapFor_,
                               transport = inputs_.transport] {
    auto queue = work.lock();
    if (!queue) return;
    // The bootstrap document first: a newer one is validated and cached for the next launch.
    if (bootstrap && transport)
      queue->post([bootstrap, transport] { environment::BootstrapConfigClient::refresh(*bootstrap, *transport); });
    queue->post([client, loop] {
      auto strong = client.lock();
      if (!strong) return;
      if (loop) {
        strong->start();
      } else {
        strong->refresh();
      }
    });
  });
}

// A launch task: simulators and emulators an earlier run of the program booted and left behind
// (no window claims them, and the simulator is not the one the settings name) are shut down,
// once the launch has returned, so the launch itself never waits on the device tools.
void ApplicationServices::shutDownOrphanedDevices() {
  std::weak_ptr<base::SerialQueue> alive = launchWork_;
  inputs_.mainExecutor->post([this, alive] {
    if (alive.expired() || isShutDown_) return;
    platform::BootLedger::shutdownOrphans(*runner_, platformConfiguration_->activeSimulatorUDID, *claims_, *emulators_);
  });
}

void ApplicationServices::makeDataFolders() {
  if (!environment::currentUserId()) {
    if (auto userId = environment::QuarnelAuthManager::storedUserId()) environment::setCurrentUserId(userId);
  }
  environment::migrateSharedDataToUserRoot();
  if (inputs_.migrateLegacyData) inputs_.migrateLegacyData();
  environment::ensureDataDirectories();
}

void ApplicationServices::makeDevicesAndBuilds() {
  base::Clock& clock = *inputs_.clock;
  physicalDevices_ = std::make_unique<agent_device::PhysicalDeviceService>(*runner_, *claims_, clock);
  agent_device::AgentLifecycleService::Dependencies agent;
  agent.runner = runner_.get();
  agent.simulators = simulators_.get();
  agent.devices = physicalDevices_.get();
  agent.clock = &clock;
  agent.resourceDirectory = inputs_.resourceDirectory;
  agent.physicalDeviceHostname = [this] { return platformConfiguration_->physicalDeviceHostname; };
  agentLifecycle_ = std::make_unique<agent_device::AgentLifecycleService>(std::move(agent));
  claimBroker_ =
      std::make_unique<injection::DiscoveryServiceClaimBroker>(*simulators_, *physicalDevices_, *emulators_);

  iosBuilds_ = std::make_unique<platform::BuildPipelineService>(*runner_, *simulators_, clock);
  iosBuildAdapter_ = std::make_unique<platform::IOSBuildPipelineAdapter>(*iosBuilds_);
  androidBuilds_ = std::make_unique<platform::AndroidBuildPipelineService>(*runner_, *emulators_);
  buildRouter_ = std::make_unique<platform::UnifiedBuildPipelineRouter>(*iosBuildAdapter_, *androidBuilds_, *emulators_);
  platformConfiguration_->lastBuildSimulatorUDID = [this]() -> std::optional<std::string> {
    if (!iosBuilds_->lastResult()) return std::nullopt;
    return iosBuilds_->lastResult()->simulator.udid;
  };

  screenCapture_ = std::make_unique<platform::direct_stream::ScreenCaptureService>(
      platform::direct_stream::ScreenCaptureService::Dependencies{
          .mainExecutor = *inputs_.mainExecutor,
          .clock = clock,
          .currentPlatform = [this] { return platformConfiguration_->currentPlatform(); },
          .trackError = [this](const std::string& area,
                               const std::string& code) { analytics_->trackError(area, code); },
          .freezeProbe = {},
      });
  if (inputs_.sleepSignal) {
    sleepObserver_ = std::make_unique<platform::direct_stream::SystemSleepObserver>(
        platform::direct_stream::SystemSleepObserver::Dependencies{
            .mainExecutor = *inputs_.mainExecutor,
            .clock = clock,
            .signal = *inputs_.sleepSignal,
            .captureService = *screenCapture_,
            // The engine's active target drops its device before sleep and binds it again after.
            .coordinator = [this]() -> platform::direct_stream::WakeRecoveryTarget* {
              return engine_ ? &engine_->activeTarget() : nullptr;
            },
        });
    sleepObserver_->start();
  }
}

void ApplicationServices::makeCloudSync() {
  auto apiClient = std::make_shared<sync::CloudSyncAPIClient>(sync::CloudSyncAPIClient::Dependencies{
      .transport = inputs_.transport,
      .networkClient = std::make_shared<environment::QuarnelNetworkClient>(inputs_.transport, auth_),
      .clock = inputs_.clock,
      .idToken = [] { return environment::QuarnelKeychain::read("idToken"); },
      .baseUrl = [] { return environment::QuarnelConfig::httpApiBaseURL(); },
  });
  cloudSyncWorker_ = std::make_shared<base::SerialQueue>("cloud sync");
  cloudSync_ = sync::CloudSyncService::create({
      .mainExecutor = inputs_.mainExecutor,
      .worker = cloudSyncWorker_,
      .clock = inputs_.clock,
      .apiClient = std::move(apiClient),
      .archiver = std::make_shared<sync::ProjectArchiver>(*runner_),
      .storage = std::make_shared<sync::CloudSyncStorage>(),
      .userRoot = {},
  });
  // Sync is on exactly while someone is signed in: every change, and the state at launch once
  // the launch has returned.
  cloudSyncAuthSubscription_ = auth_->isAuthenticatedObservable().subscribe(
      [sync = std::weak_ptr(cloudSync_)](const bool& signedIn) {
        if (auto service = sync.lock()) service->handleAuthChange(signedIn);
      });
  inputs_.mainExecutor->post([sync = std::weak_ptr(cloudSync_), auth = std::weak_ptr(auth_)] {
    auto service = sync.lock();
    auto manager = auth.lock();
    if (service && manager) service->handleAuthChange(manager->isAuthenticated());
  });
}

void ApplicationServices::makeProjects() {
  makeProjectStores();
  makeEditorRuns();
  makeEditor();
  makeRunHistory();
}

void ApplicationServices::makeProjectStores() {
  // Every loader below reports a document written by a newer build here, for the window's alert.
  schemaCenter_ = std::make_unique<model::SchemaCompatibilityCenter>(*inputs_.mainExecutor);
  projectFiles_ = std::make_unique<projects::ProjectFileManager>(
      [] { return projects::currentProjectsRoot(); },
      [this](const fs::path& file, const fs::path& projectsRoot) {
        coordinator_->publishSavedFileBelowRoot(file, projectsRoot);
      });
  projectSettings_ = std::make_unique<projects::ProjectSettingsStorage>(
      [this](const fs::path& file, const fs::path& projectFolder) { coordinator_->publishSavedFile(file, projectFolder); });
  platformConfiguration_->projectSettings = projectSettings_.get();

  capture::CaptureService::Dependencies captureDependencies;
  captureDependencies.mainExecutor = inputs_.mainExecutor;
  captureDependencies.clock = inputs_.clock.get();
  captureService_ = std::make_unique<capture::CaptureService>(std::move(captureDependencies));
  captureService_->screenSizeProvider = [this]() -> std::optional<std::pair<int, int>> {
    if (!engine_) return std::nullopt;
    const auto size = engine_->commandCenter().deviceScreenSize();
    if (!size || size->width < 2 || size->height < 2) return std::nullopt;
    return std::pair{static_cast<int>(size->width), static_cast<int>(size->height)};
  };
  captureHooks_ = std::make_shared<capture::EngineCaptureHooks>(inputs_.mainExecutor, *captureService_);
  historyStorage_ = std::make_unique<history::HistoryStorage>();
  suiteStorage_ = std::make_unique<suites::SuiteStorage>(
      [this](const fs::path& file, const fs::path& projectFolder) { coordinator_->publishSavedFile(file, projectFolder); },
      [this](model::TooNewSchemaError incident) { schemaCenter_->report(std::move(incident)); });
  suiteService_ = std::make_unique<suites::SuiteService>(suites::SuiteService::Services{
      .mainExecutor = inputs_.mainExecutor.get(),
      .storage = suiteStorage_.get(),
      .bus = bus_.get(),
      .track = [this](environment::AnalyticsEvent event,
                      const environment::AnalyticsProperties& properties) { analytics_->track(event, properties); },
      .now = [clock = inputs_.clock] { return clock->now(); },
  });
}

void ApplicationServices::makeEditorRuns() {
  editorRuns_ = std::make_unique<EngineEditorRuns>(
      *inputs_.mainExecutor,
      [this](const model::TestPtr& test, const std::vector<model::TestPtr>& projectTests, std::function<void()> done) {
        if (!engine_ || isShutDown_) return inputs_.mainExecutor->post(std::move(done));
        if (!runWait_) return runTestsOnEngine({test}, projectTests, std::move(done));
        // With a preview the run begins once its connection is usable.
        runWait_->begin(
            [this, test, projectTests, done]() mutable {
              if (!engine_ || isShutDown_) return done();
              if (!settleApp_) return runTestsOnEngine({test}, projectTests, std::move(done));
              settleApp_(test, [this, test, projectTests, done]() mutable {
                // A run stopped while its app was being settled ends there.
                if (!engine_ || isShutDown_ || editor_->currentRunningTest != test) return done();
                runTestsOnEngine({test}, projectTests, std::move(done));
              });
            },
            done, done);
      },
      [this] {
        if (runWait_) runWait_->cancel();
        if (engine_) engine_->cancelRun();
      },
      [this] {
        if (!engine_) return false;
        // A device the preview is still booting or binding counts: the run waits for it.
        if (engine_->activeTarget().current().has_value()) return true;
        return runWait_ && engine_->previewConnection().connectionPhase.value().isBusy();
      },
      [this] { return platformConfiguration_->currentPlatform() == platform::TargetPlatform::android; });
}

void ApplicationServices::makeEditor() {
  templates_ = std::make_unique<templates::UserDefinedInteractionManager>([] { return environment::userDataRoot(); });
  testFilter_ = std::make_unique<history::TestFilterService>();
  // The editor is the interface layer's; the program brings the factory that makes it.
  editor_ = inputs_.makeEditor({
      .mainExecutor = inputs_.mainExecutor.get(),
      .files = projectFiles_.get(),
      .engine = editorRuns_.get(),
      .suites = suiteService_.get(),
      .filter = testFilter_.get(),
      .userDefinedManager = templates_.get(),
      .track = [this](environment::AnalyticsEvent event,
                      const environment::AnalyticsProperties& properties) { analytics_->track(event, properties); },
      // The transcript belongs to the engine's strand, where its incidents are closed.
      .finalizeOpenIncidents =
          [this] {
            if (engine_ && healingTranscriptStore_) engine_->post([store = healingTranscriptStore_.get()] { store->finalizeOpenIncidents(); });
          },
      .deleteCostData = [this](const base::Uuid& testId,
                               const fs::path& projectFolder) { costs_->deleteCostData(testId, projectFolder); },
      // Agent-authored tests name the app "{{APP_NAME}}"; a run the user starts fills in the name
      // of the active platform's last successful build.
      .resolveAppNamePlaceholders =
          [this](const projects::Project& project) {
            auto platform = platformConfiguration_->currentPlatform() == platform::TargetPlatform::android
                                ? core::TargetPlatform::android
                                : core::TargetPlatform::iOS;
            agent_bridge::AppNamePlaceholder::fillFromLastBuild(
                project, platform, [this](core::TargetPlatform built) -> std::optional<std::string> {
                  if (built == core::TargetPlatform::android) {
                    const auto& last = androidBuilds_->lastResult.value();
                    return last ? std::optional(last->applicationId) : std::nullopt;
                  }
                  const auto& last = iosBuilds_->lastResult();
                  return last ? std::optional(last->appName) : std::nullopt;
                });
          },
      .hasStoredActions = [](const fs::path& folder) { return automation::VisualBrainService::hasStoredActions(folder); },
  });
}

void ApplicationServices::makeRunHistory() {
  // The engine's healing writes the transcript; each run's record reads its incidents.
  healingTranscriptStore_ = std::make_unique<healing::SelfHealingTranscriptStore>(*inputs_.clock);
  healingTranscript_ = std::make_unique<internal::TranscriptReader>(*healingTranscriptStore_);
  // The agent bridge comes later in the start-up; records of runs before it exists reach nobody.
  history::RunRecordedListeners listeners;
  listeners.recordTestResult = [this](const history::TestRunRecord& record, const fs::path& projectFolder) {
    if (agentRunReporting_) agentRunReporting_->testRecorded(record, projectFolder);
  };
  listeners.scheduleContextWrite = [this] { scheduleAgentContextWrite(); };
  // Recorded runs may end on the engine's worker; the service lives on the main loop.
  listeners.scheduleDataSync = [main = inputs_.mainExecutor, sync = std::weak_ptr(cloudSync_)](const fs::path& folder) {
    main->post([sync, folder] {
      if (auto service = sync.lock()) service->scheduleDataSync(folder);
    });
  };
  runRecorder_ = std::make_unique<history::RunRecorder>(*historyStorage_, *healingTranscript_, *suiteService_,
                                                        *platformConfiguration_, std::move(listeners),
                                                        [clock = inputs_.clock] { return clock->now(); });
  engineRunRecorder_ = std::make_shared<internal::CaptureSessionRunRecorder>(
      std::make_shared<history::EngineRunRecorder>(*runRecorder_), captureHooks_);
  runDataReset_ = std::make_unique<history::RunDataReset>(history::RunDataReset::Services{
      .history = historyStorage_.get(), .costs = costs_.get(), .suites = suiteService_.get(), .deleteCaptures = {},
      .syncRunData =
          [main = inputs_.mainExecutor, sync = std::weak_ptr(cloudSync_)](const fs::path& project,
                                                                          std::function<void()> done) {
            main->post([sync, project, done = std::move(done)]() mutable {
              auto service = sync.lock();
              if (!service) return done();
              // A failed upload is already the project's status; the reset is done either way.
              service->syncProjectData(project, [done = std::move(done)](std::exception_ptr) { done(); });
            });
          }});
  editorRunData_ = std::make_unique<history::EditorRunData>(*editor_, *runDataReset_);
}

void ApplicationServices::makeEngine() {
  engine_ = std::make_unique<EngineServices>(EngineInputs{
      .mainExecutor = inputs_.mainExecutor,
      .clock = inputs_.clock,
      .claims = *claims_,
      .files = *projectFiles_,
      .settings = *projectSettings_,
      .runner = *runner_,
      .delays = *delays_,
      .router = *router_,
      .platformConfiguration = *platformConfiguration_,
      .simulators = *simulators_,
      .emulators = *emulators_,
      .physicalDevices = *physicalDevices_,
      .builds = *buildRouter_,
      .screenCapture = *screenCapture_,
      .claimBroker = *claimBroker_,
      .inference = inferenceClient_,
      .metaTracker = metaTracker_,
      .segmentation = segmentationClient_,
      .transcript = *healingTranscriptStore_,
      .captureHooks = captureHooks_,
      .runRecorder = engineRunRecorder_,
      .costScopes = costScopes_,
      .analytics = analytics_.get(),
      .lastBuildResult = [this] { return iosBuilds_->lastResult(); },
      .makeAgentLifecycleService =
          [this] {
            agent_device::AgentLifecycleService::Dependencies agent;
            agent.runner = runner_.get();
            agent.simulators = simulators_.get();
            agent.devices = physicalDevices_.get();
            agent.clock = inputs_.clock.get();
            agent.resourceDirectory = inputs_.resourceDirectory;
            agent.physicalDeviceHostname = [this] { return platformConfiguration_->physicalDeviceHostname; };
            return std::make_shared<agent_device::AgentLifecycleService>(std::move(agent));
          },
      .sleepInhibitor = inputs_.sleepInhibitor,
      .outageActive = [this] { return outageActive(); },
      .touchIndicators = inputs_.touchIndicators,
      // The device the application is pointed at, for the published agent context.
      .targetBound =
          [this](const platform::ActiveTarget& target) {
            using Kind = platform::ActiveTarget::Kind;
            if (target.kind == Kind::simulator) deviceSelectionChanged(target.key, std::nullopt);
            if (target.kind == Kind::emulator) deviceSelectionChanged(std::nullopt, target.key);
          },
      .preview = preview_.get(),
  });
}

// --- The device preview ----------------------------------------------------------------------

void ApplicationServices::makeDevicePreview() {
  if (!inputs_.devicePreview) return;
  preview_ = std::make_unique<injection::AnalysisViewModel>(*inputs_.mainExecutor, *inputs_.clock);
  injectionMode_ = injection::EventInjectionModeViewModel::create(
      {.mainExecutor = *inputs_.mainExecutor,
       .currentPlatform = [this] { return platformConfiguration_->currentPlatform(); }});
  runWait_ = std::make_unique<RunConnectionWait>(RunConnectionWait::Dependencies{
      .main = *inputs_.mainExecutor,
      .connection = [this] { return runConnection(); },
      .showAction =
          [this](const std::string& text) {
            if (!engine_) return;
            // The status line is the engine's, written on its strand.
            engine_->post([engine = engine_.get(), text] {
              engine->commandCenter().update(&automation::EngineStatus::currentAction, text);
            });
          },
  });
}

void ApplicationServices::attachDevicePreview() {
  if (!preview_) return;
  injectionMode_->attach(engine_->sharedActiveTarget());
  // A run waiting for the preview's connection starts the moment it is usable.
  auto changed = [this](const auto&) {
    if (runWait_) runWait_->connectionChanged();
  };
  runConnectionSubscriptions_.push_back(preview_->image.subscribe(changed));
  runConnectionSubscriptions_.push_back(injectionMode_->activeMode.subscribe(changed));
  runConnectionSubscriptions_.push_back(injectionMode_->isAgentReady.subscribe(changed));
  runConnectionSubscriptions_.push_back(injectionMode_->isAgentAvailable.subscribe(changed));
  // Once the one connection road has bound a device, the input channel follows its kind.
  previewPhaseSubscription_ = engine_->previewConnection().connectionPhase.subscribe(
      [this](const injection::ConnectionPhase& phase) {
        if (phase.kind == injection::ConnectionPhase::Kind::connected) injectionMode_->autoConnect();
      });
}

RunConnection ApplicationServices::runConnection() const {
  return {.hasFrame = preview_->image.value() != nullptr,
          .mode = injectionMode_->activeMode.value(),
          .agentReady = injectionMode_->isAgentReady.value(),
          .agentAvailable = injectionMode_->isAgentAvailable.value()};
}

void ApplicationServices::runTestsOnEngine(const std::vector<model::TestPtr>& tests,
                                           const std::vector<model::TestPtr>& projectTests, std::function<void()> done) {
  // The scheduler's project is the one its run was prepared for; the editor's otherwise.
  std::optional<fs::path> folder;
  if (scheduling_ && scheduling_->scheduler().currentProjectPath) {
    folder = scheduling_->scheduler().currentProjectPath;
  } else if (editor_->currentProject) {
    folder = editor_->currentProject->path;
  }
  engine_->runTests(tests, projectTests, std::move(folder), std::move(done));
}

void ApplicationServices::makeScheduling() {
  scheduling_ = std::make_unique<SchedulingServices>(SchedulingInputs{*inputs_.mainExecutor, *inputs_.clock, *claims_,
                                                                      *bus_, *coordinator_, *suiteService_,
                                                                      *projectSettings_, *auth_, *templates_,
                                                                      &engine_->runPreparation(),
                                                                      [this] { return outageActive(); }});
  // The run progress follows both build pipelines. They publish on the thread that builds, so
  // each change reaches the progress model by a post to the main loop.
  auto& progress = scheduling_->runProgress();
  progress.cancelBuilds = [ios = iosBuilds_.get(), android = androidBuilds_.get()] {
    ios->cancel();
    android->cancel();
  };
  auto feed = [main = inputs_.mainExecutor, &progress, alive = buildFeedLifetime_.watch()](auto handle) {
    return [main, &progress, alive, handle](const auto& value) {
      main->post([&progress, alive, handle, value] {
        if (alive) (progress.*handle)(value);
      });
    };
  };
  buildFeed_.push_back(iosBuilds_->state.subscribe(feed(&scheduler::SchedulerProgressViewModel::handleBuildPipelineState)));
  buildFeed_.push_back(iosBuilds_->buildOutput.subscribe(feed(&scheduler::SchedulerProgressViewModel::handleBuildOutput)));
  buildFeed_.push_back(androidBuilds_->state.subscribe(feed(&scheduler::SchedulerProgressViewModel::handleAndroidBuildState)));
  buildFeed_.push_back(androidBuilds_->buildOutput.subscribe(feed(&scheduler::SchedulerProgressViewModel::handleBuildOutput)));
  // Until a window installs its own, the executor runs tests through the editor's queue; the
  // window's install routes through the same editor.
  auto& executor = scheduling_->scheduler().executor();
  executor.testProvider = [editor = editor_] { return editor->tests; };
  executor.onExecuteTests = [editor = editor_](const projects::TestList& tests, std::function<void()> done) {
    editor->runTestsAndWait(tests, std::move(done));
  };
  // The window talks to these unless a caller brought its own.
  if (!later_.scheduler) later_.scheduler = &scheduling_->scheduler();
  if (!later_.fileWatcher) later_.fileWatcher = &scheduling_->fileWatcher();
  if (!later_.scheduleMonitor) later_.scheduleMonitor = &scheduling_->scheduleMonitor();
  if (!later_.loadTemplates) later_.loadTemplates = [this] { scheduling_->templates().loadTemplates(); };
  // Until a window offers its project, trigger files find projects by their folders alone.
  scheduling_->fileWatcher().start(nullptr);
}

agent_bridge::WindowAuthoring ApplicationServices::windowAuthoring() { return exploreRoot_->windowAuthoring(); }

void ApplicationServices::scheduleAgentContextWrite() {
  if (agentServices_) agentServices_->context().scheduleWrite();
}

// Library requests edit the window's editor once a window offers one, the root's until then.
std::shared_ptr<projects::ProjectEditor> ApplicationServices::currentProjectEditor() const {
  if (later_.runRequestWatcher && later_.runRequestWatcher->editorProvider) {
    if (auto editor = later_.runRequestWatcher->editorProvider()) return editor;
  }
  return editor_;
}

void ApplicationServices::makeAgentServices() {
  makeExploreRoot();
  makeAgentBridge();
  connectAgentServices();
}

void ApplicationServices::makeExploreRoot() {
  exploreRoot_ = std::make_unique<internal::ExploreRoot>(internal::ExploreRootInputs{
      .main = *inputs_.mainExecutor,
      .clock = *inputs_.clock,
      .engine = *engine_,
      .platformConfiguration = *platformConfiguration_,
      .emulators = *emulators_,
      .simulators = *simulators_,
      .runner = *runner_,
      .settings = *projectSettings_,
      .suites = *suiteService_,
      .costs = *costs_,
      .library = scheduling_->templates(),
      .inference = inferenceClient_,
      .editor = editor_->agentEditor(),
      .projectFolder = [this]() -> std::optional<fs::path> {
        auto editor = currentProjectEditor();
        if (!editor || !editor->currentProject) return std::nullopt;
        return editor->currentProject->path;
      },
      .screenStreaming = preview_ ? std::function<bool()>([preview = preview_.get()] { return preview->isSimulatorConnected(); })
                                  : std::function<bool()>(),
  });
}

void ApplicationServices::makeAgentBridge() {
  contextSources_ = std::make_unique<internal::RootContextSources>(internal::RootContextSources::Inputs{
      .authenticated = auth_->isAuthenticatedObservable(),
      .currentProjectName = [this]() -> std::optional<std::string> {
        auto editor = currentProjectEditor();
        if (!editor || !editor->currentProject) return std::nullopt;
        return editor->currentProject->name;
      },
      .configuration = *platformConfiguration_,
      .simulators = *simulators_,
      .emulators = *emulators_,
      .connected = [this] { return engine_ && engine_->activeTarget().current().has_value(); },
  });
  agentServices_ = std::make_unique<agent_bridge::AgentServices>(agent_bridge::AgentServicesInputs{
      .main = *inputs_.mainExecutor,
      .clock = *inputs_.clock,
      .claims = *claims_,
      .bus = *bus_,
      .scheduler = scheduling_->scheduler(),
      .projectsRoot = [] { return environment::userDataRoot() / "Projects"; },
      .runner = runner_.get(),
      .iosBuilds = iosBuilds_.get(),
      .androidBuilds = androidBuilds_.get(),
      .platformConfiguration = platformConfiguration_.get(),
      .currentBoundDevice = [this]() -> std::optional<std::string> {
        auto target = engine_ ? engine_->activeTarget().current() : std::nullopt;
        if (!target || target->kind != platform::DeviceKind::simulator) return std::nullopt;
        return target->key;
      },
      .contextSources = contextSources_.get(),
      .library = &scheduling_->templates(),
      .editor = [editor = &editor_->agentEditor()]() -> agent_bridge::AgentEditor* { return editor; },
      .projectFiles = projectFiles_.get(),
      .projectSettings = projectSettings_.get(),
      .makeExploreRunner =
          [root = exploreRoot_.get()](agent_bridge::AgentRunFeedbackCenter& feedback, agent_bridge::ContextRefresh& context) {
            return root->makeRunner(feedback, context);
          },
      .devices = std::make_shared<agent_bridge::EngineTargetDevices>(agent_bridge::EngineTargetDevices::Services{
          *inputs_.mainExecutor, *runner_, *simulators_, *emulators_, *platformConfiguration_, engine_->activeTarget(),
          engine_->previewConnection()}),
  });
}

void ApplicationServices::connectAgentServices() {
  if (!later_.agentFeedback) later_.agentFeedback = &agentServices_->feedback();
  if (!later_.agentImporter) later_.agentImporter = agentServices_->importer();
  // Agent runs follow their steps and collect each test's record; a request for a project the
  // window does not show opens it there first, as a trigger file does.
  agentRunReporting_ = agentServices_->runReporting();
  engine_->setRunProgress(agentRunReporting_);
  agentProjects_ = std::make_unique<agent_bridge::AgentProjectLoading>(agent_bridge::AgentProjectLoading::Inputs{
      .files = scheduling_->fileWatcher(),
      .main = *inputs_.mainExecutor,
      .windowMade = [this] { return windowMade_; },
      .shutDown = [this] { return isShutDown_; },
      .gateFinding = [this]() -> std::optional<std::string> {
        return requirementsGate_ ? requirementsGate_() : std::nullopt;
      },
  });
  scheduling_->fileWatcher().projectLoaderInstalled = [projects = agentProjects_.get()] { projects->conditionsChanged(); };
  agentServices_->resolver().projectLoader = [projects = agentProjects_.get()](const std::string& name,
                                                                             std::function<void(bool)> done) {
    projects->load(name, std::move(done));
  };
  agentServices_->resolver().whyNoProjectOpens = [this]() -> std::optional<std::string> {
    // Only while the window's project screen is still to show: once it has, the gate is past.
    if (!windowMade_ || !requirementsGate_ || scheduling_->fileWatcher().projectLoader) return std::nullopt;
    return requirementsGate_();
  };
  // The published context follows sign-in and sign-out; the first value is written as well.
  auto& signedIn = auth_->isAuthenticatedObservable();
  agentServices_->context().authenticationChanged(signedIn.value());
  authContextSubscription_ = signedIn.subscribe([this](const bool& isAuthenticated) {
    if (agentServices_) agentServices_->context().authenticationChanged(isAuthenticated);
  });
  aiSetupQueue_ = std::make_unique<base::SerialQueue>("coding-client setup");
  aiIntegration_ = std::make_unique<agent_bridge::AIIntegrationService>(
      agent_bridge::CodingClientPlaces::current(), *inputs_.mainExecutor, *aiSetupQueue_, *inputs_.clock);
}

void ApplicationServices::deviceSelectionChanged(std::optional<std::string> simulatorUDID,
                                                 std::optional<std::string> avdName) {
  // Only a change reaches the context writer.
  if (!contextSources_ || !contextSources_->select(simulatorUDID, avdName)) return;
  if (agentServices_) agentServices_->context().deviceSelectionChanged(std::move(simulatorUDID), std::move(avdName));
}

void ApplicationServices::startAgentServices() {
  if (agentServices_) agentServices_->start();
}

// MARK: windows

projects::ProjectWindowServices ApplicationServices::windowServices() {
  projects::ProjectWindowServices services;
  projects::ProjectManagerServices& model = services.model;
  model.mainExecutor = inputs_.mainExecutor.get();
  model.files = projectFiles_.get();
  model.bus = bus_.get();
  model.presence = presence_.get();
  model.track = [this](environment::AnalyticsEvent event, const std::optional<environment::AnalyticsProperties>& properties) {
    analytics_->track(event, properties);
  };
  model.trackError = [this](std::string_view area, std::string_view code) { analytics_->trackError(area, code); };
  model.loadProjectSettings = [this](const fs::path& folder) { platformConfiguration_->loadPlatform(folder); };
  model.currentPlatformIsAndroid = [this] {
    return platformConfiguration_->currentPlatform() == platform::TargetPlatform::android;
  };
  model.refreshDeviceClaimHolders = [this] {
    simulators_->refreshClaimHolders();
    emulators_->refreshClaimHolders();
    physicalDevices_->refreshClaimHolders();
  };
  if (later_.scheduler) {
    model.setSchedulerProject = [scheduler = later_.scheduler](const std::optional<fs::path>& folder) {
      scheduler->setProject(folder);
    };
  }
  if (later_.scheduleMonitor) {
    model.clearSchedulePrompts = [monitor = later_.scheduleMonitor](const std::string& name) {
      monitor->clearPromptState(name);
    };
  }
  model.agentImporter = later_.agentImporter;
  model.agentFeedback = later_.agentFeedback;
  model.suites = suiteService_.get();
  model.settingsStorage = projectSettings_.get();
  model.scheduleAgentContextWrite = [this] { scheduleAgentContextWrite(); };
  model.scheduleCloudBackup = [this](const fs::path& folder) { cloudSync_->scheduleBackup(folder); };
  model.removeSyncState = [this](const std::string& name) { cloudSync_->storage().removeState(name); };
  // Agent imports resolve their reuse, template and run-test references before anything is stored.
  model.validateReferences = [this](const std::vector<model::TestPtr>& imported,
                                    const std::vector<model::TestPtr>& existing) {
    auto& library = scheduling_->templates();
    return agent_bridge::StepReferenceValidation::validateReferences(imported, existing, [&library] {
      library.loadTemplates();
      return library.templates();
    });
  };

  services.clock = inputs_.clock.get();
  services.scheduler = later_.scheduler;
  services.scheduleMonitor = later_.scheduleMonitor;
  services.fileWatcher = later_.fileWatcher;
  services.platformConfiguration = platformConfiguration_.get();
  services.agentContextWriter = later_.agentContextWriter;
  services.runRequestWatcher = later_.runRequestWatcher;
  services.loadTemplates = later_.loadTemplates;
  // The window's direct runs of an agent's import wait for the device as agent runs do.
  services.waitForAgentTargetDevice = [this](platform::TargetPlatform platform, const projects::ProjectSettings& settings,
                                             std::function<void(bool)> done) {
    if (!agentServices_) return done(false);
    agentServices_->readiness().waitForAgentTargetDevice(platform, settings, std::move(done));
  };
  return services;
}

std::unique_ptr<projects::ProjectWindow> ApplicationServices::makeWindow() {
  projects::ProjectWindowPeers screen;
  screen.isAuthenticated = &auth_->isAuthenticatedObservable();
  screen.suites = suiteService_.get();
  screen.scheduler = later_.scheduler;
  windowMade_ = true;
  return std::make_unique<projects::ProjectWindow>(windowServices(), editor_, screen);
}

// MARK: shut-down

void ApplicationServices::noteStopped() {
  auto note = [this](const char* name, bool stopped) {
    if (!stopped) return;
    for (const auto& step : shutDownSteps_)
      if (step == name) return;
    shutDownSteps_.push_back(name);
  };
  note("hardwareClaimWatcher", hardwareWatcher_ && !hardwareWatcher_->isStarted());
  note("authBridge", authBridge_ && !authBridge_->isStarted());
  note("bus", bus_ && !bus_->isStarted());
  note("claimsRegistry", claims_ && !claims_->isStarted());
}

void ApplicationServices::shutDown() {
  if (isShutDown_) return;
  isShutDown_ = true;
  // Gives the run-request role back while the claims registry still runs.
  authContextSubscription_ = {};
  // An explore session still running stops waiting on this loop before its worker is joined.
  if (exploreRoot_) exploreRoot_->close();
  // A request still waiting for the window's project screen ends unloaded.
  if (agentProjects_) {
    agentProjects_->conditionsChanged();
    scheduling_->fileWatcher().projectLoaderInstalled = nullptr;
  }
  agentProjects_.reset();
  agentServices_.reset();
  // A run still waiting for its connection ends unrun; the preview stops asking the device.
  previewPhaseSubscription_ = {};
  runConnectionSubscriptions_.clear();
  if (runWait_) runWait_->cancel();
  if (preview_) preview_->cancelScreenshotPolling();
  // A running test is cancelled and gives its claims back while the registry still runs.
  if (engine_) engine_->shutDown();
  if (coordinator_) coordinator_->stop();
  noteStopped();
  if (sleepObserver_) {
    sleepObserver_->stop();
    shutDownSteps_.push_back("sleepObserver");
  }
  if (runtimeConfig_) runtimeConfig_->stop();
  // Cloud sync hears no more sign-in changes, and a transfer in flight ends (bounded by its
  // time-out) while the service is still alive, so the worker is never torn down by its own task.
  cloudSyncAuthSubscription_ = {};
  if (cloudSyncWorker_) cloudSyncWorker_->waitUntilIdle();
  // Waits for a fetch in flight (bounded by its timeout); the loop it may have started has
  // been told to stop.
  launchWork_.reset();
}

}  // namespace quarnel::shell

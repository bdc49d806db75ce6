#include "app/shell/application_services.hpp"

#include <utility>

#include "app/agent_bridge/agent_services.hpp"
#include "app/agent_bridge/step_reference_validation.hpp"
#include "app/agent_device/physical_device_service.hpp"
#include "app/automation/engine_context.hpp"
#include "app/automation/run/run_sleep_inhibitor.hpp"
#include "app/capture/engine_capture_hooks.hpp"
#include "app/history/run_record.hpp"
#include "app/agent_bridge/agent_run_reporting.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/inference/local/local_support_manager.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/instances/project_presence_registry.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/project_settings_devices.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_settings.hpp"
#include "app/shell/account_services.hpp"
#include "app/shell/agent_group.hpp"
#include "app/shell/editor_runs.hpp"
#include "app/shell/engine_services.hpp"
#include "app/shell/instance_services.hpp"
#include "app/shell/internal/adapters.hpp"
#include "app/shell/platform_services.hpp"
#include "app/shell/preview_services.hpp"
#include "app/shell/project_services.hpp"
#include "app/shell/scheduling_services.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/injection/analysis_view_model.hpp"
#include "app/suites/suite_service.hpp"
#include "app/sync/cloud_sync_service.hpp"
#include "app/sync/cloud_sync_view_model.hpp"
#include "app/vision/image_utils.hpp"
#include "base/log.hpp"

namespace quarnel::shell {
namespace fs = std::filesystem;

namespace {

void require(bool present, const char* what) {
  if (!present) throw Error(std::string("ApplicationServices needs ") + what);
}

}  // namespace

ApplicationServices::ApplicationServices(ApplicationInputs inputs, LaterWindowServices later)
    : inputs_(std::move(inputs)), later_(std::move(later)) {
  require(inputs_.mainExecutor != nullptr, "a main executor");
  require(inputs_.clock != nullptr, "a clock");
  require(inputs_.secretStore != nullptr, "a secret store");
  require(inputs_.transport != nullptr, "an HTTP transport");
  require(static_cast<bool>(inputs_.makeEditor), "a test editor factory");
  require(static_cast<bool>(inputs_.presentAlert), "a way to show why a launch is refused");
  // The documented default, picked here rather than by the engine: logind's inhibitor.
  if (!inputs_.sleepInhibitor) inputs_.sleepInhibitor = std::make_shared<automation::LogindIdleInhibitor>();
  if (!inputs_.runAfterLaunch)
    inputs_.runAfterLaunch = [main = inputs_.mainExecutor](std::function<void()> task) { main->post(std::move(task)); };
  // Everything that reads tokens, the coordinator's first sign-in notice included, reads them
  // from this store.
  const environment::QuarnelKeychain keychain(inputs_.secretStore);
  auto idToken = [keychain] { return keychain.read("idToken"); };

  base::Executor& main = *inputs_.mainExecutor;
  base::Clock& clock = *inputs_.clock;
  try {
    instances_ = std::make_unique<InstanceServices>(InstanceInputs{
        .baseRoot = inputs_.baseRoot,
        .identity = inputs_.identity ? *inputs_.identity : instances::InstanceIdentity::current(),
        .main = main,
        .clock = clock,
        .probe = inputs_.probe,
        .presentAlert = inputs_.presentAlert,
        .keychainHoldsTokens = [keychain] { return keychain.holdsSession(); },
        // A sibling's sign-in reaches the account once it exists (the bridge calls on the main
        // executor, where it is made).
        .reloadSignIn = [this] { if (account_) account_->auth().reloadFromKeychain(); },
        // The device lists exist from before the coordinator's start to after its stop.
        .refreshDeviceHolders = {
            .refreshSimulatorHolders = [this] { deviceLists_->simulators().refreshClaimHolders(); },
            .refreshEmulatorHolders = [this] { deviceLists_->emulators().refreshClaimHolders(); },
            .refreshDeviceHolders = [this] { deviceLists_->physicalDevices().refreshClaimHolders(); },
        },
    });
    // Made between the registry they read and the start, whose claim watcher reads the holders
    // into them at once; making them starts nothing, so a refused launch still ends first.
    deviceLists_ = std::make_unique<DeviceListServices>(
        DeviceListInputs{.main = main, .clock = clock, .claims = instances_->claims()});
    instances_->start();
    startAnalytics();
    platform_ = std::make_unique<PlatformServices>(PlatformInputs{
        .baseRoot = inputs_.baseRoot,
        .mainExecutor = inputs_.mainExecutor,
        .clock = inputs_.clock,
        .transport = inputs_.transport,
        .claims = instances_->claims(),
        .deviceLists = *deviceLists_,
        .idToken = idToken,
    });
    // The launch tasks, each made at its place in the launch and in this order; none runs before
    // the launch has returned, so a launch that stops on its bootstrap document runs none.
    launchTask("resume local support", [localSupport = std::weak_ptr(platform_->localSupport())] {
      if (auto manager = localSupport.lock()) manager->resumeOnLaunch();
    });
    platform_->shutDownOrphanedDevicesAfterLaunch(
        [this](std::function<void()> task) { launchTask("shut down orphaned devices", std::move(task)); });
    applyEnvironment();
    account_ = std::make_unique<AccountServices>(AccountInputs{
        .baseRoot = inputs_.baseRoot,
        .mainExecutor = inputs_.mainExecutor,
        .clock = inputs_.clock,
        .transport = inputs_.transport,
        .secretStore = inputs_.secretStore,
        .endpoints = inputs_.serviceEndpoints,
        .bus = instances_->bus(),
        .analytics = *analytics_,
        .localModels = platform_->localModels(),
        .runtimeConfigLoop = inputs_.runtimeConfigLoop,
        .refreshBootstrapFor = refreshBootstrapFor_,
        .runAfterLaunch = [this](std::function<void()> task) { launchTask("refresh the bootstrap document", std::move(task)); },
    });
    makeDataFolders();
    devices_ = std::make_unique<DeviceServices>(DeviceInputs{
        .main = main,
        .clock = clock,
        .platform = *platform_,
        .deviceLists = *deviceLists_,
        .analytics = *analytics_,
        .resourceDirectory = inputs_.resourceDirectory,
        .sleepSignal = inputs_.sleepSignal,
        // The engine's active target drops its device before sleep and binds it again after.
        .wakeTarget = [this]() -> platform::direct_stream::WakeRecoveryTarget* {
          return engine_ ? &engine_->activeTarget() : nullptr;
        },
        .preview = [this]() -> injection::AnalysisViewModel* { return preview_ ? &preview_->analysis() : nullptr; },
        .previewConnection = [this]() -> injection::PreviewConnectionViewModel* {
          return engine_ ? &engine_->previewConnection() : nullptr;
        },
        .buildWindow = {
            .currentProjectProvider =
                [target = std::make_shared<internal::OpenProjectAppName>(
                     main, [this] { return projects_ ? projects_->editor() : nullptr; })]() -> platform::AppNamePlaceholderTarget* {
                  return target.get();
                },
            // Builds run on the device queue; the engine's target is read on the main executor.
            .currentBoundDevice = [this, &main]() -> std::optional<std::string> {
              return internal::answeredOnMain<std::optional<std::string>>(main, [this]() -> std::optional<std::string> {
                       if (!engine_) return std::nullopt;
                       auto target = engine_->activeTarget().current();
                       if (!target || target->kind != platform::ActiveTarget::Kind::simulator) return std::nullopt;
                       return target->key;
                     }).value_or(std::nullopt);
            },
        },
    });
    projects_ = std::make_unique<ProjectServices>(ProjectInputs{
        .mainExecutor = inputs_.mainExecutor,
        .clock = inputs_.clock,
        .transport = inputs_.transport,
        .auth = account_->sharedAuth(),
        .runner = platform_->processRunner(),
        .coordinator = instances_->coordinator(),
        .bus = instances_->bus(),
        .analytics = *analytics_,
        .platformConfiguration = platform_->configuration(),
        .costs = account_->sharedCosts(),
        .iosBuilds = devices_->iosBuilds(),
        .androidBuilds = devices_->androidBuilds(),
        .makeEditor = inputs_.makeEditor,
        .engine = [this] { return engine_.get(); },
        // The agents come last in the start-up; records of runs before they exist reach nobody.
        .testRecorded =
            [this](const history::TestRunRecord& record, const fs::path& projectFolder) {
              if (agents_ && agents_->runReporting()) agents_->runReporting()->testRecorded(record, projectFolder);
            },
        .scheduleAgentContextWrite = [this] { if (agents_) agents_->scheduleContextWrite(); },
    });
    if (inputs_.devicePreview) preview_ = std::make_unique<PreviewServices>(main, clock, platform_->configuration());
    makeEngine();
    // The run's status line is the engine's, written on its strand.
    if (preview_)
      preview_->attach(*engine_, [&engine = *engine_](const std::string& text) {
        engine.post([&engine, text] { engine.context().update(&automation::EngineStatus::currentAction, text); });
      });
    makeScheduling();
    projects_->editorRuns().connect({.engine = *engine_,
                                     .editor = *projects_->editor(),
                                     .scheduler = scheduling_->scheduler(),
                                     // none because a process without a window has no preview to wait for
                                     .connectionWait = preview_ ? &preview_->runConnectionWait() : nullptr,
                                     .previewConnected =
                                         [this] { return preview_ && preview_->analysis().isSimulatorConnected(); }});
    makeAgents();
    observeActivations();
  } catch (...) {
    shutDown();
    throw;
  }
}

ApplicationServices::~ApplicationServices() { shutDown(); }

// MARK: start-up

void ApplicationServices::startAnalytics() {
  analytics_ = std::make_unique<environment::AnalyticsClient>();
  analytics_->start(inputs_.bundle, inputs_.analyticsService, inputs_.crashReporter);
  analytics_->track(environment::AnalyticsEvent::appLaunched, environment::AnalyticsProperties{{"cold_start", true}});
}

void ApplicationServices::launchTask(const char* what, std::function<void()> body) {
  inputs_.runAfterLaunch([this, alive = std::weak_ptr(launchAlive_), what, body = std::move(body)] {
    // The graph that made it is gone, or stopping: nothing of the launch is left to finish.
    if (!alive.lock() || isShutDown_) return;
    base::logMessage(base::LogLevel::debug, base::LogTag::Platform, std::string("Launch task: ") + what);
    body();
  });
}

void ApplicationServices::applyEnvironment() {
  if (const auto& handed = inputs_.bootstrap) {
    // A document the launch was handed is the caller's: applied as it is, never fetched anew.
    environment::QuarnelConfig::configure(*handed);
    environment::QuarnelLogger::info("QuarnelAPI configured for env=" + handed->env + " (bootstrap generated " +
                                     handed->meta.generatedAt + ")");
    return;
  }
  // The build check, the cached or built-in document and its application; a build without its
  // production document, or with one that cannot be applied, ends here with the named message.
  // A built-in copy used in place of the cache is cached first, so the launch task's refresh
  // is what replaces it.
  auto applied = environment::BootstrapConfigClient::loadAndApplyAtLaunch();
  refreshBootstrapFor_ = applied.environment;
}

void ApplicationServices::makeDataFolders() {
  if (!environment::currentUserId()) {
    if (auto userId = account_->auth().storedUserId()) environment::setCurrentUserId(userId);
  }
  environment::migrateSharedDataToUserRoot();
  if (inputs_.migrateLegacyData) inputs_.migrateLegacyData();
  environment::ensureDataDirectories();
}

double backingScaleFactorOf(std::optional<double> primaryScreenPixelRatio) {
  if (primaryScreenPixelRatio && *primaryScreenPixelRatio > 0) return *primaryScreenPixelRatio;
  return vision::ImageUtils::kNoScreenBackingScaleFactor;
}

void ApplicationServices::makeEngine() {
  auto& platform = *platform_;
  auto& devices = *devices_;
  engine_ = std::make_unique<EngineServices>(EngineInputs{
      .mainExecutor = inputs_.mainExecutor,
      .clock = inputs_.clock,
      .claims = instances_->claims(),
      .files = projects_->projectFiles(),
      .settings = projects_->projectSettings(),
      .runner = platform.processRunner(),
      .delays = platform.delays(),
      .router = platform.commandRouter(),
      .platformConfiguration = platform.configuration(),
      .simulators = platform.simulators(),
      .emulators = platform.emulators(),
      .physicalDevices = devices.physicalDevices(),
      .builds = devices.buildRouter(),
      .screenCapture = devices.screenCapture(),
      .claimBroker = devices.claimBroker(),
      .inference = account_->inferenceClient(),
      .metaTracker = account_->metaTracker(),
      .segmentation = account_->segmentationClient(),
      .transcript = projects_->healingTranscript(),
      .captureHooks = projects_->captureHooks(),
      .captureService = projects_->captureService(),
      .runRecorder = projects_->runRecorder(),
      .costScopes = account_->costScopes(),
      .analytics = analytics_.get(),
      .lastBuildResult = [&ios = devices.iosBuilds()] { return ios.lastResult(); },
      .makeAgentLifecycle = [&devices] { return devices.makeAgentLifecycleService(); },
      .sleepInhibitor = inputs_.sleepInhibitor,
      .stopKeyHeld = inputs_.stopKeyHeld,
      .outageActive = [this] { return outageActive(); },
      .touchIndicators = inputs_.touchIndicators,
      // The device the application is pointed at, for the published agent context.
      .targetBound =
          [this](const platform::ActiveTarget& target) {
            if (!agents_) return;
            using Kind = platform::ActiveTarget::Kind;
            if (target.kind == Kind::simulator) agents_->deviceSelectionChanged(target.key, std::nullopt);
            if (target.kind == Kind::androidEmulator) agents_->deviceSelectionChanged(std::nullopt, target.key);
          },
      .preview = preview_ ? &preview_->analysis() : nullptr,  // none because a process without a window shows no preview
      .pauseForPreview = inputs_.pauseForPreview,
      .backingScaleFactor = inputs_.backingScaleFactor,
  });
}

void ApplicationServices::makeScheduling() {
  scheduling_ = std::make_unique<SchedulingServices>(SchedulingInputs{
      .mainExecutor = *inputs_.mainExecutor,
      .clock = *inputs_.clock,
      .claims = instances_->claims(),
      .bus = instances_->bus(),
      .coordinator = instances_->coordinator(),
      .suites = projects_->suiteService(),
      .settings = projects_->projectSettings(),
      .auth = account_->auth(),
      .templates = projects_->templates(),
      .preparation = &engine_->runPreparation(),
      .outageActive = [this] { return outageActive(); },
      .iosBuilds = devices_->iosBuilds(),
      .androidBuilds = devices_->androidBuilds(),
      .editor = projects_->editor(),
      // The device the preview shows is the engine's bound one: a due event pinned to it goes first.
      .activeDeviceKey = [this]() -> std::optional<std::string> {
        auto target = engine_->activeTarget().current();
        return target ? std::optional(target->key) : std::nullopt;
      },
  });
  // The window talks to these unless a caller brought its own.
  if (!later_.scheduler) later_.scheduler = &scheduling_->scheduler();
  if (!later_.fileWatcher) later_.fileWatcher = &scheduling_->fileWatcher();
  if (!later_.scheduleMonitor) later_.scheduleMonitor = &scheduling_->scheduleMonitor();
  if (!later_.loadTemplates) later_.loadTemplates = [this] { scheduling_->templates().loadTemplates(); };
}

void ApplicationServices::makeAgents() {
  agents_ = std::make_unique<AgentGroup>(AgentInputs{
      .main = *inputs_.mainExecutor,
      .clock = *inputs_.clock,
      .instances = *instances_,
      .platform = *platform_,
      .devices = *devices_,
      .account = *account_,
      .projects = *projects_,
      .engine = *engine_,
      .scheduling = *scheduling_,
      .preview = preview_.get(),
      .currentEditor = [this] { return currentProjectEditor(); },
      .keychain = environment::QuarnelKeychain(inputs_.secretStore),
      .bundle = inputs_.bundle,
  });
  authoringSessions_ = std::make_unique<internal::TrackedAuthoringSessions>(agents_->windowAuthoring().tracker);
  auto* bridge = agents_->bridge();
  if (!later_.agentFeedback) later_.agentFeedback = &bridge->feedback();
  if (!later_.agentImporter) later_.agentImporter = bridge->importer();
}

// Every activation: the device holders are re-read, and the suites and the scheduled events
// reload from disk, where another instance or another window may have changed them.
void ApplicationServices::observeActivations() {
  activationObservers_.push_back(observeDidBecomeActive([this] {
    instances_->hardwareClaimWatcher().applicationDidBecomeActive();
    projects_->suiteService().handleDidBecomeActive();
    scheduling_->scheduler().loadEvents();
  }));
}

void ApplicationServices::applicationDidBecomeActive() { activations_.set(activations_.value() + 1); }

base::Subscription ApplicationServices::observeDidBecomeActive(std::function<void()> action) {
  return activations_.subscribe([action = std::move(action)](const std::uint64_t&) { action(); });
}

std::shared_ptr<projects::ProjectEditor> ApplicationServices::currentProjectEditor() const {
  if (later_.runRequestWatcher && later_.runRequestWatcher->editorProvider) {
    if (auto editor = later_.runRequestWatcher->editorProvider()) return editor;
  }
  return projects_->editor();
}

void ApplicationServices::startAgentServices() {
  if (agents_) agents_->start();
}

// MARK: windows

projects::ProjectWindowServices ApplicationServices::windowServices() {
  projects::ProjectWindowServices services;
  projects::ProjectManagerServices& model = services.model;
  auto& analytics = *analytics_;
  auto& configuration = platform_->configuration();
  auto& cloudSync = projects_->cloudSync();
  model.mainExecutor = inputs_.mainExecutor.get();
  model.files = &projects_->projectFiles();
  model.bus = &instances_->bus();
  model.presence = &instances_->presence();
  model.schemaCompatibility = &projects_->schemaCompatibility();
  model.authoring = authoringSessions_.get();
  model.track = [&analytics](environment::AnalyticsEvent event,
                             const std::optional<environment::AnalyticsProperties>& properties) {
    analytics.track(event, properties);
  };
  model.trackError = [&analytics](std::string_view area, std::string_view code) { analytics.trackError(area, code); };
  // Another project shows none of the previous one's device frames until its own device streams.
  model.loadProjectSettings = [&configuration, &capture = devices_->screenCapture(),
                               shown = std::make_shared<std::optional<fs::path>>()](const fs::path& folder) {
    configuration.loadPlatform(folder);
    if (*shown && **shown != folder) capture.clearDisplayedFrame();
    *shown = folder;
  };
  model.currentPlatformIsAndroid = [&configuration] {
    return configuration.currentPlatform() == platform::TargetPlatform::android;
  };
  model.observeDidBecomeActive = [this](std::function<void()> action) { return observeDidBecomeActive(std::move(action)); };
  model.refreshDeviceClaimHolders = [&platform = *platform_, &devices = *devices_] {
    platform.simulators().refreshClaimHolders();
    platform.emulators().refreshClaimHolders();
    devices.physicalDevices().refreshClaimHolders();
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
  model.suites = &projects_->suiteService();
  model.settingsStorage = &projects_->projectSettings();
  model.scheduleAgentContextWrite = [this] { if (agents_) agents_->scheduleContextWrite(); };
  model.scheduleCloudBackup = [&cloudSync](const fs::path& folder) { cloudSync.scheduleBackup(folder); };
  model.removeSyncState = [&cloudSync](const std::string& name) { cloudSync.storage().removeState(name); };
  // Agent imports resolve their reuse, template and run-test references before anything is stored.
  model.validateReferences = [&library = scheduling_->templates()](const std::vector<model::TestPtr>& imported,
                                                                  const std::vector<model::TestPtr>& existing) {
    return agent_bridge::StepReferenceValidation::validateReferences(imported, existing, [&library] {
      library.loadTemplates();
      return library.templates();
    });
  };

  services.clock = inputs_.clock.get();
  services.scheduler = later_.scheduler;
  services.scheduleMonitor = later_.scheduleMonitor;
  services.fileWatcher = later_.fileWatcher;
  services.platformConfiguration = &configuration;
  services.agentContextWriter = later_.agentContextWriter;
  services.runRequestWatcher = later_.runRequestWatcher;
  services.loadTemplates = later_.loadTemplates;
  // A newly opened project shows nothing of the device the previous one was streaming.
  services.resetCaptureConnectionState = [&capture = devices_->screenCapture()] { capture.clearDisplayedFrame(); };
  // The window's direct runs of an agent's import wait for the device as agent runs do.
  services.waitForAgentTargetDevice = [this](platform::TargetPlatform platform, const projects::ProjectSettings& settings,
                                             std::function<void(bool)> done) {
    auto* bridge = agents_ ? agents_->bridge() : nullptr;
    if (!bridge) return done(false);
    bridge->readiness().waitForAgentTargetDevice(platform, settings, std::move(done));
  };
  return services;
}

projects::ProjectSettingsViewModelServices ApplicationServices::settingsServices() {
  return {
      .mainExecutor = inputs_.mainExecutor.get(),
      .storage = &projects_->projectSettings(),
      .bus = &instances_->bus(),
      .devices = platform::ProjectSettingsDevices::over(platform_->processRunner(), platform_->simulators(),
                                                        platform_->emulators()),
      .observeDidBecomeActive = [this](std::function<void()> action) { return observeDidBecomeActive(std::move(action)); },
  };
}

std::unique_ptr<projects::ProjectWindow> ApplicationServices::makeWindow() {
  projects::ProjectWindowPeers screen;
  screen.isAuthenticated = &account_->auth().isAuthenticatedObservable();
  screen.suites = &projects_->suiteService();
  screen.scheduler = later_.scheduler;
  // The badge that tells the user an agent drives the application right now.
  screen.agentControllerLabel = &agents_->bridge()->feedback().agentControllerLabel;
  agents_->windowMade();
  return std::make_unique<projects::ProjectWindow>(windowServices(), projects_->editor(), screen);
}

std::unique_ptr<sync::CloudSyncViewModel> ApplicationServices::makeCloudSyncModel() {
  // The service lives as long as this graph, which outlives every window's model.
  std::shared_ptr<sync::CloudSyncService> service(std::shared_ptr<void>(), &projects_->cloudSync());
  return std::make_unique<sync::CloudSyncViewModel>(
      std::move(service), inputs_.mainExecutor,
      [&analytics = *analytics_](const std::string& area, const std::string& code) { analytics.trackError(area, code); });
}

// MARK: shut-down

void ApplicationServices::shutDown() {
  if (isShutDown_) return;
  isShutDown_ = true;
  // From here on the main loop serves nothing until the workers have ended; a worker waiting on
  // it would hold the quit forever.
  if (account_) account_->releaseMainLoopWaits();
  if (agents_) agents_->stop();
  if (projects_) projects_->editorRuns().disconnect();
  if (preview_) preview_->stop();
  // A running test is cancelled and gives its claims back while the registry still runs.
  if (engine_) engine_->shutDown();
  if (platform_) platform_->stop();
  if (instances_) {
    instances_->stop();
    shutDownSteps_ = instances_->stopped();
  }
  if (devices_ && devices_->stop()) shutDownSteps_.push_back("sleepObserver");
  if (projects_) projects_->stop();
  if (account_) account_->stop();
}

}  // namespace quarnel::shell

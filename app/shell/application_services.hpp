// The composition root: every process-wide service of the application made once, in the
// start-up order of the application shell, each handed its collaborators, and torn down again
// in the shut-down order. Nothing here decides behaviour; it only picks implementations and
// connects them.
//
// Start-up, in order: the multi-instance coordinator (the claims registry, the sweep of stale
// presence and lock files, the cross-process bus, the authentication bridge, the
// hardware-claim watcher); analytics and its "app_launched" event; the local-inference
// registry and the platform configuration; the environment's bootstrap document applied (a
// missing production document is fatal); the runtime configuration, fetched by a launch task
// after the start-up has returned; legacy data migrated and
// the data folders made; then the services the windows and the engine use.
//
// Shut-down: the hardware-claim watcher, the authentication bridge, the presence registry,
// the bus and the claims registry, in that order, then the sleep observer; the services are
// then destroyed in the reverse order of their making.
//
// Main executor only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/environment/environment.hpp"
#include "app/environment/http_transport.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/instances/instance_identity.hpp"
#include "app/instances/multi_instance_coordinator.hpp"
#include "app/projects/project_window.hpp"
#include "app/shell/editor_port.hpp"
#include "app/shell/run_connection_wait.hpp"
#include "app/agent_bridge/agent_project_loading.hpp"
#include "app/agent_bridge/window_authoring.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/secret_store.hpp"

namespace quarnel::base {
class SerialQueue;
}

namespace quarnel::environment {
class AnalyticsClient;
class AnalyticsService;
class CrashReporter;
class IdentityPoolClient;
class QuarnelAuthManager;
class RuntimeConfigClient;
}  // namespace quarnel::environment

namespace quarnel::instances {
class ClaimsRegistry;
class CrossProcessBus;
class DistributedNotificationCenter;
class HardwareClaimWatcher;
class ProjectPresenceRegistry;
class SiblingAuthBridge;
}  // namespace quarnel::instances

namespace quarnel::model {
class SchemaCompatibilityCenter;
}  // namespace quarnel::model

namespace quarnel::costs {
class CostEstimationService;
}  // namespace quarnel::costs
namespace quarnel::automation {
class CostScopes;
class RunRecorder;
class SleepInhibitor;
class TouchIndicators;
}  // namespace quarnel::automation

namespace quarnel::history {
class HistoryStorage;
class HealingTranscript;
class RunRecorder;
class RunDataReset;
class EditorRunData;
class TestFilterService;
}  // namespace quarnel::history

namespace quarnel::capture {
class CaptureService;
class EngineCaptureHooks;
}  // namespace quarnel::capture

namespace quarnel::suites {
class SuiteService;
class SuiteStorage;
}  // namespace quarnel::suites

namespace quarnel::sync {
class CloudSyncService;
}  // namespace quarnel::sync

namespace quarnel::shell {
class EngineEditorRuns;
class EngineServices;
class SchedulingServices;
}  // namespace quarnel::shell

namespace quarnel::healing {
class SelfHealingTranscriptStore;
}  // namespace quarnel::healing

namespace quarnel::platform {
class AndroidBuildPipelineService;
class BuildPipelineService;
class EmulatorLifecycleManager;
class IOSBuildPipelineAdapter;
class PlatformCommandRouter;
class PlatformConfigurationService;
class ProcessRunner;
struct DelayConfiguration;
class SimulatorDiscoveryService;
class UnifiedBuildPipelineRouter;
namespace direct_stream {
class ScreenCaptureService;
class SystemSleepObserver;
class SystemSleepSignal;
}  // namespace direct_stream
}  // namespace quarnel::platform

namespace quarnel::agent_bridge {
class AIIntegrationService;
class AgentEditor;
class AgentRunReporting;
class AgentServices;
}  // namespace quarnel::agent_bridge

namespace quarnel::agent_device {
class AgentLifecycleService;
class PhysicalDeviceService;
}  // namespace quarnel::agent_device

namespace quarnel::injection {
class AnalysisViewModel;
class DiscoveryServiceClaimBroker;
}  // namespace quarnel::injection

namespace quarnel::inference {
class InferenceClient;
class InferenceMetaTracker;
class LocalModelRegistry;
class LocalSupportManager;
class SegmentationClient;
}  // namespace quarnel::inference

namespace quarnel::vision {
class VisionService;
}  // namespace quarnel::vision

namespace quarnel::shell {

namespace internal {
class BusAuthEventPublisher;
class ExploreRoot;
class RootContextSources;
}  // namespace internal

// The launch was refused (the support folder cannot coordinate instances, or the production
// bootstrap document is missing); the process ends.
class LaunchRefusedError : public Error {
 public:
  using Error::Error;
};

// What the platform the application runs on provides, and where it keeps its data.
struct ApplicationInputs {
  // The application-support root ("…/Quarnel"). The environment's folder functions read the
  // same root from the environment (XDG_DATA_HOME), so both must agree.
  std::filesystem::path baseRoot = environment::applicationSupportRoot();
  // The main loop: view models, observables and completions live on it.
  std::shared_ptr<base::Executor> mainExecutor;
  std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>();
  // Where tokens are kept: the Secret Service, or memory only where none answers.
  std::shared_ptr<base::SecretStore> secretStore;
  std::shared_ptr<environment::HttpTransport> transport;
  // The backend's fixed endpoints (user pool, identity pool, websites); none keeps the built-in.
  std::optional<environment::ServiceEndpoints> serviceEndpoints;
  // The bootstrap document to apply; none loads the cached or bundled one of the selected
  // environment.
  std::optional<environment::BootstrapConfig> bootstrap;
  // This instance; none is the process's own.
  std::optional<instances::InstanceIdentity> identity;
  // The file-system probe and alert of the locality precheck; none: statfs and a log line.
  instances::FilesystemLocalityPrecheck::Probe probe;
  instances::FilesystemLocalityPrecheck::AlertPresenter presentAlert;
  // Sleep and wake notices; none: the sleep observer is not made.
  std::shared_ptr<platform::direct_stream::SystemSleepSignal> sleepSignal;
  // Product analytics and crash reports; none sends nothing.
  std::shared_ptr<environment::AnalyticsService> analyticsService;
  std::shared_ptr<environment::CrashReporter> crashReporter;
  environment::ApplicationBundle bundle = environment::ApplicationBundle::main();
  // The runtime configuration's 60-second refresh loop on a thread of its own; off, it is
  // fetched once by the launch task.
  bool runtimeConfigLoop = true;
  // The one-time copy of an earlier build's data, run just before the data folders are made;
  // none copies nothing.
  std::function<void()> migrateLegacyData;
  // Where the iOS device agent's build ships.
  std::optional<std::filesystem::path> resourceDirectory;
  // Holds idle sleep off while a test runs; none: logind's inhibitor on the system bus.
  std::shared_ptr<automation::SleepInhibitor> sleepInhibitor;
  // The live touches of running tests, drawn over the device preview; none draws nothing.
  std::shared_ptr<automation::TouchIndicators> touchIndicators;
  // Makes the process's one test editor from the collaborators the root hands it; required.
  EditorFactory makeEditor;
  // The window's device preview: the bound device's screen, and the connection a run the
  // user starts waits for. Off where the process shows no window.
  bool devicePreview = false;
};

// The services of later subsystems that a project window talks to. They are made by those
// subsystems' own roots; absent ones leave the window's matching slots empty.
struct LaterWindowServices {
  projects::WindowScheduling* scheduler = nullptr;
  projects::DueRunMonitor* scheduleMonitor = nullptr;
  projects::TriggerFileWatch* fileWatcher = nullptr;
  projects::AgentContextSource* agentContextWriter = nullptr;
  projects::RunRequestEditorSource* runRequestWatcher = nullptr;
  projects::AgentImportWatch* agentImporter = nullptr;
  projects::AgentRunReports* agentFeedback = nullptr;
  std::function<void()> loadTemplates;
};

class ApplicationServices {
 public:
  // Starts everything; throws LaunchRefusedError when the coordinator or the environment
  // refuses the launch (nothing is left running then).
  explicit ApplicationServices(ApplicationInputs inputs, LaterWindowServices later = {});
  // Shuts down if that has not happened yet.
  ~ApplicationServices();
  ApplicationServices(const ApplicationServices&) = delete;
  ApplicationServices& operator=(const ApplicationServices&) = delete;

  // The termination steps; once.
  void shutDown();
  // Whether the backend declared an outage (the window's notice shows it): scheduled runs and
  // trigger files wait while it answers true. Main executor; none: never.
  void setOutageProbe(std::function<bool()> outageActive) { outageActive_ = std::move(outageActive); }
  bool outageActive() const { return outageActive_ && outageActive_(); }
  // What shutDown() stopped, in order (the names of the stopped services), for diagnostics.
  const std::vector<std::string>& shutDownSteps() const { return shutDownSteps_; }

  // The services of one main window, over this graph.
  projects::ProjectWindowServices windowServices();
  // A new main window showing the process's editor; the caller shows it.
  std::unique_ptr<projects::ProjectWindow> makeWindow();

  base::Executor& mainExecutor() { return *inputs_.mainExecutor; }
  const instances::InstanceIdentity& identity() const { return identity_; }
  instances::CrossProcessBus& bus() { return *bus_; }
  // The centre the bus listens on; the window's second-launch observer listens here too.
  instances::DistributedNotificationCenter& notificationCenter() { return *center_; }
  instances::ClaimsRegistry& claimsRegistry() { return *claims_; }
  instances::SiblingAuthBridge& authBridge() { return *authBridge_; }
  instances::HardwareClaimWatcher& hardwareClaimWatcher() { return *hardwareWatcher_; }
  instances::ProjectPresenceRegistry& presence() { return *presence_; }
  instances::MultiInstanceCoordinator& coordinator() { return *coordinator_; }
  environment::AnalyticsClient& analytics() { return *analytics_; }
  capture::CaptureService& captureService() { return *captureService_; }
  // What the engine's dependencies take as its capture hooks.
  std::shared_ptr<capture::EngineCaptureHooks> captureHooks() const { return captureHooks_; }
  environment::QuarnelAuthManager& auth() { return *auth_; }
  environment::RuntimeConfigClient& runtimeConfig() { return *runtimeConfig_; }
  const std::shared_ptr<environment::RuntimeConfigClient>& runtimeConfigClient() const { return runtimeConfig_; }
  // The process's one HTTP transport, which every service of this graph is handed.
  const std::shared_ptr<environment::HttpTransport>& transport() const { return inputs_.transport; }
  // Where loaders report a document newer than this build.
  model::SchemaCompatibilityCenter& schemaCompatibility() { return *schemaCenter_; }
  history::HistoryStorage& historyStorage() { return *historyStorage_; }
  platform::PlatformConfigurationService& platformConfiguration() { return *platformConfiguration_; }
  platform::PlatformCommandRouter& commandRouter() { return *router_; }
  platform::SimulatorDiscoveryService& simulators() { return *simulators_; }
  const platform::ProcessRunner& processRunner() const { return *runner_; }
  platform::EmulatorLifecycleManager& emulators() { return *emulators_; }
  platform::UnifiedBuildPipelineRouter& buildRouter() { return *buildRouter_; }
  // The two build pipelines, whose progress the window shows while a session prepares a device.
  platform::BuildPipelineService& iosBuilds() { return *iosBuilds_; }
  platform::AndroidBuildPipelineService& androidBuilds() { return *androidBuilds_; }
  platform::direct_stream::ScreenCaptureService& screenCapture() { return *screenCapture_; }
  platform::direct_stream::SystemSleepObserver* sleepObserver() { return sleepObserver_.get(); }
  agent_device::PhysicalDeviceService& physicalDevices() { return *physicalDevices_; }
  agent_device::AgentLifecycleService& agentLifecycle() { return *agentLifecycle_; }
  injection::DiscoveryServiceClaimBroker& claimBroker() { return *claimBroker_; }
  inference::InferenceClient& inferenceClient() { return *inferenceClient_; }
  inference::SegmentationClient& segmentationClient() { return *segmentationClient_; }
  vision::VisionService& vision() { return *vision_; }
  projects::ProjectFileManager& projectFiles() { return *projectFiles_; }
  projects::ProjectSettingsStorage& projectSettings() { return *projectSettings_; }
  // The editor's view model, one per process: every window, the scheduler and the agents share it.
  std::shared_ptr<projects::ProjectEditor> editor() const { return editor_; }
  SchedulingServices& scheduling() { return *scheduling_; }
  // The run engine: its worker (strand), command center, test execution and active target;
  // see engine_services.hpp for what runs where.
  EngineServices& engine() { return *engine_; }
  // The live self-healing transcript the engine writes and the run history reads (engine strand).
  healing::SelfHealingTranscriptStore& healingTranscript() { return *healingTranscriptStore_; }
  suites::SuiteService& suiteService() { return *suiteService_; }
  costs::CostEstimationService& costs() { return *costs_; }
  // Cloud sync and backups: follows the sign-in, backs projects up and uploads their run data.
  sync::CloudSyncService& cloudSync() { return *cloudSync_; }
  // The cost scopes test execution opens, booked into costs(); for the engine's dependencies.
  const std::shared_ptr<automation::CostScopes>& costScopes() const { return costScopes_; }
  // The end-of-run recording into the run history, for the engine's dependencies.
  const std::shared_ptr<automation::RunRecorder>& runRecorder() const { return engineRunRecorder_; }
  // The run-data resets and the run-history check on the editor's open project.
  history::EditorRunData& editorRunData() { return *editorRunData_; }
  // The agent bridge: result envelopes, the activity snapshot and the run-request watcher.
  agent_bridge::AgentServices& agentServices() { return *agentServices_; }
  // The session loop of agent explore requests, for the window's authoring of tests.
  agent_bridge::WindowAuthoring windowAuthoring();
  // The launch sequence's last task: recovery of unfinished results, the run-request
  // watcher, the first activity snapshot.
  void startAgentServices();
  // What the requirements gate in front of the window's project screen finds missing; nothing
  // while it passes (or has not found anything yet). An agent's request that would wait for the
  // project screen is answered with it at once. Set by the window's side; main executor.
  void setRequirementsGate(std::function<std::optional<std::string>()> finding) { requirementsGate_ = std::move(finding); }
  // The gate's requirements changed: a request waiting for the project screen looks again.
  void requirementsChanged() {
    if (agentProjects_) agentProjects_->conditionsChanged();
  }
  // The interface's device choice (a simulator or an Android virtual device), for the agent
  // workspace context; main executor.
  // The engine's bound simulator or emulator is reported here as well.
  void deviceSelectionChanged(std::optional<std::string> simulatorUDID, std::optional<std::string> avdName);
  // The coding-client setup the setup screen shows: detection and configuration of each client.
  agent_bridge::AIIntegrationService& aiIntegration() { return *aiIntegration_; }

  // --- The device preview (made only with ApplicationInputs::devicePreview) -----------------
  // The bound device's frames and whether one is connected; main executor. None without it.
  injection::AnalysisViewModel* devicePreview() { return preview_.get(); }
  // How input reaches the bound device, and whether its channel is up; main executor.
  const std::shared_ptr<injection::EventInjectionModeViewModel>& injectionMode() const { return injectionMode_; }
  // The wait of the editor's runs for a usable connection; main executor. None without it.
  RunConnectionWait* runConnectionWait() { return runWait_.get(); }
  // What a run the user starts does between its usable connection and its first step, given
  // the test and the start: the window settles the app under test there (asking the tester
  // when nothing tells it). Unset: the run starts at once. Main executor.
  using RunAppSettling = std::function<void(const model::TestPtr& test, std::function<void()> start)>;
  void setRunAppSettling(RunAppSettling settle);

 private:
  void startCoordinator();
  void startAnalytics();
  void startPlatformConfiguration();
  void applyEnvironment();
  void startRuntimeConfig();
  void shutDownOrphanedDevices();
  void makeDataFolders();
  void makeAccountAndInference();
  void makeDevicesAndBuilds();
  void makeCloudSync();
  void makeProjects();
  // The project, capture, history and suite stores.
  void makeProjectStores();
  // How the editor's runs reach the engine: made before both, connected to it once it exists.
  void makeEditorRuns();
  // The editor, from the interface layer's factory.
  void makeEditor();
  void makeRunHistory();
  void makeDevicePreview();
  void attachDevicePreview();
  // The preview's state as a run's connection wait reads it.
  RunConnection runConnection() const;
  void makeEngine();
  void makeScheduling();
  void makeAgentServices();
  // The explore requests' session loop.
  void makeExploreRoot();
  // The agent bridge and the context it publishes.
  void makeAgentBridge();
  // Run reports, project loading, sign-in changes and the coding clients' setup.
  void connectAgentServices();
  std::shared_ptr<projects::ProjectEditor> currentProjectEditor() const;
  // A fresh agent workspace snapshot after a save, a delete or a recorded run.
  void scheduleAgentContextWrite();
  // Puts back the secret store and the endpoints this graph set, in the reverse order.
  void uninstallShared();
  // Adds the services found stopped since the last note, in shut-down order.
  void noteStopped();

  ApplicationInputs inputs_;
  LaterWindowServices later_;
  instances::InstanceIdentity identity_;
  bool isShutDown_ = false;
  bool windowMade_ = false;  // agent requests then wait for its project screen
  std::function<std::optional<std::string>()> requirementsGate_;
  std::vector<std::string> shutDownSteps_;
  std::vector<std::function<void()>> accessorUninstalls_;

  // Declared in the order of making, so that members are destroyed in the reverse order.
  std::unique_ptr<instances::DistributedNotificationCenter> center_;
  std::unique_ptr<instances::CrossProcessBus> bus_;
  std::unique_ptr<instances::ClaimsRegistry> claims_;
  std::unique_ptr<instances::SiblingAuthBridge> authBridge_;
  std::unique_ptr<instances::HardwareClaimWatcher> hardwareWatcher_;
  std::unique_ptr<instances::ProjectPresenceRegistry> presence_;
  std::unique_ptr<instances::MultiInstanceCoordinator> coordinator_;
  std::unique_ptr<environment::AnalyticsClient> analytics_;
  std::shared_ptr<inference::LocalModelRegistry> localModels_;
  std::shared_ptr<inference::LocalSupportManager> localSupport_;
  std::unique_ptr<platform::ProcessRunner> runner_;
  std::unique_ptr<platform::DelayConfiguration> delays_;
  std::unique_ptr<platform::PlatformCommandRouter> router_;
  std::unique_ptr<platform::SimulatorDiscoveryService> simulators_;
  std::unique_ptr<platform::EmulatorLifecycleManager> emulators_;
  std::unique_ptr<platform::PlatformConfigurationService> platformConfiguration_;
  std::shared_ptr<environment::RuntimeConfigClient> runtimeConfig_;
  std::shared_ptr<base::SerialQueue> launchWork_;  // the launch tasks that reach the network
  std::shared_ptr<environment::QuarnelAuthManager> auth_;
  std::shared_ptr<environment::IdentityPoolClient> identityPool_;
  std::shared_ptr<costs::CostEstimationService> costs_;
  std::shared_ptr<automation::CostScopes> costScopes_;
  std::shared_ptr<inference::InferenceMetaTracker> metaTracker_;
  std::shared_ptr<inference::InferenceClient> inferenceClient_;
  std::shared_ptr<inference::SegmentationClient> segmentationClient_;
  std::unique_ptr<vision::VisionService> vision_;
  std::unique_ptr<agent_device::PhysicalDeviceService> physicalDevices_;
  std::shared_ptr<agent_device::AgentLifecycleService> agentLifecycle_;
  std::unique_ptr<injection::DiscoveryServiceClaimBroker> claimBroker_;
  std::unique_ptr<platform::BuildPipelineService> iosBuilds_;
  std::unique_ptr<platform::IOSBuildPipelineAdapter> iosBuildAdapter_;
  std::unique_ptr<platform::AndroidBuildPipelineService> androidBuilds_;
  std::unique_ptr<platform::UnifiedBuildPipelineRouter> buildRouter_;
  std::unique_ptr<platform::direct_stream::ScreenCaptureService> screenCapture_;
  std::unique_ptr<platform::direct_stream::SystemSleepObserver> sleepObserver_;
  // Its worker goes after the service whose flows it runs.
  std::shared_ptr<base::SerialQueue> cloudSyncWorker_;
  std::shared_ptr<sync::CloudSyncService> cloudSync_;
  base::Subscription cloudSyncAuthSubscription_;
  std::unique_ptr<projects::ProjectFileManager> projectFiles_;
  std::unique_ptr<projects::ProjectSettingsStorage> projectSettings_;
  std::unique_ptr<model::SchemaCompatibilityCenter> schemaCenter_;
  std::unique_ptr<capture::CaptureService> captureService_;
  std::shared_ptr<capture::EngineCaptureHooks> captureHooks_;
  std::unique_ptr<history::HistoryStorage> historyStorage_;
  std::unique_ptr<suites::SuiteStorage> suiteStorage_;
  std::unique_ptr<suites::SuiteService> suiteService_;
  std::unique_ptr<templates::UserDefinedInteractionManager> templates_;
  // The editor's search and status filter; the editor keeps a pointer to it.
  std::unique_ptr<history::TestFilterService> testFilter_;
  // How the editor's runs reach the engine; made before both, connected once the scheduler is made.
  std::unique_ptr<EngineEditorRuns> editorRuns_;
  std::shared_ptr<ApplicationEditor> editor_;
  std::unique_ptr<healing::SelfHealingTranscriptStore> healingTranscriptStore_;
  std::unique_ptr<history::HealingTranscript> healingTranscript_;
  std::unique_ptr<history::RunRecorder> runRecorder_;
  std::shared_ptr<automation::RunRecorder> engineRunRecorder_;
  std::unique_ptr<history::RunDataReset> runDataReset_;
  std::unique_ptr<history::EditorRunData> editorRunData_;
  // The device preview: before the engine, which shows the bound device in it.
  std::unique_ptr<injection::AnalysisViewModel> preview_;
  std::shared_ptr<injection::EventInjectionModeViewModel> injectionMode_;
  std::unique_ptr<RunConnectionWait> runWait_;
  // The engine worker and what runs on it; before the scheduler that runs tests through it.
  std::unique_ptr<EngineServices> engine_;
  // On the engine's connection road; goes before it.
  base::Subscription previewPhaseSubscription_;
  std::vector<base::Subscription> runConnectionSubscriptions_;
  // The template library, the scheduler and the drop-folder watcher.
  std::unique_ptr<SchedulingServices> scheduling_;
  // What the published agent context reads; outlives the agent bridge that reads it.
  std::unique_ptr<internal::RootContextSources> contextSources_;
  // The explore runner's collaborators; outlives the agent bridge that owns the runner.
  std::unique_ptr<internal::ExploreRoot> exploreRoot_;
  // After the scheduler it runs agent requests through, so it goes first.
  std::unique_ptr<agent_bridge::AgentServices> agentServices_;
  std::unique_ptr<agent_bridge::AgentProjectLoading> agentProjects_;
  // Set once at construction, read by runs on the engine's worker until the graph goes.
  std::shared_ptr<agent_bridge::AgentRunReporting> agentRunReporting_;
  base::Subscription authContextSubscription_;
  std::unique_ptr<agent_bridge::AIIntegrationService> aiIntegration_;
  // Goes before the service, finishing a setup that is still running.
  std::unique_ptr<base::SerialQueue> aiSetupQueue_;
  // The build pipelines' changes on their way to the run progress; ends before it goes.
  base::Lifetime buildFeedLifetime_;
  std::vector<base::Subscription> buildFeed_;
  // The environment whose bootstrap document the launch tasks fetch anew; none: no refresh.
  std::optional<environment::QuarnelEnvironment> refreshBootstrapFor_;
  std::function<bool()> outageActive_;
};

}  // namespace quarnel::shell

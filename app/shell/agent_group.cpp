#include "app/shell/agent_group.hpp"

#include <utility>

#include "app/agent_bridge/agent_project_loading.hpp"
#include "app/agent_bridge/agent_services.hpp"
#include "app/agent_bridge/coding_client_integration.hpp"
#include "app/agent_bridge/credit_meter.hpp"
#include "app/costs/cost_estimation_service.hpp"
#include "app/agent_bridge/engine_target_devices.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/environment.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/injection/analysis_view_model.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/scheduler/scheduler_service.hpp"
#include "app/shell/account_services.hpp"
#include "app/shell/engine_services.hpp"
#include "app/shell/instance_services.hpp"
#include "app/shell/internal/context_sources.hpp"
#include "app/shell/internal/explore_root.hpp"
#include "app/shell/platform_services.hpp"
#include "app/shell/preview_services.hpp"
#include "app/shell/project_services.hpp"
#include "app/shell/scheduling_services.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::shell {
namespace fs = std::filesystem;

AgentGroup::AgentGroup(AgentInputs in) : currentEditor_(std::move(in.currentEditor)), scheduling_(in.scheduling) {
  makeExploreRoot(in);
  makeBridge(in);
  loadRequestedProjects(in);
  followSignIn(in);
  aiSetupQueue_ = std::make_unique<base::SerialQueue>("coding-client setup");
  aiIntegration_ = std::make_unique<agent_bridge::AIIntegrationService>(agent_bridge::CodingClientPlaces::current(),
                                                                        in.main, *aiSetupQueue_, in.clock);
}

AgentGroup::~AgentGroup() { stop(); }

std::optional<fs::path> AgentGroup::currentProjectFolder() const {
  auto editor = currentEditor_();
  if (!editor || !editor->currentProject) return std::nullopt;
  return editor->currentProject->path;
}

void AgentGroup::makeExploreRoot(const AgentInputs& in) {
  auto* preview = in.preview;
  exploreRoot_ = std::make_unique<internal::ExploreRoot>(internal::ExploreRootInputs{
      .main = in.main,
      .clock = in.clock,
      .engine = in.engine,
      .platformConfiguration = in.platform.configuration(),
      .emulators = in.platform.emulators(),
      .simulators = in.platform.simulators(),
      .runner = in.platform.processRunner(),
      .settings = in.projects.projectSettings(),
      .suites = in.projects.suiteService(),
      .costs = in.account.costs(),
      .library = in.scheduling.templates(),
      .inference = in.account.inferenceClient(),
      .editor = in.projects.editor()->agentEditor(),
      .projectFolder = [this] { return currentProjectFolder(); },
      .screenStreaming = preview ? std::function<bool()>([preview] { return preview->analysis().isSimulatorConnected(); })
                                 : std::function<bool()>(),
  });
}

void AgentGroup::makeBridge(const AgentInputs& in) {
  auto& engine = in.engine;
  contextSources_ = std::make_unique<internal::RootContextSources>(internal::RootContextSources::Inputs{
      .authenticated = in.account.auth().isAuthenticatedObservable(),
      .currentProjectName = [this]() -> std::optional<std::string> {
        auto editor = currentEditor_();
        if (!editor || !editor->currentProject) return std::nullopt;
        return editor->currentProject->name;
      },
      .configuration = in.platform.configuration(),
      .simulators = in.platform.simulators(),
      .emulators = in.platform.emulators(),
      .connected = [preview = in.preview] { return preview && preview->analysis().isSimulatorConnected(); },
      .preview = engine.previewConnection(),
  });
  auto& platform = in.platform;
  auto* preview = in.preview;
  activitySources_ = std::make_unique<internal::RootActivitySources>(internal::RootActivitySources::Inputs{
      .schedulerExecuting = in.scheduling.scheduler().isExecuting,
      .authoringSessions = exploreRoot_->tracker().activeSessionCount,
      .configuration = platform.configuration(),
      .simulators = platform.simulators(),
      .selectedSimulatorUDID = engine.previewConnection().selectedSimulatorUDID,
      .selectedAVDName = engine.previewConnection().selectedAVDName,
      // The preview's live connection alone, as the workspace context reports it: both files
      // tell an agent the same thing; false in a process without a preview.
      .previewConnected = [preview] { return preview && preview->analysis().isSimulatorConnected(); },
  });
  // The cost service's total is kept under its own lock: the main loop may read it directly.
  credits_ = std::make_unique<agent_bridge::CreditReading>(
      [&costs = in.account.costs()]() -> std::optional<double> { return costs.creditsSpent(); });
  bridge_ = std::make_unique<agent_bridge::AgentServices>(agent_bridge::AgentServicesInputs{
      .main = in.main,
      .clock = in.clock,
      .claims = in.instances.claims(),
      .bus = in.instances.bus(),
      .scheduler = in.scheduling.scheduler(),
      .projectsRoot = [] { return environment::userDataRoot() / "Projects"; },
      .activitySources = *activitySources_,
      .credits = *credits_,
      .appVersion = agent_bridge::AppVersion(in.bundle.info("CFBundleShortVersionString")),
      .runner = &platform.processRunner(),
      .iosBuilds = &in.devices.iosBuilds(),
      .androidBuilds = &in.devices.androidBuilds(),
      .platformConfiguration = &platform.configuration(),
      .currentBoundDevice = [&engine]() -> std::optional<std::string> {
        auto target = engine.activeTarget().current();
        if (!target || target->kind != platform::ActiveTarget::Kind::simulator) return std::nullopt;
        return target->key;
      },
      // An import build names the app the next run opens, as a build before a run does.
      .builtApp = [&engine](core::TargetPlatform platform, const std::string& app) { engine.noteBuiltApp(platform, app); },
      .previewSelectedSimulator = [&engine] { return engine.previewConnection().selectedSimulatorUDID.value(); },
      .selectPreviewSimulator =
          [&engine](const std::string& udid) { engine.previewConnection().selectedSimulatorUDID.set(udid); },
      .contextSources = contextSources_.get(),
      .library = &in.scheduling.templates(),
      .editor = [editor = &in.projects.editor()->agentEditor()]() -> agent_bridge::AgentEditor* { return editor; },
      .projectFiles = &in.projects.projectFiles(),
      .projectSettings = &in.projects.projectSettings(),
      .userStorage = agent_bridge::UserStorageState::current(in.keychain),
      .makeExploreRunner =
          [root = exploreRoot_.get()](agent_bridge::AgentRunFeedbackCenter& feedback, agent_bridge::ContextRefresh& context) {
            return root->makeRunner(feedback, context);
          },
      .devices = std::make_shared<agent_bridge::EngineTargetDevices>(agent_bridge::EngineTargetDevices::Services{
          in.main, platform.processRunner(), platform.simulators(), platform.emulators(), platform.configuration(),
          engine.activeTarget(), engine.previewConnection()}),
      .runTaken = [&engine] { engine.prepareScreenReading(); },
      .stopAuthoringSession =
          [tracker = std::weak_ptr(engine.authoringSessions())] {
            if (auto running = tracker.lock()) running->stopRunningSession();
          },
  });
  // Agent runs follow their steps and collect each test's record.
  runReporting_ = bridge_->runReporting();
  engine.setRunProgress(runReporting_);
  // A pick in the preview changes the published device while nothing is bound.
  auto& connection = engine.previewConnection();
  auto picked = [this](const std::optional<std::string>&) {
    if (bridge_) bridge_->context().scheduleWrite();
  };
  previewPickSubscriptions_.push_back(connection.selectedSimulatorUDID.subscribe(picked));
  previewPickSubscriptions_.push_back(connection.selectedAVDName.subscribe(picked));
  // get_status answers from the activity snapshot alone: a scheduled run or an authoring
  // session that starts or ends with no agent request around must rewrite it too. Only the
  // instance agents' requests go to writes it, so another's scheduled run never hides them.
  auto busyChanged = [this](const auto&) {
    if (bridge_ && bridge_->watcher().isLeader()) bridge_->activity().write();
  };
  activitySubscriptions_.push_back(in.scheduling.scheduler().isExecuting.subscribe(busyChanged));
  activitySubscriptions_.push_back(exploreRoot_->tracker().activeSessionCount.subscribe(busyChanged));
}

// A request for a project the window does not show opens it there first, as a trigger file does.
void AgentGroup::loadRequestedProjects(const AgentInputs& in) {
  auto& files = in.scheduling.fileWatcher();
  projectLoading_ = std::make_unique<agent_bridge::AgentProjectLoading>(agent_bridge::AgentProjectLoading::Inputs{
      .files = files,
      .main = in.main,
      .windowMade = [this] { return windowMade_; },
      .shutDown = [this] { return stopped_; },
      .gateFinding = [this]() -> std::optional<std::string> {
        return requirementsGate_ ? requirementsGate_() : std::nullopt;
      },
  });
  files.projectLoaderInstalled = [loading = projectLoading_.get()] { loading->conditionsChanged(); };
  bridge_->resolver().projectLoader = [loading = projectLoading_.get()](const std::string& name,
                                                                      std::function<void(bool)> done) {
    loading->load(name, std::move(done));
  };
  bridge_->resolver().whyNoProjectOpens = [this, &files]() -> std::optional<std::string> {
    // Only while the window's project screen is still to show: once it has, the gate is past.
    if (!windowMade_ || !requirementsGate_ || files.projectLoader) return std::nullopt;
    return requirementsGate_();
  };
}

// The published context follows sign-in and sign-out; the first value is written as well.
void AgentGroup::followSignIn(const AgentInputs& in) {
  auto& signedIn = in.account.auth().isAuthenticatedObservable();
  bridge_->context().authenticationChanged(signedIn.value());
  authContextSubscription_ = signedIn.subscribe([this](const bool& isAuthenticated) {
    if (bridge_) bridge_->context().authenticationChanged(isAuthenticated);
  });
}

void AgentGroup::start() {
  if (bridge_) bridge_->start();
}

void AgentGroup::stop() {
  if (stopped_) return;
  stopped_ = true;
  // Gives the run-request role back while the claims registry still runs.
  authContextSubscription_ = {};
  previewPickSubscriptions_.clear();
  activitySubscriptions_.clear();
  // An explore session still running stops waiting on this loop before its worker is joined.
  exploreRoot_->close();
  // A request still waiting for the window's project screen ends unloaded.
  projectLoading_->conditionsChanged();
  // none because the agents stop: no load of theirs waits for the window's loader any more
  scheduling_.fileWatcher().projectLoaderInstalled = nullptr;
  projectLoading_.reset();
  bridge_.reset();
}

void AgentGroup::windowMade() { windowMade_ = true; }

void AgentGroup::requirementsChanged() {
  if (projectLoading_) projectLoading_->conditionsChanged();
}

void AgentGroup::deviceSelectionChanged(std::optional<std::string> simulatorUDID, std::optional<std::string> avdName) {
  // Only a change reaches the context writer.
  if (!contextSources_->select(simulatorUDID, avdName)) return;
  if (bridge_) bridge_->context().deviceSelectionChanged(std::move(simulatorUDID), std::move(avdName));
}

void AgentGroup::scheduleContextWrite() {
  if (bridge_) bridge_->context().scheduleWrite();
}

agent_bridge::WindowAuthoring AgentGroup::windowAuthoring() { return exploreRoot_->windowAuthoring(); }

}  // namespace quarnel::shell

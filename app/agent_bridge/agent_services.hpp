// The agent bridge of one application instance, created once by the composition root and
// started by the launch sequence's last task: recovery of results an earlier process left
// unfinished, the run-request watcher, then a first activity snapshot.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_context_writer.hpp"
#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "app/agent_bridge/agent_library_actions.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/agent_run_ownership.hpp"
#include "app/agent_bridge/agent_run_request_watcher.hpp"
#include "app/agent_bridge/agent_run_reporting.hpp"
#include "app/agent_bridge/agent_target_preflight.hpp"
#include "app/agent_bridge/agent_test_importer.hpp"
#include "app/agent_bridge/import_progress_model.hpp"
#include "app/agent_bridge/app_identity_probe.hpp"
#include "app/agent_bridge/credit_meter.hpp"
#include "app/agent_bridge/request_project_resolution.hpp"

namespace quarnel::platform {
class BuildPipelineService;
class PlatformConfigurationService;
}  // namespace quarnel::platform

namespace quarnel::agent_bridge {

class PlatformImportBuilds;

inline constexpr std::string_view kTestImporterRole = "agent-test-importer";

// True when a live instance other than this one holds the run-request watcher or the test
// importer role: it may be executing the requests whose envelopes are live, so this instance
// must not close them.
bool anotherInstanceServesAgentRequests(instances::ClaimsRegistry& claims);

struct AgentServicesInputs {
  base::Executor& main;
  base::Clock& clock;
  instances::ClaimsRegistry& claims;
  instances::CrossProcessBus& bus;
  projects::WindowScheduling& scheduler;
  std::function<std::filesystem::path()> projectsRoot;
  // What the activity snapshot shows besides the requests: the scheduler, the authoring
  // sessions and the device.
  const ActivitySources& activitySources;
  // The account's credits spent: a run's or an exploration's terminal envelope carries what
  // it consumed.
  const CreditMeter& credits;
  // The application's own short version, published in the workspace context.
  AppVersion appVersion;
  // Optional collaborators; the defaults defer device questions to the scheduled-run executor
  // and refuse explore and library requests.
  AgentTargetReadiness* readiness = nullptr;  // none because the preflight over `devices` answers
  AgentRequestPaths* requestPaths = nullptr;  // none because the router over the paths made here routes
  AppIdentityProbe* identityProbe = nullptr;  // none because the probe over `runner` reads the device
  // With a runner and no probe of its own, runs carry the app identity read from the device.
  const platform::ProcessRunner* runner = nullptr;
  // With all three, the agent test importer exists and builds through these pipelines.
  platform::BuildPipelineService* iosBuilds = nullptr;
  platform::AndroidBuildPipelineService* androidBuilds = nullptr;
  platform::PlatformConfigurationService* platformConfiguration = nullptr;
  // The simulator the live device preview drives, for iOS builds; none when empty.
  std::function<std::optional<std::string>()> currentBoundDevice{};
  // Where an import build's app is noted for the open-app step of later runs; required with
  // the builds above.
  std::function<void(core::TargetPlatform, const std::string& app)> builtApp{};
  // The simulator the device preview has selected, the last choice for an iOS build, and how
  // the preview is told the simulator a build ran on; none when empty.
  std::function<std::optional<std::string>()> previewSelectedSimulator{};
  std::function<void(const std::string& udid)> selectPreviewSimulator{};
  // The published workspace context: what the interface knows (signed out and nothing
  // selected without it) and the user root (the projects root's parent without it).
  const AgentContextSources* contextSources = nullptr;
  std::function<std::filesystem::path()> userRoot;  // none because the projects root's parent is the user's root
  // With a template library (and the editor once it is ready), library requests are carried out.
  templates::UserDefinedInteractionManager* library = nullptr;
  AgentEditorProvider editor;
  // With a session runner, explore requests are carried out on a worker of their own.
  AgentExploreSessionRunner* exploreRunner = nullptr;  // none because makeExploreRunner makes the program's
  // The application's writers for a project an explore request creates from its build
  // identity; without them it is written all the same, but no other instance hears of it.
  const projects::ProjectFileManager* projectFiles = nullptr;
  const projects::ProjectSettingsStorage* projectSettings = nullptr;
  // Whether the signed-in user's storage is in force before a request acts
  // (UserStorageState::current over the keychain); none: no request waits for a sign-in.
  UserStorageState userStorage{};
  // Without exploreRunner: makes the runner once the feedback center and the context writer it
  // reports to exist; the services own it.
  std::function<std::unique_ptr<AgentExploreSessionRunner>(AgentRunFeedbackCenter&, ContextRefresh&)> makeExploreRunner{};
  // With a device layer (and no readiness of its own), a run checks the named simulator and
  // app and waits for its device before it is queued for the gate (AgentTargetPreflight).
  std::shared_ptr<PreflightDevices> devices{};
  // Called on the main executor as each run request is taken (AgentRunExecution::runTaken).
  std::function<void()> runTaken{};
  // Stops the authoring session that runs, when an agent cancels the request being executed.
  std::function<void()> stopAuthoringSession{};
};

class AgentServices {
 public:
  explicit AgentServices(AgentServicesInputs inputs);
  ~AgentServices();

  // In this order: recovery (live envelopes only when no other instance serves agent
  // requests, and none that a live instance marks as its own), the run-request watcher's
  // election, the first activity snapshot.
  void start();

  AgentRunFeedbackCenter& feedback() { return *feedback_; }
  AgentActivityWriter& activity() { return *activity_; }
  AgentRunRequestWatcher& watcher() { return *watcher_; }
  ProjectResolver& resolver() { return *resolver_; }
  // What agent runs ask about their device: the preflight with a device layer, else the
  // scheduled-run executor's own answer later.
  AgentTargetReadiness& readiness();
  const RecoveryOutcome& recovery() const { return recovery_; }
  // None without the build pipelines. The project window starts it watching.
  AgentTestImporter* importer() { return importer_.get(); }
  AgentImportProgressModel& importProgress() { return *importProgress_; }
  // Test execution's progress, and the run recorder's per-test listener, for agent runs.
  std::shared_ptr<AgentRunReporting> runReporting() { return runReporting_; }
  AgentContextWriter& context() { return *context_; }

 private:
  void makeImporter();

  AgentServicesInputs inputs_;
  // Made before and gone after everything that answers requests: a session joined at quit
  // still finishes as this instance's.
  std::unique_ptr<AgentRunOwnership> ownership_;
  DeferredTargetReadiness deferredReadiness_;
  std::unique_ptr<AgentTargetPreflight> preflight_;
  std::unique_ptr<AgentActivityWriter> activity_;
  std::unique_ptr<AgentRunFeedbackCenter> feedback_;
  std::unique_ptr<AppUnderTestProbe> probe_;
  std::unique_ptr<UnavailableRequestPaths> unavailablePaths_;
  std::unique_ptr<ProjectResolver> resolver_;
  std::unique_ptr<AgentRunExecution> runs_;
  std::unique_ptr<AgentRunRequestWatcher> watcher_;
  std::unique_ptr<PlatformImportBuilds> importBuilds_;
  std::unique_ptr<AgentImportProgressModel> importProgress_;
  std::unique_ptr<AgentTestImporter> importer_;
  std::shared_ptr<AgentRunReporting> runReporting_;
  RecoveryOutcome recovery_;
  NoContextSources noContextSources_;
  std::unique_ptr<base::Executor> contextQueue_;
  std::unique_ptr<AgentContextWriter> context_;
  std::unique_ptr<AgentLibraryActions> libraryActions_;
  std::unique_ptr<AgentRequestRouter> router_;
  std::unique_ptr<AgentExploreSessionRunner> ownedExploreRunner_;
  std::unique_ptr<base::Executor> exploreWorker_;
  std::unique_ptr<AgentExplorePath> explorePath_;
};

}  // namespace quarnel::agent_bridge

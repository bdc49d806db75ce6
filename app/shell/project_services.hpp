// The composition root's projects group, made once the devices and builds exist: cloud sync
// (it follows the sign-in, backs projects up and uploads their run data), the project, capture,
// history and suite stores, the template library, the editor's runs, the process's one test
// editor, and the run history the engine's runs are recorded into.
//
// The engine comes later and the agents last: what these ask of them is handed in as functions
// that answer nothing until they exist. Main executor only, except where noted.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/environment/http_transport.hpp"
#include "app/shell/editor_port.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::base {
class ConcurrentRunner;
}
namespace quarnel::environment {
class AnalyticsClient;
class QuarnelAuthManager;
}  // namespace quarnel::environment
namespace quarnel::instances {
class CrossProcessBus;
class MultiInstanceCoordinator;
}  // namespace quarnel::instances
namespace quarnel::model {
class SchemaCompatibilityCenter;
}
namespace quarnel::costs {
class CostEstimationService;
}
namespace quarnel::automation {
class RunRecorder;
}
namespace quarnel::capture {
class CaptureService;
class EngineCaptureHooks;
}  // namespace quarnel::capture
namespace quarnel::history {
class EditorRunData;
class HealingTranscript;
class HistoryStorage;
class RunDataReset;
class RunRecorder;
class TestFilterService;
struct TestRunRecord;
}  // namespace quarnel::history
namespace quarnel::healing {
class SelfHealingTranscriptStore;
}
namespace quarnel::suites {
class SuiteService;
class SuiteStorage;
}  // namespace quarnel::suites
namespace quarnel::sync {
class CloudSyncService;
}
namespace quarnel::templates {
class UserDefinedInteractionManager;
}
namespace quarnel::platform {
struct PixelSize;
class AndroidBuildPipelineService;
class BuildPipelineService;
class PlatformConfigurationService;
class ProcessRunner;
}  // namespace quarnel::platform
namespace quarnel::projects {
class ProjectFileManager;
class ProjectSettingsStorage;
}  // namespace quarnel::projects

namespace quarnel::shell {

class EngineEditorRuns;
class EngineServices;

struct ProjectInputs {
  std::shared_ptr<base::Executor> mainExecutor;
  std::shared_ptr<base::Clock> clock;
  std::shared_ptr<environment::HttpTransport> transport;
  std::shared_ptr<environment::QuarnelAuthManager> auth;
  const platform::ProcessRunner& runner;
  // Saved files are told to the other instances through it.
  instances::MultiInstanceCoordinator& coordinator;
  instances::CrossProcessBus& bus;
  environment::AnalyticsClient& analytics;
  platform::PlatformConfigurationService& platformConfiguration;
  std::shared_ptr<costs::CostEstimationService> costs;
  // The app names of the last builds fill agent-authored tests' "{{APP_NAME}}".
  platform::BuildPipelineService& iosBuilds;
  platform::AndroidBuildPipelineService& androidBuilds;
  // Makes the process's one test editor from the collaborators handed to it; required.
  EditorFactory makeEditor;
  // The run engine, once it is made; none until then.
  std::function<EngineServices*()> engine;
  // A run's record was stored (any thread): the agents' run reporting hears of it.
  std::function<void(const history::TestRunRecord&, const std::filesystem::path& projectFolder)> testRecorded;
  // The agents' workspace snapshot is due for a rewrite.
  std::function<void()> scheduleAgentContextWrite;
};

class ProjectServices {
 public:
  explicit ProjectServices(ProjectInputs inputs);
  // Stops if that has not happened yet.
  ~ProjectServices();
  ProjectServices(const ProjectServices&) = delete;
  ProjectServices& operator=(const ProjectServices&) = delete;

  // Cloud sync hears no more sign-in changes, and a transfer in flight ends (bounded by its
  // time-out) while the service is still alive, so the worker is never torn down by its own task.
  void stop();

  // Cloud sync and backups: follows the sign-in, backs projects up and uploads their run data.
  sync::CloudSyncService& cloudSync() { return *cloudSync_; }
  const std::shared_ptr<sync::CloudSyncService>& sharedCloudSync() const { return cloudSync_; }
  projects::ProjectFileManager& projectFiles() { return *projectFiles_; }
  projects::ProjectSettingsStorage& projectSettings() { return *projectSettings_; }
  // Where loaders report a document newer than this build.
  model::SchemaCompatibilityCenter& schemaCompatibility() { return *schemaCenter_; }
  capture::CaptureService& captureService() { return *captureService_; }
  // What the engine takes as its capture hooks.
  const std::shared_ptr<capture::EngineCaptureHooks>& captureHooks() const { return captureHooks_; }
  history::HistoryStorage& historyStorage() { return *historyStorage_; }
  suites::SuiteService& suiteService() { return *suiteService_; }
  templates::UserDefinedInteractionManager& templates() { return *templates_; }
  // How the editor's runs reach the engine; connected once the engine and the scheduler exist.
  EngineEditorRuns& editorRuns() { return *editorRuns_; }
  // The editor's view model, one per process: every window, the scheduler and the agents share it.
  const std::shared_ptr<ApplicationEditor>& editor() const { return editor_; }
  // The live self-healing transcript the engine writes and the run history reads (engine strand).
  healing::SelfHealingTranscriptStore& healingTranscript() { return *healingTranscriptStore_; }
  // The end-of-run recording into the run history, for the engine.
  const std::shared_ptr<automation::RunRecorder>& runRecorder() const { return engineRunRecorder_; }
  // The run-data resets and the run-history check on the editor's open project.
  history::EditorRunData& editorRunData() { return *editorRunData_; }

 private:
  void makeCloudSync(const ProjectInputs& in);
  void makeStores(const ProjectInputs& in);
  void makeEditor(const ProjectInputs& in);
  void makeRunHistory(const ProjectInputs& in);

  // Its worker goes after the service whose flows it runs.
  std::shared_ptr<base::ConcurrentRunner> cloudSyncWorker_;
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
  std::unique_ptr<EngineEditorRuns> editorRuns_;
  std::shared_ptr<ApplicationEditor> editor_;
  std::unique_ptr<healing::SelfHealingTranscriptStore> healingTranscriptStore_;
  std::unique_ptr<history::HealingTranscript> healingTranscript_;
  std::shared_ptr<history::RunRecorder> runRecorder_;
  std::shared_ptr<automation::RunRecorder> engineRunRecorder_;
  std::unique_ptr<history::RunDataReset> runDataReset_;
  std::unique_ptr<history::EditorRunData> editorRunData_;
};

}  // namespace quarnel::shell

// The process-wide services a project window wires to its open project and editor: the
// scheduler with its executor and gate, the schedule monitor, the trigger file watcher, the
// platform configuration, the agent context writer, the run-request watcher, the agent test
// importer, the agent feedback center and the suites. Each is reached through the least this
// library needs of it, so the real service implements it where it lives.
//
// Every slot ("provider" or callback member) holds one closure for the whole process: the
// window that installed last owns it, and no window clears it when it closes.
//
// Asynchronous operations take a completion instead of blocking; services call completions on
// the main executor, and so do the closures installed here.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/test.hpp"
#include "app/projects/platform_configuration.hpp"
#include "app/projects/project.hpp"
#include "app/projects/project_settings.hpp"
#include "app/projects/schedule_event.hpp"
#include "base/cancellation.hpp"
#include "base/iso8601.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"
#include "core/result_envelope.hpp"
#include "core/validation_issue.hpp"

namespace quarnel::projects {

class ProjectEditor;
using TestList = std::vector<model::TestPtr>;

// MARK: scheduling

// The outcome of one run through the scheduled-run executor, read by every run path.
struct ExecutionResult {
  base::Uuid eventId;
  ScheduleEvent::RunStatus status = ScheduleEvent::RunStatus::failed;  // never cancelled
  int testsRun = 0;
  int testsPassed = 0;
  double duration = 0;  // seconds
  // Why the run did not take place; none when the tests ran.
  std::optional<std::string> error;
  // No usable device was found or acquired: the caller may try again later unrecorded.
  bool retriable = false;
  bool wasInfrastructure = false;
};

// The arguments of one ScheduledRunExecutor::execute call.
struct ExecutionRequest {
  // A stored event, or a transient one with a new id named "Direct Trigger".
  ScheduleEvent event;
  // The event's project settings as the caller read them; the executor changes only its copy.
  ProjectSettings settings;
  // None: the settings' build-before-scheduled-runs flag decides; false: no build.
  std::optional<bool> buildFirst;
  // Parameter values set on a copy of every test of the run.
  std::optional<std::map<std::string, std::string>> parameterOverrides;
  // false just before a build starts, true just before the tests go to the window.
  std::function<void(bool running)> onPhase;
  // Cancelled by whoever may stop the run (cancel_run, the scheduler going): the window's
  // queued run stops at once and the engine at its next step.
  base::CancellationToken cancellation;
};

class ScheduledRunExecutor {
 public:
  virtual ~ScheduledRunExecutor() = default;

  // The window's current tests.
  std::function<TestList()> testProvider;
  // Runs the tests in the window; `done` when the run is over, or stopped through `cancellation`.
  std::function<void(const TestList& tests, base::CancellationToken cancellation, std::function<void()> done)>
      onExecuteTests;

  virtual void execute(ExecutionRequest request, std::function<void(ExecutionResult)> done) = 0;
};

// First come, first served mutual exclusion of executions on the main executor.
class RunGate {
 public:
  virtual ~RunGate() = default;
  // `granted` runs once the gate is this caller's.
  virtual void acquire(std::function<void()> granted) = 0;
  // Hands the gate to the oldest waiter, else frees it.
  virtual void release() = 0;
};

class WindowScheduling {
 public:
  virtual ~WindowScheduling() = default;

  std::optional<std::filesystem::path> currentProjectPath;
  base::Observable<std::optional<std::string>> lastError;

  virtual ScheduledRunExecutor& executor() = 0;
  virtual RunGate& executionGate() = 0;
  // Points the scheduler (and the suites) at a project folder and loads its events; none
  // clears them.
  virtual void setProject(const std::optional<std::filesystem::path>& projectFolder) = 0;
  // Runs one event now, outside its schedule, and records the outcome itself; `done` (may be
  // empty) once that is over.
  virtual void runEventNow(const ScheduleEvent& event, std::function<void()> done) = 0;
};

class DueRunMonitor {
 public:
  using ActiveProjectProvider = std::function<std::optional<Project>()>;
  using SwitchToProject = std::function<void(const std::string& projectName)>;

  virtual ~DueRunMonitor() = default;

  ActiveProjectProvider activeProjectProvider;
  SwitchToProject onSwitchToProject;

  // Stores both closures, restarts the due-event checks and reports itself running.
  virtual void start(ActiveProjectProvider activeProject, SwitchToProject switchToProject) = 0;
  // Forgets the shown and snoozed due-run prompts of that project's events.
  virtual void clearPromptState(const std::string& projectName) = 0;
};

class TriggerFileWatch {
 public:
  // Opens the named project for a trigger file; `done(true)` when that project is now open.
  using ProjectLoader = std::function<void(const std::string& projectName, std::function<void(bool)> done)>;
  // The open project's name and folder, or none.
  using ProjectLookup = std::function<std::optional<std::pair<std::string, std::filesystem::path>>()>;

  virtual ~TriggerFileWatch() = default;

  ProjectLoader projectLoader;
  // Told whenever a loader is installed through setProjectLoader: a load that waited for the
  // window's project screen goes on then.
  std::function<void()> projectLoaderInstalled;

  void setProjectLoader(ProjectLoader loader) {
    projectLoader = std::move(loader);
    if (projectLoaderInstalled) projectLoaderInstalled();
  }

  // Stores the lookup, starts the schedule and trigger polling and, once per process, the
  // leader election of the file watcher role.
  virtual void startLeaderElection(ProjectLookup projectLookup) = 0;
};

// MARK: platform and agent services

struct AgentContextSource {
  // The open project's name, for the agent workspace context.
  std::function<std::optional<std::string>()> currentProjectProvider;
};

struct RunRequestEditorSource {
  // The window's editor, for library requests; none while no window offers one.
  std::function<std::shared_ptr<ProjectEditor>()> editorProvider;
};

class AgentRunReports {
 public:
  virtual ~AgentRunReports() = default;
  // Records the failure of a tracked request and writes its result at once; an untracked
  // request id is ignored.
  virtual void reportFailure(const std::string& requestId, core::AgentRunStatus status, const std::string& message,
                             const std::optional<core::AgentRunResult::BlockedInfo>& blocked,
                             const std::optional<std::vector<core::ValidationIssue>>& validationIssues) = 0;
  // Status "running", "Run started.", the expected tests recorded.
  virtual void markRunStarted(const std::string& requestId, const std::vector<base::Uuid>& testIds) = 0;
  // The final result, its status derived from the test results recorded for the request.
  virtual void completeRun(const std::string& requestId) = 0;
};

class AgentImportWatch {
 public:
  // Takes an imported project in; `done(true)` when it was.
  using ImportHandler = std::function<void(const Project& project, std::function<void(bool)> done)>;
  // Runs the imported tests at once; called on the main executor.
  using AutoRunHandler = std::function<void(const TestList& tests)>;

  virtual ~AgentImportWatch() = default;

  // The import processed last.
  std::optional<std::string> lastRequestId;
  TargetPlatform lastTargetPlatform = TargetPlatform::iOS;
  std::optional<std::string> lastIOSProjectPath;
  std::optional<std::string> lastBundleIdentifier;
  std::optional<std::string> lastAndroidProjectPath;
  std::optional<std::string> lastApplicationId;
  std::optional<std::string> lastSuiteName;

  ImportHandler pendingOnImport;
  AutoRunHandler pendingOnAutoRun;

  // Stores the handlers as pendingOnImport and pendingOnAutoRun and starts watching the
  // import folders under the importer's leader role.
  virtual void startWatching(ImportHandler onImport, AutoRunHandler onAutoRun) = 0;
};

// MARK: suites

// The palette a suite's colour is picked from, in the order pickers list it and
// nextAvailable tries it. Its values, names and stored form belong to the suite store.
enum class SuiteColor : int {
  coral, amber, citrus, mint, teal, azure, lavender, rose, slate,
  violet, sky, lime, peach, indigo, orchid, emerald, sienna, gold,
};

struct Suite {
  base::Uuid id;
  std::string name;
  std::string colorHex;
  base::Date createdAt;
  std::optional<base::Uuid> parentId;

  bool operator==(const Suite&) const = default;
};

class ProjectSuites {
 public:
  virtual ~ProjectSuites() = default;
  // The open project's suites, in list order.
  virtual std::vector<Suite> suites() const = 0;
  // A new, empty suite, saved; none when nothing was created. No colour: the service picks one.
  virtual std::optional<Suite> createSuite(const std::string& name, std::optional<SuiteColor> color,
                                           const std::optional<base::Uuid>& parentId) = 0;
  // Adds the test to the suite's membership and saves.
  virtual void addTests(const base::Uuid& testId, const Suite& suite) = 0;
};

}  // namespace quarnel::projects

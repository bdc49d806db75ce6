// Small in-process peers of the process-wide services a project window talks to (scheduler,
// executor and gate, schedule monitor, file watcher, platform configuration, agent importer
// and feedback center, suites, the editor), recording what they were asked. Test support only.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_manager_view.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/project_settings.hpp"
#include "app/projects/testing/activations.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/projects/window_services.hpp"
#include "base/clock.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::projects::internal {

// First come, first served, as the scheduler's gate.
class FifoGate final : public RunGate {
 public:
  // When the gate is free, granted runs inside this call. The flag is set first, so a callback
  // that acquires again is queued and not let in beside the holder.
  void acquire(std::function<void()> granted) override {
    ++acquires;
    if (!held) {
      held = true;
      granted();
      return;
    }
    waiters.push_back(std::move(granted));
  }
  // Hands the gate straight to the longest waiter, inside this call. With A holding and B and C
  // waiting, the first release runs B, the second runs C, and held stays true until the third
  // finds no waiter.
  void release() override {
    ++releases;
    if (waiters.empty()) {
      held = false;
      return;
    }
    // The callback is moved out and popped before it runs, because it may itself acquire or
    // release and so change the queue.
    auto next = std::move(waiters.front());
    waiters.pop_front();
    next();
  }

  bool held = false;
  // Acquires are counted when asked for, including those that still wait, so acquires can exceed
  // releases by more than one.
  int acquires = 0, releases = 0;
  std::deque<std::function<void()>> waiters;
};

// Records each execution; answers at once with `nextError` unless `holdAnswers` keeps the
// completions for the test to call.
class RecordingExecutor final : public ScheduledRunExecutor {
 public:
  // Notes at the moment of the call whether the gate was held, so a test can tell a run made under
  // the gate from one that went round it. With no gate set, false is recorded.
  void execute(ExecutionRequest request, std::function<void(ExecutionResult)> done) override {
    requests.push_back(request);
    gateHeldDuringExecution.push_back(gate && gate->held);
    ExecutionResult result;
    result.eventId = request.event.id;
    // The error is not used up: it goes into each following answer until the test clears it.
    result.error = nextError;
    if (holdAnswers) {
      // The result is fixed here, so a later change to nextError does not alter an answer already
      // held.
      held.emplace_back(std::move(done), result);
      return;
    }
    done(result);
  }

  const FifoGate* gate = nullptr;
  std::vector<ExecutionRequest> requests;
  std::vector<bool> gateHeldDuringExecution;
  std::optional<std::string> nextError;
  bool holdAnswers = false;
  // To finish a held run, a test calls the first part with the second. Entries are not removed by
  // the executor.
  std::vector<std::pair<std::function<void(ExecutionResult)>, ExecutionResult>> held;
};

class RecordingScheduler final : public WindowScheduling {
 public:
  // Links the executor to this scheduler's own gate, so that gateHeldDuringExecution speaks of the
  // gate the window acquires through executionGate().
  RecordingScheduler() { executor_.gate = &gate_; }
  ScheduledRunExecutor& executor() override { return executor_; }
  RunGate& executionGate() override { return gate_; }
  // Sets the inherited current path, as readers of the scheduler expect, and keeps the history
  // beside it; an empty entry means the project was cleared.
  void setProject(const std::optional<std::filesystem::path>& folder) override {
    currentProjectPath = folder;
    projectsSet.push_back(folder);
  }
  // The event is noted but not run: neither the executor nor the gate is touched. The completion
  // may be empty and otherwise runs before this returns.
  void runEventNow(const ScheduleEvent& event, std::function<void()> done) override {
    eventsRunNow.push_back(event);
    if (done) done();
  }

  RecordingExecutor& recordingExecutor() { return executor_; }
  FifoGate& gate() { return gate_; }
  std::vector<std::optional<std::filesystem::path>> projectsSet;
  std::vector<ScheduleEvent> eventsRunNow;

 private:
  RecordingExecutor executor_;
  FifoGate gate_;
};

class RecordingMonitor final : public DueRunMonitor {
 public:
  // Keeps both callbacks in inherited members, where a test can call them to play a due run. A
  // second start replaces them, and starts reveals that it happened.
  void start(ActiveProjectProvider activeProject, SwitchToProject switchToProject) override {
    activeProjectProvider = std::move(activeProject);
    onSwitchToProject = std::move(switchToProject);
    ++starts;
  }
  void clearPromptState(const std::string& projectName) override { clearedPrompts.push_back(projectName); }

  int starts = 0;
  std::vector<std::string> clearedPrompts;
};

class RecordingFileWatcher final : public TriggerFileWatch {
 public:
  // No election is held; the lookup is kept so that a test can ask it what the window would
  // answer.
  void startLeaderElection(ProjectLookup lookup) override {
    projectLookup = std::move(lookup);
    ++elections;
  }
  ProjectLookup projectLookup;
  int elections = 0;
};

class FixedPlatform final : public PlatformConfiguration {
 public:
  // May be changed during a test; currentPlatform() reads it afresh at each call.
  TargetPlatform platform = TargetPlatform::iOS;
  TargetPlatform currentPlatform() const override { return platform; }
};

class RecordingImporter final : public AgentImportWatch {
 public:
  // Nothing is watched. The handlers go to inherited members, so an import or automatic run
  // happens when they are called.
  void startWatching(ImportHandler onImport, AutoRunHandler onAutoRun) override {
    pendingOnImport = std::move(onImport);
    pendingOnAutoRun = std::move(onAutoRun);
    ++watchStarts;
  }
  int watchStarts = 0;
};

class RecordingFeedback final : public AgentRunReports {
 public:
  // Holds what reportFailure was given apart from the validation issues, of which just their
  // presence is noted in issuesGiven.
  struct Failure {
    std::string requestId;
    core::AgentRunStatus status;
    std::string message;
    std::optional<core::AgentRunResult::BlockedInfo> blocked;
  };
  void reportFailure(const std::string& requestId, core::AgentRunStatus status, const std::string& message,
                     const std::optional<core::AgentRunResult::BlockedInfo>& blocked,
                     const std::optional<std::vector<core::ValidationIssue>>& issues) override {
    failures.push_back({requestId, status, message, blocked});
    // Stays true once any failure has brought a list of issues, even an empty one, so it tells
    // nothing about which failure that was.
    issuesGiven = issuesGiven || issues.has_value();
  }
  void markRunStarted(const std::string& requestId, const std::vector<base::Uuid>& testIds) override {
    started.emplace_back(requestId, testIds);
  }
  void completeRun(const std::string& requestId) override { completed.push_back(requestId); }

  std::vector<Failure> failures;
  bool issuesGiven = false;
  std::vector<std::pair<std::string, std::vector<base::Uuid>>> started;
  std::vector<std::string> completed;
};

class MemorySuites final : public ProjectSuites {
 public:
  std::vector<Suite> suites() const override { return list; }
  std::optional<Suite> createSuite(const std::string& name, std::optional<SuiteColor> color,
                                   const std::optional<base::Uuid>& parentId) override {
    // Set before the refusal, so a refused request counts too. Despite its name the flag also
    // covers a parent, and it stays set.
    createdWithColor = createdWithColor || color.has_value() || parentId.has_value();
    if (refuseCreation) return std::nullopt;
    // The new suite has a fixed colour whatever was asked for, and the requested parent is not
    // stored; a test learns of either through createdWithColor.
    list.push_back(Suite{base::Uuid::random(), name, "#22D3EE", {}, std::nullopt});
    return list.back();
  }
  // Notes the pair without changing the suite in list, and does not check that the suite is there.
  void addTests(const base::Uuid& testId, const Suite& suite) override { added.emplace_back(suite.name, testId); }

  std::vector<Suite> list;
  bool refuseCreation = false;
  bool createdWithColor = false;
  std::vector<std::pair<std::string, base::Uuid>> added;
};

// The editor: a queued run ends when the test says so, or at once.
class RecordingEditor final : public ProjectEditor {
 public:
  // The run is over before this returns. The token is ignored, so a cancelled run is recorded like
  // any other, and done must be callable, as it is not checked first.
  void runTestsAndWait(const std::vector<model::TestPtr>& tests, base::CancellationToken,
                       std::function<void()> done) override {
    runs.push_back(tests);
    done();
  }
  std::vector<std::vector<model::TestPtr>> runs;
};

// The process's authoring sessions: how many run, and the stops asked of them.
class RecordingAuthoring final : public AuthoringSessions {
 public:
  int activeSessionCount() const override { return active; }
  // Counts the request but leaves active as it is; a test that wants the session gone has to lower
  // active itself.
  void stopRunningSession() override { ++stops; }
  int active = 0;
  int stops = 0;
};

// What every project model requires and a test may not watch: the too-new notice centre and
// the authoring sessions.
struct ModelPeers {
  explicit ModelPeers(base::Executor& main) : schema(main) {}
  // Stores the addresses of this object's members, so it must outlive the models that use the
  // services.
  void fill(ProjectManagerServices& services) {
    services.schemaCompatibility = &schema;
    services.authoring = &authoring;
  }
  model::SchemaCompatibilityCenter schema;
  RecordingAuthoring authoring;
};

// The process-wide peers that every window of a test shares, over real project folders, and
// the window services that point at them; a test adds what it watches itself.
struct WindowServicePeers {
  // Each call gives a new set of pointers to the same peers, so two windows built from one object
  // share its scheduler, gate and file manager, as windows of one process do. This object and the
  // caller's clock must outlive those windows. A test replaces single entries in the returned
  // value before it opens a window.
  ProjectWindowServices windowServices(base::Clock& clock) {
    ProjectWindowServices services;
    services.model.mainExecutor = &main;
    services.model.files = &files;
    // The action is dropped and an empty subscription returned, so nothing here reacts to the
    // application becoming active.
    services.model.observeDidBecomeActive = internal::neverActivated;
    modelPeers.fill(services.model);
    services.model.agentImporter = &importer;
    services.model.agentFeedback = &feedback;
    services.model.suites = &suites;
    services.model.settingsStorage = &settingsStorage;
    services.clock = &clock;
    services.scheduler = &scheduler;
    services.scheduleMonitor = &monitor;
    services.fileWatcher = &fileWatcher;
    services.platformConfiguration = &platform;
    services.agentContextWriter = &contextWriter;
    services.runRequestWatcher = &runRequestWatcher;
    // Both callbacks capture this object and count calls across all windows made from it.
    services.loadTemplates = [this] { ++templateLoads; };
    services.resetCaptureConnectionState = [this] { ++captureResets; };
    return services;
  }

  // Declared ahead of modelPeers, whose initialiser takes a reference to it.
  testing::ManualExecutor main;
  // Created without a publisher: files are really saved, but no announcement is recorded. A test
  // that counts saves needs a manager built on SavedFileLog.
  ProjectFileManager files{currentProjectsRoot, nullptr};
  ProjectSettingsStorage settingsStorage{nullptr};
  RecordingImporter importer;
  RecordingFeedback feedback;
  MemorySuites suites;
  RecordingScheduler scheduler;
  RecordingMonitor monitor;
  RecordingFileWatcher fileWatcher;
  FixedPlatform platform;
  AgentContextSource contextWriter;
  RunRequestEditorSource runRequestWatcher;
  ModelPeers modelPeers{main};
  int templateLoads = 0, captureResets = 0;
};

}  // namespace quarnel::projects::internal

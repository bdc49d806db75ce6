/*
 * Connects a project window's services to its view model and editor, and runs imported tests
 * directly on the scheduler's executor. The installed closures share one Wiring and lock its model
 * pointers at each use, so a closed window makes them answer with nothing instead of touching a
 * dead model. Setup installs the closures once, and a project change points the scheduler at the
 * new folder and installs the project-dependent ones again. An import passes through the device
 * wait into a chain of posted steps, one test each, and ends by completing the agent's request.
 */
#include "app/projects/project_manager_view.hpp"

#include <utility>

#include "base/error.hpp"
#include "core/result_envelope_texts.hpp"

namespace quarnel::projects {
namespace fs = std::filesystem;

namespace {

using WiringRef = std::shared_ptr<const ProjectManagerView::Wiring>;

// The fallback is a function-local static, so the returned reference stays valid after the call.
const base::Clock& clockOf(const ProjectWindowServices& services) {
  static base::SystemClock system;
  return services.clock ? *services.clock : system;
}

// Throws when no storage was supplied. It is called when a direct run is prepared and again for
// each test, so both steps depend on it.
const ProjectSettingsStorage& settingsStorageOf(const ProjectWindowServices& services) {
  if (!services.model.settingsStorage) throw Error("ProjectManagerView needs a project settings storage");
  return *services.model.settingsStorage;
}

// Every platform other than iOS is called an emulator.
std::string_view deviceWord(TargetPlatform platform) {
  return platform == TargetPlatform::iOS ? "simulator" : "emulator";
}

// Silent when the import carries no request id or no feedback channel is set, so callers need not
// check either first.
void reportFailure(const ProjectWindowServices& services, const std::optional<std::string>& requestId,
                   core::AgentRunStatus status, const std::string& message,
                   const std::optional<core::AgentRunResult::BlockedInfo>& blocked = std::nullopt) {
  if (!requestId || !services.model.agentFeedback) return;
  services.model.agentFeedback->reportFailure(*requestId, status, message, blocked, std::nullopt);
}

// MARK: the installed closures

TriggerFileWatch::ProjectLoader projectLoader(const WiringRef& wiring, bool refreshesList) {
  return [wiring, refreshesList](const std::string& name, std::function<void(bool)> done) {
    // The watcher may ask from its own thread: the models are only taken, and so possibly
    // released for the last time, on the main executor.
    wiring->services.model.mainExecutor->post([wiring, name, refreshesList, done = std::move(done)] {
      auto model = wiring->viewModel.lock();
      auto editor = wiring->dragDropViewModel.lock();
      // The caller is answered even when the window is gone; otherwise it would wait for a load
      // that never comes.
      if (!model || !editor) return done(false);
      if (refreshesList) model->refreshAvailableProjects();
      // Held weakly so that a pending load does not keep the editor alive through its own
      // completion.
      std::weak_ptr<ProjectEditor> weakEditor = editor;
      model->loadProject(name, editor, true, [weakEditor, name, done] {
        auto shown = weakEditor.lock();
        // Success means the editor now shows the project by that name. If another project has
        // taken its place by then, the answer is false.
        done(shown && shown->currentProject && shown->currentProject->name == name);
      });
    });
  };
}

// An empty answer covers both a window that is gone and a window with no project open.
TriggerFileWatch::ProjectLookup projectLookup(const WiringRef& wiring) {
  return [wiring]() -> std::optional<std::pair<std::string, fs::path>> {
    auto model = wiring->viewModel.lock();
    if (!model || !model->project.value()) return std::nullopt;
    return std::pair{model->project.value()->name, model->project.value()->path};
  };
}

// Assigning replaces the earlier callbacks, so calling this at setup and again at each project
// change leaves a single set installed.
void installExecutorCallbacks(const WiringRef& wiring) {
  if (!wiring->services.scheduler) return;
  ScheduledRunExecutor& executor = wiring->services.scheduler->executor();
  executor.testProvider = [wiring]() -> TestList {
    auto editor = wiring->dragDropViewModel.lock();
    return editor ? editor->tests : TestList{};
  };
  executor.onExecuteTests = [wiring](const TestList& tests, base::CancellationToken cancellation,
                                     std::function<void()> done) {
    wiring->services.model.mainExecutor->post([wiring, tests, cancellation, done = std::move(done)] {
      auto editor = wiring->dragDropViewModel.lock();
      // Completion is reported even without an editor, so whoever waits on the run is not left
      // hanging.
      if (!editor) return done();
      editor->runTestsAndWait(tests, cancellation, done);
    });
  };
}

// MARK: the direct run

struct DirectRun {
  // State of one direct run, shared by its steps. No owner keeps it: the callback waiting to
  // continue holds the pointer, and the run is freed when the last one is gone.
  WiringRef wiring;
  std::optional<std::string> requestId;
  std::vector<base::Uuid> testIds;
  // Index of the next test to start, advanced before that test runs, so no test is started twice.
  std::size_t next = 0;
  std::function<void()> done;
};

// Reached after the last test and also when the remaining tests were skipped. The agent's request
// is completed before the caller's own completion is called.
void finishDirectRun(const std::shared_ptr<DirectRun>& run) {
  const auto& services = run->wiring->services;
  if (run->requestId && services.model.agentFeedback) services.model.agentFeedback->completeRun(*run->requestId);
  if (run->done) run->done();
}

// One test at a time, holding the gate only while it executes, so scheduled events and agent
// requests waiting on the same gate interleave with this run test by test. Each test reads the
// scheduler's project folder and its settings again: the window may switch projects meanwhile.
void runNextTest(const std::shared_ptr<DirectRun>& run) {
  const auto& services = run->wiring->services;
  WindowScheduling* scheduler = services.scheduler;
  // With no scheduler, or with no project open, the loop skips all remaining tests and leads to
  // the finish below. Leaving it with tests still to run therefore proves that the scheduler
  // exists, which the unchecked uses after it rely on.
  for (; run->next < run->testIds.size(); ++run->next) {
    if (scheduler && scheduler->currentProjectPath) break;
    if (scheduler) scheduler->lastError.set(std::string(ProjectManagerView::kNoProjectSelected));
  }
  if (run->next == run->testIds.size()) return finishDirectRun(run);

  // With three tests the first call takes index 0 and leaves 1; the fourth call finds 3 equal to
  // the size and finishes.
  base::Uuid testId = run->testIds[run->next++];
  scheduler->executionGate().acquire([run, scheduler, testId] {
    const auto& services = run->wiring->services;
    // Clears the error of the test before, so after a test that ran, the value tells of that test
    // alone.
    scheduler->lastError.set(std::nullopt);
    // The project as it is once the gate is ours: the window may have changed it while the test
    // waited, and the executor runs in the one it has now, so the settings come from there too.
    if (!scheduler->currentProjectPath) {
      scheduler->lastError.set(std::string(ProjectManagerView::kNoProjectSelected));
      // The gate must be given back before the next step asks for it, or the run would wait on
      // itself. The test skipped here is not tried again.
      scheduler->executionGate().release();
      run->wiring->services.model.mainExecutor->post([run] { runNextTest(run); });
      return;
    }
    ProjectSettings settings = settingsStorageOf(services).load(*scheduler->currentProjectPath);
    ExecutionRequest request;
    request.event = ProjectManagerView::directTriggerEvent(testId, settings.activePlatform, clockOf(services).now());
    // The move comes after the event has read the active platform from these settings.
    request.settings = std::move(settings);
    request.buildFirst = false;  // the import already built and installed the app
    scheduler->executor().execute(std::move(request), [run, scheduler](ExecutionResult result) {
      // A failed test records its error but does not stop the run; the next step is posted either
      // way.
      if (result.error) scheduler->lastError.set(*result.error);
      scheduler->executionGate().release();
      // Resume from the main loop rather than inside the executor's completion.
      run->wiring->services.model.mainExecutor->post([run] { runNextTest(run); });
    });
  });
}

void runImportedTestsDirectlyWith(const WiringRef& wiring, const Project& project,
                                  const std::optional<std::string>& requestId, const std::vector<base::Uuid>& testIds,
                                  std::function<void()> done) {
  const auto& services = wiring->services;
  // These settings serve only the device wait, since each test loads its own later.
  ProjectSettings settings = settingsStorageOf(services).load(project.path);
  TargetPlatform platform =
      services.platformConfiguration ? services.platformConfiguration->currentPlatform() : TargetPlatform::iOS;
  auto run = std::make_shared<DirectRun>(DirectRun{wiring, requestId, testIds, 0, std::move(done)});
  auto proceed = [run, platform](bool ready) {
    const auto& services = run->wiring->services;
    // Not ready with a request id reports the run as blocked and starts no test; not ready without
    // one goes on to the tests. The blocked path calls the completion itself because it never
    // reaches the normal finish.
    if (!ready && run->requestId) {
      std::string word(deviceWord(platform));
      core::AgentRunResult::BlockedInfo blocked{
          std::string(core::blocked_code::noDeviceConnected),
          "Quarnel tried to boot + connect a " + word +
              " itself and failed — either none exists on this machine (create one in Xcode/Android Studio) or it "
              "failed to boot. Do NOT boot devices out-of-band; fix the device list and call run_test again."};
      reportFailure(services, run->requestId, core::AgentRunStatus::blocked,
                    "Quarnel could not provision a " + word + " for the run.", blocked);
      if (run->done) run->done();
      return;
    }
    // Without a request id nobody waits on the answer, so the tests run even without a device.
    if (run->requestId && services.model.agentFeedback) {
      // Announced before the first test starts, and answered by the completion call at the end of
      // the run.
      services.model.agentFeedback->markRunStarted(*run->requestId, run->testIds);
    }
    runNextTest(run);
  };
  // Without a way to provision a device, none is ready.
  if (!services.waitForAgentTargetDevice) return proceed(false);
  services.waitForAgentTargetDevice(platform, settings, proceed);
}

void runImportedTestsWith(const WiringRef& wiring, const TestList& tests) {
  const auto& services = wiring->services;
  // Taken now and carried along, because a later import may change the importer's last request
  // before the posted step runs.
  std::optional<std::string> requestId =
      services.model.agentImporter ? services.model.agentImporter->lastRequestId : std::nullopt;
  auto model = wiring->viewModel.lock();
  auto editor = wiring->dragDropViewModel.lock();
  auto fail = [&](std::string_view text) {
    reportFailure(services, requestId, core::AgentRunStatus::error, std::string(text));
  };
  if (!model || !editor) return fail(ProjectManagerView::kRunStartFailed);
  if (!model->project.value()) return fail(ProjectManagerView::kImportedProjectNotOpen);
  // This checks the open project's own tests, not the list handed in. An empty list with a
  // non-empty project passes and gives a run that finishes without executing anything.
  if (model->project.value()->tests.empty()) return fail(ProjectManagerView::kImportedProjectHasNoTests);

  // Copied so the posted step does not depend on the project still being open when it runs.
  Project project = *model->project.value();
  std::vector<base::Uuid> testIds;
  testIds.reserve(tests.size());
  for (const auto& test : tests) testIds.push_back(test->id());
  services.model.mainExecutor->post([wiring, project = std::move(project), requestId, testIds = std::move(testIds)] {
    runImportedTestsDirectlyWith(wiring, project, requestId, testIds, nullptr);
  });
}

}  // namespace

// The view model is created from the services before the body moves them into the wiring, so that
// order must stay. Throws when the preview's connection reset is missing.
ProjectManagerView::ProjectManagerView(ProjectWindowServices services, std::shared_ptr<ProjectEditor> dragDropViewModel)
    : viewModel_(ProjectManagerViewModel::create(services.model)), dragDropViewModel_(std::move(dragDropViewModel)) {
  // Without it a newly opened project would still show the previous project's device.
  if (!services.resetCaptureConnectionState) throw Error("ProjectManagerView needs the preview's connection reset");
  wiring_ = std::make_shared<const Wiring>(Wiring{std::move(services), viewModel_, dragDropViewModel_});
}

// Builds a one-off event for a single test with a fresh id at each call, so two runs of the same
// test carry different events. The time comes from the caller, which keeps the result independent
// of the system clock.
ScheduleEvent ProjectManagerView::directTriggerEvent(const base::Uuid& testId, TargetPlatform platform, base::Date now) {
  ScheduleEvent event;
  event.id = base::Uuid::random();
  event.name = std::string(kDirectTriggerEventName);
  event.isEnabled = true;
  event.target = ScheduleTarget::singleTest(testId);
  event.trigger = ScheduleTrigger::onRequest();
  event.targetPlatform = platform;
  event.createdAt = now;
  return event;
}

void ProjectManagerView::handleProjectChange() {
  const auto& services = wiring_->services;
  // Done before the check for an open project, so closing a project resets the connection as well
  // as switching does.
  services.resetCaptureConnectionState();
  const auto& open = viewModel_->project.value();
  if (!open) {
    if (services.scheduler) services.scheduler->setProject(std::nullopt);
    return;
  }
  configureProjectServices(*open);
}

void ProjectManagerView::configureProjectServices(const Project& project) {
  const auto& services = wiring_->services;
  if (services.scheduler) services.scheduler->setProject(project.path);
  if (services.scheduleMonitor) services.scheduleMonitor->clearPromptState(project.name);
  installExecutorCallbacks(wiring_);
  if (services.fileWatcher) {
    services.fileWatcher->startLeaderElection(projectLookup(wiring_));
    // This loader does not refresh the project list before loading, and it replaces the one
    // installed at setup, which does.
    services.fileWatcher->setProjectLoader(projectLoader(wiring_, false));
  }
}

void ProjectManagerView::handleAuthenticationChange(bool isAuthenticated) {
  const auto& services = wiring_->services;
  if (isAuthenticated) {
    viewModel_->refreshAvailableProjects();
    if (services.loadTemplates) services.loadTemplates();
    return;
  }
  // Signing out closes the open project before the templates are loaded again; signing in leaves
  // the open project alone and refreshes the list.
  viewModel_->closeProject(*dragDropViewModel_);
  if (services.loadTemplates) services.loadTemplates();
  if (closeAccountPanel) closeAccountPanel();
}

// Each service is optional and skipped when absent. The closures capture the shared wiring and not
// this object, so they stay valid if the view is destroyed first.
void ProjectManagerView::configureServices() {
  const auto& services = wiring_->services;
  WiringRef wiring = wiring_;
  if (services.loadTemplates) services.loadTemplates();
  if (services.scheduleMonitor) {
    services.scheduleMonitor->start(
        [wiring]() -> std::optional<Project> {
          auto model = wiring->viewModel.lock();
          return model ? model->project.value() : std::nullopt;
        },
        [wiring](const std::string& name) {
          auto model = wiring->viewModel.lock();
          auto editor = wiring->dragDropViewModel.lock();
          if (!model || !editor) return;
          // The list is refreshed before the load is requested, so a project created since the
          // last refresh can be listed by then.
          model->refreshAvailableProjects();
          model->requestProjectLoad(name, editor, true);
        });
  }
  if (services.platformConfiguration) {
    services.platformConfiguration->currentProjectPathProvider = [wiring]() -> std::optional<fs::path> {
      auto model = wiring->viewModel.lock();
      if (!model || !model->project.value()) return std::nullopt;
      return model->project.value()->path;
    };
  }
  installExecutorCallbacks(wiring);
  if (services.fileWatcher) {
    services.fileWatcher->setProjectLoader(projectLoader(wiring, true));
    services.fileWatcher->startLeaderElection(projectLookup(wiring));
  }
  if (services.agentContextWriter) {
    services.agentContextWriter->currentProjectProvider = [wiring]() -> std::optional<std::string> {
      auto model = wiring->viewModel.lock();
      if (!model || !model->project.value()) return std::nullopt;
      return model->project.value()->name;
    };
  }
  if (services.runRequestWatcher) {
    // Hands out a shared pointer, which is null once the editor is gone.
    services.runRequestWatcher->editorProvider = [wiring] { return wiring->dragDropViewModel.lock(); };
  }
  // Started last, so the executor callbacks and providers are in place before an import can start
  // a run.
  viewModel_->startAgentImports(dragDropViewModel_, [wiring](const TestList& tests) { runImportedTestsWith(wiring, tests); });
}

void ProjectManagerView::handleWindowGone() { viewModel_->clearProjectPresenceForWindowTeardown(); }

void ProjectManagerView::runImportedTests(const std::vector<model::TestPtr>& tests) const {
  runImportedTestsWith(wiring_, tests);
}

// Takes the same path as an import, but the caller supplies the project, request id and
// completion. The work may continue after this returns, and an empty completion is allowed.
void ProjectManagerView::runImportedTestsDirectly(const Project& project, const std::optional<std::string>& requestId,
                                                  const std::vector<base::Uuid>& testIds,
                                                  std::function<void()> done) const {
  runImportedTestsDirectlyWith(wiring_, project, requestId, testIds, std::move(done));
}

}  // namespace quarnel::projects

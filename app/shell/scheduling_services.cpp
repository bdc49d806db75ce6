/*
 * Builds the scheduling parts in the order they need each other: storage, the scheduler over it,
 * then the progress model, the watcher and the monitor. They keep references to one another and to
 * the services passed in, so those services must outlive this object. Build changes flow from the
 * pipelines through the main loop into the progress model, and tests flow from the scheduler's
 * executor to the editor. The watcher starts last, once everything is connected.
 */
#include "app/shell/scheduling_services.hpp"

#include "app/environment/auth_manager.hpp"
#include "app/environment/environment.hpp"
#include "app/instances/multi_instance_coordinator.hpp"
#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/project_settings.hpp"
#include "app/suites/suite_service.hpp"
#include "base/error.hpp"

namespace quarnel::shell {

namespace fs = std::filesystem;

// The suite store answers the executor's suite targets for the project the scheduler serves.
class SchedulingServices::Suites final : public scheduler::SuiteMembership {
 public:
  // Holds a reference and forwards each question, so answers follow the service's current project
  // without a copy to keep in step.
  explicit Suites(suites::SuiteService& service) : service_(service) {}
  std::vector<base::Uuid> testIdsIncludingSubSuites(const base::Uuid& suiteId) const override {
    return service_.testIdsIncludingSubSuites(suiteId);
  }
  std::vector<projects::Suite> suites() const override { return service_.suites(); }

 private:
  suites::SuiteService& service_;
};

SchedulingServices::SchedulingServices(SchedulingInputs in)
    : mainExecutor_(in.mainExecutor),
      templates_(in.templates),
      suites_(std::make_unique<Suites>(in.suites)) {
  // An empty function would otherwise throw only when called, so this is refused before anything
  // is built.
  if (!in.activeDeviceKey) throw Error("SchedulingServices needs the preview's active device key");
  auto& coordinator = in.coordinator;
  storage_ = std::make_unique<scheduler::SchedulerStorage>(
      [&coordinator](const fs::path& file, const fs::path& project) { coordinator.publishSavedFile(file, project); });
  // These names bind to the services, not to the parameter `in`, so the lambdas that capture them
  // by reference stay valid after the constructor returns.
  auto& suites = in.suites;
  auto& settings = in.settings;
  auto& auth = in.auth;
  scheduler_ = std::make_unique<scheduler::SchedulerService>(scheduler::SchedulerServiceCollaborators{
      .mainExecutor = in.mainExecutor,
      .clock = in.clock,
      .storage = *storage_,
      .preparation = in.preparation ? *in.preparation : static_cast<scheduler::RunPreparation&>(unavailable_),
      .claims = in.claims,
      .bus = &in.bus,
      .suites = suites_.get(),
      .isAuthenticated = [&auth] { return auth.isAuthenticated(); },
      .activeDeviceKey = in.activeDeviceKey,
      .onProjectChanged = [&suites](const std::optional<fs::path>& folder) { suites.setProject(folder); },
      .loadSettings = [&settings](const fs::path& folder) { return settings.load(folder); },
  });
  progress_ = std::make_unique<scheduler::SchedulerProgressViewModel>(in.mainExecutor, in.clock);
  // A plain pointer; progress_ keeps the ownership.
  scheduler_->executor().progress = progress_.get();
  watcher_ = std::make_unique<scheduler::FileWatcherService>(scheduler::FileWatcherCollaborators{
      .mainExecutor = in.mainExecutor,
      .clock = in.clock,
      .scheduler = *scheduler_,
      .claims = in.claims,
      .bus = &in.bus,
      .userRoot = [] { return environment::userDataRoot(); },
      .outageActive = in.outageActive,
  });
  // The monitor asks through this reference at each call. It is declared after the scheduler and
  // therefore destroyed before it.
  auto& service = *scheduler_;
  monitor_ = std::make_unique<scheduler::GlobalScheduleMonitor>(scheduler::GlobalScheduleMonitorCollaborators{
      .mainExecutor = in.mainExecutor,
      .clock = in.clock,
      .storage = *storage_,
      .projectsRoot = [] { return environment::userDataRoot() / "Projects"; },
      .isAuthenticated = [&auth] { return auth.isAuthenticated(); },
      .isExecuting = [&service] { return service.isExecuting.value(); },
  });
  // Needs progress_, so it cannot move above the model's creation.
  followBuilds(in.iosBuilds, in.androidBuilds);
  // Without an editor, the executor's two test hooks are left as they were.
  if (in.editor) runThroughEditor(in.editor);
  // none because until a window offers its project, trigger files find projects by their folders alone
  watcher_->start(nullptr);
}

// The build pipelines publish on the thread that builds, so each change reaches the progress
// model by a post to the main loop.
void SchedulingServices::followBuilds(platform::BuildPipelineService& ios, platform::AndroidBuildPipelineService& android) {
  auto& progress = *progress_;
  // Cancels both pipelines without asking which one is building.
  progress.cancelBuilds = [&ios, &android] {
    ios.cancel();
    android.cancel();
  };
  // Turns a handler of the progress model into a subscriber for one observable, so the four
  // subscriptions below share the same hop to the main loop.
  auto feed = [&main = mainExecutor_, &progress, alive = buildFeedLifetime_.watch()](auto handle) {
    return [&main, &progress, alive, handle](const auto& value) {
      // `value` is copied because the post may run after the publisher's reference has gone.
      // `alive` is tested inside the post, when the handler is about to run, since the owner may
      // end between posting and running.
      main.post([&progress, alive, handle, value] {
        if (alive) (progress.*handle)(value);
      });
    };
  };
  using Progress = scheduler::SchedulerProgressViewModel;
  buildFeed_.push_back(ios.state.subscribe(feed(&Progress::handleBuildPipelineState)));
  buildFeed_.push_back(ios.buildOutput.subscribe(feed(&Progress::handleBuildOutput)));
  buildFeed_.push_back(android.state.subscribe(feed(&Progress::handleAndroidBuildState)));
  // Output of both pipelines shares one handler, while their states have one each. The
  // subscriptions are declared last in the class, so they are destroyed before the lifetime and
  // the progress model.
  buildFeed_.push_back(android.buildOutput.subscribe(feed(&Progress::handleBuildOutput)));
}

// The window's install routes through the same editor.
void SchedulingServices::runThroughEditor(const std::shared_ptr<projects::ProjectEditor>& editor) {
  auto& executor = scheduler_->executor();
  // The hooks share ownership of the editor, and the tests are read at each call, so later edits
  // are seen.
  executor.testProvider = [editor] { return editor->tests; };
  executor.onExecuteTests = [editor](const projects::TestList& tests, base::CancellationToken cancellation,
                                     std::function<void()> done) {
    editor->runTestsAndWait(tests, std::move(cancellation), std::move(done));
  };
}

// Defined here because destroying the pointer to Suites needs its full definition.
SchedulingServices::~SchedulingServices() = default;

}  // namespace quarnel::shell

// The composition root's share for step templates and unattended runs: the template library of
// the signed-in user (the root's), the scheduler service with its gate and executor, the drop-folder watcher
// and the schedule monitor over all projects, connected to the instance's claims, bus, suites,
// settings and sign-in state. The run progress follows both build pipelines, and until a window
// installs its own, the scheduler's executor runs tests through the process's editor.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/scheduler/file_watcher_service.hpp"
#include "app/scheduler/global_schedule_monitor.hpp"
#include "app/scheduler/scheduler_executor.hpp"
#include "app/scheduler/scheduler_service.hpp"
#include "app/scheduler/scheduler_storage.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::environment {
class QuarnelAuthManager;
}
namespace quarnel::instances {
class MultiInstanceCoordinator;
}
namespace quarnel::projects {
class ProjectEditor;
class ProjectSettingsStorage;
}  // namespace quarnel::projects
namespace quarnel::platform {
class AndroidBuildPipelineService;
class BuildPipelineService;
}  // namespace quarnel::platform
namespace quarnel::suites {
class SuiteService;
}

namespace quarnel::shell {

struct SchedulingInputs {
  base::Executor& mainExecutor;
  base::Clock& clock;
  instances::ClaimsRegistry& claims;
  instances::CrossProcessBus& bus;
  instances::MultiInstanceCoordinator& coordinator;
  suites::SuiteService& suites;
  projects::ProjectSettingsStorage& settings;
  environment::QuarnelAuthManager& auth;
  // The signed-in user's template library, made by the root before the editor that offers it.
  templates::UserDefinedInteractionManager& templates;
  // The device side of unattended runs; none: every run says it cannot run unattended.
  scheduler::RunPreparation* preparation = nullptr;
  // Whether a declared outage holds trigger files back; none: never.
  std::function<bool()> outageActive;
  // The builds whose progress the run progress shows, and cancels; required.
  platform::BuildPipelineService& iosBuilds;
  platform::AndroidBuildPipelineService& androidBuilds;
  // The process's editor, which runs the executor's tests until a window installs its own.
  std::shared_ptr<projects::ProjectEditor> editor;
  // The key of the device the window's preview has active, if any: a due event pinned to it is
  // preferred; required.
  std::function<std::optional<std::string>()> activeDeviceKey;
};

class SchedulingServices {
 public:
  // Starts the drop-folder watcher.
  explicit SchedulingServices(SchedulingInputs inputs);
  ~SchedulingServices();

  templates::UserDefinedInteractionManager& templates() { return templates_; }
  scheduler::SchedulerService& scheduler() { return *scheduler_; }
  scheduler::FileWatcherService& fileWatcher() { return *watcher_; }
  scheduler::GlobalScheduleMonitor& scheduleMonitor() { return *monitor_; }
  // The scheduled-run progress the window's overlay shows.
  scheduler::SchedulerProgressViewModel& runProgress() { return *progress_; }

 private:
  class Suites;
  void followBuilds(platform::BuildPipelineService& ios, platform::AndroidBuildPipelineService& android);
  void runThroughEditor(const std::shared_ptr<projects::ProjectEditor>& editor);
  base::Executor& mainExecutor_;
  templates::UserDefinedInteractionManager& templates_;
  std::unique_ptr<Suites> suites_;
  // Without a device side, every run says so instead of hanging.
  scheduler::UnavailableRunPreparation unavailable_;
  std::unique_ptr<scheduler::SchedulerStorage> storage_;
  std::unique_ptr<scheduler::SchedulerService> scheduler_;
  std::unique_ptr<scheduler::SchedulerProgressViewModel> progress_;
  std::unique_ptr<scheduler::FileWatcherService> watcher_;
  std::unique_ptr<scheduler::GlobalScheduleMonitor> monitor_;
  // The build pipelines' changes on their way to the run progress; ends before it goes.
  base::Lifetime buildFeedLifetime_;
  std::vector<base::Subscription> buildFeed_;
};

}  // namespace quarnel::shell

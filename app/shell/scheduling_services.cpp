#include "app/shell/scheduling_services.hpp"

#include "app/environment/auth_manager.hpp"
#include "app/environment/environment.hpp"
#include "app/instances/multi_instance_coordinator.hpp"
#include "app/projects/project_settings.hpp"
#include "app/suites/suite_service.hpp"

namespace quarnel::shell {

namespace fs = std::filesystem;

// The suite store answers the executor's suite targets for the project the scheduler serves.
class SchedulingServices::Suites final : public scheduler::SuiteMembership {
 public:
  explicit Suites(suites::SuiteService& service) : service_(service) {}
  std::vector<base::Uuid> testIdsIncludingSubSuites(const base::Uuid& suiteId) const override {
    return service_.testIdsIncludingSubSuites(suiteId);
  }
  std::vector<projects::Suite> suites() const override { return service_.suites(); }

 private:
  suites::SuiteService& service_;
};

SchedulingServices::SchedulingServices(SchedulingInputs in)
    : templates_(in.templates),
      suites_(std::make_unique<Suites>(in.suites)) {
  auto& coordinator = in.coordinator;
  storage_ = std::make_unique<scheduler::SchedulerStorage>(
      [&coordinator](const fs::path& file, const fs::path& project) { coordinator.publishSavedFile(file, project); });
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
      .activeDeviceKey = {},
      .onProjectChanged = [&suites](const std::optional<fs::path>& folder) { suites.setProject(folder); },
      .loadSettings = [&settings](const fs::path& folder) { return settings.load(folder); },
  });
  progress_ = std::make_unique<scheduler::SchedulerProgressViewModel>(in.mainExecutor, in.clock);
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
  auto& service = *scheduler_;
  monitor_ = std::make_unique<scheduler::GlobalScheduleMonitor>(scheduler::GlobalScheduleMonitorCollaborators{
      .mainExecutor = in.mainExecutor,
      .clock = in.clock,
      .storage = *storage_,
      .projectsRoot = [] { return environment::userDataRoot() / "Projects"; },
      .isAuthenticated = [&auth] { return auth.isAuthenticated(); },
      .isExecuting = [&service] { return service.isExecuting.value(); },
  });
}

SchedulingServices::~SchedulingServices() = default;

}  // namespace quarnel::shell

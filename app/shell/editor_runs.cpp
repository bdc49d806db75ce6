#include "app/shell/editor_runs.hpp"

#include <utility>

#include "app/injection/active_target_coordinator.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/projects/platform_configuration.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/window_services.hpp"
#include "app/shell/engine_services.hpp"
#include "app/shell/run_connection_wait.hpp"
#include "core/target_platform.hpp"

namespace quarnel::shell {
namespace fs = std::filesystem;

std::optional<fs::path> runProjectFolder(const std::optional<fs::path>& schedulerProject,
                                         const std::optional<projects::Project>& editorProject) {
  if (schedulerProject) return schedulerProject;
  if (editorProject) return editorProject->path;
  return std::nullopt;
}

EngineEditorRuns::EngineEditorRuns(base::Executor& main, const projects::PlatformConfiguration& platforms)
    : main_(main), platforms_(platforms) {}

void EngineEditorRuns::connect(Connections connections) { connections_.emplace(std::move(connections)); }

void EngineEditorRuns::disconnect() {
  if (!connections_) return;
  auto* wait = connections_->connectionWait;
  connections_.reset();
  if (wait) wait->cancel();
}

void EngineEditorRuns::run(const model::TestPtr& test, const std::vector<model::TestPtr>& projectTests,
                           std::function<void()> done) {
  if (!connections_) return main_.post(std::move(done));
  auto* wait = connections_->connectionWait;
  if (!wait) return runOnEngine(test, projectTests, std::move(done));
  // With a preview the run begins once its connection is usable. A wait that is cancelled ends
  // silently: the stop that cancelled it has already reset the run.
  wait->begin(
      [this, alive = lifetime_.watch(), test, projectTests, done]() mutable {
        if (!alive || !connections_) return done();
        settleThenRun(test, projectTests, std::move(done));
      },
      done, [] {});
}

void EngineEditorRuns::settleThenRun(const model::TestPtr& test, const std::vector<model::TestPtr>& projectTests,
                                     std::function<void()> done) {
  if (!settle_) return runOnEngine(test, projectTests, std::move(done));
  settle_(test, [this, alive = lifetime_.watch(), test, projectTests, done]() mutable {
    // A run stopped while its app was being settled ends there.
    if (!alive || !connections_ || connections_->editor.currentRunningTest != test) return done();
    runOnEngine(test, projectTests, std::move(done));
  });
}

void EngineEditorRuns::runOnEngine(const model::TestPtr& test, const std::vector<model::TestPtr>& projectTests,
                                   std::function<void()> done) {
  auto folder = runProjectFolder(connections_->scheduler.currentProjectPath, connections_->editor.currentProject);
  connections_->engine.runTests({test}, projectTests, std::move(folder), std::move(done));
}

void EngineEditorRuns::cancel() {
  if (!connections_) return;
  if (connections_->connectionWait) connections_->connectionWait->cancel();
  connections_->engine.cancelRun();
}

// With a window, only the preview's established connection: a preview still booting, scanning
// or connecting lets no run through, nor does a device bound while the preview shows none. A
// process without a window has no preview to ask: the device the engine has bound counts.
bool EngineEditorRuns::isDeviceConnected() const {
  if (!connections_) return false;
  if (!connections_->connectionWait) return connections_->engine.activeTarget().current().has_value();
  return connections_->previewConnected && connections_->previewConnected();
}

std::string EngineEditorRuns::platformDisplayName() const {
  return std::string(core::displayName(platforms_.currentPlatform()));
}

}  // namespace quarnel::shell

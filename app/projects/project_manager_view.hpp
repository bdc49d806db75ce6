// The project window's root view, as far as it connects the window to the process-wide
// services: the lifecycle handlers that install the providers and callbacks through which the
// scheduler, schedule monitor, trigger file watcher, platform configuration, agent context
// writer, run-request watcher and agent test importer reach the window's project model and
// the editor, and the automatic run of tests an agent has just imported.
//
// Main executor only. The installed closures keep the window's models weakly (the import
// handler keeps the editor strongly): once the window is gone they answer nothing, false or
// an empty list, until another window installs its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/window_services.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"

namespace quarnel::projects {

// The process's services a window wires itself to. The pointers must outlive every window;
// the agent importer and feedback center are the ones in `model`.
struct ProjectWindowServices {
  // The services of the window's own project model (its main executor is the window's).
  ProjectManagerServices model;
  const base::Clock* clock = nullptr;

  WindowScheduling* scheduler = nullptr;
  DueRunMonitor* scheduleMonitor = nullptr;
  TriggerFileWatch* fileWatcher = nullptr;
  PlatformConfiguration* platformConfiguration = nullptr;
  AgentContextSource* agentContextWriter = nullptr;
  RunRequestEditorSource* runRequestWatcher = nullptr;

  // Reads every user-defined step template again.
  std::function<void()> loadTemplates;
  // The live preview drops the frames of the previous binding and shows as disconnected, at
  // every change of the open project; required.
  std::function<void()> resetCaptureConnectionState;
  // Makes a device of the platform available (booting the configured one when needed) and
  // waits until the engine reports it connected; `done(ready)` on the main executor.
  std::function<void(TargetPlatform, const ProjectSettings&, std::function<void(bool ready)> done)>
      waitForAgentTargetDevice;
};

class ProjectManagerView {
 public:
  static constexpr std::string_view kDirectTriggerEventName = "Direct Trigger";
  static constexpr std::string_view kNoProjectSelected = "No project selected";
  static constexpr std::string_view kRunStartFailed = "Something went wrong starting the run.";
  static constexpr std::string_view kImportedProjectNotOpen = "The imported project could not be opened for the run.";
  static constexpr std::string_view kImportedProjectHasNoTests = "The imported project has no tests to run.";

  // Makes the window's project model; `dragDropViewModel` is the process's editor.
  ProjectManagerView(ProjectWindowServices services, std::shared_ptr<ProjectEditor> dragDropViewModel);

  const std::shared_ptr<ProjectManagerViewModel>& viewModel() const { return viewModel_; }
  const std::shared_ptr<ProjectEditor>& dragDropViewModel() const { return dragDropViewModel_; }

  // Closes the account panel when it is open, with its 0.2 s ease-in-out animation; set by
  // whoever holds the panel's flag.
  std::function<void()> closeAccountPanel;

  // The id of the open project changed (not on first display).
  void handleProjectChange();
  // The sign-in state changed (not on first display).
  void handleAuthenticationChange(bool isAuthenticated);
  // The window is shown.
  void configureServices();
  // The window is gone.
  void handleWindowGone();
  // The per-project wiring, for the newly open project.
  void configureProjectServices(const Project& project);

  // The auto-run handler of agent imports. Reports why nothing runs to the requesting agent,
  // else starts the direct run on the main executor and returns.
  void runImportedTests(const std::vector<model::TestPtr>& tests) const;
  // Runs the tests one by one as "Direct Trigger" events through the scheduler's executor,
  // once a device of the active platform is ready, and reports to the requesting agent.
  // `done` (optional) runs on the main executor when the run is over.
  void runImportedTestsDirectly(const Project& project, const std::optional<std::string>& requestId,
                                const std::vector<base::Uuid>& testIds, std::function<void()> done = {}) const;

  // The event a direct run executes for one test; never stored.
  static ScheduleEvent directTriggerEvent(const base::Uuid& testId, TargetPlatform platform, base::Date now);

  // What the installed closures hold: the services and weak links to the window's models.
  struct Wiring {
    ProjectWindowServices services;
    std::weak_ptr<ProjectManagerViewModel> viewModel;
    std::weak_ptr<ProjectEditor> dragDropViewModel;
  };

 private:
  std::shared_ptr<const Wiring> wiring_;
  std::shared_ptr<ProjectManagerViewModel> viewModel_;
  std::shared_ptr<ProjectEditor> dragDropViewModel_;
};

}  // namespace quarnel::projects

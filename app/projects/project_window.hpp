// One main window's project screen, whole: what the screen shows and does
// (ProjectManagerViewPresentation) joined to the handlers that wire the window to the
// process-wide services (ProjectManagerView), over the one project model the window owns.
//
// The screen's four lifecycle hooks run the handlers: a new open project re-points the
// scheduler, schedule monitor and file watcher; a sign-in change refreshes the list or closes
// the project and the account panel; showing the window installs the providers; the window
// going away ends its project presence, once. Main executor only.
#pragma once

#include <memory>

#include "app/projects/project_manager_view.hpp"
#include "app/projects/project_manager_view_presentation.hpp"

namespace quarnel::projects {

class ProjectWindow {
 public:
  // `screen` gives what only the screen reads: the sign-in state (required), the agent label
  // and the editor link. Its project model, editor, main executor, scheduler and suites are
  // the window's own and those of `services`; whatever `screen` holds there is replaced.
  ProjectWindow(ProjectWindowServices services, std::shared_ptr<ProjectEditor> dragDropViewModel,
                ProjectWindowPeers screen);
  // A window destroyed while shown goes first, so its presence never outlives it.
  ~ProjectWindow();
  ProjectWindow(const ProjectWindow&) = delete;
  ProjectWindow& operator=(const ProjectWindow&) = delete;

  ProjectManagerView& view() { return view_; }
  ProjectManagerViewPresentation& presentation() { return presentation_; }
  const std::shared_ptr<ProjectManagerViewModel>& viewModel() const { return view_.viewModel(); }

  // The window came on screen / left it (see ProjectManagerViewPresentation::shown and gone).
  void shown() { presentation_.shown(); }
  void gone() { presentation_.gone(); }

 private:
  ProjectManagerView view_;
  ProjectManagerViewPresentation presentation_;
};

}  // namespace quarnel::projects

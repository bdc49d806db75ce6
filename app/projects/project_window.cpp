#include "app/projects/project_window.hpp"

#include <utility>

namespace quarnel::projects {
namespace {

ProjectWindowPeers screenPeers(ProjectWindowPeers screen, const ProjectWindowServices& services,
                               const ProjectManagerView& view) {
  screen.mainExecutor = services.model.mainExecutor;
  screen.viewModel = view.viewModel();
  screen.editor = view.dragDropViewModel();
  screen.scheduler = services.scheduler;
  screen.suites = services.model.suites;
  return screen;
}

}  // namespace

ProjectWindow::ProjectWindow(ProjectWindowServices services, std::shared_ptr<ProjectEditor> dragDropViewModel,
                             ProjectWindowPeers screen)
    : view_(services, std::move(dragDropViewModel)),
      presentation_(screenPeers(std::move(screen), services, view_),
                    ProjectWindowLifecycleHooks{
                        .projectChanged = [this] { view_.handleProjectChange(); },
                        .authenticationChanged = [this](bool signedIn) { view_.handleAuthenticationChange(signedIn); },
                        .shown = [this] { view_.configureServices(); },
                        // The handler ends the presence; the screen leaves that to it.
                        .gone = [this] { view_.handleWindowGone(); },
                    }) {
  view_.closeAccountPanel = [this] { presentation_.closeAccountPanel(); };
  // The editor saves and deletes through the screen that shows its tests, so both keep one list.
  if (auto editor = view_.dragDropViewModel()) editor->attachProjectManager(view_.viewModel());
}

ProjectWindow::~ProjectWindow() { presentation_.gone(); }

}  // namespace quarnel::projects

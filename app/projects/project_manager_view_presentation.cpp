/*
 * Turns the state of a project window into what it shows: which screen, which toolbar items and
 * which overlays. Nothing of that is cached: each query works it out again from the project model,
 * the sign-in state and a set of observable flags, and observeChanges tells the caller when to ask
 * again. User actions mostly set a flag and return the animation to apply, or nothing for an
 * immediate change. Between shown and gone, the object also listens for project and sign-in
 * changes and passes them to the window's hooks.
 */
#include "app/projects/project_manager_view_presentation.hpp"

#include <stdexcept>
#include <utility>

#include "app/projects/project_manager_view_model.hpp"

namespace quarnel::projects {
namespace {

// Reduces a project to its identity. No project gives an empty value, so opening and closing
// compare as changes just as switching between two projects does.
std::optional<base::Uuid> idOf(const std::optional<Project>& project) {
  if (!project) return std::nullopt;
  return project->id;
}

// Builds the part the icon buttons share. Help text, effect and popover stay at their defaults for
// the caller to fill in, and an empty label makes a button that shows only its symbol.
ToolbarItem iconButton(ToolbarItemKind kind, std::string symbol, bool compact, std::optional<std::string> label) {
  ToolbarItem item;
  item.kind = kind;
  item.icon = ProjectToolbarIcon{std::move(symbol), compact, std::move(label)};
  return item;
}

}  // namespace

// With the name Shop this gives "Loading Shop...". Without a name the general wording is used.
std::string ProjectLoadingOverlay::text() const {
  if (!projectName) return "Loading project...";
  return "Loading " + *projectName + "...";
}

ProjectManagerViewPresentation::ProjectManagerViewPresentation(ProjectWindowPeers peers, ProjectWindowLifecycleHooks hooks)
    : peers_(std::move(peers)), hooks_(std::move(hooks)) {
  // The window has no fallback without these: a missing one is a wiring fault, not a state.
  if (!peers_.viewModel || !peers_.editor || !peers_.isAuthenticated)
    throw std::invalid_argument("a project window needs its project model, the editor model and the sign-in state");
}

ProjectManagerViewPresentation::~ProjectManagerViewPresentation() = default;

// Ties each enum value to its observable, so that callers can work with flags as data. A new flag
// needs a case here and an entry in the list in observeChanges, or changes to it go unnoticed
// there.
base::Observable<bool>& ProjectManagerViewPresentation::flag(PresentationFlag which) {
  switch (which) {
    case PresentationFlag::addProjectNameDialog: return isAddProjectNameDialogPresented;
    case PresentationFlag::openProjectDialog: return isOpenProjectDialogPresented;
    case PresentationFlag::agentIntegration: return isAgentIntegrationPresented;
    case PresentationFlag::scheduler: return isSchedulerPresented;
    case PresentationFlag::projectSettings: return isProjectSettingsPresented;
    case PresentationFlag::costDashboard: return isCostDashboardPresented;
    case PresentationFlag::accountModal: return isAccountModalPresented;
    case PresentationFlag::cloudSyncModal: return isCloudSyncModalPresented;
  }
  return isAddProjectNameDialogPresented;  // not reached: every case returns
}

// Merges the sources that the queries depend on into one signal that carries no value, so the
// listener has to query again. One user action may signal more than once: integrateWithAgents sets
// two flags. The result stands for 14 separate subscriptions, or 15 with the agent label.
base::Subscription ProjectManagerViewPresentation::observeChanges(std::function<void()> changed) {
  // Shared, because each subscription holds its own copy of forward and they should all reach the
  // same callback.
  auto callback = std::make_shared<std::function<void()>>(std::move(changed));
  auto subscriptions = std::make_shared<std::vector<base::Subscription>>();
  auto forward = [callback](const auto&) { (*callback)(); };
  auto& model = *peers_.viewModel;
  subscriptions->push_back(model.project.subscribe(forward));
  subscriptions->push_back(model.availableProjects.subscribe(forward));
  subscriptions->push_back(model.isLoadingProject.subscribe(forward));
  subscriptions->push_back(model.loadingProjectName.subscribe(forward));
  subscriptions->push_back(peers_.isAuthenticated->subscribe(forward));
  subscriptions->push_back(hoveredToolbarIcons_.subscribe(forward));
  if (peers_.agentControllerLabel) subscriptions->push_back(peers_.agentControllerLabel->subscribe(forward));
  for (auto which : {PresentationFlag::addProjectNameDialog, PresentationFlag::openProjectDialog,
                     PresentationFlag::agentIntegration, PresentationFlag::scheduler, PresentationFlag::projectSettings,
                     PresentationFlag::costDashboard, PresentationFlag::accountModal, PresentationFlag::cloudSyncModal})
    subscriptions->push_back(flag(which).subscribe(forward));
  // The returned subscription owns the whole list through the shared pointer, and cancelling it
  // releases the individual ones together.
  return base::Subscription([subscriptions] { subscriptions->clear(); });
}

bool ProjectManagerViewPresentation::isSignedIn() const { return peers_.isAuthenticated->value(); }

bool ProjectManagerViewPresentation::isProjectOpen() const { return peers_.viewModel->project.value().has_value(); }

// Two yes-or-no questions give four screens. Signing out does not close the project: the window
// then shows the sign-in screen over it, and signing in again leads back to the project screen.
ProjectWindowFace ProjectManagerViewPresentation::face() const {
  if (isSignedIn()) return isProjectOpen() ? ProjectWindowFace::projectScreen : ProjectWindowFace::actionsLanding;
  return isProjectOpen() ? ProjectWindowFace::signInOverOpenProject : ProjectWindowFace::signInLanding;
}

// Signed out, the toolbar is empty. Signed in, it has three buttons, and an open project puts four
// items in front of them: name, project settings, scheduler and spacer. The agent badge, when
// there is one, comes last, so the list holds between three and eight items.
std::vector<ToolbarItem> ProjectManagerViewPresentation::toolbarItems() const {
  std::vector<ToolbarItem> items;
  if (!isSignedIn()) return items;
  const auto& project = peers_.viewModel->project.value();
  // The buttons give up room once the project's own items share the toolbar with them.
  bool compact = project.has_value();
  if (project) {
    ToolbarItem name;
    name.kind = ToolbarItemKind::projectName;
    name.text = project->name;
    items.push_back(std::move(name));

    auto settings = iconButton(ToolbarItemKind::projectSettingsButton, "folder.badge.gearshape", true, std::nullopt);
    settings.helpText = "Project Settings";
    items.push_back(std::move(settings));

    auto scheduler = iconButton(ToolbarItemKind::testSchedulerButton, "calendar.badge.clock", true, std::nullopt);
    scheduler.helpText = "Test Scheduler";
    items.push_back(std::move(scheduler));

    items.push_back(ToolbarItem{});  // the flexible spacer pushes the actions to the trailing edge
  }

  auto newProject = iconButton(ToolbarItemKind::newProjectButton, "rectangle.stack.badge.plus", compact, "NEW PROJECT");
  newProject.effect = SymbolEffect::bounce;
  // One flag drives both the symbol's effect and the popover, so the two cannot get out of step.
  newProject.effectTrigger = PresentationFlag::addProjectNameDialog;
  newProject.popover = PresentationFlag::addProjectNameDialog;
  items.push_back(std::move(newProject));

  auto openProject = iconButton(ToolbarItemKind::openProjectButton, "folder", compact, "OPEN PROJECT");
  openProject.effect = SymbolEffect::wiggle;
  openProject.effectTrigger = PresentationFlag::openProjectDialog;
  openProject.popover = PresentationFlag::openProjectDialog;
  items.push_back(std::move(openProject));

  auto settings = iconButton(ToolbarItemKind::settingsButton, "gearshape", compact, "SETTINGS");
  settings.effect = SymbolEffect::pulse;
  // Has no popover, unlike the two buttons before it: the account panel is one of the window's
  // overlays.
  settings.effectTrigger = PresentationFlag::accountModal;
  items.push_back(std::move(settings));

  // The items are new on each call, so the hover state is kept outside them, by kind, and put back
  // here. The name and the spacer have no icon and are skipped.
  for (auto& item : items)
    if (item.icon) item.icon->isLabelHovered = hoveredToolbarIcons_.value().contains(item.kind);

  // Two separate conditions: the window may have no label source at all, or the source may hold no
  // label at the moment. Either way there is no badge.
  if (peers_.agentControllerLabel && peers_.agentControllerLabel->value()) {
    ToolbarItem badge;
    badge.kind = ToolbarItemKind::agentControlBadge;
    badge.text = *peers_.agentControllerLabel->value();
    badge.transition = kAgentBadgeTransition;
    items.push_back(std::move(badge));
  }
  return items;
}

void ProjectManagerViewPresentation::toolbarIconPointerEntered(ToolbarItemKind item) { setToolbarIconHovered(item, true); }

void ProjectManagerViewPresentation::toolbarIconPointerExited(ToolbarItemKind item) { setToolbarIconHovered(item, false); }

// Works on a freshly built toolbar, whose icons already carry the stored hover state, and saves
// the answer of the matching icon. A kind that is not in the toolbar, or has no icon, changes
// nothing.
void ProjectManagerViewPresentation::setToolbarIconHovered(ToolbarItemKind item, bool hovered) {
  for (auto& shown : toolbarItems()) {
    if (shown.kind != item || !shown.icon) continue;
    // The icon's own rule decides whether the pointer counts.
    if (hovered) {
      shown.icon->pointerEntered();
    } else {
      shown.icon->pointerExited();
    }
    // The set is copied, changed and set as a whole, because observers are reached through set and
    // not by editing the value in place.
    auto icons = hoveredToolbarIcons_.value();
    if (shown.icon->isLabelHovered) {
      icons.insert(item);
    } else {
      icons.erase(item);
    }
    hoveredToolbarIcons_.set(std::move(icons));
  }
}

// Returns the same ten entries in the same order each time, and only isShown varies, so a caller
// can keep one view per entry. The cloud backups come after the account panel, which may be open
// along with them.
std::vector<WindowOverlay> ProjectManagerViewPresentation::overlays() const {
  bool open = isProjectOpen();
  auto modal = [](WindowOverlayKind kind, PresentationFlag flag, bool shown) {
    return WindowOverlay{kind, flag, shown, std::nullopt};
  };
  // These have no flag and are always marked as shown. Whether anything is visible is left to the
  // overlay itself.
  auto selfDeciding = [](WindowOverlayKind kind) { return WindowOverlay{kind, std::nullopt, true, std::nullopt}; };
  return {
      modal(WindowOverlayKind::agentIntegration, PresentationFlag::agentIntegration, isAgentIntegrationPresented.value()),
      // Project settings and the scheduler need an open project, whatever their flags say.
      modal(WindowOverlayKind::projectSettings, PresentationFlag::projectSettings,
            isProjectSettingsPresented.value() && open),
      modal(WindowOverlayKind::scheduler, PresentationFlag::scheduler, isSchedulerPresented.value() && open),
      modal(WindowOverlayKind::costDashboard, PresentationFlag::costDashboard, isCostDashboardPresented.value()),
      modal(WindowOverlayKind::account, PresentationFlag::accountModal, isAccountModalPresented.value()),
      modal(WindowOverlayKind::cloudSyncBackups, PresentationFlag::cloudSyncModal, isCloudSyncModalPresented.value()),
      selfDeciding(WindowOverlayKind::agentImportProgress),
      selfDeciding(WindowOverlayKind::schedulerProgress),
      selfDeciding(WindowOverlayKind::pendingScheduleDialog),
      WindowOverlay{WindowOverlayKind::projectLoading, std::nullopt, peers_.viewModel->isLoadingProject.value(),
                    ProjectLoadingOverlay::kTransition},
  };
}

// For the three overlays that decide for themselves this is always true, so it does not say that
// they are visible. A kind missing from the list gives false.
bool ProjectManagerViewPresentation::isShown(WindowOverlayKind overlay) const {
  for (const auto& entry : overlays())
    if (entry.kind == overlay) return entry.isShown;
  return false;
}

// Depends on the open project alone and not on the flag, so a result does not mean that the
// settings are showing.
std::optional<ProjectSettingsOverlayInputs> ProjectManagerViewPresentation::projectSettingsInputs() const {
  const auto& project = peers_.viewModel->project.value();
  if (!project) return std::nullopt;
  return ProjectSettingsOverlayInputs{project->path, project->name};
}

// The tests come from the editor rather than from the project value. Without a suite source the
// scheduler gets an empty list of suites.
std::optional<SchedulerOverlayInputs> ProjectManagerViewPresentation::schedulerInputs() const {
  const auto& project = peers_.viewModel->project.value();
  if (!project) return std::nullopt;
  return SchedulerOverlayInputs{project->path, peers_.editor->tests,
                                peers_.suites ? peers_.suites->suites() : std::vector<Suite>{}};
}

// Present only while a load is marked as running. The name may still be missing, and the overlay's
// text allows for that.
std::optional<ProjectLoadingOverlay> ProjectManagerViewPresentation::loadingOverlay() const {
  if (!peers_.viewModel->isLoadingProject.value()) return std::nullopt;
  return ProjectLoadingOverlay{peers_.viewModel->loadingProjectName.value()};
}

// Sets the flag even when no project is open. The overlay then stays hidden, but it appears as
// soon as a project opens while the flag is still up. The scheduler's flag below behaves the same
// way.
std::optional<Animation> ProjectManagerViewPresentation::showProjectSettings() {
  isProjectSettingsPresented.set(true);
  return std::nullopt;
}

std::optional<Animation> ProjectManagerViewPresentation::showTestScheduler() {
  isSchedulerPresented.set(true);
  return std::nullopt;
}

std::optional<Animation> ProjectManagerViewPresentation::showNewProjectDialog() {
  isAddProjectNameDialogPresented.set(true);
  return std::nullopt;
}

// A name that does not pass the check leaves the dialog open and creates nothing. Otherwise the
// project is created before the flag drops, so anyone reacting to the closing dialog already finds
// the model updated.
void ProjectManagerViewPresentation::confirmNewProjectName(const std::string& typed) {
  if (!canConfirmNewProjectName(typed)) return;
  peers_.viewModel->createProject(typed, *peers_.editor);
  isAddProjectNameDialogPresented.set(false);
}

void ProjectManagerViewPresentation::cancelNewProjectDialog() { isAddProjectNameDialogPresented.set(false); }

// Refreshes first, because the names are copied into the dialog and do not follow later changes to
// the list.
std::optional<Animation> ProjectManagerViewPresentation::showOpenProjectDialog() {
  peers_.viewModel->refreshAvailableProjects();
  std::vector<std::string> names;
  for (const auto& [name, folder] : peers_.viewModel->availableProjects.value()) names.push_back(name);
  // Weak references keep the dialog's callback from holding the model or the editor alive. A
  // choice made after either is gone does nothing.
  std::weak_ptr<ProjectManagerViewModel> model = peers_.viewModel;
  std::weak_ptr<ProjectEditor> editor = peers_.editor;
  // Replaces any dialog left from an earlier opening, so no old names or selection remain. The
  // flag is raised only afterwards, so whoever reacts to it gets a dialog from openProjectDialog
  // and not null.
  openProjectDialog_.emplace(FlagBinding::to(isOpenProjectDialogPresented), std::move(names),
                             [model, editor](const std::string& name) {
                               auto window = model.lock();
                               auto shared = editor.lock();
                               if (window && shared) window->requestProjectLoad(name, shared, true);
                             });
  isOpenProjectDialogPresented.set(true);
  return std::nullopt;
}

// The object outlives its closing and is hidden by the flag check. The pointer belongs to this
// presentation and goes stale at the next showOpenProjectDialog, so it should be fetched again and
// not stored.
OpenProjectDialog* ProjectManagerViewPresentation::openProjectDialog() {
  if (!isOpenProjectDialogPresented.value() || !openProjectDialog_) return nullptr;
  return &*openProjectDialog_;
}

std::optional<Animation> ProjectManagerViewPresentation::showAccountPanel() {
  isAccountModalPresented.set(true);
  return kPanelAnimation;
}

std::optional<Animation> ProjectManagerViewPresentation::manageBackups() {
  // Above the account panel, which stays open.
  isCloudSyncModalPresented.set(true);
  return kPanelAnimation;
}

std::optional<Animation> ProjectManagerViewPresentation::openCostDashboard() {
  isCostDashboardPresented.set(true);
  return std::nullopt;
}

// Leaves the animation to the caller, which applies the one returned value to both flag changes.
std::optional<Animation> ProjectManagerViewPresentation::integrateWithAgents() {
  // One animation closes the panel and opens the agent integration.
  isAccountModalPresented.set(false);
  isAgentIntegrationPresented.set(true);
  return kPanelAnimation;
}

// Returns an animation only if the panel was open, so a repeated close does not animate anything.
std::optional<Animation> ProjectManagerViewPresentation::closeAccountPanel() {
  if (!isAccountModalPresented.value()) return std::nullopt;
  isAccountModalPresented.set(false);
  return kPanelAnimation;
}

// Does nothing unless both the scheduler and the executor are there. The posted closure keeps its
// own copy of the event, so the caller's may be gone by the time the run starts.
void ProjectManagerViewPresentation::runScheduleEvent(const ScheduleEvent& event) {
  if (!peers_.scheduler || !peers_.mainExecutor) return;
  // Nobody waits for the run: the scheduler records its outcome.
  peers_.mainExecutor->post([scheduler = peers_.scheduler, event] { scheduler->runEventNow(event, nullptr); });
}

void ProjectManagerViewPresentation::editorShown() {
  if (peers_.attachProjectManagerToEditor) peers_.attachProjectManagerToEditor(peers_.viewModel);
}

// Safe to call repeatedly: only the first call since the last gone subscribes and runs the hook.
void ProjectManagerViewPresentation::shown() {
  if (isInstalled_) return;
  isInstalled_ = true;
  // Recorded before subscribing, so that a project already open when the window appears is not
  // reported as a change.
  shownProjectId_ = idOf(peers_.viewModel->project.value());
  // Both subscriptions capture this object, and gone cancels them.
  projectHook_ = peers_.viewModel->project.subscribe([this](const std::optional<Project>&) { handleProjectValue(); });
  authenticationHook_ = peers_.isAuthenticated->subscribe([this](bool signedIn) {
    if (hooks_.authenticationChanged) hooks_.authenticationChanged(signedIn);
  });
  if (hooks_.shown) hooks_.shown();
}

// The counterpart of shown, and without effect if shown has not run. Afterwards shown can install
// everything again.
void ProjectManagerViewPresentation::gone() {
  if (!isInstalled_) return;
  isInstalled_ = false;
  // Cancelled before the teardown below, so that nothing it changes in the project comes back
  // through projectChanged.
  projectHook_.cancel();
  authenticationHook_.cancel();
  // A supplied hook replaces the default teardown instead of adding to it, so clearing the
  // project's presence then falls to the hook.
  if (hooks_.gone) {
    hooks_.gone();
  } else {
    peers_.viewModel->clearProjectPresenceForWindowTeardown();
  }
}

void ProjectManagerViewPresentation::handleProjectValue() {
  // The project value also changes when its tests or name do; only a new identity counts.
  auto id = idOf(peers_.viewModel->project.value());
  // Adding a third test to an open project leaves the id equal and ends here. Closing that project
  // changes the id to empty and goes on.
  if (id == shownProjectId_) return;
  // Stored before the hook runs, so that a project change made inside the hook is compared with
  // the new identity and not the old one.
  shownProjectId_ = id;
  if (hooks_.projectChanged) hooks_.projectChanged();
}

}  // namespace quarnel::projects

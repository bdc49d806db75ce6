/*
 * Tests what a project window shows and does by changing its inputs and reading the presentation
 * back, with nothing drawn. The fixture owns a real project model over a temporary home, plus the
 * sign-in flag, agent label, scheduler and suites that the presentation points to. A test calls
 * `present()`, changes that state or runs an action, and then queries the screen, which answers
 * from the current state. Work posted to `main` waits until the test runs the executor, so
 * starting a task and finishing it can be checked separately. Queries and actions work without
 * `shown()`; the lifecycle hooks need it first.
 */
#include "app/projects/project_manager_view_presentation.hpp"

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/instances/project_presence_registry.hpp"
#include "app/projects/testing/project_fixtures.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/testing/activations.hpp"
#include "base/clock.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;

// One window of one instance: its project model over a temporary projects root, with the
// presence registry the window clears when it goes, and the sign-in and agent states the
// account view model and the feedback center would publish.
class ProjectWindowScreen : public ::testing::Test {
 protected:
  // The members are already initialised when this body runs, so the pointers put in `services`
  // refer to finished objects. `presence` is assigned after `fill`, so the model uses the registry
  // the tests inspect, whatever `fill` stored there.
  ProjectWindowScreen() {
    ProjectManagerServices services;
    services.mainExecutor = &main;
    services.files = &files;
    services.observeDidBecomeActive = projects::internal::neverActivated;
    modelPeers.fill(services);
    services.presence = &presence;
    model = ProjectManagerViewModel::create(services);
  }

  // Builds a new presentation over the fixture's shared state, so a test can change `model`,
  // `isAuthenticated` or `agentLabel` afterwards and see the effect. It does not call `shown()`,
  // so the hooks passed in stay silent until the test does.
  std::unique_ptr<ProjectManagerViewPresentation> present(ProjectWindowLifecycleHooks hooks = {}) {
    ProjectWindowPeers peers;
    peers.mainExecutor = &main;
    peers.viewModel = model;
    peers.editor = editor;
    peers.isAuthenticated = &isAuthenticated;
    peers.agentControllerLabel = &agentLabel;
    peers.scheduler = &scheduler;
    peers.suites = &suites;
    // Records the model it is given instead of linking the editor, so a test can tell which model
    // `editorShown()` passed on.
    peers.attachProjectManagerToEditor = [this](const std::shared_ptr<ProjectManagerViewModel>& window) {
      attached = window;
    };
    return std::make_unique<ProjectManagerViewPresentation>(peers, std::move(hooks));
  }

  // Declaration order matters here, because members are built from top to bottom and destroyed in
  // reverse. `baseRoot` reads `home`, `instance` and `presence` read `baseRoot` and `clock`, and
  // `modelPeers` takes `main`. Moving one of them above what it reads would use an object that is
  // not built yet.
  testing::TemporaryHome home;
  // A fixed time, 24 * 365 * 30 = 262800 hours or 10950 days after the default `base::Date`, so it
  // does not depend on when the tests run.
  base::ManualClock clock{base::Date{} + std::chrono::hours(24 * 365 * 30)};
  fs::path baseRoot = home.dataHome() / "Quarnel";
  testing::TestInstance instance{baseRoot, clock};
  instances::ProjectPresenceRegistry presence{baseRoot, instance.identity, instance.bus, [] { return true; }, clock};
  ProjectFileManager files{currentProjectsRoot, nullptr};
  testing::ManualExecutor main;
  internal::ModelPeers modelPeers{main};
  std::shared_ptr<ProjectManagerViewModel> model;
  std::shared_ptr<ProjectEditor> editor = std::make_shared<ProjectEditor>();
  // Tests start signed in, without an agent label and without a project, which is the actions
  // landing with no badge.
  base::Observable<bool> isAuthenticated{true};
  base::Observable<std::optional<std::string>> agentLabel;
  internal::RecordingScheduler scheduler;
  internal::MemorySuites suites;
  std::shared_ptr<ProjectManagerViewModel> attached;
};

// Reduces a row to its kinds, so one assertion covers both order and length before a test indexes
// into the items.
std::vector<ToolbarItemKind> kinds(const std::vector<ToolbarItem>& items) {
  std::vector<ToolbarItemKind> out;
  for (const auto& item : items) out.push_back(item.kind);
  return out;
}

// Leaves out one required peer per pass: 0 the project model, 1 the editor, 2 the sign-in state.
// The other two are set, so the exception can be put down to the missing one.
TEST_F(ProjectWindowScreen, AWindowWithoutItsModelsOrSignInStateIsRefused) {
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    ProjectWindowPeers peers;
    peers.viewModel = missing == 0 ? nullptr : model;
    peers.editor = missing == 1 ? nullptr : editor;
    peers.isAuthenticated = missing == 2 ? nullptr : &isAuthenticated;
    EXPECT_THROW(ProjectManagerViewPresentation{peers}, std::invalid_argument);
  }
}

TEST_F(ProjectWindowScreen, FaceFollowsSignInAndTheOpenProject) {
  auto screen = present();
  struct Case {
    bool signedIn, projectOpen;
    ProjectWindowFace face;
    bool logo, form, toolbar, editorAndPreview;
    double spacing;
  };
  // The rows run in this order on one model and one screen, so each starts from the state the row
  // before it left.
  for (auto c : std::vector<Case>{
           {false, false, ProjectWindowFace::signInLanding, true, true, false, false, 40},
           {false, true, ProjectWindowFace::signInOverOpenProject, false, true, false, false, 15},
           {true, false, ProjectWindowFace::actionsLanding, true, false, true, false, 40},
           {true, true, ProjectWindowFace::projectScreen, false, false, true, true, 15},
       }) {
    SCOPED_TRACE(std::to_string(c.signedIn) + std::to_string(c.projectOpen));
    isAuthenticated.set(c.signedIn);
    // Creates or closes only when the row differs from the current state. Row 2 creates "Shop",
    // row 3 closes it and row 4 creates it again, so creating a project under a name used before
    // must still leave a project open.
    if (c.projectOpen && !model->project.value()) model->createProject("Shop", *editor);
    if (!c.projectOpen && model->project.value()) model->closeProject(*editor);
    EXPECT_EQ(screen->face(), c.face);
    EXPECT_EQ(screen->showsLogo(), c.logo);
    // The spacers and the full-width header share the logo's expected value because all three
    // depend solely on whether a project is open, not on sign-in.
    EXPECT_EQ(screen->showsCentringSpacers(), c.logo);
    EXPECT_EQ(screen->headerFillsWidth(), c.logo);
    EXPECT_EQ(screen->showsSignInForm(), c.form);
    EXPECT_EQ(screen->showsToolbarRow(), c.toolbar);
    // The work row follows sign-in alone, so in the third row it is present but empty:
    // `showsWorkRow()` is true while `showsEditorAndPreview()` is false.
    EXPECT_EQ(screen->showsWorkRow(), c.toolbar);
    EXPECT_EQ(screen->showsEditorAndPreview(), c.editorAndPreview);
    // Spacing depends on the project and not on sign-in, hence 15 in the second row although no
    // toolbar is shown there.
    EXPECT_EQ(screen->toolbarRowSpacing(), c.spacing);
  }
}

TEST_F(ProjectWindowScreen, LandingShowsThreeLabelledActionsThatTurnCompactWithAProject) {
  auto screen = present();
  auto landing = screen->toolbarItems();
  // Stops the test if the row differs, since the code below pairs `landing[i]` with `wants[i]` by
  // position.
  ASSERT_EQ(kinds(landing), (std::vector{ToolbarItemKind::newProjectButton, ToolbarItemKind::openProjectButton,
                                         ToolbarItemKind::settingsButton}));
  struct Want {
    const char* symbol;
    const char* label;
    SymbolEffect effect;
    PresentationFlag trigger;
  };
  std::vector<Want> wants{{"rectangle.stack.badge.plus", "NEW PROJECT", SymbolEffect::bounce, PresentationFlag::addProjectNameDialog},
                          {"folder", "OPEN PROJECT", SymbolEffect::wiggle, PresentationFlag::openProjectDialog},
                          {"gearshape", "SETTINGS", SymbolEffect::pulse, PresentationFlag::accountModal}};
  for (std::size_t i = 0; i < wants.size(); ++i) {
    SCOPED_TRACE(wants[i].label);
    ASSERT_TRUE(landing[i].icon);
    EXPECT_EQ(landing[i].icon->systemName, wants[i].symbol);
    EXPECT_EQ(landing[i].icon->label, wants[i].label);
    EXPECT_FALSE(landing[i].icon->isCompact);
    EXPECT_TRUE(landing[i].icon->rimLabel());
    EXPECT_EQ(landing[i].effect, wants[i].effect);
    EXPECT_EQ(landing[i].effectTrigger, wants[i].trigger);
    EXPECT_FALSE(landing[i].helpText);
  }
  EXPECT_EQ(landing[0].popover, PresentationFlag::addProjectNameDialog);
  EXPECT_EQ(landing[1].popover, PresentationFlag::openProjectDialog);
  // The settings button animates on the account modal's flag but anchors no popover, because that
  // modal is a window overlay.
  EXPECT_FALSE(landing[2].popover);

  model->createProject("Shop", *editor);
  auto open = screen->toolbarItems();
  ASSERT_EQ(kinds(open), (std::vector{ToolbarItemKind::projectName, ToolbarItemKind::projectSettingsButton,
                                      ToolbarItemKind::testSchedulerButton, ToolbarItemKind::flexibleSpacer,
                                      ToolbarItemKind::newProjectButton, ToolbarItemKind::openProjectButton,
                                      ToolbarItemKind::settingsButton}));
  EXPECT_EQ(open[0].text, "Shop");
  EXPECT_EQ(open[1].icon->systemName, "folder.badge.gearshape");
  EXPECT_EQ(open[1].helpText, "Project Settings");
  EXPECT_EQ(open[2].icon->systemName, "calendar.badge.clock");
  EXPECT_EQ(open[2].helpText, "Test Scheduler");
  // Skips 0 and 3, the project name and the flexible spacer, which are not buttons.
  for (std::size_t i : {1u, 2u, 4u, 5u, 6u}) {
    EXPECT_TRUE(open[i].icon->isCompact);
    EXPECT_FALSE(open[i].icon->rimLabel());
  }
}

TEST_F(ProjectWindowScreen, EachLandingIconKeepsItsOwnHoverAndCompactIconsIgnoreThePointer) {
  auto screen = present();
  int changes = 0;
  auto subscription = screen->observeChanges([&] { ++changes; });
  screen->toolbarIconPointerEntered(ToolbarItemKind::openProjectButton);
  auto items = screen->toolbarItems();
  EXPECT_FALSE(items[0].icon->isLabelHovered);
  EXPECT_TRUE(items[1].icon->isLabelHovered);
  EXPECT_EQ(items[1].icon->rimLabelRotationDegrees(), 0);
  // Entering one icon notifies observers once; the queries in between add nothing.
  EXPECT_EQ(changes, 1);

  model->createProject("Shop", *editor);
  // With a project open the icons are compact, so these two entries and the exit must leave the
  // stored hover state alone. The exit is the telling one: the open-project icon was hovered
  // before and has to be hovered still when the landing returns.
  screen->toolbarIconPointerEntered(ToolbarItemKind::newProjectButton);
  screen->toolbarIconPointerEntered(ToolbarItemKind::projectSettingsButton);
  screen->toolbarIconPointerExited(ToolbarItemKind::openProjectButton);
  model->closeProject(*editor);
  // `toolbarItems()` returns a copy, so the row has to be fetched again to see the state after
  // closing.
  items = screen->toolbarItems();
  EXPECT_FALSE(items[0].icon->isLabelHovered);
  EXPECT_TRUE(items[1].icon->isLabelHovered);
  screen->toolbarIconPointerExited(ToolbarItemKind::openProjectButton);
  EXPECT_FALSE(screen->toolbarItems()[1].icon->isLabelHovered);
}

TEST_F(ProjectWindowScreen, AgentBadgeEndsTheRowWhileSignedInAndAnAgentControls) {
  auto screen = present();
  agentLabel.set("Claude Code");
  auto items = screen->toolbarItems();
  ASSERT_EQ(items.back().kind, ToolbarItemKind::agentControlBadge);
  EXPECT_EQ(items.back().text, "Claude Code");
  EXPECT_EQ(items.back().transition, Transition::scaleAndFade(0.9));

  isAuthenticated.set(false);
  EXPECT_TRUE(screen->toolbarItems().empty());
  // Signing in comes before the next check because `back()` on the empty signed-out row would be
  // undefined behaviour.
  isAuthenticated.set(true);
  agentLabel.set(std::nullopt);
  EXPECT_NE(screen->toolbarItems().back().kind, ToolbarItemKind::agentControlBadge);
}

TEST_F(ProjectWindowScreen, OverlaysComeInOrderAndProjectModalsNeedAProject) {
  auto screen = present();
  std::vector<WindowOverlayKind> order;
  for (const auto& overlay : screen->overlays()) order.push_back(overlay.kind);
  EXPECT_EQ(order, (std::vector{WindowOverlayKind::agentIntegration, WindowOverlayKind::projectSettings,
                                WindowOverlayKind::scheduler, WindowOverlayKind::costDashboard, WindowOverlayKind::account,
                                WindowOverlayKind::cloudSyncBackups, WindowOverlayKind::agentImportProgress,
                                WindowOverlayKind::schedulerProgress, WindowOverlayKind::pendingScheduleDialog,
                                WindowOverlayKind::projectLoading}));
  // These three decide for themselves when to appear, so they count as shown even with no project
  // and no flag set.
  for (auto kind : {WindowOverlayKind::agentImportProgress, WindowOverlayKind::schedulerProgress,
                    WindowOverlayKind::pendingScheduleDialog})
    EXPECT_TRUE(screen->isShown(kind));

  // Both actions set their flags although no project is open. The flags are kept while the
  // overlays stay hidden, so creating the project below brings both modals up without a second
  // call.
  screen->showProjectSettings();
  screen->showTestScheduler();
  EXPECT_FALSE(screen->isShown(WindowOverlayKind::projectSettings));
  EXPECT_FALSE(screen->isShown(WindowOverlayKind::scheduler));
  EXPECT_FALSE(screen->projectSettingsInputs());
  EXPECT_FALSE(screen->schedulerInputs());

  model->createProject("Shop", *editor);
  EXPECT_TRUE(screen->isShown(WindowOverlayKind::projectSettings));
  EXPECT_TRUE(screen->isShown(WindowOverlayKind::scheduler));
  auto settings = screen->projectSettingsInputs();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->projectName, "Shop");
  EXPECT_EQ(settings->projectPath, model->project.value()->path);
  // The tests come from the editor and the suites from the suite service, and both are filled
  // before `schedulerInputs()` is called because it returns a value built at that moment.
  editor->tests = {internal::nestedTest("Log in", 1)};
  suites.list.push_back(Suite{base::Uuid::random(), "Smoke", "#fff", {}, std::nullopt});
  auto scheduling = screen->schedulerInputs();
  ASSERT_TRUE(scheduling);
  EXPECT_EQ(scheduling->projectPath, model->project.value()->path);
  EXPECT_EQ(scheduling->tests, editor->tests);
  EXPECT_EQ(scheduling->suites, suites.list);

  screen->isProjectSettingsPresented.set(false);  // the modal closes itself through its binding
  EXPECT_FALSE(screen->isShown(WindowOverlayKind::projectSettings));
}

TEST_F(ProjectWindowScreen, LoadingOverlayNamesTheProjectOrSaysProject) {
  auto screen = present();
  EXPECT_FALSE(screen->loadingOverlay());
  EXPECT_FALSE(screen->isShown(WindowOverlayKind::projectLoading));
  // The loading flag alone brings the overlay up; the name changes just its text, so a load
  // without a name still blocks the window.
  model->isLoadingProject.set(true);
  ASSERT_TRUE(screen->loadingOverlay());
  EXPECT_EQ(screen->loadingOverlay()->text(), "Loading project...");
  model->loadingProjectName.set("Shop");
  EXPECT_EQ(screen->loadingOverlay()->text(), "Loading Shop...");
  EXPECT_TRUE(screen->isShown(WindowOverlayKind::projectLoading));
  EXPECT_TRUE(ProjectLoadingOverlay::kBlocksHitTesting);
}

TEST_F(ProjectWindowScreen, NewProjectNeedsANameAndKeepsItAsTyped) {
  auto screen = present();
  screen->showNewProjectDialog();
  screen->confirmNewProjectName("");
  EXPECT_TRUE(screen->isAddProjectNameDialogPresented.value());
  EXPECT_FALSE(model->project.value());

  // The spaces around the name must survive in the model and in the directory name, as nothing is
  // trimmed.
  screen->confirmNewProjectName(" Shop ");
  EXPECT_FALSE(screen->isAddProjectNameDialogPresented.value());
  ASSERT_TRUE(model->project.value());
  EXPECT_EQ(model->project.value()->name, " Shop ");
  EXPECT_TRUE(fs::is_directory(currentProjectsRoot() / " Shop "));
  // Creating a project also hands it to the editor passed to the model, so window and editor agree
  // on the open project.
  EXPECT_EQ(editor->currentProject, model->project.value());

  screen->showNewProjectDialog();
  screen->cancelNewProjectDialog();
  EXPECT_FALSE(screen->isAddProjectNameDialogPresented.value());
}

TEST_F(ProjectWindowScreen, OpenProjectRefreshesTheListThenLoadsTheChoice) {
  auto screen = present();
  model->createProject("Shop", *editor);
  model->closeProject(*editor);
  // Another window of this instance creates a project after this window's last listing.
  auto other = ProjectManagerViewModel::create([this] {
    ProjectManagerServices services;
    services.mainExecutor = &main;
    services.files = &files;
    services.observeDidBecomeActive = projects::internal::neverActivated;
    modelPeers.fill(services);
    return services;
  }());
  // An editor of its own keeps the second window's project out of `editor`, which is checked at
  // the end.
  ProjectEditor otherEditor;
  other->createProject("Bank", otherEditor);

  screen->showOpenProjectDialog();
  EXPECT_TRUE(screen->isOpenProjectDialogPresented.value());
  auto* dialog = screen->openProjectDialog();
  ASSERT_NE(dialog, nullptr);
  // "Shop" was created first, yet "Bank" is listed first, so the menu does not follow creation
  // order. The leading entry has an empty value, which means nothing is chosen.
  EXPECT_EQ(dialog->menuEntries(), (std::vector<OpenProjectDialog::MenuEntry>{
                                       {"Choose...", ""}, {"Bank", "Bank"}, {"Shop", "Shop"}}));
  EXPECT_TRUE(dialog->selectedProject().empty());

  dialog->select("Bank");
  dialog->open();
  EXPECT_FALSE(screen->isOpenProjectDialogPresented.value());
  // Asks the screen again instead of reusing `dialog`, since the dialog is offered only while its
  // flag is set and opening clears the flag.
  EXPECT_EQ(screen->openProjectDialog(), nullptr);
  EXPECT_FALSE(model->project.value());  // the load was started, not waited for
  // Drives the executor until the load has set the project; the assertion also guards the
  // dereference that follows.
  ASSERT_TRUE(main.runUntil([&] { return model->project.value().has_value(); }));
  EXPECT_EQ(model->project.value()->name, "Bank");
  EXPECT_EQ(editor->currentProject, model->project.value());

  screen->showOpenProjectDialog();  // every presentation starts with nothing chosen
  EXPECT_TRUE(screen->openProjectDialog()->selectedProject().empty());
}

TEST_F(ProjectWindowScreen, AccountPanelEntriesOpenTheirModals) {
  auto screen = present();
  EXPECT_EQ(screen->showAccountPanel(), Animation::easeInOut(0.2));
  EXPECT_TRUE(screen->isAccountModalPresented.value());

  EXPECT_EQ(screen->manageBackups(), Animation::easeInOut(0.2));
  EXPECT_TRUE(screen->isCloudSyncModalPresented.value());
  EXPECT_TRUE(screen->isAccountModalPresented.value());  // the backups modal lies above the panel

  // No animation is returned because the dashboard's change is immediate, unlike the two panel
  // entries around it.
  EXPECT_EQ(screen->openCostDashboard(), std::nullopt);
  EXPECT_TRUE(screen->isCostDashboardPresented.value());

  // This entry replaces the account panel, whereas the backups entry above leaves it open
  // underneath.
  EXPECT_EQ(screen->integrateWithAgents(), Animation::easeInOut(0.2));
  EXPECT_FALSE(screen->isAccountModalPresented.value());
  EXPECT_TRUE(screen->isAgentIntegrationPresented.value());

  EXPECT_EQ(screen->closeAccountPanel(), std::nullopt);  // already closed: nothing animates
  screen->showAccountPanel();
  EXPECT_EQ(screen->closeAccountPanel(), Animation::easeInOut(0.2));
  EXPECT_FALSE(screen->isAccountModalPresented.value());
}

TEST_F(ProjectWindowScreen, HooksFireOnLaterChangesOfIdentityAndSignInOnly) {
  model->createProject("Shop", *editor);
  std::vector<std::string> calls;
  ProjectWindowLifecycleHooks hooks;
  hooks.projectChanged = [&] { calls.push_back("project"); };
  hooks.authenticationChanged = [&](bool signedIn) { calls.push_back(signedIn ? "in" : "out"); };
  hooks.shown = [&] { calls.push_back("shown"); };
  // The hooks capture `calls` by reference, so `calls` is declared before `screen` and outlives
  // it.
  auto screen = present(hooks);
  isAuthenticated.set(false);  // before the view is installed: no hook yet
  screen->shown();
  screen->shown();
  EXPECT_EQ(calls, std::vector<std::string>{"shown"});

  auto renamed = *model->project.value();
  renamed.name = "Shop 2";
  // Identity is the project's id, so a new name under the same id must not fire the project hook.
  model->project.set(renamed);  // same identity
  isAuthenticated.set(true);
  model->closeProject(*editor);
  model->createProject("Bank", *editor);
  // After the single "shown", signing in adds "in", closing adds "project" for the change to none,
  // and creating "Bank" adds the second "project". The rename and the sign-out before `shown()`
  // add nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"shown", "in", "project", "project"}));

  // Confirms that a path is bound first; otherwise the check after `gone()` would pass even if
  // nothing had been cleared.
  ASSERT_TRUE(presence.boundProjectPath());
  screen->gone();
  EXPECT_FALSE(presence.boundProjectPath());
  EXPECT_TRUE(model->project.value());  // the window keeps its project as it goes
  isAuthenticated.set(false);
  model->closeProject(*editor);
  // The count stays at 4 because `gone()` stopped both subscriptions before the sign-out and the
  // close.
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(ProjectWindowScreen, AGoneHandlerTakesOverThePresenceTeardown) {
  int gone = 0;
  ProjectWindowLifecycleHooks hooks;
  hooks.gone = [&] { ++gone; };
  auto screen = present(hooks);
  model->createProject("Shop", *editor);
  screen->gone();  // never shown: nothing to tear down
  EXPECT_EQ(gone, 0);
  screen->shown();
  screen->gone();
  EXPECT_EQ(gone, 1);
  EXPECT_TRUE(presence.boundProjectPath());  // left to the handler
}

TEST_F(ProjectWindowScreen, SchedulerRunsAnEventInItsOwnTaskAndTheEditorAttaches) {
  auto screen = present();
  ScheduleEvent event;
  event.name = "Nightly";
  screen->runScheduleEvent(event);
  // The event has been posted but not run, which shows that the call returns before the scheduler
  // is reached.
  EXPECT_TRUE(scheduler.eventsRunNow.empty());
  main.runDue();
  EXPECT_EQ(scheduler.eventsRunNow, std::vector<ScheduleEvent>{event});

  screen->editorShown();
  EXPECT_EQ(attached, model);
}

TEST_F(ProjectWindowScreen, ScreenHearsEveryChangeItShows) {
  auto screen = present();
  int changes = 0;
  auto subscription = screen->observeChanges([&] { ++changes; });
  screen->showAccountPanel();
  agentLabel.set("Cursor");
  model->isLoadingProject.set(true);
  isAuthenticated.set(false);
  // One notification for each of four sources: a presentation flag, the agent label, the model's
  // loading state and sign-in. A source left out of `observeChanges` would leave the drawn screen
  // out of date.
  EXPECT_EQ(changes, 4);
  subscription.cancel();
  screen->showTestScheduler();
  EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace quarnel::projects

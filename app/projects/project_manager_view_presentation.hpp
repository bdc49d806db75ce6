// What the project window's root view shows and what its controls do, without drawing: the
// face (landing or project screen), the header and toolbar items, the window-level overlays
// in drawing order with the rule that shows each, the loading overlay, and the actions on the
// window's project model. The Qt Quick screen draws it; the lifecycle handlers of the window
// plug into its four hooks.
// Lives on the main executor, like the project model it presents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/projects/open_project_dialog.hpp"
#include "app/projects/project_toolbar_icon.hpp"
#include "app/projects/window_services.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::projects {

class ProjectEditor;
class ProjectManagerViewModel;

// The neighbours the window reads. Those of other subsystems are reached through the least
// the window needs of them.
struct ProjectWindowPeers {
  // Where the scheduler's run-event task is posted; none because the window fills it in.
  base::Executor* mainExecutor = nullptr;
  // Required: the window's project model and the process's editor model, which the window
  // (ProjectWindow) fills in from what it was made with: none because the window sets them.
  std::shared_ptr<ProjectManagerViewModel> viewModel;
  std::shared_ptr<ProjectEditor> editor;  // none because the window fills it in, as above
  // Required: the account view model's `isAuthenticated`.
  base::Observable<bool>* isAuthenticated = nullptr;
  // The agent feedback center's `agentControllerLabel`; none: no agent badge ever shows.
  base::Observable<std::optional<std::string>>* agentControllerLabel = nullptr;
  // The editor's suite service, whose suites the scheduler modal lists; none: no suites.
  ProjectSuites* suites = nullptr;
  // The shared scheduler, through which the scheduler modal runs an event now; none: the
  // modal's run action does nothing.
  WindowScheduling* scheduler = nullptr;
  // Sets the editor model's weak `projectManager` link to the window's model, through which
  // the editor saves and deletes tests. No other window shares the program's one editor, so
  // none because the window sets the link itself when it is made (ProjectWindow).
  std::function<void(const std::shared_ptr<ProjectManagerViewModel>&)> attachProjectManagerToEditor;
};

// The window's lifecycle handlers, connected by whoever builds the window.
struct ProjectWindowLifecycleHooks {
  // The open project's identity changed, to or from none included (not on first show).
  std::function<void()> projectChanged;
  // Sign-in state changed (not on first show), with the new value.
  std::function<void(bool isAuthenticated)> authenticationChanged;
  // The view was installed in its window.
  std::function<void()> shown;
  // The view left its window, as when the window closes. Unset: the window's project
  // presence is cleared directly; a handler set here must clear it itself.
  std::function<void()> gone;
};

// The window-level flags that show popovers and modals. Each is plain state: true shows,
// false dismisses, set here or by the modal through its binding.
enum class PresentationFlag {
  addProjectNameDialog,
  openProjectDialog,
  agentIntegration,
  scheduler,
  projectSettings,
  costDashboard,
  accountModal,
  cloudSyncModal,
};

// Which of the four faces the window shows; see ProjectManagerViewPresentation::face.
enum class ProjectWindowFace {
  // Signed out, no project: logo and sign-in form.
  signInLanding,
  // Signed out with a project still open: the sign-in form without logo and work row; lasts
  // only until the sign-in change hook closes the project.
  signInOverOpenProject,
  // Signed in, no project: logo and the three large actions.
  actionsLanding,
  // Signed in with a project: the compact toolbar row above the editor and device preview.
  projectScreen,
};

enum class SymbolEffect { bounce, wiggle, pulse };

enum class ToolbarItemKind {
  projectName,
  projectSettingsButton,
  testSchedulerButton,
  flexibleSpacer,
  newProjectButton,
  openProjectButton,
  settingsButton,
  agentControlBadge,
};

// One item of the toolbar row, left to right. Buttons use the plain style.
struct ToolbarItem {
  ToolbarItemKind kind = ToolbarItemKind::flexibleSpacer;
  // The project's name (`projectName`) or the controlling agent's label (`agentControlBadge`).
  std::string text;
  std::optional<ProjectToolbarIcon> icon;
  std::optional<std::string> helpText;
  // The symbol effect plays each time `effectTrigger` changes.
  std::optional<SymbolEffect> effect;
  std::optional<PresentationFlag> effectTrigger;
  // A popover anchored to the button shows while this flag is set.
  std::optional<PresentationFlag> popover;
  // The badge enters and leaves with this transition.
  std::optional<Transition> transition;
};

enum class WindowOverlayKind {
  agentIntegration,
  projectSettings,
  scheduler,
  costDashboard,
  account,
  cloudSyncBackups,
  agentImportProgress,
  schedulerProgress,
  pendingScheduleDialog,
  projectLoading,
};

// One overlay laid over the whole window, centred; later ones are drawn above earlier ones.
struct WindowOverlay {
  WindowOverlayKind kind = WindowOverlayKind::agentIntegration;
  // The flag the modal receives as a two-way binding; none for the overlays that decide
  // themselves when to show and for the loading overlay.
  std::optional<PresentationFlag> flag;
  // Modals: their flag is set (and a project is open, for project settings and scheduler).
  // Self-deciding overlays: always true, they are always installed. Loading: while loading.
  bool isShown = false;
  std::optional<Transition> transition;
};

// The card that dims the window and blocks every click while a project loads.
struct ProjectLoadingOverlay {
  static constexpr double kDimmingOpacity = 0.35;  // black, under every safe area
  static constexpr double kCardSpacing = 14;
  static constexpr double kSpinnerSize = 18;
  static constexpr Color kSpinnerPrimaryColor = kAccentColor;
  static constexpr Color kSpinnerSecondaryColor = kAccentLightColor;
  static constexpr double kSpinnerArcLength = 0.3;
  static constexpr Font kTextFont{14, FontWeight::medium, FontDesign::monospaced};
  static constexpr Color kTextColor = kAccentColor;
  static constexpr double kHorizontalPadding = 24;
  static constexpr double kVerticalPadding = 18;
  static constexpr double kCornerRadius = 14;  // continuous rounded rectangle
  static constexpr Color kCardFill = black(0.55);
  static constexpr Color kCardStroke = white(0.08);
  static constexpr double kCardStrokeWidth = 1;
  static constexpr bool kBlocksHitTesting = true;
  static constexpr Transition kTransition = Transition::opacity();

  std::optional<std::string> projectName;

  // "Loading <name>..." or, without a name, "Loading project...".
  std::string text() const;
};

// What the project settings modal is built with.
struct ProjectSettingsOverlayInputs {
  std::filesystem::path projectPath;
  std::string projectName;
};

// What the scheduler modal is built with.
struct SchedulerOverlayInputs {
  std::filesystem::path projectPath;
  TestList tests;
  std::vector<Suite> suites;
};

class ProjectManagerViewPresentation {
 public:
  // Body: a leading-aligned column of the centring spacers, the header and the work row.
  static constexpr double kBodySpacing = 20;
  // The new- and open-project popovers hang this far below the button they belong to.
  static constexpr double kPopoverOffset = 8;
  // The header animates with this whenever sign-in state, the sign-in screen or the
  // forgotten-password switch of the account view model changes.
  static constexpr Animation kHeaderAnimation = Animation::easeInOut(0.3);
  static constexpr Transition kSignInFormTransition = Transition::scaleAndFade(0.95);
  // The start, change and end of a test run animate the whole window.
  static constexpr Animation kRunningTestAnimation = Animation::spring(0.5, 0, 0.4);
  // The account panel, the backups modal and the switch to agent integration.
  static constexpr Animation kPanelAnimation = Animation::easeInOut(0.2);

  static constexpr std::string_view kLogoImageName = "Logo";
  static constexpr double kLogoWidth = 480;  // resizable, aspect ratio kept (fit)
  static constexpr Color kLogoGlowColor = kHoverGlowColor;
  static constexpr double kLogoIdleOpacity = 0.65;
  static constexpr double kLogoActiveOpacity = 1.0;

  static constexpr double kLandingToolbarSpacing = 40;
  static constexpr double kCompactToolbarSpacing = 15;
  static constexpr Font kProjectNameFont{30, FontWeight::heavy, FontDesign::monospaced};
  static constexpr Transition kAgentBadgeTransition = Transition::scaleAndFade(0.9);

  // Work row: the editor (filling, layout priority 1) beside the device preview (its ideal
  // width, priority 0), aligned to the top.
  static constexpr double kWorkRowSpacing = 12;
  static constexpr GlassPanelLook kEditorPanel{20, black(0.3)};

  // The new-project popover's name dialog.
  static constexpr std::string_view kNewProjectTitle = "Project name";
  static constexpr std::string_view kNewProjectPlaceholder = "Enter a project name";
  static constexpr std::string_view kNewProjectButton = "Create";
  static constexpr std::string_view kNewProjectInitialName = "";

  // Requires `viewModel`, `editor` and `isAuthenticated` in `peers`.
  ProjectManagerViewPresentation(ProjectWindowPeers peers, ProjectWindowLifecycleHooks hooks = {});
  ~ProjectManagerViewPresentation();
  ProjectManagerViewPresentation(const ProjectManagerViewPresentation&) = delete;
  ProjectManagerViewPresentation& operator=(const ProjectManagerViewPresentation&) = delete;

  base::Observable<bool> isAddProjectNameDialogPresented{false};
  base::Observable<bool> isOpenProjectDialogPresented{false};
  base::Observable<bool> isAgentIntegrationPresented{false};
  base::Observable<bool> isSchedulerPresented{false};
  base::Observable<bool> isProjectSettingsPresented{false};
  base::Observable<bool> isCostDashboardPresented{false};
  base::Observable<bool> isAccountModalPresented{false};
  base::Observable<bool> isCloudSyncModalPresented{false};
  base::Observable<bool>& flag(PresentationFlag which);

  const std::shared_ptr<ProjectManagerViewModel>& viewModel() const { return peers_.viewModel; }

  // Calls `changed` after any change of what this presentation shows: the model's project,
  // list and loading state, sign-in, the agent label and every flag. The screen redraws then.
  [[nodiscard]] base::Subscription observeChanges(std::function<void()> changed);

  // Layout.
  bool isSignedIn() const;
  bool isProjectOpen() const;
  ProjectWindowFace face() const;
  // The two flexible spacers that centre the landing screen, and the header framed to the
  // full width: only while no project is open.
  bool showsCentringSpacers() const { return !isProjectOpen(); }
  bool headerFillsWidth() const { return !isProjectOpen(); }
  bool showsLogo() const { return !isProjectOpen(); }
  bool showsSignInForm() const { return !isSignedIn(); }
  bool showsToolbarRow() const { return isSignedIn(); }
  double toolbarRowSpacing() const { return isProjectOpen() ? kCompactToolbarSpacing : kLandingToolbarSpacing; }
  bool showsWorkRow() const { return isSignedIn(); }
  // The editor and the device preview side by side; without them the work row is empty.
  bool showsEditorAndPreview() const { return isSignedIn() && isProjectOpen(); }

  // The toolbar row's items, left to right; empty while signed out (the sign-in form
  // replaces the row). Each icon carries its own hover state.
  std::vector<ToolbarItem> toolbarItems() const;
  // Hover tracking of each landing icon; an icon in its compact form ignores the pointer and
  // keeps whatever state it had.
  void toolbarIconPointerEntered(ToolbarItemKind item);
  void toolbarIconPointerExited(ToolbarItemKind item);
  // All ten overlays in drawing order.
  std::vector<WindowOverlay> overlays() const;
  bool isShown(WindowOverlayKind overlay) const;
  std::optional<ProjectSettingsOverlayInputs> projectSettingsInputs() const;
  std::optional<SchedulerOverlayInputs> schedulerInputs() const;
  // Present while the model loads a project.
  std::optional<ProjectLoadingOverlay> loadingOverlay() const;

  // Actions. Each returns the animation its change runs in, none for an immediate change.
  std::optional<Animation> showProjectSettings();
  std::optional<Animation> showTestScheduler();
  std::optional<Animation> showNewProjectDialog();
  // The name dialog's confirm button works only for a name that is not empty.
  static bool canConfirmNewProjectName(std::string_view typed) { return !typed.empty(); }
  // Creates the project exactly as typed (no trimming) and closes the popover; an empty name
  // creates nothing and leaves the popover open.
  void confirmNewProjectName(const std::string& typed);
  void cancelNewProjectDialog();
  // Refreshes the project list, then opens the popover with a new dialog holding the names as
  // they stand after the refresh and nothing chosen.
  std::optional<Animation> showOpenProjectDialog();
  // The open-project popover's dialog while its flag is set. Its Open starts a load of the
  // chosen name (interactive, overlay at once) and returns without waiting for it.
  OpenProjectDialog* openProjectDialog();
  std::optional<Animation> showAccountPanel();
  // The account panel's three entries.
  std::optional<Animation> manageBackups();
  std::optional<Animation> openCostDashboard();
  std::optional<Animation> integrateWithAgents();
  // For the sign-out handler: closes the account panel if it is open.
  std::optional<Animation> closeAccountPanel();
  // The scheduler modal's run-event action: posts one task on the main executor that runs
  // the event through the scheduler, and returns at once.
  void runScheduleEvent(const ScheduleEvent& event);
  // The editor came on screen: it saves and deletes through this window's model from now on.
  void editorShown();

  // Lifecycle.
  // The view was installed in its window: starts the project and sign-in hooks (which fire
  // on later changes only), then runs the shown hook. A second call does nothing.
  void shown();
  // The view left its window: stops the hooks, then runs the gone hook or, without one,
  // clears the window's project presence. The project stays open in the model.
  void gone();

 private:
  void handleProjectValue();
  void setToolbarIconHovered(ToolbarItemKind item, bool hovered);

  ProjectWindowPeers peers_;
  ProjectWindowLifecycleHooks hooks_;
  std::optional<OpenProjectDialog> openProjectDialog_;
  base::Observable<std::set<ToolbarItemKind>> hoveredToolbarIcons_;
  bool isInstalled_ = false;
  std::optional<base::Uuid> shownProjectId_;
  base::Subscription projectHook_;
  base::Subscription authenticationHook_;
};

}  // namespace quarnel::projects

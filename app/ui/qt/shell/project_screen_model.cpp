/*
 * Translates between the project window's presentation and QML: state goes out as strings, lists
 * and value rows, and clicks come back as calls on the presentation. Toolbar items and overlays
 * cross the border as names, so the name tables here must agree with what QML compares and sends.
 * A change in the presentation runs update(), which rebuilds the cached toolbar and dialog entries
 * and signals those two only if they differ. Most other getters read the presentation or the
 * optional seams at the moment they are asked.
 */
#include "app/ui/qt/shell/project_screen_model.hpp"

#include <QColor>
#include <utility>

#include "app/agent_bridge/agent_control_badge.hpp"
#include "app/projects/open_project_dialog.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/project_manager_view_presentation.hpp"
#include "app/ui/qt/history/history_panels.hpp"
#include "app/shell/window_chrome.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {

using projects::ToolbarItemKind;



struct KindName {
  ToolbarItemKind kind;
  const char* name;
};
// Read in both directions: kindName() gives QML the name and kindNamed() turns it back when QML
// reports a click or the pointer. Names must therefore be unique. A kind left out would reach QML
// with an empty name, and its clicks would be ignored.
constexpr KindName kKindNames[] = {
    {ToolbarItemKind::projectName, "projectName"},         {ToolbarItemKind::projectSettingsButton, "projectSettings"},
    {ToolbarItemKind::testSchedulerButton, "testScheduler"}, {ToolbarItemKind::flexibleSpacer, "spacer"},
    {ToolbarItemKind::newProjectButton, "newProject"},     {ToolbarItemKind::openProjectButton, "openProject"},
    {ToolbarItemKind::settingsButton, "settings"},         {ToolbarItemKind::agentControlBadge, "agentBadge"},
};

QString kindName(ToolbarItemKind kind) {
  for (const auto& entry : kKindNames)
    if (entry.kind == kind) return QString::fromLatin1(entry.name);
  return {};
}

// An unknown name gives nullopt, which the callers take as nothing to do.
std::optional<ToolbarItemKind> kindNamed(const QString& name) {
  for (const auto& entry : kKindNames)
    if (name == QLatin1String(entry.name)) return entry.kind;
  return std::nullopt;
}

}  // namespace

ProjectScreenModel::ProjectScreenModel(projects::ProjectManagerViewPresentation& presentation, ProjectScreenSeams seams,
                                       QObject* parent)
    : QObject(parent), presentation_(presentation), seams_(std::move(seams)) {
  // Both caches are filled before the subscription is made, so the first update() compares against
  // the real starting state and does not signal a change that never happened.
  toolbar_ = computeToolbar();
  entries_ = computeEntries();
  subscription_ = presentation_.observeChanges([this] { update(); });
  // The count of other windows feeds only the window title, so it rings that signal alone and
  // skips the rebuild in update().
  othersSubscription_ =
      presentation_.viewModel()->otherWindowsWithSameProjectOpenCount.subscribe([this](const auto&) { emit titleChanged(); });
  // The seams are optional functions, and calling an empty std::function throws, so each one is
  // tested before use here and below.
  if (seams_.observeSuiteSelection) suiteSubscription_ = seams_.observeSuiteSelection([this] { emit titleChanged(); });
  if (seams_.observeAccountEmail) accountSubscription_ = seams_.observeAccountEmail([this] { emit accountEmailChanged(); });
}

namespace {

// These names go out in overlays() and are matched again in dismissOverlay(), so both sides stay
// in step as long as they use this function.
const char* overlayName(projects::WindowOverlayKind kind) {
  using projects::WindowOverlayKind;
  switch (kind) {
    case WindowOverlayKind::agentIntegration: return "agentIntegration";
    case WindowOverlayKind::projectSettings: return "projectSettings";
    case WindowOverlayKind::scheduler: return "scheduler";
    case WindowOverlayKind::costDashboard: return "costDashboard";
    case WindowOverlayKind::account: return "account";
    case WindowOverlayKind::cloudSyncBackups: return "cloudSyncBackups";
    case WindowOverlayKind::agentImportProgress: return "agentImportProgress";
    case WindowOverlayKind::schedulerProgress: return "schedulerProgress";
    case WindowOverlayKind::pendingScheduleDialog: return "pendingScheduleDialog";
    case WindowOverlayKind::projectLoading: return "projectLoading";
  }
  return "";
}

}  // namespace

QVariantList ProjectScreenModel::overlays() const {
  QVariantList list;
  for (const auto& overlay : presentation_.overlays())
    list.push_back(QVariantMap{{"kind", QString(overlayName(overlay.kind))}, {"shown", overlay.isShown}});
  return list;
}

// A missing seam and a missing address look the same to QML: an empty string.
QString ProjectScreenModel::accountEmail() const {
  auto email = seams_.accountEmail ? seams_.accountEmail() : std::nullopt;
  return email ? QString::fromStdString(*email) : QString();
}

void ProjectScreenModel::dismissOverlay(const QString& kind) {
  // Only an overlay with a flag of its own can be closed this way. For one without a flag, or for
  // a name that matches nothing, the call does nothing.
  for (const auto& overlay : presentation_.overlays())
    if (overlay.flag && kind == overlayName(overlay.kind)) presentation_.flag(*overlay.flag).set(false);
}

void ProjectScreenModel::accountPanelShown() {
  if (seams_.accountPanelShown) seams_.accountPanelShown();
}

void ProjectScreenModel::integrateWithAgents() { presentation_.integrateWithAgents(); }
void ProjectScreenModel::manageBackups() { presentation_.manageBackups(); }
void ProjectScreenModel::openCostDashboard() { presentation_.openCostDashboard(); }

AgentBadgeLook ProjectScreenModel::agentBadge(const QString& controllerName) const {
  using Badge = agent_bridge::AgentControlBadge;
  // Of the values below only the help text depends on the controller's name; the others are the
  // badge's constants and a fixed system colour.
  Badge badge{controllerName.toStdString()};
  return {.caption = qs(Badge::kCaption),
          .symbol = qs(Badge::kSymbolName),
          .help = QString::fromStdString(badge.helpText()),
          .tileSize = Badge::kIconTileSize,
          .tileRadius = Badge::kIconTileCornerRadius,
          .tileOpacity = Badge::kIconTileFillOpacity,
          .symbolSize = Badge::kSymbolFontSize,
          .dimmedLayerOpacity = Badge::kDimmedLayerOpacity,
          .nameSize = Badge::kNameFontSize,
          .captionSize = Badge::kCaptionFontSize,
          .spacing = Badge::kSpacing,
          .enterScale = Badge::kTransitionScale,
          .colour = QColor(systemColour("teal"))};
}

void ProjectScreenModel::signOut() {
  // One click signs out: no confirmation, and the panel closes whatever the sign-out did.
  if (seams_.signOut) seams_.signOut();
  presentation_.closeAccountPanel();
}

// Project and suite are both optional and are passed on as such, so documentWindowTitle() alone
// decides how a title reads without them. The constructor and update() ring titleChanged for the
// inputs used here.
QString ProjectScreenModel::windowTitle() const {
  const auto& model = *presentation_.viewModel();
  const auto& project = model.project.value();
  std::optional<std::string> suite = seams_.selectedSuiteName ? seams_.selectedSuiteName() : std::nullopt;
  return QString::fromStdString(shell::documentWindowTitle(project ? std::optional(project->name) : std::nullopt, suite,
                                                           model.otherWindowsWithSameProjectOpenCount.value()));
}

ProjectScreenModel::~ProjectScreenModel() = default;

QString ProjectScreenModel::face() const {
  switch (presentation_.face()) {
    case projects::ProjectWindowFace::signInLanding: return QStringLiteral("signIn");
    case projects::ProjectWindowFace::signInOverOpenProject: return QStringLiteral("signInOverProject");
    case projects::ProjectWindowFace::actionsLanding: return QStringLiteral("actions");
    // The project screen shares the return after the switch, so a value outside the cases reads as
    // "project" too.
    case projects::ProjectWindowFace::projectScreen: break;
  }
  return QStringLiteral("project");
}

QString ProjectScreenModel::projectName() const {
  const auto& project = presentation_.viewModel()->project.value();
  return project ? QString::fromStdString(project->name) : QString();
}

// Each cache is replaced before its signal is emitted, because a QML binding reads the getter
// again during the emit and would otherwise get the old list. The comparisons matter as well: a
// new list makes a QML view build its items afresh, so an unchanged toolbar must stay silent. The
// last two signals are sent on every change, without a comparison.
void ProjectScreenModel::update() {
  auto toolbar = computeToolbar();
  if (toolbar != toolbar_) {
    toolbar_ = std::move(toolbar);
    emit toolbarChanged();
  }
  auto entries = computeEntries();
  if (entries != entries_) {
    entries_ = std::move(entries);
    emit entriesChanged();
  }
  emit presentationChanged();
  emit titleChanged();
}

// Hover is kept out of the rows computeToolbar() builds. If it were a field there, moving the
// pointer over an icon would make the toolbar differ and replace the very items under the pointer.
QStringList ProjectScreenModel::hoveredKinds() const {
  QStringList kinds;
  for (const auto& item : presentation_.toolbarItems())
    if (item.icon && item.icon->isLabelHovered) kinds << kindName(item.kind);
  return kinds;
}

QList<ProjectToolbarItem> ProjectScreenModel::computeToolbar() const {
  QList<ProjectToolbarItem> items;
  for (const auto& item : presentation_.toolbarItems()) {
    ProjectToolbarItem row{.kind = kindName(item.kind), .text = QString::fromStdString(item.text)};
    if (item.icon) {
      // Only an item with an icon fills these fields; for the rest hasIcon keeps its default, and
      // so do the symbol and label.
      row.hasIcon = true;
      row.symbol = QString::fromStdString(item.icon->systemName);
      row.compact = item.icon->isCompact;
      row.label = item.icon->label ? QString::fromStdString(*item.icon->label) : QString();
    }
    row.help = item.helpText ? QString::fromStdString(*item.helpText) : QString();
    items.push_back(row);
  }
  return items;
}

QVariantList ProjectScreenModel::toolbarItems() const {
  QVariantList items;
  for (const auto& item : toolbar_) items.push_back(QVariant::fromValue(item));
  return items;
}

double ProjectScreenModel::toolbarSpacing() const { return presentation_.toolbarRowSpacing(); }
bool ProjectScreenModel::showsLogo() const { return presentation_.showsLogo(); }
bool ProjectScreenModel::showsSignInForm() const { return presentation_.showsSignInForm(); }
bool ProjectScreenModel::showsEditorAndPreview() const { return presentation_.showsEditorAndPreview(); }

QString ProjectScreenModel::loadingText() const {
  auto overlay = presentation_.loadingOverlay();
  return overlay ? QString::fromStdString(overlay->text()) : QString();
}

bool ProjectScreenModel::newProjectDialogShown() const { return presentation_.isAddProjectNameDialogPresented.value(); }
bool ProjectScreenModel::openProjectDialogShown() const { return presentation_.isOpenProjectDialogPresented.value(); }

QVariantList ProjectScreenModel::computeEntries() const {
  QVariantList entries;
  // openProjectDialog() is not const, hence the cast in this const method; the dialog is only read
  // here. It may be null, and then the list is empty, so a dialog that goes away also counts as a
  // change of entries in update().
  auto* dialog = const_cast<projects::ProjectManagerViewPresentation&>(presentation_).openProjectDialog();
  if (!dialog) return entries;
  for (const auto& entry : dialog->menuEntries())
    entries.push_back(QVariantMap{{"title", QString::fromStdString(entry.title)},
                                  {"selection", QString::fromStdString(entry.selection)}});
  return entries;
}

QString ProjectScreenModel::openProjectSelection() const {
  auto* dialog = const_cast<projects::ProjectManagerViewPresentation&>(presentation_).openProjectDialog();
  return dialog ? QString::fromStdString(dialog->selectedProject()) : QString();
}

// Looks the item up by name among the presentation's current items rather than the cached rows,
// which carry no rim layout. An unknown name, an item without an icon and an icon without a rim
// label all give an empty value with no glyphs.
RimLabelValue ProjectScreenModel::rimLabel(const QString& kind) const {
  for (const auto& item : presentation_.toolbarItems()) {
    if (kindName(item.kind) != kind || !item.icon) continue;
    auto label = item.icon->rimLabel();
    if (!label) return {};
    QVariantList glyphs;
    for (const auto& glyph : label->layout())
      glyphs.push_back(QVariant::fromValue(RimGlyphValue{.character = QString::fromStdString(glyph.character),
                                                         .x = glyph.x,
                                                         .y = glyph.y,
                                                         .angle = glyph.angleDegrees,
                                                         .rotation = glyph.rotationDegrees}));
    return {.glyphs = glyphs,
            .radius = label->radius,
            .size = label->font.size,
            .bold = label->font.weight == projects::FontWeight::bold,
            .rotation = item.icon->rimLabelRotationDegrees()};
  }
  return {};
}

// The name "newProject", for example, becomes newProjectButton and opens the new project dialog.
// The last three kinds are shown in the toolbar but have no action, and are listed so that the
// switch covers every kind in the table.
void ProjectScreenModel::activate(const QString& kind) {
  auto which = kindNamed(kind);
  if (!which) return;
  switch (*which) {
    case ToolbarItemKind::newProjectButton: presentation_.showNewProjectDialog(); break;
    case ToolbarItemKind::openProjectButton: presentation_.showOpenProjectDialog(); break;
    case ToolbarItemKind::settingsButton: presentation_.showAccountPanel(); break;
    case ToolbarItemKind::projectSettingsButton: presentation_.showProjectSettings(); break;
    case ToolbarItemKind::testSchedulerButton: presentation_.showTestScheduler(); break;
    case ToolbarItemKind::projectName:
    case ToolbarItemKind::flexibleSpacer:
    case ToolbarItemKind::agentControlBadge: break;
  }
}

void ProjectScreenModel::pointerEntered(const QString& kind) {
  if (auto which = kindNamed(kind)) presentation_.toolbarIconPointerEntered(*which);
}

void ProjectScreenModel::pointerExited(const QString& kind) {
  if (auto which = kindNamed(kind)) presentation_.toolbarIconPointerExited(*which);
}

bool ProjectScreenModel::canConfirmNewProjectName(const QString& typed) const {
  return projects::ProjectManagerViewPresentation::canConfirmNewProjectName(typed.toStdString());
}

void ProjectScreenModel::confirmNewProjectName(const QString& typed) { presentation_.confirmNewProjectName(typed.toStdString()); }
void ProjectScreenModel::cancelNewProjectDialog() { presentation_.cancelNewProjectDialog(); }

void ProjectScreenModel::selectProject(const QString& selection) {
  if (auto* dialog = presentation_.openProjectDialog()) {
    dialog->select(selection.toStdString());
    // The choice lives in the dialog, where openProjectSelection() reads it, so the change is
    // announced here directly. The entries are not recomputed, since choosing one does not go
    // through update() here.
    emit presentationChanged();
  }
}

void ProjectScreenModel::openSelectedProject() {
  // The dialog is fetched anew for each call and never stored, so a click that comes after it has
  // gone finds null and does nothing.
  if (auto* dialog = presentation_.openProjectDialog()) dialog->open();
}

void ProjectScreenModel::cancelOpenProjectDialog() {
  if (auto* dialog = presentation_.openProjectDialog()) dialog->cancel();
}

void ProjectScreenModel::shown() {
  if (seams_.shown) seams_.shown();
}

void ProjectScreenModel::gone() {
  if (seams_.gone) seams_.gone();
}

}  // namespace quarnel::ui::qt

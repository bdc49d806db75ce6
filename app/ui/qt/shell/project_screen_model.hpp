// What the QML of the project screen reads and calls, over the project window's presentation
// (app/projects): the face it shows, the toolbar row, the project list of the open dialog, the
// name dialog of a new project, the loading card, and whether a signed-out window shows its
// account forms (AccountFormsModel draws them).
// Each group of properties notifies its own signal; every call runs on the main thread.
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>

#include "app/ui/qt/shell/project_screen_looks.hpp"
#include "base/observable.hpp"

namespace quarnel::projects {
class ProjectManagerViewPresentation;
}

namespace quarnel::ui::qt {

struct ProjectScreenSeams {
  // The selected suite's name, none when no suite is selected or the selection names none;
  // and a subscription to its changes. Unset: every title says "All".
  std::function<std::optional<std::string>()> selectedSuiteName;
  std::function<base::Subscription(std::function<void()>)> observeSuiteSelection;
  // The screen came on screen / left it (the window's lifecycle handlers).
  std::function<void()> shown;
  std::function<void()> gone;
  // The signed-in account's address (none while unknown) and a subscription to its changes,
  // and the account panel's sign-out (tokens deleted, back to the sign-in form). Unset: the
  // panel reads "Loading..." and Sign Out only closes it.
  std::function<std::optional<std::string>()> accountEmail;
  std::function<base::Subscription(std::function<void()>)> observeAccountEmail;
  std::function<void()> signOut;
  // The account panel came on screen (counted as a view of "account").
  std::function<void()> accountPanelShown;
  // The support address the account panel links to.
  std::string supportEmail = "support@quarnel.app";
};

// One item of the toolbar's row. An icon's symbol, compactness and label are empty for the
// project's name, the spacer and the agent badge.
struct ProjectToolbarItem {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QString kind MEMBER kind CONSTANT FINAL)
  Q_PROPERTY(QString text MEMBER text CONSTANT FINAL)
  Q_PROPERTY(bool hasIcon MEMBER hasIcon CONSTANT FINAL)
  Q_PROPERTY(QString symbol MEMBER symbol CONSTANT FINAL)
  Q_PROPERTY(bool compact MEMBER compact CONSTANT FINAL)
  Q_PROPERTY(QString label MEMBER label CONSTANT FINAL)
  Q_PROPERTY(QString help MEMBER help CONSTANT FINAL)
 public:
  QString kind;
  QString text;
  bool hasIcon = false;
  QString symbol;
  bool compact = false;
  QString label;
  QString help;
  bool operator==(const ProjectToolbarItem&) const = default;
};

// One upright character of a rim label, placed and turned by the layout: at (`x`, `y`) from the
// circle's centre, `angle` degrees round from the positive x axis at the label's radius.
struct RimGlyphValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QString character MEMBER character CONSTANT FINAL)
  Q_PROPERTY(qreal x MEMBER x CONSTANT FINAL)
  Q_PROPERTY(qreal y MEMBER y CONSTANT FINAL)
  Q_PROPERTY(qreal angle MEMBER angle CONSTANT FINAL)
  Q_PROPERTY(qreal rotation MEMBER rotation CONSTANT FINAL)
 public:
  QString character;
  qreal x = 0;
  qreal y = 0;
  qreal angle = 0;
  qreal rotation = 0;
};

// The rim label of a landing icon: a RimGlyphValue per character in `glyphs`; no glyphs for a
// compact icon or one without a label.
struct RimLabelValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QVariantList glyphs MEMBER glyphs CONSTANT FINAL)
  Q_PROPERTY(qreal radius MEMBER radius CONSTANT FINAL)
  Q_PROPERTY(qreal size MEMBER size CONSTANT FINAL)
  Q_PROPERTY(bool bold MEMBER bold CONSTANT FINAL)
  Q_PROPERTY(qreal rotation MEMBER rotation CONSTANT FINAL)
 public:
  QVariantList glyphs;
  qreal radius = 0;
  qreal size = 0;
  bool bold = false;
  qreal rotation = 0;
};

// The agent control badge's looks for one controller.
struct AgentBadgeLook {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QString caption MEMBER caption CONSTANT FINAL)
  Q_PROPERTY(QString symbol MEMBER symbol CONSTANT FINAL)
  Q_PROPERTY(QString help MEMBER help CONSTANT FINAL)
  Q_PROPERTY(qreal tileSize MEMBER tileSize CONSTANT FINAL)
  Q_PROPERTY(qreal tileRadius MEMBER tileRadius CONSTANT FINAL)
  Q_PROPERTY(qreal tileOpacity MEMBER tileOpacity CONSTANT FINAL)
  Q_PROPERTY(qreal symbolSize MEMBER symbolSize CONSTANT FINAL)
  Q_PROPERTY(qreal dimmedLayerOpacity MEMBER dimmedLayerOpacity CONSTANT FINAL)
  Q_PROPERTY(qreal nameSize MEMBER nameSize CONSTANT FINAL)
  Q_PROPERTY(qreal captionSize MEMBER captionSize CONSTANT FINAL)
  Q_PROPERTY(qreal spacing MEMBER spacing CONSTANT FINAL)
  Q_PROPERTY(qreal enterScale MEMBER enterScale CONSTANT FINAL)
  Q_PROPERTY(QColor colour MEMBER colour CONSTANT FINAL)
 public:
  QString caption;
  QString symbol;
  QString help;
  qreal tileSize = 0;
  qreal tileRadius = 0;
  qreal tileOpacity = 0;
  qreal symbolSize = 0;
  qreal dimmedLayerOpacity = 0;
  qreal nameSize = 0;
  qreal captionSize = 0;
  qreal spacing = 0;
  qreal enterScale = 1;
  QColor colour;
};

class ProjectScreenModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the project screen model.")
  Q_PROPERTY(QString face READ face NOTIFY presentationChanged)
  Q_PROPERTY(QString projectName READ projectName NOTIFY presentationChanged)
  Q_PROPERTY(QVariantList toolbarItems READ toolbarItems NOTIFY toolbarChanged)
  Q_PROPERTY(QStringList hoveredKinds READ hoveredKinds NOTIFY presentationChanged)
  Q_PROPERTY(double toolbarSpacing READ toolbarSpacing NOTIFY presentationChanged)
  Q_PROPERTY(bool showsLogo READ showsLogo NOTIFY presentationChanged)
  Q_PROPERTY(bool showsSignInForm READ showsSignInForm NOTIFY presentationChanged)
  Q_PROPERTY(bool showsEditorAndPreview READ showsEditorAndPreview NOTIFY presentationChanged)
  Q_PROPERTY(QString loadingText READ loadingText NOTIFY presentationChanged)
  Q_PROPERTY(bool newProjectDialogShown READ newProjectDialogShown NOTIFY presentationChanged)
  Q_PROPERTY(bool openProjectDialogShown READ openProjectDialogShown NOTIFY presentationChanged)
  Q_PROPERTY(QVariantList openProjectEntries READ openProjectEntries NOTIFY entriesChanged)
  Q_PROPERTY(QString openProjectSelection READ openProjectSelection NOTIFY presentationChanged)
  Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY titleChanged)
  Q_PROPERTY(quarnel::ui::qt::ProjectScreenLooks looks READ looks CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::AccountPanelTextLooks accountTexts READ accountTexts CONSTANT)
  Q_PROPERTY(QVariantList overlays READ overlays NOTIFY presentationChanged)
  Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY accountEmailChanged)
  Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)

 public:
  explicit ProjectScreenModel(projects::ProjectManagerViewPresentation& presentation, ProjectScreenSeams seams = {},
                              QObject* parent = nullptr);
  ~ProjectScreenModel() override;

  // "signIn", "signInOverProject", "actions" or "project".
  QString face() const;
  QString projectName() const;
  // The items left to right, each a ProjectToolbarItem. It signals only when the row really
  // changes, so the row's views (and a click in progress) survive hover.
  QVariantList toolbarItems() const;
  // The kinds of the icons whose label is hovered.
  QStringList hoveredKinds() const;
  double toolbarSpacing() const;
  bool showsLogo() const;
  bool showsSignInForm() const;
  bool showsEditorAndPreview() const;
  // Empty while no project loads.
  QString loadingText() const;
  bool newProjectDialogShown() const;
  bool openProjectDialogShown() const;
  // Maps of title and selection, "Choose..." first; signals only when the list changes.
  QVariantList openProjectEntries() const { return entries_; }
  QString openProjectSelection() const;
  ProjectScreenLooks looks() const { return {}; }
  AccountPanelTextLooks accountTexts() const { return {}; }
  // The window's title while this screen shows.
  QString windowTitle() const;
  // The window's overlays in drawing order, each {kind, shown}; the overlay host draws the
  // shown ones, later above earlier.
  QVariantList overlays() const;
  // Empty while the address is not known yet.
  QString accountEmail() const;
  QString supportEmail() const { return QString::fromStdString(seams_.supportEmail); }

  // A toolbar button by its kind ("newProject", "openProject", "settings", "projectSettings",
  // "testScheduler").
  Q_INVOKABLE void activate(const QString& kind);
  Q_INVOKABLE quarnel::ui::qt::RimLabelValue rimLabel(const QString& kind) const;
  Q_INVOKABLE void pointerEntered(const QString& kind);
  Q_INVOKABLE void pointerExited(const QString& kind);
  Q_INVOKABLE bool canConfirmNewProjectName(const QString& typed) const;
  Q_INVOKABLE void confirmNewProjectName(const QString& typed);
  Q_INVOKABLE void cancelNewProjectDialog();
  Q_INVOKABLE void selectProject(const QString& selection);
  Q_INVOKABLE void openSelectedProject();
  Q_INVOKABLE void cancelOpenProjectDialog();
  Q_INVOKABLE void shown();
  Q_INVOKABLE void gone();
  // Clears the presentation flag of the overlay of that kind (backdrop or close button).
  Q_INVOKABLE void dismissOverlay(const QString& kind);
  // The account panel's entries.
  Q_INVOKABLE void integrateWithAgents();
  Q_INVOKABLE void manageBackups();
  Q_INVOKABLE void openCostDashboard();
  Q_INVOKABLE quarnel::ui::qt::AgentBadgeLook agentBadge(const QString& controllerName) const;
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void accountPanelShown();

 signals:
  // The screen's face, its dialogs, its overlays and its toolbar's state.
  void presentationChanged();
  // The project's name, the other windows on it and the selected suite.
  void titleChanged();
  void accountEmailChanged();
  void toolbarChanged();
  void entriesChanged();

 private:
  projects::ProjectManagerViewPresentation& presentation_;
  ProjectScreenSeams seams_;
  base::Subscription subscription_, othersSubscription_, suiteSubscription_, accountSubscription_;
  void update();
  QList<ProjectToolbarItem> computeToolbar() const;
  QVariantList computeEntries() const;

  QList<ProjectToolbarItem> toolbar_;
  QVariantList entries_;
};

}  // namespace quarnel::ui::qt

// What the QML of the editor screen reads and calls, over the Qt-free screen state, the
// editor's view model and the drag session (app/ui/editor). The columns (editor_columns_model.hpp),
// the drag, the edit columns, the toolbox, the suite row, each test's suites and the filter bar are adapters of their
// own, reached as properties.
// Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/test.hpp"
#include "app/ui/editor/tests_section.hpp"
#include "app/ui/qt/editor/editor_columns_model.hpp"
#include "app/ui/qt/editor/editor_drag_model.hpp"
#include "app/ui/qt/editor/editor_edit_columns_model.hpp"
#include "app/ui/qt/editor/editor_filter_bar_model.hpp"
#include "app/ui/qt/editor/editor_screen_looks.hpp"
#include "app/ui/qt/editor/editor_screen_rows.hpp"
#include "app/ui/qt/editor/editor_suite_bar_model.hpp"
#include "app/ui/qt/editor/editor_test_suites_model.hpp"
#include "app/ui/qt/editor/editor_toolbox_model.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

class QQuickItem;

namespace quarnel::ui::editor {
class EditorScreen;
class EditColumns;
}
namespace quarnel::templates {
class UserDefinedInstanceEditor;
}

namespace quarnel::ui::qt {

class EditorScreenModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window makes the editor screen's model.")
  // The toolbox: its tiles, search, switches and templates, on a signal of its own.
  Q_PROPERTY(quarnel::ui::qt::EditorToolboxModel* toolbox READ toolbox CONSTANT)
  Q_PROPERTY(bool showsSideColumns READ showsSideColumns NOTIFY screenChanged)
  Q_PROPERTY(bool hasTests READ hasTests NOTIFY screenChanged)
  Q_PROPERTY(bool noResults READ noResults NOTIFY screenChanged)
  Q_PROPERTY(QObject* columns READ columns CONSTANT)
  Q_PROPERTY(QObject* referencedSteps READ referencedSteps CONSTANT)
  Q_PROPERTY(QString referencedTestId READ referencedTestId NOTIFY screenChanged)
  Q_PROPERTY(QString referencedTestName READ referencedTestName NOTIFY screenChanged)
  // The rest of what the referenced test's own column header shows, as any test column's does.
  Q_PROPERTY(QString referencedTestDescription READ referencedTestDescription NOTIFY screenChanged)
  Q_PROPERTY(bool referencedExecuting READ referencedExecuting NOTIFY screenChanged)
  Q_PROPERTY(bool referencedRunning READ referencedRunning NOTIFY screenChanged)
  // The drag: its ghost, targets and pointer events, on signals of its own.
  Q_PROPERTY(quarnel::ui::qt::EditorDragModel* drag READ drag CONSTANT)
  Q_PROPERTY(bool showPushConfirmation READ showPushConfirmation NOTIFY screenChanged)
  Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY screenChanged)
  Q_PROPERTY(QString pushMessage READ pushMessage NOTIFY screenChanged)
  Q_PROPERTY(bool showPushAborted READ showPushAborted NOTIFY screenChanged)
  // The test waiting for the "Delete Test" confirmation: {testId, title, message}, or empty.
  Q_PROPERTY(QVariantMap testDeletion READ testDeletion NOTIFY screenChanged)
  // A template tile's delete: {kind ("confirm", "failure"), title, message}, or empty.
  Q_PROPERTY(QVariantMap templateAlert READ templateAlert NOTIFY screenChanged)
  Q_PROPERTY(QString saveFailure READ saveFailure NOTIFY screenChanged)
  Q_PROPERTY(QString runningStepId READ runningStepId NOTIFY screenChanged)
  // The suite row over the columns, on a signal of its own.
  Q_PROPERTY(quarnel::ui::qt::EditorSuiteBarModel* suiteBar READ suiteBar CONSTANT)
  // Each test's suite menu and badges, on a revision of their own.
  Q_PROPERTY(quarnel::ui::qt::EditorTestSuitesModel* testSuites READ testSuites CONSTANT)
  // The search and status filter in the toolbar under the columns, on a signal of their own.
  Q_PROPERTY(quarnel::ui::qt::EditorFilterBarModel* filterBar READ filterBar CONSTANT)
  // The template's and the instances' edit columns, on a signal of their own.
  Q_PROPERTY(quarnel::ui::qt::EditorEditColumnsModel* editColumns READ editColumns CONSTANT)
  // What the no-results card offers: "suite" (the hint to pick "All"), "clearFilters", or "".
  Q_PROPERTY(QString noResultsOffer READ noResultsOffer NOTIFY screenChanged)
  // A test runs from this editor (the analytics of the listed tests wait for its end); a queued
  // run of several tests is under way (the headers' analytics menus wait for it).
  Q_PROPERTY(bool isTestRunning READ isTestRunning NOTIFY screenChanged)
  Q_PROPERTY(bool isQueuedRunActive READ isQueuedRunActive NOTIFY screenChanged)
  // A test runs, is queued or is healed: a header's handle does not drag and no header takes a drop.
  Q_PROPERTY(bool isAnyTestActive READ isAnyTestActive NOTIFY screenChanged)
  // One flag for the screen: a dragged header hovers over a header (every header's outline).
  Q_PROPERTY(bool testReorderTargeted READ testReorderTargeted WRITE setTestReorderTargeted NOTIFY screenChanged)
  // The test being healed, or empty.
  Q_PROPERTY(QString healingTestId READ healingTestId NOTIFY screenChanged)
  // The test an authoring session is writing, or empty: its edits move with the session's spring.
  Q_PROPERTY(QString authoringTestId READ authoringTestId NOTIFY screenChanged)
  // The new-test sheet: open while true; its confirm creates the test (confirmNewTest).
  Q_PROPERTY(bool isAddingTest READ isAddingTest WRITE setAddingTest NOTIFY screenChanged)
  // Per listed test id, its header's Run/Stop control as a RunControlRow.
  Q_PROPERTY(QVariantMap runControls READ runControls NOTIFY screenChanged)
  // Counts every change of the editor: bindings that ask an invokable (the cycle check of a
  // run-test card) read it so that they are asked again.
  Q_PROPERTY(int revision READ revision NOTIFY screenChanged)
  // The files a drop from the file manager turned away: {title, message}, or empty.
  Q_PROPERTY(QVariantMap fileDropNotice READ fileDropNotice NOTIFY screenChanged)

 public:
  EditorScreenModel(editor::EditorScreen& screen, base::Executor& main, QObject* parent = nullptr);
  ~EditorScreenModel() override;
  // The edit columns' panels; the step editor sheets follow their double-clicks.
  editor::EditColumns& editColumnSet() { return editColumns_->set(); }

  EditorToolboxModel* toolbox() const { return toolbox_; }
  bool showsSideColumns() const;
  bool hasTests() const;
  bool noResults() const;
  QObject* columns() const { return columns_; }
  QObject* referencedSteps() const { return referencedSteps_; }
  QString referencedTestId() const;
  QString referencedTestName() const;
  QString referencedTestDescription() const;
  bool referencedExecuting() const;
  bool referencedRunning() const;
  EditorDragModel* drag() const { return drag_; }
  bool showPushConfirmation() const;
  // The push alert's title and message: the confirmation, or the notice that it was aborted.
  QString alertTitle() const;
  QString pushMessage() const;
  bool showPushAborted() const;
  QVariantMap testDeletion() const;
  QVariantMap templateAlert() const;
  QString saveFailure() const;
  QString runningStepId() const;
  EditorSuiteBarModel* suiteBar() const { return suiteBar_; }
  EditorTestSuitesModel* testSuites() const { return testSuites_; }
  EditorFilterBarModel* filterBar() const { return filterBar_; }
  QString noResultsOffer() const;
  EditorEditColumnsModel* editColumns() const { return editColumns_; }
  bool isTestRunning() const;
  bool isQueuedRunActive() const;
  bool isAnyTestActive() const;
  bool testReorderTargeted() const;
  void setTestReorderTargeted(bool targeted);
  QString healingTestId() const;
  QString authoringTestId() const;
  TestColumnsModel& columnsModel() { return *columns_; }
  bool isAddingTest() const;
  void setAddingTest(bool adding);
  QVariantMap runControls() const;
  int revision() const { return revision_; }

  // The new-test sheet's confirm: whether a test was created (an empty name keeps the sheet).
  Q_INVOKABLE bool confirmNewTest(const QString& name);
  // The warning of a run-test card of `testId` whose step runs `referencedTestId`: the cycle
  // message, or empty when the reference closes no cycle.
  Q_INVOKABLE QString cycleWarningMessage(const QString& testId, const QString& referencedTestId) const;
  // Files dropped from the file manager on the editor: the test files agents wrote go to the
  // importer.
  Q_INVOKABLE void dropFiles(const QList<QUrl>& urls);
  Q_INVOKABLE void dismissFileDropNotice();
  QVariantMap fileDropNotice() const;
  // A step dropped on a column's background by the platform's drag and drop: whether it is taken.
  Q_INVOKABLE bool dropOnColumn(const QStringList& payloads, const QString& testId);

  Q_INVOKABLE bool escape();
  Q_INVOKABLE void requestEdit(const QString& testId, const QString& stepId);
  // A row saw its step start running: it becomes the editor's running step and is scrolled to.
  Q_INVOKABLE void stepRunning(const QString& testId, const QString& stepId);
  // An EditorMenuRow per entry.
  Q_INVOKABLE QVariantList stepMenu(const QString& testId, const QString& stepId) const;
  // The column a run moved to, for the column made after the move: its alignment ("center" or
  // "trailing") once, then nothing; empty for any other test.
  Q_INVOKABLE QString takeColumnScroll(const QString& testId);
  Q_INVOKABLE int columnIndexOf(const QString& testId) const { return columns_->indexOf(testId); }
  // A user-defined step card's pencil.
  Q_INVOKABLE void editUserDefinedSteps(const QString& testId, const QString& stepId);
  Q_INVOKABLE void runStepMenu(const QString& testId, const QString& stepId, int action);
  // A template tile's menu: {title, symbol, action, enabled, destructive}; a divider has an empty title.
  // The header's self-healing menu: the test's mode ("off", "perStep", "fullTest"), the choices
  // {mode, title}, and a choice, written to the test file at once.
  Q_INVOKABLE QString selfHealingMode(const QString& testId) const;
  Q_INVOKABLE QVariantList selfHealingChoices() const;
  Q_INVOKABLE void setSelfHealingMode(const QString& testId, const QString& mode);
  // A column's delete button; the test goes once confirmed.
  Q_INVOKABLE void requestTestDeletion(const QString& testId);
  Q_INVOKABLE void confirmTestDeletion();
  Q_INVOKABLE void cancelTestDeletion();
  // What a drag of the test's header handle carries (empty while a test is active), and a
  // dropped header's payloads on the target's header: whether the drop is taken; the tests are
  // reordered on a later turn of the loop.
  Q_INVOKABLE QString testDragPayload(const QString& testId) const;
  // A dragged header whose pointer left the window at (x, y) of `item`: the platform's drag
  // carries the test's payload on to other windows and programs. True when it did.
  Q_INVOKABLE bool dragTestOut(QQuickItem* item, double x, double y, const QString& payload);
  Q_INVOKABLE bool dropTestHeader(const QStringList& payloads, const QString& targetTestId);
  // The healing placeholder's first line with `dots` full stops, and the count after a tick.
  Q_INVOKABLE QString healingText(int dots) const;
  Q_INVOKABLE int nextHealingDots(int dots) const;
  // An EditorMenuRow per entry of a template tile's menu.
  Q_INVOKABLE QVariantList templateMenu() const;
  Q_INVOKABLE void runTemplateMenu(const QString& templateId, int action);
  Q_INVOKABLE void confirmTemplateDeletion();
  Q_INVOKABLE void cancelTemplateDeletion();
  Q_INVOKABLE void dismissTemplateDeletionFailure();
  Q_INVOKABLE void runTest(const QString& testId);
  Q_INVOKABLE void stopTests();
  Q_INVOKABLE void openReferencedTest(const QString& testId);
  Q_INVOKABLE void closeReferencedTest();
  Q_INVOKABLE void confirmPush();
  Q_INVOKABLE void skipPush();
  Q_INVOKABLE void dismissPushAborted();
  Q_INVOKABLE void dismissSaveFailure();
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void disappeared();

 signals:
  // Every change of the editor screen, its view model, its edit columns or its suites.
  void screenChanged();
  // A run moved to this test's column: bring it into view ("center" or "trailing").
  void scrollToColumn(const QString& testId, const QString& align);
  // A step of `testId` should be scrolled into view (the running step, a dropped one, the step
  // an authoring session wrote), or the column to its "top" or "bottom": `anchor` is where the
  // step stands once scrolled ("center", "top" or "bottom").
  void scrollToStep(const QString& testId, const QString& stepId, const QString& anchor);

 private:
  void refresh();
  // The open test a QML id names; null when the id is malformed or its test was closed.
  model::TestPtr openTest(const QString& testId) const;

  editor::EditorScreen& screen_;
  base::Executor& main_;
  TestColumnsModel* columns_;
  StepRowsModel* referencedSteps_;
  EditorToolboxModel* toolbox_;
  EditorSuiteBarModel* suiteBar_;
  EditorTestSuitesModel* testSuites_;
  EditorFilterBarModel* filterBar_;
  std::vector<base::Subscription> subscriptions_;
  QString lastRunningStepId_;
  // Each test's step count at the last refresh: a drop's scroll waits for its test to grow.
  std::vector<std::pair<base::Uuid, std::size_t>> stepCounts_;
  int revision_ = 0;
  struct RunState {
    model::TestPtr running;
    bool queued = false;
    model::TestPtr healing;
    bool operator==(const RunState&) const = default;
  };
  RunState lastRunState_;
  EditorEditColumnsModel* editColumns_;
  editor::StripFollower stripFollower_;
  editor::ColumnFollower columnFollower_;
  std::optional<std::pair<QString, QString>> pendingColumnScroll_;
  EditorDragModel* drag_;
};

}  // namespace quarnel::ui::qt

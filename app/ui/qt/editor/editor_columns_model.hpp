// The editor's test columns as list models: one row per listed test, each with a list model of
// its step rows; a step that changes (its run state, its failure) signals its own row only, so a
// run redraws the rows it touches and nothing else. What a row shows is the Qt-free step card's
// (app/ui/editor). Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/test.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::qt {

// The rows of one test, roots with their children right below them.
class StepRowsModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    stepIdRole = Qt::UserRole + 1,
    titleRole,
    colorRole,
    descriptionRole,
    isChildRole,
    parentIdRole,
    rowIndexRole,
    statusRole,
    failureRole,
    branchRole,
    isPlaceholderRole,
    isUserDefinedRole,
    referencedTestIdRole,
    reasoningPhaseRole,
    reasoningPromptRole,
    isHealingAnnotationRole,
    annotationTitleRole,
    annotationPromptRole,
    modifiedBadgeRole,
    memoryBadgeRole,
    editsUserDefinedRole,
    glowPulsesRole,
    descriptionVerbatimRole,
    isRuntimeScaffoldRole,
    entersWithoutMotionRole,
  };
  struct Row {
    QString stepId, title, color, description, parentId, status, failure, branch, referencedTestId;
    // An exploration reasoning step, drawn as its tile: "thinking" or "observed"; empty otherwise.
    QString reasoningPhase, reasoningPrompt;
    // A healing annotation step, drawn as its card: the annotation's own title and its text.
    bool isHealingAnnotation = false;
    QString annotationTitle, annotationPrompt;
    bool isChild = false, isPlaceholder = false, isUserDefined = false;
    // The card's badges and pencil, and whether its glow pulses.
    bool modifiedBadge = false, memoryBadge = false, editsUserDefined = false, glowPulses = false;
    // The description did not read as inline markdown: it shows as typed, in the heavier face.
    bool descriptionVerbatim = false;
    // A step inserted only for a run: it comes and goes with the scaffold's own ease.
    bool isRuntimeScaffold = false;
    // A step put in without motion (an exploration's evaluating tile, the wait before a step):
    // its row shows at once.
    bool entersWithoutMotion = false;
    int rowIndex = 0;
    bool operator==(const Row&) const = default;
  };

  StepRowsModel(base::Executor& main, QObject* parent);
  ~StepRowsModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  // The rows are built when they are first read (a view asks for them), not when shown.
  int count() const;
  // How many rows signalled a change since the last reset of the counter (for the benchmark).
  int rowsSignalled() const { return rowsSignalled_; }
  void resetRowsSignalled() { rowsSignalled_ = 0; }

  // Brings the rows to the test's steps (only noted until the rows are first read): an
  // unchanged list of steps signals only the rows
  // whose look changed; the same list reordered, grown or shrunk signals its moves, insertions
  // and removals; another list resets the model.
  void show(const model::TestPtr& test);
  // The same over any list of steps (an edit column's embedded steps); `owner` tells one list
  // from another.
  void showSteps(const void* owner, const model::ToolboxItems& roots);

  static Row rowOf(const model::ToolboxItem& step, bool isChild, const QString& parentId, int rowIndex);

 signals:
  void countChanged();
  // A row put in without motion, right after its insertion and before the view lays it out:
  // the rows after it take their new places at once too.
  void stillRowInserted(int row);
  // Runtime scaffold rows went in or out in the change just made, before the view lays it out:
  // the rows they displace move over the scaffold's own ease.
  void scaffoldRowsChanged();

 private:
  void build();
  void watch();
  void refreshRow(std::size_t at);
  void reshape(const std::vector<model::ToolboxItemPtr>& steps, const std::vector<Row>& rows);

  base::Executor& main_;
  // What the last show handed over while nobody had read the rows yet.
  bool built_ = false;
  const void* pendingOwner_ = nullptr;
  model::ToolboxItems pendingRoots_;
  const void* owner_ = nullptr;
  std::vector<model::ToolboxItemPtr> steps_;
  std::vector<Row> rows_;
  std::vector<base::Subscription> watches_;
  base::Lifetime lifetime_;
  int rowsSignalled_ = 0;
};

// The listed tests, one row per column.
class TestColumnsModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { testIdRole = Qt::UserRole + 1, nameRole, stepsRole, isExecutingRole, isRunningRole, descriptionRole };

  TestColumnsModel(base::Executor& main, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(tests_.size()); }
  // The row of the test's column; -1 when it has none.
  int indexOf(const QString& testId) const;
  StepRowsModel* stepsOf(const QString& testId) const;
  const std::vector<StepRowsModel*>& stepModels() const { return steps_; }

  // `executing` and `running` tell, per test, how its header shows. Tests that stay keep their
  // rows (and their step models): another list arrives as removals, moves and insertions, and
  // only a list that keeps none of them as a reset.
  void show(const std::vector<model::TestPtr>& tests, const std::function<bool(const model::Test&)>& executing,
            const std::function<bool(const model::Test&)>& running);

 signals:
  void countChanged();

 private:
  void watch();
  struct Column;
  void reshape(const std::vector<model::TestPtr>& tests, const std::vector<std::pair<bool, bool>>& states);
  void reset(const std::vector<model::TestPtr>& tests, const std::vector<std::pair<bool, bool>>& states);
  void eraseRow(std::size_t at);
  void insertRow(std::size_t at, const Column& column);

  base::Executor& main_;
  std::vector<model::TestPtr> tests_;
  std::vector<StepRowsModel*> steps_;
  std::vector<std::pair<bool, bool>> states_;
  // The name and description each column shows, to tell an edit (the test object stays the same).
  struct Shown {
    std::string name, description;
    bool operator==(const Shown&) const = default;
  };
  static Shown shownOf(const model::Test& test) { return {test.name(), test.testDescription()}; }
  std::vector<Shown> shown_;
  // One column's entries of the lists above, carried through a move.
  struct Column {
    model::TestPtr test;
    StepRowsModel* steps = nullptr;
    std::pair<bool, bool> state;
    Shown shown;
  };
  // A test's own changes (its list of steps during a drag's live preview) reach its rows.
  std::vector<base::Subscription> watches_;
  base::Lifetime lifetime_;

 public:
  ~TestColumnsModel() override { lifetime_.end(); }
};

}  // namespace quarnel::ui::qt

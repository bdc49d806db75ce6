/*
 * Turns the Qt-free editor screen into what QML draws: a column for each test in the strip, a flat
 * list of rows for each column, and the menus, alerts, suite and filter values around them.
 * Requests from QML arrive as id strings, are parsed, and go on to the screen, its view model or
 * the edit columns. Changes come back through subscriptions to refresh(), which brings the nested
 * models up to date and rings changed() last. Rows and columns also watch their own steps and
 * tests, so one step's change need not wait for a full refresh.
 */
#include "app/ui/qt/editor_screen_model.hpp"

#include "app/ui/editor/edit_columns.hpp"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "app/healing/healing_records.hpp"
#include "app/history/search_filter_bar.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/suites/suite_membership_controls.hpp"
#include "app/suites/suite_service.hpp"
#include "app/suites/suite_tab_bar.hpp"
#include "app/templates/instance_editor.hpp"
#include "app/ui/qt/history/history_panels.hpp"
#include "app/ui/qt/suites/suite_panels.hpp"
#include "app/ui/editor/edit_columns.hpp"
#include "app/ui/editor/editor_looks.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/editor/step_card.hpp"
#include "app/ui/editor/step_description.hpp"
#include "app/ui/editor/tests_section.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "base/text.hpp"
#include "core/enum_cases.hpp"

namespace quarnel::ui::qt {
namespace {

using editor::DragDropFrameKind;
using editor::editorLooks;


// The name carries the opacity first, as #AARRGGBB: opaque red (1, 0, 0, 1) becomes #ffff0000. The
// shorter #RRGGBB form would drop the opacity.
QString colorName(const model::Color& color) {
  return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                          static_cast<float>(color.opacity))
      .name(QColor::HexArgb);
}

// The title a step shows: a wait-to-load step inside a test reads "WAIT".
QString displayTitle(const model::ToolboxItem& step) {
  // The interaction is tested before its kind is read, because a step may have none; such a step
  // shows its own title.
  if (step.isPartOfTest() && step.interaction() && step.interaction()->kind() == model::InteractionKind::waitToLoad)
    return qs(editorLooks().waitToLoadTitleInTest);
  return qs(step.title());
}

// Markdown joins lines that one line break separates; the card keeps every break, so each
// becomes a hard break (two spaces before it).
QString description(const model::ToolboxItem& step) {
  return qs(editor::stepDescriptionMarkdown(step)).replace(QStringLiteral("\n"), QStringLiteral("  \n"));
}

}  // namespace

// MARK: step rows

StepRowsModel::StepRowsModel(base::Executor& main, QObject* parent) : QAbstractListModel(parent), main_(main) {}

// Callbacks already posted to the main executor may still run after this object is gone. Ending
// the lifetime makes their `alive` test fail before they touch `this`.
StepRowsModel::~StepRowsModel() { lifetime_.end(); }

// The model is flat: child steps are ordinary rows marked by isChild, so a valid parent index has
// no rows under it.
int StepRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

// Delegates bind to these names. A new role needs an entry here as well as a case in data(), or
// QML cannot reach it by name.
QHash<int, QByteArray> StepRowsModel::roleNames() const {
  return {{stepIdRole, "stepId"},       {titleRole, "title"},         {colorRole, "tileColor"},
          {descriptionRole, "description"}, {isChildRole, "isChild"}, {parentIdRole, "parentId"},
          {rowIndexRole, "rowIndex"},   {statusRole, "status"},       {failureRole, "failure"},
          {branchRole, "branch"},       {isPlaceholderRole, "isPlaceholder"}, {isUserDefinedRole, "isUserDefined"},
          {referencedTestIdRole, "referencedTestId"}, {reasoningPhaseRole, "reasoningPhase"},
          {reasoningPromptRole, "reasoningPrompt"}, {isHealingAnnotationRole, "isHealingAnnotation"},
          {annotationTitleRole, "annotationTitle"}, {annotationPromptRole, "annotationPrompt"},
          {modifiedBadgeRole, "modifiedBadge"},
          {memoryBadgeRole, "memoryBadge"}, {editsUserDefinedRole, "editsUserDefined"}, {glowPulsesRole, "glowPulses"}};
}

// Reads the stored Row and never the step itself. A change in a step therefore stays invisible
// until rowOf() has been run again and the row replaced, which is also where dataChanged is sent.
QVariant StepRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const auto& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case stepIdRole: return row.stepId;
    case titleRole: return row.title;
    case colorRole: return row.color;
    case descriptionRole: return row.description;
    case isChildRole: return row.isChild;
    case parentIdRole: return row.parentId;
    case rowIndexRole: return row.rowIndex;
    case statusRole: return row.status;
    case failureRole: return row.failure;
    case branchRole: return row.branch;
    case isPlaceholderRole: return row.isPlaceholder;
    case isUserDefinedRole: return row.isUserDefined;
    case referencedTestIdRole: return row.referencedTestId;
    case reasoningPhaseRole: return row.reasoningPhase;
    case reasoningPromptRole: return row.reasoningPrompt;
    case isHealingAnnotationRole: return row.isHealingAnnotation;
    case annotationTitleRole: return row.annotationTitle;
    case annotationPromptRole: return row.annotationPrompt;
    case modifiedBadgeRole: return row.modifiedBadge;
    case memoryBadgeRole: return row.memoryBadge;
    case editsUserDefinedRole: return row.editsUserDefined;
    case glowPulsesRole: return row.glowPulses;
    default: return {};
  }
}

// Builds a row from the step's present state. Where the row stands (isChild, parentId, rowIndex)
// comes from the caller, since it is a matter of the list and not of the step; refreshRow() hands
// back the values it had before.
StepRowsModel::Row StepRowsModel::rowOf(const model::ToolboxItem& step, bool isChild, const QString& parentId,
                                        int rowIndex) {
  Row row;
  row.stepId = qs(step.id());
  row.title = displayTitle(step);
  row.color = colorName(step.displayColor());
  row.description = description(step);
  row.isChild = isChild;
  row.parentId = parentId;
  row.rowIndex = rowIndex;
  row.status = qs(core::rawValue(step.runningStatus()));
  // A failed step with children shows no footer; a failed child shows one.
  if (step.runningStatus() == model::RunningStatus::failed && step.children().empty() && step.lastFailureReason() &&
      !step.lastFailureReason()->empty())
    row.failure = qs(*step.lastFailureReason());
  // A top-level row leaves the branch empty. For a child, previousFailed gives "failed" and any
  // other condition gives "succeeded".
  if (isChild)
    row.branch = step.previousStepCondition() == model::PreviousStepCondition::previousFailed ? "failed" : "succeeded";
  row.isPlaceholder = step.isDragSessionPlaceholder;
  // A step without an interaction passes a null pointer to dynamic_cast, which yields null, so
  // this block and the two casts further down are simply skipped.
  if (auto* run = dynamic_cast<const model::RunTestInteraction*>(step.interaction().get());
      run && step.isPartOfTest() && run->referencedTestId())
    row.referencedTestId = qs(*run->referencedTestId());
  row.isUserDefined = step.interaction() && step.interaction()->kind() == model::InteractionKind::userDefined;
  const auto card = editor::stepCardLooks(step);
  row.modifiedBadge = card.modifiedBadge;
  row.memoryBadge = card.memoryBadge;
  row.editsUserDefined = card.editUserDefinedButton;
  row.glowPulses = card.glowPulses;
  // The reasoning fields stay empty for other kinds of step, so QML can tell a reasoning step by
  // its non-empty phase.
  if (auto* reasoning = dynamic_cast<const model::ExplorationReasoningInteraction*>(step.interaction().get())) {
    row.reasoningPhase = qs(std::string(core::rawValue(reasoning->phase())));
    row.reasoningPrompt = qs(reasoning->prompt());
  }
  if (auto* note = dynamic_cast<const model::HealingAnnotationInteraction*>(step.interaction().get())) {
    row.isHealingAnnotation = true;
    row.annotationTitle = qs(note->title());
    row.annotationPrompt = qs(note->prompt());
  }
  return row;
}

// A null test is shown as a null owner with no steps, which empties the list.
void StepRowsModel::show(const model::TestPtr& test) {
  static const model::ToolboxItems kNone;
  showSteps(test.get(), test ? test->toolboxItems() : kNone);
}

// Flattens the steps and their direct children into one list, then picks the gentlest update that
// fits. Roots A (with children B and C) and D become rows A, B, C, D with rowIndex 0, 0, 1, 1,
// because a child counts from zero under its parent. `steps` and `rows` are filled side by side,
// so the same index means the same step in both.
void StepRowsModel::showSteps(const void* owner, const model::ToolboxItems& roots) {
  std::vector<model::ToolboxItemPtr> steps;
  std::vector<Row> rows;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    steps.push_back(roots[i]);
    rows.push_back(rowOf(*roots[i], false, {}, static_cast<int>(i)));
    const auto& children = roots[i]->children();
    for (std::size_t c = 0; c < children.size(); ++c) {
      steps.push_back(children[c]);
      rows.push_back(rowOf(*children[c], true, qs(roots[i]->id()), static_cast<int>(c)));
    }
  }
  // Same owner and same step objects in the same order: only contents can differ, so changed rows
  // are signalled one by one. The watches hold indexes that are still right, which is why this
  // path leaves without calling watch().
  if (owner == owner_ && steps == steps_) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Rows that compare equal send nothing, which keeps frequent refreshes cheap for the views.
      if (rows[i] == rows_[i]) continue;
      rows_[i] = rows[i];
      ++rowsSignalled_;
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
    return;
  }
  // Taken before either branch below replaces rows_, as afterwards both sizes would be the same.
  bool countChanges = rows.size() != rows_.size();
  // Another owner means another list altogether, so nothing is worth keeping and a reset is right.
  // With the same owner the rows are reshaped in place.
  if (owner != owner_) {
    beginResetModel();
    owner_ = owner;
    steps_ = std::move(steps);
    rows_ = std::move(rows);
    endResetModel();
  } else {
    reshape(steps, rows);
  }
  // Each watch captures the index of its step, so a changed list needs new watches. This comes
  // after the update because watch() reads steps_.
  watch();
  if (countChanges) emit countChanged();
}

// Another order or set of the same list's steps arrives as removals, moves and insertions,
// never as a reset: a reset rebuilds every row's view, and the row a drag was started from
// would lose the pointer in the middle of the drag (its live reorder changes this very list).
void StepRowsModel::reshape(const std::vector<model::ToolboxItemPtr>& steps, const std::vector<Row>& rows) {
  std::set<const model::ToolboxItem*> kept;
  for (const auto& step : steps) kept.insert(step.get());
  // Going from the back keeps the lower indexes valid while rows are erased. The test before the
  // decrement also ends the loop at once for an empty list, where an unsigned index could not go
  // below zero.
  for (std::size_t i = steps_.size(); i-- > 0;) {
    if (kept.count(steps_[i].get())) continue;
    beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(i));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    endRemoveRows();
  }
  // Before each turn the first i entries already match the wanted list. A turn either finds entry
  // i in place, moves it up from further back, or inserts it, so the match grows by one.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i < steps_.size() && steps_[i] == steps[i]) continue;
    // The search starts at i because everything before it is settled. Entry i itself has just been
    // found different, so a hit lies further back and the move always goes upwards, where the
    // destination number is also the final index.
    auto found = std::find(steps_.begin() + static_cast<std::ptrdiff_t>(i), steps_.end(), steps[i]);
    if (found != steps_.end()) {
      const auto from = static_cast<std::size_t>(found - steps_.begin());
      // Example: A, B, C must become C, A, B. At i = 0, C is found at 2 and moved to 0; A and B
      // then already stand in place, so one move is signalled and no row is rebuilt.
      beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(i));
      // Both are copied out first, because the erase destroys the elements they come from.
      auto step = steps_[from];
      auto row = rows_[from];
      steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(from));
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
      steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(i), step);
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), row);
      endMoveRows();
    } else {
      // Only steps new to the list get here. Position i is at most the current size, since the i
      // entries before it are already in place.
      beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
      steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(i), steps[i]);
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), rows[i]);
      endInsertRows();
    }
  }
  // A step listed twice leaves its extra rows behind the walk.
  if (steps_.size() > steps.size()) {
    // Example: A, A, B must become A, B. Both A rows survive the first pass, B moves to index 1,
    // and the second A is left at index 2, so rows 2 to 2 are removed.
    beginRemoveRows({}, static_cast<int>(steps.size()), static_cast<int>(steps_.size()) - 1);
    steps_.resize(steps.size());
    rows_.resize(steps.size());
    endRemoveRows();
  }
  // Rows that stayed or moved still hold their old contents, such as a rowIndex from before the
  // move. They are compared only now, when both lists have the same length and order.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows_[i] == rows[i]) continue;
    rows_[i] = rows[i];
    ++rowsSignalled_;
    emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
  }
}

// Replaces all subscriptions with one for each row, dropping the old ones first so that no step is
// watched under an outdated index.
void StepRowsModel::watch() {
  watches_.clear();
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    // A run changes a step's state on the engine's side; its row is brought up to date on the
    // main loop, and only that row.
    watches_.push_back(steps_[i]->subscribeToChanges([this, alive = lifetime_.watch(), i, step = std::weak_ptr(steps_[i])] {
      main_.post([this, alive, i, step] {
        // The list may have changed between the post and this call. `alive` must be tested first,
        // as the other tests read members; then the index must exist and still hold the same step.
        // A step that has since been destroyed locks to null and so matches no row.
        if (!alive || i >= steps_.size() || steps_[i] != step.lock()) return;
        refreshRow(i);
      });
    }));
  }
}

// Rebuilds one row and signals it only if something visible changed. It does not look at the
// step's children: added or removed children reach the list through showSteps().
void StepRowsModel::refreshRow(std::size_t at) {
  auto row = rowOf(*steps_[at], rows_[at].isChild, rows_[at].parentId, rows_[at].rowIndex);
  if (row == rows_[at]) return;
  rows_[at] = std::move(row);
  ++rowsSignalled_;
  emit dataChanged(index(static_cast<int>(at)), index(static_cast<int>(at)));
}

// MARK: columns

TestColumnsModel::TestColumnsModel(base::Executor& main, QObject* parent) : QAbstractListModel(parent), main_(main) {}

int TestColumnsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

// The steps role hands QML a whole StepRowsModel, so each column nests its own list.
QHash<int, QByteArray> TestColumnsModel::roleNames() const {
  return {{testIdRole, "testId"}, {nameRole, "name"}, {stepsRole, "steps"}, {isExecutingRole, "isExecuting"},
          {isRunningRole, "isRunning"}, {descriptionRole, "testDescription"}};
}

// Name, description and id are read from the live test, while the two run states come from
// states_, which only show() fills. shown_ is never read here; it serves to tell whether name or
// description must be signalled.
QVariant TestColumnsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  auto at = static_cast<std::size_t>(index.row());
  switch (role) {
    case testIdRole: return qs(tests_[at]->id());
    case nameRole: return qs(tests_[at]->name());
    case stepsRole: return QVariant::fromValue(static_cast<QObject*>(steps_[at]));
    case isExecutingRole: return states_[at].first;
    case isRunningRole: return states_[at].second;
    case descriptionRole: return qs(tests_[at]->testDescription());
    default: return {};
  }
}

// Null when the test has no column. The pointer belongs to this model and is replaced when the set
// or order of tests changes, so callers should ask again and not store it.
StepRowsModel* TestColumnsModel::stepsOf(const QString& testId) const {
  for (std::size_t i = 0; i < tests_.size(); ++i)
    if (qs(tests_[i]->id()) == testId) return steps_[i];
  return nullptr;
}

// Compares the tests by object and order. A different list resets the model and gives each column
// a new rows model; the same list updates the columns where they stand. Both callbacks are used
// only during this call and are not kept.
void TestColumnsModel::show(const std::vector<model::TestPtr>& tests,
                            const std::function<bool(const model::Test&)>& executing,
                            const std::function<bool(const model::Test&)>& running) {
  std::vector<std::pair<bool, bool>> states;
  // Evaluated up front, so both paths below work from the same reading of the run state.
  for (const auto& test : tests) states.emplace_back(executing(*test), running(*test));
  if (tests != tests_) {
    bool countChanges = tests.size() != tests_.size();
    beginResetModel();
    // The old rows models may still be bound to delegates during the reset, so they are deleted
    // later, from the event loop.
    for (auto* steps : steps_) steps->deleteLater();
    steps_.clear();
    tests_ = tests;
    states_ = states;
    shown_.clear();
    for (const auto& test : tests_) shown_.push_back(shownOf(*test));
    for (const auto& test : tests_) {
      // The rows are filled before the reset ends, so a new column finds its steps at its first
      // read.
      steps_.push_back(new StepRowsModel(main_, this));
      steps_.back()->show(test);
    }
    endResetModel();
    watch();
    if (countChanges) emit countChanged();
    return;
  }
  // The test objects are the same, but their steps may not be, so each rows model is shown its
  // test again and works out its own smallest update. The column itself is signalled only for its
  // run state, name or description.
  for (std::size_t i = 0; i < tests_.size(); ++i) {
    steps_[i]->show(tests_[i]);
    if (states[i] != states_[i] || shown_[i] != shownOf(*tests_[i])) {
      states_[i] = states[i];
      shown_[i] = shownOf(*tests_[i]);
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
  }
}

void TestColumnsModel::watch() {
  watches_.clear();
  for (std::size_t i = 0; i < tests_.size(); ++i) {
    watches_.push_back(tests_[i]->subscribeToChanges([this, alive = lifetime_.watch(), i, test = std::weak_ptr(tests_[i])] {
      main_.post([this, alive, i, test] {
        // The same three tests as for a step: this model still lives, the index exists, and it
        // still holds the test that announced the change.
        if (!alive || i >= tests_.size() || tests_[i] != test.lock()) return;
        // A test's change may add, remove or reorder steps, which a step's own watch cannot tell.
        steps_[i]->show(tests_[i]);
        // The edit dialog renames or redescribes the same test object.
        if (shown_[i] != shownOf(*tests_[i])) {
          shown_[i] = shownOf(*tests_[i]);
          emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)), {nameRole, descriptionRole});
        }
      });
    }));
  }
}

// MARK: screen

EditorScreenModel::EditorScreenModel(editor::EditorScreen& screen, base::Executor& main, QObject* parent)
    : QObject(parent),
      screen_(screen),
      main_(main),
      columns_(new TestColumnsModel(main, this)),
      referencedSteps_(new StepRowsModel(main, this)),
      toolbox_(new EditorToolboxModel(screen, this)),
      suiteBar_(new EditorSuiteBarModel(screen, main, this)),
      editColumns_(new EditorEditColumnsModel(screen, main, this)),
      drag_(new EditorDragModel(screen, editColumns_->set(), this)) {
  // Each source leads to the same refresh(), so it does not matter which one announces a change
  // first. The drag model has been built from editColumns_->set() by now, which requires
  // editColumns_ to be declared before drag_ in the class.
  subscriptions_.push_back(screen_.changes.subscribe([this](const auto&) { refresh(); }));
  subscriptions_.push_back(editColumns_->set().changes.subscribe([this](const auto&) { refresh(); }));
  subscriptions_.push_back(screen_.viewModel()->changes.subscribe([this](const auto&) { refresh(); }));
  // The columns follow the suite selection and the filter, which the view model does not
  // announce as its own changes.
  if (auto* filter = screen_.viewModel()->filterService()) {
    // filterBar_ exists only when the view model has a filter service, so the filter methods below
    // test it before use.
    filterBar_ = std::make_unique<history::SearchFilterBar>(*filter);
    subscriptions_.push_back(filter->changes.subscribe([this](const auto&) { refresh(); }));
  }
  if (auto* service = screen_.viewModel()->suiteService()) {
    subscriptions_.push_back(service->suitesList.subscribe([this](const auto&) { refresh(); }));
    subscriptions_.push_back(service->memberships.subscribe([this](const auto&) { refresh(); }));
    subscriptions_.push_back(service->selectedSuiteId.subscribe([this](const auto&) { refresh(); }));
  }
  // Fills the models for the first time. Nothing can be connected to this object's signals yet, so
  // a column scroll asked for here is reachable only through takeColumnScroll().
  refresh();
}

EditorScreenModel::~EditorScreenModel() = default;

// Brings what QML sees up to the screen's present state. The order matters: run state first, then
// the columns, then the scroll requests that name those columns, and changed() at the end, when
// all values can be read together.
void EditorScreenModel::refresh() {
  auto& model = *screen_.viewModel();
  // A drag cannot outlive the start of a run, a queued run or a healing round.
  RunState runState{model.currentRunningTest, model.isQueuedRunActive, model.healingTest};
  if (runState != lastRunState_) {
    // Stored before the screen is told, so that a refresh set off by that call finds the state
    // unchanged and does not tell it again.
    lastRunState_ = runState;
    screen_.runStateChanged();
  }
  // While a run or an authoring session lasts the strip narrows to the tests taking part, and
  // follows the run into its tests.
  const auto authoring = screen_.authoringTestId();
  // Must come before the scroll signals below, which may name a column that this call creates.
  columns_->show(
      editor::stripColumns(model, authoring),
      [this, authoring](const model::Test& test) { return screen_.isTestExecuting(test, authoring); },
      [&model](const model::Test& test) { return model.currentRunningTest && model.currentRunningTest->id() == test.id(); });
  for (const auto& scroll : stripFollower_.update(model)) {
    // A column made anew by this change asks for it once it exists; one already shown hears it.
    pendingColumnScroll_ = {qs(scroll.testId), scroll.align == editor::StripFollower::Align::center ? "center" : "trailing"};
    emit scrollToColumn(pendingColumnScroll_->first, pendingColumnScroll_->second);
  }
  referencedSteps_->show(screen_.referencedTestModal());
  // Rings its own signal when the panels differ, apart from changed().
  editColumns_->sync();
  auto running = runningStepId();
  // The empty id is remembered too. If step S runs, then nothing, then S again, the view is
  // scrolled both times; while S goes on running, further refreshes do not pull the view back to
  // it.
  if (running != lastRunningStepId_) {
    lastRunningStepId_ = running;
    if (!running.isEmpty() && model.currentRunningTest) emit scrollToStep(qs(model.currentRunningTest->id()), running);
  }
  if (model.lastDropScrollTarget) {
    // Copied before the reset, which destroys the stored value, and cleared before the signal, so
    // that one drop scrolls once however many refreshes follow.
    auto target = *model.lastDropScrollTarget;
    model.lastDropScrollTarget.reset();
    QString to = qs(target.itemId);
    // The test decides which row to show for the dropped step. If the test is not among the open
    // ones, the dropped step's own id is used.
    for (const auto& test : model.tests)
      if (test->id() == target.testId) to = qs(editor::dropScrollTarget(*test, target.itemId));
    emit scrollToStep(qs(target.testId), to);
  }
  // Comes last, so that bindings reading again on changed() find the new revision and the updated
  // models.
  ++revision_;
  emit changed();
}

bool EditorScreenModel::showsSideColumns() const { return screen_.showsSideColumns(); }
bool EditorScreenModel::hasTests() const { return !screen_.viewModel()->tests.empty(); }
bool EditorScreenModel::noResults() const {
  // A run or an authoring session that leaves no column is no empty search.
  return hasTests() && columns_->count() == 0 && !editor::sectionIsBusy(*screen_.viewModel(), screen_.authoringTestId());
}

QString EditorScreenModel::referencedTestId() const {
  // An empty id stands for no open modal, and the name below follows the same rule.
  const auto& test = screen_.referencedTestModal();
  return test ? qs(test->id()) : QString();
}
QString EditorScreenModel::referencedTestName() const {
  const auto& test = screen_.referencedTestModal();
  return test ? qs(test->name()) : QString();
}

bool EditorScreenModel::showPushConfirmation() const { return screen_.showPushConfirmation(); }
QString EditorScreenModel::alertTitle() const {
  // One alert serves both cases, and title and message both let the aborted push win. Changing the
  // test in one and not the other would pair a title with the wrong message.
  return qs(screen_.showPushAbortedAlert() ? editor::EditorScreen::kPushAbortedTitle : editor::EditorScreen::kPushTitle);
}
QString EditorScreenModel::pushMessage() const {
  if (screen_.showPushAbortedAlert()) return qs(editor::EditorScreen::kPushAbortedMessage);
  const auto& preview = screen_.pendingPushPreview();
  // Without a pending preview there is nothing to describe, so the message is empty.
  return preview ? qs(editor::EditorScreen::pushMessage(*preview)) : QString();
}
bool EditorScreenModel::showPushAborted() const { return screen_.showPushAbortedAlert(); }
QString EditorScreenModel::saveFailure() const {
  const auto& failure = screen_.viewModel()->saveFailure;
  return failure ? qs(*failure) : QString();
}
QString EditorScreenModel::runningStepId() const {
  const auto& item = screen_.viewModel()->currentRunningItem;
  return item ? qs(item->id()) : QString();
}

bool EditorScreenModel::escape() { return screen_.handleEscape(); }

// An edit column's step is looked for first, and the screen is asked only if no panel holds it. An
// id that does not parse ends the request quietly, as in the other methods that take ids.
void EditorScreenModel::requestEdit(const QString& testId, const QString& stepId) {
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return;
  if (editColumns_->set().findStep(*test, *step)) return editColumns_->set().requestEdit(*test, *step);
  screen_.requestEdit(*test, *step);
}

void EditorScreenModel::stepRunning(const QString& testId, const QString& stepId) {
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return;
  auto item = screen_.viewModel()->findStep(*test, *step);
  if (!item) return;
  // Marks the step as running in the view model at once.
  screen_.viewModel()->currentRunningItem = item;
  // Remembered here so that the next refresh() sees no new running step and does not send the same
  // scroll again.
  lastRunningStepId_ = stepId;
  emit scrollToStep(testId, stepId);
  emit changed();
}

// The meaning of `action` depends on which menu answered: for an edit column it is the entry's
// position, for the screen's own menu the number of its enum value. runStepMenu() must tell the
// two apart by the same kind of lookup.
QVariantList EditorScreenModel::stepMenu(const QString& testId, const QString& stepId) const {
  QVariantList menu;
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return menu;
  // An edit column's row: its panel's entries, each acted on by its place in the list.
  const auto entries = editColumns_->set().menu(*test, *step);
  // A "-" entry is a separator and goes out with an empty title, but it still takes up a position.
  // For Copy, "-", Delete the last entry has action 2, and leaving the separator out of the count
  // would choose the wrong entry.
  for (std::size_t at = 0; at < entries.size(); ++at)
    menu.push_back(QVariantMap{{"title", entries[at] == "-" ? QString() : qs(std::string(entries[at]))},
                               {"symbol", QString()},
                               {"action", static_cast<int>(at)}});
  if (!menu.isEmpty()) return menu;
  for (const auto& item : screen_.stepMenu(*test, *step))
    menu.push_back(QVariantMap{{"title", qs(item.title)}, {"symbol", qs(item.symbol)}, {"action", static_cast<int>(item.action)}});
  return menu;
}

// Hands a pending scroll to the column it was meant for, once. A column with another id gets an
// empty answer and leaves the request waiting; only the latest request is held.
QString EditorScreenModel::takeColumnScroll(const QString& testId) {
  if (!pendingColumnScroll_ || pendingColumnScroll_->first != testId) return {};
  auto align = pendingColumnScroll_->second;
  pendingColumnScroll_.reset();
  return align;
}

int TestColumnsModel::indexOf(const QString& testId) const {
  // Gives -1 for a test without a column, which includes an open test that the filter or a run
  // leaves out of the strip.
  for (std::size_t i = 0; i < tests_.size(); ++i)
    if (qs(tests_[i]->id()) == testId) return static_cast<int>(i);
  return -1;
}

void EditorScreenModel::editUserDefinedSteps(const QString& testId, const QString& stepId) {
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (test && step) editor::editUserDefinedSteps(screen_, *test, *step);
}

void EditorScreenModel::runStepMenu(const QString& testId, const QString& stepId, int action) {
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return;
  // Steps in an edit column never fall through to the screen's menu, even when the position is out
  // of range, since the same number would mean something else there.
  if (editColumns_->set().findStep(*test, *step)) {
    // The menu is read again and the position checked against it, so a number outside the present
    // list chooses nothing.
    const auto entries = editColumns_->set().menu(*test, *step);
    if (action >= 0 && action < static_cast<int>(entries.size()))
      editColumns_->set().chooseMenu(*test, *step, entries[static_cast<std::size_t>(action)]);
    return;
  }
  screen_.runStepMenu(*test, *step, static_cast<editor::StepMenuItem::Action>(action));
}

QVariantList EditorScreenModel::templateMenu() const {
  QVariantList menu;
  // The entries are the same for each template; which one is meant is said only when
  // runTemplateMenu() passes its id.
  for (const auto& item : screen_.templateMenu())
    menu.push_back(QVariantMap{{"title", qs(item.title)},
                               {"symbol", qs(item.symbol)},
                               {"action", static_cast<int>(item.action)},
                               {"enabled", item.enabled},
                               {"destructive", item.destructive}});
  return menu;
}

void EditorScreenModel::runTemplateMenu(const QString& templateId, int action) {
  if (auto id = uuidOf(templateId)) screen_.runTemplateMenu(*id, static_cast<editor::TemplateMenuItem::Action>(action));
}

void EditorScreenModel::confirmTemplateDeletion() { screen_.confirmTemplateDeletion(); }
void EditorScreenModel::cancelTemplateDeletion() { screen_.cancelTemplateDeletion(); }
void EditorScreenModel::dismissTemplateDeletionFailure() { screen_.dismissTemplateDeletionFailure(); }

namespace {
// Unnamed namespaces in one source file are a single namespace, so this declares the very function
// defined further down.
std::string hexOf(const suites::Suite& suite);  // below, with the suite tabs
}  // namespace

// Returns a flat list that QML draws from top to bottom, with `kind` telling entries, headings and
// dividers apart. A missing service or an unreadable id gives an empty list, whereas having no
// suites gives one "none" entry with its text.
QVariantList EditorScreenModel::suiteMembership(const QString& testId) const {
  QVariantList entries;
  auto* service = screen_.viewModel()->suiteService();
  auto id = uuidOf(testId);
  if (!service || !id) return entries;
  suites::SuiteMembershipMenu menu(*service, *id);
  if (menu.showsNoSuitesText())
    return {QVariantMap{{"kind", "none"}, {"name", qs(suites::SuiteMembershipMenu::kNoSuitesText)}}};
  auto entry = [](const suites::SuiteMembershipMenu::Entry& e, int indent) {
    return QVariantMap{{"kind", "entry"},   {"suiteId", qs(e.suite.id)},        {"name", qs(e.suite.name)},
                       {"colour", qs(hexOf(e.suite))}, {"member", e.member}, {"indent", indent}};
  };
  for (const auto& group : menu.groups()) {
    if (!group.isSubmenu) {
      entries.push_back(entry(group.parent, 0));
      continue;
    }
    // A submenu group is written out in line. A parent Smoke with Login and Pay below it gives
    // five items: heading Smoke, entry Smoke, divider, entry Login, entry Pay. The parent appears
    // twice because the heading cannot be ticked.
    entries.push_back(QVariantMap{{"kind", "heading"}, {"name", qs(group.parent.suite.name)},
                                  {"colour", qs(hexOf(group.parent.suite))}});
    entries.push_back(entry(group.parent, 1));
    entries.push_back(QVariantMap{{"kind", "divider"}});
    for (const auto& sub : group.subSuites) entries.push_back(entry(sub, 1));
  }
  return entries;
}

void EditorScreenModel::toggleSuiteMembership(const QString& testId, const QString& suiteId, bool member) {
  auto* service = screen_.viewModel()->suiteService();
  auto test = uuidOf(testId);
  auto suiteUuid = uuidOf(suiteId);
  if (!service || !test || !suiteUuid) return;
  // Looked up again by id, so a suite deleted while the menu was open is ignored.
  auto suite = service->suite(*suiteUuid);
  if (!suite) return;
  suites::SuiteMembershipMenu(*service, *test).toggleMembership({*suite, member});
  emit changed();
}

QVariantList EditorScreenModel::suiteBadges(const QString& testId) const {
  QVariantList badges;
  auto* service = screen_.viewModel()->suiteService();
  auto id = uuidOf(testId);
  if (!service || !id) return badges;
  // No removal while a test runs: the run reads the memberships.
  suites::SuiteBadgesRow row(*service, *id, screen_.viewModel()->currentRunningTest == nullptr);
  for (const auto& badge : row.badges())
    badges.push_back(QVariantMap{{"suiteId", qs(badge.suite.id)},
                                 {"name", qs(badge.suite.name)},
                                 {"parentName", badge.parentName ? qs(*badge.parentName) : QString()},
                                 {"colour", qs(hexOf(badge.suite))},
                                 {"removable", badge.removable}});
  return badges;
}

void EditorScreenModel::selectSuiteBadge(const QString& suiteId) {
  auto* service = screen_.viewModel()->suiteService();
  // Sets the selection and does not toggle it: pressing the badge of the selected suite leaves it
  // selected.
  if (auto id = uuidOf(suiteId); service && id) service->selectedSuiteId.set(*id);
  emit changed();
}

void EditorScreenModel::removeSuiteBadge(const QString& testId, const QString& suiteId) {
  auto* service = screen_.viewModel()->suiteService();
  auto test = uuidOf(testId);
  auto suite = uuidOf(suiteId);
  if (service && test && suite) service->removeTestFromSuite(*test, *suite);
  emit changed();
}

// Finds a test by its id string among the view model's tests. Null covers both an id that does not
// parse and a test that is not open, and callers treat the two alike.
model::TestPtr EditorScreenModel::openTest(const QString& testId) const {
  const auto& model = *screen_.viewModel();
  auto id = uuidOf(testId);
  auto at = id ? model.positionOf(*id) : std::nullopt;
  return at ? model.tests[*at] : nullptr;
}

QString EditorScreenModel::selfHealingMode(const QString& testId) const {
  if (auto test = openTest(testId)) return qs(std::string(core::rawValue(test->selfHealingMode())));
  return {};
}

QVariantList EditorScreenModel::selfHealingChoices() const {
  QVariantList choices;
  for (auto mode : core::allCases<model::SelfHealingMode>())
    choices.push_back(QVariantMap{{"mode", qs(std::string(core::rawValue(mode)))},
                                  {"title", qs(std::string(healing::displayName(mode)))}});
  return choices;
}

void EditorScreenModel::setSelfHealingMode(const QString& testId, const QString& mode) {
  // A name that is not one of the enum's raw values is dropped here, before the test is touched.
  auto chosen = core::fromRawValue<model::SelfHealingMode>(mode.toStdString());
  if (!chosen) return;
  auto test = openTest(testId);
  // Picking the mode already set stops here, so the file is not written for nothing.
  if (!test || test->selfHealingMode() == *chosen) return;
  test->setSelfHealingMode(*chosen);
  // The pick goes to the test file at once.
  screen_.viewModel()->saveTestWithId(test->id());
  emit changed();
}

void EditorScreenModel::requestTestDeletion(const QString& testId) {
  if (auto id = uuidOf(testId)) screen_.requestTestDeletion(*id);
}
void EditorScreenModel::confirmTestDeletion() { screen_.confirmTestDeletion(); }
void EditorScreenModel::cancelTestDeletion() { screen_.cancelTestDeletion(); }

bool EditorScreenModel::isAnyTestActive() const { return screen_.viewModel()->isAnyTestActive(); }

bool EditorScreenModel::testReorderTargeted() const { return screen_.isTestReorderTargeted(); }

void EditorScreenModel::setTestReorderTargeted(bool targeted) { screen_.setTestReorderTargeted(targeted); }

QString EditorScreenModel::healingTestId() const {
  const auto& healing = screen_.viewModel()->healingTest;
  return healing ? qs(healing->id()) : QString();
}

QString EditorScreenModel::testDragPayload(const QString& testId) const {
  auto test = openTest(testId);
  return test ? qs(screen_.viewModel()->makeTestDragItem(*test)) : QString();
}

bool EditorScreenModel::dropTestHeader(const QStringList& payloads, const QString& targetTestId) {
  // False tells the caller that the drop was not taken, here because the target test is not open.
  auto target = openTest(targetTestId);
  if (!target) return false;
  std::vector<std::string> read;
  for (const auto& payload : payloads) read.push_back(payload.toStdString());
  return screen_.viewModel()->handleTestReorderDrop(read, *target);
}

QString EditorScreenModel::healingText(int dots) const { return qs(editor::healingAnalysingText(dots)); }

int EditorScreenModel::nextHealingDots(int dots) const { return editor::nextHealingDots(dots); }

QVariantMap EditorScreenModel::testDeletion() const {
  // An empty map means that no deletion is waiting for an answer, so QML can show the dialog by
  // whether the map has entries.
  const auto& doomed = screen_.viewModel()->testPendingDeletion;
  if (!doomed) return {};
  return {{"testId", qs(doomed->id())},
          {"title", qs(editor::EditorScreen::kDeleteTestTitle)},
          {"message", qs(editor::EditorScreen::deleteTestMessage(doomed->name()))}};
}

QVariantMap EditorScreenModel::templateAlert() const {
  // A failure is looked at first, so it is shown even if a template still awaits confirmation.
  // With neither, the map is empty and no alert shows.
  if (const auto& failure = screen_.templateDeletionFailure())
    return {{"kind", "failure"}, {"title", "Template Not Deleted"}, {"message", qs(*failure)}};
  if (const auto& doomed = screen_.templateAwaitingDeletion())
    return {{"kind", "confirm"},
            {"title", qs(editor::EditorScreen::kDeleteTemplateTitle)},
            {"message", qs(editor::EditorScreen::deleteTemplateMessage(doomed->name))}};
  return {};
}

// Both go through the column's control, which decides whether the press counts and what it does.
void EditorScreenModel::runTest(const QString& testId) {
  if (auto id = uuidOf(testId)) screen_.pressRunControl(*id);
}

void EditorScreenModel::stopTests() {
  // Presses the control of the first test in the execution stack, not of the test a view may have
  // in mind. With an empty stack nothing happens.
  if (auto first = screen_.firstInExecutionStack()) screen_.pressRunControl(*first);
}

bool EditorScreenModel::isAddingTest() const { return screen_.isAddingTest(); }
void EditorScreenModel::setAddingTest(bool adding) { screen_.setAddingTest(adding); }
bool EditorScreenModel::confirmNewTest(const QString& name) { return screen_.confirmNewTest(name.toStdString()); }

// Covers all of the view model's tests, including those without a column at the moment, keyed by
// id so that a column can look up its own entry.
QVariantMap EditorScreenModel::runControls() const {
  QVariantMap controls;
  for (const auto& test : screen_.viewModel()->tests) {
    auto control = screen_.runControl(*test);
    controls.insert(qs(test->id()), QVariantMap{{"shown", control.shown},
                                                {"stops", control.stops},
                                                {"enabled", control.enabled},
                                                {"nested", screen_.isNestedExecutionView(*test)}});
  }
  return controls;
}

void EditorScreenModel::dropFiles(const QList<QUrl>& urls) {
  std::vector<std::filesystem::path> files;
  // Local URLs become file paths; others are passed on as their text, so the screen still receives
  // one entry per dropped item.
  for (const auto& url : urls)
    files.emplace_back((url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString());
  screen_.dropFiles(std::move(files));
}

void EditorScreenModel::dismissFileDropNotice() { screen_.dismissFileDropNotice(); }

QVariantMap EditorScreenModel::fileDropNotice() const {
  const auto& notice = screen_.fileDropNotice();
  if (!notice) return {};
  return {{"title", qs(notice->title)}, {"message", qs(notice->message)}};
}

bool EditorScreenModel::dropOnColumn(const QStringList& payloads, const QString& testId) {
  // Unlike a header drop, this one passes only the id on and leaves it to the view model to find
  // the test.
  auto id = uuidOf(testId);
  if (!id) return false;
  std::vector<std::string> texts;
  for (const auto& payload : payloads) texts.push_back(payload.toStdString());
  return screen_.viewModel()->handleItemDrop(texts, *id);
}

QString EditorScreenModel::cycleWarningMessage(const QString& testId, const QString& referencedTestId) const {
  // An empty answer means that there is no warning to show; ids that do not parse give the same
  // answer.
  auto owning = uuidOf(testId);
  auto referenced = uuidOf(referencedTestId);
  if (!owning || !referenced) return {};
  auto message = screen_.viewModel()->checkReferenceCycle(*owning, *referenced);
  return message ? qs(*message) : QString();
}

void EditorScreenModel::openReferencedTest(const QString& testId) {
  if (auto id = uuidOf(testId)) screen_.openReferencedTest(*id);
}
void EditorScreenModel::closeReferencedTest() { screen_.closeReferencedTest(); }
void EditorScreenModel::confirmPush() { screen_.confirmPush(); }
void EditorScreenModel::skipPush() { screen_.skipPush(); }
void EditorScreenModel::dismissPushAborted() { screen_.dismissPushAborted(); }
void EditorScreenModel::dismissSaveFailure() { screen_.viewModel()->dismissSaveFailure(); }
void EditorScreenModel::appeared() { screen_.appeared(); }

// MARK: suite tabs and filter

namespace {

// Suites store their colour as six hex digits without the mark.
std::string hexOf(const suites::Suite& suite) { return "#" + suite.colorHex; }

}  // namespace

bool EditorScreenModel::isTestRunning() const { return screen_.viewModel()->currentRunningTest != nullptr; }
bool EditorScreenModel::isQueuedRunActive() const { return screen_.viewModel()->isQueuedRunActive; }

QString EditorScreenModel::testSearchText() const {
  auto* filter = screen_.viewModel()->filterService();
  return filter ? qs(filter->criteria().searchText) : QString();
}

void EditorScreenModel::setTestSearchText(const QString& text) {
  // Text equal to the current search is ignored, so a field bound both ways does not answer its
  // own update with another edit.
  if (filterBar_ && text != testSearchText()) filterBar_->editSearchText(text.toStdString());
}

QString EditorScreenModel::testSearchPlaceholder() const { return qs(history::SearchFilterBar::kPlaceholder); }
bool EditorScreenModel::showsClearTestSearch() const { return filterBar_ && filterBar_->showsClearSearchButton(); }

QString EditorScreenModel::filterBadge() const {
  if (!filterBar_) return {};
  auto badge = filterBar_->filterBadge();
  return badge ? qs(*badge) : QString();
}

bool EditorScreenModel::showsClearFilters() const { return filterBar_ && filterBar_->showsClearButton(); }
bool EditorScreenModel::showFiltersPopover() const { return filterBar_ && filterBar_->showFiltersPopover; }

void EditorScreenModel::setShowFiltersPopover(bool shown) {
  // Returns before the signal when nothing changes, so a binding that writes the value back comes
  // to rest.
  if (!filterBar_ || filterBar_->showFiltersPopover == shown) return;
  filterBar_->showFiltersPopover = shown;
  emit changed();
}

QVariantList EditorScreenModel::filterChips() const {
  QVariantList chips;
  if (!filterBar_) return chips;
  for (const auto& chip : filterBar_->chips()) {
    QColor colour(systemColour(chip.colour));
    // A selected chip is tinted with its own colour, any other with black, each at the opacity the
    // chip asks for. An unselected chip at 0.2 gets #33000000, as 0.2 of 255 is 51, or 33 in hex.
    QColor background = chip.isSelected ? colour : QColor(Qt::black);
    background.setAlphaF(static_cast<float>(chip.backgroundOpacity));
    chips.push_back(QVariantMap{{"status", qs(history::rawValue(chip.status))},
                                {"title", qs(chip.title)},
                                {"countText", qs(chip.countText)},
                                {"selected", chip.isSelected},
                                {"colour", colour.name(QColor::HexArgb)},
                                {"background", background.name(QColor::HexArgb)}});
  }
  return chips;
}

// Names the one way out to offer when no test matches. A selected suite comes before the filters,
// so with both set "suite" is offered first and "clearFilters" only after the suite is deselected.
// Empty means that there is nothing to undo.
QString EditorScreenModel::noResultsOffer() const {
  auto* service = screen_.viewModel()->suiteService();
  if (service && service->selectedSuiteId.value()) return QStringLiteral("suite");
  auto* filter = screen_.viewModel()->filterService();
  if (filter && !filter->criteria().isDefault()) return QStringLiteral("clearFilters");
  return {};
}

QString EditorScreenModel::filterResultLine() const { return filterBar_ ? qs(filterBar_->resultLine()) : QString(); }

void EditorScreenModel::tapFilterChip(const QString& status) {
  // A status name that is not known parses to nothing and the tap is ignored.
  auto filter = history::statusFilterFromRawValue(status.toStdString());
  if (filterBar_ && filter) filterBar_->tapChip(*filter);
}

void EditorScreenModel::clearTestSearch() {
  // Clears only the search, while clearTestFilters() below uses the bar's general clear.
  if (filterBar_) filterBar_->clearSearch();
}

void EditorScreenModel::clearTestFilters() {
  if (filterBar_) filterBar_->clear();
}

}  // namespace quarnel::ui::qt

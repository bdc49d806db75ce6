#include "app/ui/qt/editor/editor_columns_model.hpp"

#include <QColor>
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/ui/editor/editor_looks.hpp"
#include "app/ui/editor/step_card.hpp"
#include "app/ui/editor/step_description.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "core/enum_cases.hpp"

namespace quarnel::ui::qt {
namespace {

using editor::editorLooks;

QString colorName(const model::Color& color) {
  return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                          static_cast<float>(color.opacity))
      .name(QColor::HexArgb);
}

// The title a step shows: a wait-to-load step inside a test reads "WAIT".
QString displayTitle(const model::ToolboxItem& step) {
  if (step.isPartOfTest() && step.interaction() && step.interaction()->kind() == model::InteractionKind::waitToLoad)
    return qs(editorLooks().waitToLoadTitleInTest);
  return qs(step.title());
}

// The card's line as rich text: its inline markdown read, or, when it does not read, the text as
// typed (the row says which, for the face it is drawn in).
std::pair<QString, bool> description(const model::ToolboxItem& step) {
  const auto markdown = editor::stepDescriptionMarkdown(step);
  if (auto html = editor::inlineMarkdownHtml(markdown)) return {qs(*html), false};
  return {QString::fromUtf8(editor::verbatimHtml(markdown)), true};
}


// Turns the rows keyed by `current` (a model's own key list, which the operations change as they
// go) into the rows keyed by `wanted`: the rows whose key is not wanted leave from the end, then
// each place takes its key by moving a later row up or by an insertion, and last the rows left
// over behind the walk (a key wanted twice) go. Each operation is one model change, which the
// model brackets with its begin and end signals; none is a reset.
template <class Key, class Remove, class Move, class Insert, class Trim>
void reshapeRows(const std::vector<Key>& current, const std::vector<Key>& wanted, Remove remove, Move move,
                 Insert insert, Trim trim) {
  std::set<const typename Key::element_type*> kept;
  for (const auto& key : wanted) kept.insert(key.get());
  for (std::size_t i = current.size(); i-- > 0;) {
    if (!kept.count(current[i].get())) remove(i);
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (i < current.size() && current[i] == wanted[i]) continue;
    auto found = std::find(current.begin() + static_cast<std::ptrdiff_t>(i), current.end(), wanted[i]);
    if (found != current.end()) {
      move(static_cast<std::size_t>(found - current.begin()), i);
    } else {
      insert(i);
    }
  }
  if (current.size() > wanted.size()) trim(wanted.size());
}

}  // namespace

// MARK: step rows

StepRowsModel::StepRowsModel(base::Executor& main, QObject* parent) : QAbstractListModel(parent), main_(main) {}

StepRowsModel::~StepRowsModel() { lifetime_.end(); }

int StepRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int StepRowsModel::count() const {
  // Reading is what builds the rows; the model changes nothing anybody has seen.
  if (!built_) const_cast<StepRowsModel*>(this)->build();
  return static_cast<int>(rows_.size());
}

QHash<int, QByteArray> StepRowsModel::roleNames() const {
  return {{stepIdRole, "stepId"},       {titleRole, "title"},         {colorRole, "tileColor"},
          {descriptionRole, "description"}, {isChildRole, "isChild"}, {parentIdRole, "parentId"},
          {rowIndexRole, "rowIndex"},   {statusRole, "status"},       {failureRole, "failure"},
          {branchRole, "branch"},       {isPlaceholderRole, "isPlaceholder"}, {isUserDefinedRole, "isUserDefined"},
          {referencedTestIdRole, "referencedTestId"}, {reasoningPhaseRole, "reasoningPhase"},
          {reasoningPromptRole, "reasoningPrompt"}, {isHealingAnnotationRole, "isHealingAnnotation"},
          {annotationTitleRole, "annotationTitle"}, {annotationPromptRole, "annotationPrompt"},
          {modifiedBadgeRole, "modifiedBadge"},
          {memoryBadgeRole, "memoryBadge"}, {editsUserDefinedRole, "editsUserDefined"}, {glowPulsesRole, "glowPulses"},
          {descriptionVerbatimRole, "descriptionVerbatim"}, {isRuntimeScaffoldRole, "isRuntimeScaffold"},
          {entersWithoutMotionRole, "entersWithoutMotion"}};
}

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
    case isRuntimeScaffoldRole: return row.isRuntimeScaffold;
    case entersWithoutMotionRole: return row.entersWithoutMotion;
    case descriptionVerbatimRole: return row.descriptionVerbatim;
    default: return {};
  }
}

StepRowsModel::Row StepRowsModel::rowOf(const model::ToolboxItem& step, bool isChild, const QString& parentId,
                                        int rowIndex) {
  Row row;
  row.stepId = qs(step.id());
  row.title = displayTitle(step);
  row.color = colorName(step.displayColor());
  std::tie(row.description, row.descriptionVerbatim) = description(step);
  row.isChild = isChild;
  row.parentId = parentId;
  row.rowIndex = rowIndex;
  row.status = qs(core::rawValue(step.runningStatus()));
  // A failed step with children shows no footer; a failed child shows one.
  if (step.runningStatus() == model::RunningStatus::failed && step.children().empty() && step.lastFailureReason() &&
      !step.lastFailureReason()->empty())
    row.failure = qs(*step.lastFailureReason());
  if (isChild)
    row.branch = step.previousStepCondition() == model::PreviousStepCondition::previousFailed ? "failed" : "succeeded";
  row.isPlaceholder = step.isDragSessionPlaceholder;
  row.isRuntimeScaffold = step.isRuntimeScaffold;
  row.entersWithoutMotion = step.entersWithoutMotion;
  if (auto* run = dynamic_cast<const model::RunTestInteraction*>(step.interaction().get());
      run && step.isPartOfTest() && run->referencedTestId())
    row.referencedTestId = qs(*run->referencedTestId());
  row.isUserDefined = step.interaction() && step.interaction()->kind() == model::InteractionKind::userDefined;
  const auto card = editor::stepCardLooks(step);
  row.modifiedBadge = card.modifiedBadge;
  row.memoryBadge = card.memoryBadge;
  row.editsUserDefined = card.editUserDefinedButton;
  row.glowPulses = card.glowPulses;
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

void StepRowsModel::show(const model::TestPtr& test) {
  static const model::ToolboxItems kNone;
  showSteps(test.get(), test ? test->toolboxItems() : kNone);
}

namespace {

// Each root followed by its children, with the row each shows.
void flatten(const model::ToolboxItems& roots, std::vector<model::ToolboxItemPtr>& steps,
             std::vector<StepRowsModel::Row>& rows) {
  for (std::size_t i = 0; i < roots.size(); ++i) {
    steps.push_back(roots[i]);
    rows.push_back(StepRowsModel::rowOf(*roots[i], false, {}, static_cast<int>(i)));
    const auto& children = roots[i]->children();
    for (std::size_t c = 0; c < children.size(); ++c) {
      steps.push_back(children[c]);
      rows.push_back(StepRowsModel::rowOf(*children[c], true, qs(roots[i]->id()), static_cast<int>(c)));
    }
  }
}

}  // namespace

void StepRowsModel::build() {
  built_ = true;
  owner_ = pendingOwner_;
  const auto roots = std::move(pendingRoots_);
  pendingRoots_.clear();
  flatten(roots, steps_, rows_);
  watch();
}

void StepRowsModel::showSteps(const void* owner, const model::ToolboxItems& roots) {
  // A column nobody has drawn yet keeps only what it will show: a project of a thousand tests
  // builds the rows of the columns on screen, not of every column at load.
  if (!built_) {
    pendingOwner_ = owner;
    pendingRoots_ = roots;
    return;
  }
  std::vector<model::ToolboxItemPtr> steps;
  std::vector<Row> rows;
  flatten(roots, steps, rows);
  if (owner == owner_ && steps == steps_) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == rows_[i]) continue;
      rows_[i] = rows[i];
      ++rowsSignalled_;
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
    return;
  }
  bool countChanges = rows.size() != rows_.size();
  if (owner != owner_) {
    beginResetModel();
    owner_ = owner;
    steps_ = std::move(steps);
    rows_ = std::move(rows);
    endResetModel();
  } else {
    reshape(steps, rows);
  }
  watch();
  if (countChanges) emit countChanged();
}

// Another order or set of the same list's steps arrives as removals, moves and insertions,
// never as a reset: a reset rebuilds every row's view, and the row a drag was started from
// would lose the pointer in the middle of the drag (its live reorder changes this very list).
void StepRowsModel::reshape(const std::vector<model::ToolboxItemPtr>& steps, const std::vector<Row>& rows) {
  const auto at = [](std::size_t i) { return static_cast<std::ptrdiff_t>(i); };
  bool scaffoldChanged = false;
  reshapeRows(
      steps_, steps,
      [&](std::size_t i) {
        scaffoldChanged = scaffoldChanged || rows_[i].isRuntimeScaffold;
        beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
        steps_.erase(steps_.begin() + at(i));
        rows_.erase(rows_.begin() + at(i));
        endRemoveRows();
      },
      [&](std::size_t from, std::size_t to) {
        beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(to));
        auto step = steps_[from];
        auto row = rows_[from];
        steps_.erase(steps_.begin() + at(from));
        rows_.erase(rows_.begin() + at(from));
        steps_.insert(steps_.begin() + at(to), step);
        rows_.insert(rows_.begin() + at(to), row);
        endMoveRows();
      },
      [&](std::size_t i) {
        beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
        steps_.insert(steps_.begin() + at(i), steps[i]);
        rows_.insert(rows_.begin() + at(i), rows[i]);
        endInsertRows();
        scaffoldChanged = scaffoldChanged || rows[i].isRuntimeScaffold;
        if (rows[i].entersWithoutMotion) emit stillRowInserted(static_cast<int>(i));
      },
      [&](std::size_t size) {
        for (std::size_t i = size; i < rows_.size(); ++i) scaffoldChanged = scaffoldChanged || rows_[i].isRuntimeScaffold;
        beginRemoveRows({}, static_cast<int>(size), static_cast<int>(steps_.size()) - 1);
        steps_.resize(size);
        rows_.resize(size);
        endRemoveRows();
      });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows_[i] == rows[i]) continue;
    rows_[i] = rows[i];
    ++rowsSignalled_;
    emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
  }
  if (scaffoldChanged) emit scaffoldRowsChanged();
}

void StepRowsModel::watch() {
  watches_.clear();
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    // A run changes a step's state on the engine's side; its row is brought up to date on the
    // main loop, and only that row.
    watches_.push_back(steps_[i]->subscribeToChanges([this, alive = lifetime_.watch(), i, step = std::weak_ptr(steps_[i])] {
      main_.post([this, alive, i, step] {
        if (!alive || i >= steps_.size() || steps_[i] != step.lock()) return;
        refreshRow(i);
      });
    }));
  }
}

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

QHash<int, QByteArray> TestColumnsModel::roleNames() const {
  return {{testIdRole, "testId"}, {nameRole, "name"}, {stepsRole, "steps"}, {isExecutingRole, "isExecuting"},
          {isRunningRole, "isRunning"}, {descriptionRole, "testDescription"}};
}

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

StepRowsModel* TestColumnsModel::stepsOf(const QString& testId) const {
  for (std::size_t i = 0; i < tests_.size(); ++i)
    if (qs(tests_[i]->id()) == testId) return steps_[i];
  return nullptr;
}

void TestColumnsModel::show(const std::vector<model::TestPtr>& tests,
                            const std::function<bool(const model::Test&)>& executing,
                            const std::function<bool(const model::Test&)>& running) {
  std::vector<std::pair<bool, bool>> states;
  for (const auto& test : tests) states.emplace_back(executing(*test), running(*test));
  if (tests != tests_) {
    const bool countChanges = tests.size() != tests_.size();
    reshape(tests, states);
    watch();
    if (countChanges) emit countChanged();
  }
  for (std::size_t i = 0; i < tests_.size(); ++i) {
    steps_[i]->show(tests_[i]);
    if (states[i] != states_[i] || shown_[i] != shownOf(*tests_[i])) {
      states_[i] = states[i];
      shown_[i] = shownOf(*tests_[i]);
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
  }
}

// Another list of tests arrives as removals, moves and insertions: a column that stays keeps its
// view, so the strip glides it to its new place (a run starting, a nested test taking over)
// instead of building every column anew where it lands. A list that keeps no column (another
// project, the first fill, a search that shares nothing with the last) has nothing to glide and
// resets the model, so its columns stand at once rather than fading in one by one.
void TestColumnsModel::reshape(const std::vector<model::TestPtr>& tests, const std::vector<std::pair<bool, bool>>& states) {
  std::set<const model::Test*> kept;
  for (const auto& test : tests) kept.insert(test.get());
  if (std::none_of(tests_.begin(), tests_.end(), [&](const auto& test) { return kept.count(test.get()) > 0; })) {
    reset(tests, states);
    return;
  }
  reshapeRows(
      tests_, tests,
      [&](std::size_t i) {
        beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
        steps_[i]->deleteLater();
        eraseRow(i);
        endRemoveRows();
      },
      [&](std::size_t from, std::size_t to) {
        beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(to));
        Column column{tests_[from], steps_[from], states_[from], shown_[from]};
        eraseRow(from);
        insertRow(to, column);
        endMoveRows();
      },
      [&](std::size_t i) {
        beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
        auto* steps = new StepRowsModel(main_, this);
        steps->show(tests[i]);
        insertRow(i, {tests[i], steps, states[i], shownOf(*tests[i])});
        endInsertRows();
      },
      // A test listed twice (a run that calls itself) leaves its extra rows behind the walk.
      [&](std::size_t size) {
        beginRemoveRows({}, static_cast<int>(size), static_cast<int>(tests_.size()) - 1);
        while (tests_.size() > size) {
          steps_.back()->deleteLater();
          eraseRow(tests_.size() - 1);
        }
        endRemoveRows();
      });
}

void TestColumnsModel::reset(const std::vector<model::TestPtr>& tests, const std::vector<std::pair<bool, bool>>& states) {
  beginResetModel();
  for (auto* steps : steps_) steps->deleteLater();
  tests_.clear();
  steps_.clear();
  states_.clear();
  shown_.clear();
  for (std::size_t i = 0; i < tests.size(); ++i) {
    auto* steps = new StepRowsModel(main_, this);
    steps->show(tests[i]);
    insertRow(i, {tests[i], steps, states[i], shownOf(*tests[i])});
  }
  endResetModel();
}

void TestColumnsModel::eraseRow(std::size_t at) {
  const auto by = static_cast<std::ptrdiff_t>(at);
  tests_.erase(tests_.begin() + by);
  steps_.erase(steps_.begin() + by);
  states_.erase(states_.begin() + by);
  shown_.erase(shown_.begin() + by);
}

void TestColumnsModel::insertRow(std::size_t at, const Column& column) {
  const auto by = static_cast<std::ptrdiff_t>(at);
  tests_.insert(tests_.begin() + by, column.test);
  steps_.insert(steps_.begin() + by, column.steps);
  states_.insert(states_.begin() + by, column.state);
  shown_.insert(shown_.begin() + by, column.shown);
}

void TestColumnsModel::watch() {
  watches_.clear();
  for (std::size_t i = 0; i < tests_.size(); ++i) {
    watches_.push_back(tests_[i]->subscribeToChanges([this, alive = lifetime_.watch(), i, test = std::weak_ptr(tests_[i])] {
      main_.post([this, alive, i, test] {
        if (!alive || i >= tests_.size() || tests_[i] != test.lock()) return;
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


int TestColumnsModel::indexOf(const QString& testId) const {
  for (std::size_t i = 0; i < tests_.size(); ++i)
    if (qs(tests_[i]->id()) == testId) return static_cast<int>(i);
  return -1;
}

}  // namespace quarnel::ui::qt

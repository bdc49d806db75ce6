#include "app/ui/qt/editor/editor_columns_model.hpp"

#include <QColor>
#include <algorithm>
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
          {descriptionVerbatimRole, "descriptionVerbatim"}, {isRuntimeScaffoldRole, "isRuntimeScaffold"}};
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
  std::set<const model::ToolboxItem*> kept;
  for (const auto& step : steps) kept.insert(step.get());
  for (std::size_t i = steps_.size(); i-- > 0;) {
    if (kept.count(steps_[i].get())) continue;
    beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(i));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    endRemoveRows();
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i < steps_.size() && steps_[i] == steps[i]) continue;
    auto found = std::find(steps_.begin() + static_cast<std::ptrdiff_t>(i), steps_.end(), steps[i]);
    if (found != steps_.end()) {
      const auto from = static_cast<std::size_t>(found - steps_.begin());
      beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(i));
      auto step = steps_[from];
      auto row = rows_[from];
      steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(from));
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
      steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(i), step);
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), row);
      endMoveRows();
    } else {
      beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
      steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(i), steps[i]);
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), rows[i]);
      endInsertRows();
    }
  }
  // A step listed twice leaves its extra rows behind the walk.
  if (steps_.size() > steps.size()) {
    beginRemoveRows({}, static_cast<int>(steps.size()), static_cast<int>(steps_.size()) - 1);
    steps_.resize(steps.size());
    rows_.resize(steps.size());
    endRemoveRows();
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows_[i] == rows[i]) continue;
    rows_[i] = rows[i];
    ++rowsSignalled_;
    emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
  }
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
    bool countChanges = tests.size() != tests_.size();
    beginResetModel();
    for (auto* steps : steps_) steps->deleteLater();
    steps_.clear();
    tests_ = tests;
    states_ = states;
    shown_.clear();
    for (const auto& test : tests_) shown_.push_back(shownOf(*test));
    for (const auto& test : tests_) {
      steps_.push_back(new StepRowsModel(main_, this));
      steps_.back()->show(test);
    }
    endResetModel();
    watch();
    if (countChanges) emit countChanged();
    return;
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

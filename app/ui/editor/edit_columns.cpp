#include "app/ui/editor/edit_columns.hpp"

#include <algorithm>

#include "app/model/user_defined_interaction.hpp"

namespace quarnel::ui::editor {
namespace {

using model::ToolboxItemPtr;
using Mode = templates::UserDefinedInstanceEditor::EditMode;

std::shared_ptr<model::UserDefinedInteraction> instanceIn(const ToolboxItemPtr& item) {
  return item ? std::dynamic_pointer_cast<model::UserDefinedInteraction>(item->interaction()) : nullptr;
}

bool holds(const ToolboxItemPtr& step, const model::InteractionPtr& edited) {
  return step->interaction() && step->interaction()->id() == edited->id();
}

// The step (a root, else a root's child, before the next root) whose interaction is the edited
// one's, among the instance's steps.
ToolboxItemPtr stepHolding(const model::UserDefinedInteraction& instance, const model::InteractionPtr& edited) {
  for (const auto& step : instance.embeddedItems()) {
    if (holds(step, edited)) return step;
    for (const auto& child : step->children())
      if (holds(child, edited)) return child;
  }
  return nullptr;
}

}  // namespace

EditColumns::EditColumns(EditorScreen& screen, base::Executor& mainExecutor) : screen_(screen), main_(mainExecutor) {
  // The embedded step editor lives as long as the screen: once the screen left, no step of the
  // project that was open is still being edited, nor can a late save reach the next one.
  screenDepartures_ = screen_.departures.subscribe([this](const std::uint64_t&) {
    editingEmbeddedInteraction_.reset();
    isEditingEmbeddedStep_ = false;
    embeddedSheetContext_.reset();
    draggedRow_.reset();
    announce();
  });
}

EditColumns::~EditColumns() {
  for (auto& column : columns_) column.editor->handleDisappear();
}

void EditColumns::sync() {
  struct Wanted {
    ToolboxItemPtr item;
    base::Uuid testId;
    Mode mode;
  };
  std::vector<Wanted> wanted;
  if (const auto& tile = screen_.editingTemplateItem(); tile && screen_.editingTemplateOriginal())
    wanted.push_back({tile, tile->id(), Mode::templateEditing});
  for (const auto& entry : screen_.editingUserDefinedInstances()) wanted.push_back({entry.item, entry.testId, Mode::instance});

  // During a run the side columns leave the screen: their panels disappear, and the panels
  // that return after it start afresh (a Cancel then keeps what was edited before the run).
  const bool shown = screen_.showsSideColumns();
  if (shownSide_ && !shown)
    for (auto& column : columns_) column.editor->handleDisappear();
  const bool returning = shown && !shownSide_;
  shownSide_ = shown;
  auto fresh = [this](const Wanted& want) {
    auto editor = std::make_shared<Editor>(want.item, want.testId, want.mode, actionsFor(want.item, want.testId, want.mode),
                                           *screen_.dragSession(), main_);
    if (shownSide_) editor->handleAppear();
    return editor;
  };

  std::vector<Column> kept;
  for (const auto& want : wanted) {
    auto same = std::find_if(columns_.begin(), columns_.end(), [&](const Column& column) {
      return column.item == want.item && column.editor->mode() == want.mode && column.testId == want.testId;
    });
    if (same != columns_.end()) {
      if (returning) {
        main_.post([retired = std::move(same->editor)] {});
        same->editor = fresh(want);
      }
      kept.push_back(std::move(*same));
      columns_.erase(same);
      continue;
    }
    kept.push_back({want.item, want.testId, fresh(want)});
  }
  for (auto& gone : columns_) {
    gone.editor->handleDisappear();
    main_.post([retired = std::move(gone.editor)] {});
  }
  columns_ = std::move(kept);
}

std::optional<std::size_t> EditColumns::instancePosition(const ToolboxItemPtr& item) const {
  const auto& open = screen_.editingUserDefinedInstances();
  for (std::size_t k = 0; k < open.size(); ++k)
    if (open[k].item == item) return k;
  return std::nullopt;
}

EditColumns::Editor::Actions EditColumns::actionsFor(const ToolboxItemPtr& item, const base::Uuid& testId, Mode mode) {
  Editor::Actions actions;
  auto* screen = &screen_;
  actions.onOpenReferencedTest = [screen](const base::Uuid& id) { screen->openReferencedTest(id); };
  actions.onEditEmbeddedStep = [this, testId](const ToolboxItemPtr& step) { openEmbeddedEditor(step, testId); };
  if (mode == Mode::templateEditing) {
    actions.onSave = [screen] { screen->saveTemplateEdit(); };
    actions.onCancel = [screen] { screen->cancelTemplateEdit(); };
    // From the template every instance column before closes: the one opened replaces them.
    actions.onEditNestedUserDefined = [screen, testId](const ToolboxItemPtr& step) { screen->editUserDefined(step, testId); };
    return actions;
  }
  // A column saves its whole test (edits of the columns right of it included, as they live in
  // the same test), then closes with every column right of it. One opened from the template's
  // column carries the tile's id, which names no test: its edits go with the template.
  actions.onSave = [this, screen, item, testId] {
    screen->viewModel()->saveTestWithId(testId);
    if (auto k = instancePosition(item)) screen->closeInstanceColumns(*k);
  };
  actions.onCancel = [this, screen, item] {
    if (auto k = instancePosition(item)) screen->closeInstanceColumns(*k);
  };
  actions.onEditNestedUserDefined = [this, screen, item](const ToolboxItemPtr& step) {
    if (auto k = instancePosition(item)) screen->editNestedUserDefined(*k, step);
  };
  actions.onStructuralChangeFlagOuters = [this, item] {
    if (auto k = instancePosition(item)) flagOuters(*k);
  };
  actions.onDragCommit = [screen] { screen->dragSession()->finishDrag(screen->viewModel()); };
  return actions;
}

// --- Rows --------------------------------------------------------------------------------------

const EditColumns::Column* EditColumns::panel(const base::Uuid& panelId) const {
  for (const auto& column : columns_)
    if (column.editor->editInstanceId() == panelId) return &column;
  return nullptr;
}

std::optional<EditColumns::Row> EditColumns::findStep(const base::Uuid& panelId, const base::Uuid& stepId) const {
  const auto* column = panel(panelId);
  if (!column) return std::nullopt;
  auto instance = column->editor->instance();
  if (!instance) return std::nullopt;
  auto location = column->editor->locateEmbeddedStep(stepId);
  if (!location) return std::nullopt;
  const auto at = static_cast<std::size_t>(column - columns_.data());
  const auto& root = instance->embeddedItems()[location->rootIndex];
  if (!location->childIndex) return Row{at, root, false, std::nullopt};
  return Row{at, root->children()[*location->childIndex], true, root->id()};
}

std::vector<std::string_view> EditColumns::menu(const base::Uuid& panelId, const base::Uuid& stepId) const {
  auto row = findStep(panelId, stepId);
  if (!row) return {};
  return columns_[row->column].editor->menuEntries(row->step, row->isChild);
}

void EditColumns::chooseMenu(const base::Uuid& panelId, const base::Uuid& stepId, std::string_view entry) {
  auto row = findStep(panelId, stepId);
  if (!row) return;
  // The entry must be one the row offers: a stale menu cannot reach another row's entries.
  auto offered = columns_[row->column].editor->menuEntries(row->step, row->isChild);
  if (entry == "-" || std::find(offered.begin(), offered.end(), entry) == offered.end()) return;
  auto editor = columns_[row->column].editor;
  editor->chooseMenuEntry(row->step, entry, row->isChild, row->parentId);
  announce();
}

void EditColumns::requestEdit(const base::Uuid& panelId, const base::Uuid& stepId) {
  if (screen_.viewModel()->isAnyTestActive()) return;
  auto row = findStep(panelId, stepId);
  if (!row) return;
  const auto& editor = *columns_[row->column].editor;
  if (editor.actions().onEditEmbeddedStep) editor.actions().onEditEmbeddedStep(row->step);
}

void EditColumns::requestEditUserDefined(const base::Uuid& panelId, const base::Uuid& stepId) {
  if (screen_.viewModel()->isAnyTestActive()) return;
  auto row = findStep(panelId, stepId);
  if (!row || !std::dynamic_pointer_cast<model::UserDefinedInteraction>(row->step->interaction())) return;
  auto editor = columns_[row->column].editor;
  if (editor->actions().onEditNestedUserDefined) editor->actions().onEditNestedUserDefined(row->step);
  announce();
}

bool EditColumns::beginDrag(const base::Uuid& panelId, const base::Uuid& stepId, CanvasPoint origin, double grabOffsetY,
                            double grabOffsetX, double tileHeight, double tileWidth) {
  auto row = findStep(panelId, stepId);
  auto& session = *screen_.dragSession();
  if (!row || session.isDragging() || screen_.viewModel()->isAnyTestActive()) return false;
  auto& column = columns_[row->column];
  session.beginDrag(row->step, std::nullopt, screen_.viewModel(), column.editor->editInstanceId(), column.item, origin,
                    grabOffsetY, grabOffsetX, tileHeight, tileWidth);
  if (!session.isDragging()) return false;
  column.editor->draggedItemId = row->step->id();
  draggedRow_ = {panelId, stepId};
  return true;
}

bool EditColumns::endDrag() {
  if (!draggedRow_) return false;
  auto [panelId, stepId] = *draggedRow_;
  draggedRow_.reset();
  auto row = findStep(panelId, stepId);
  auto& session = *screen_.dragSession();
  if (!session.isDragging() || !session.sourceEditColumnId() || *session.sourceEditColumnId() != panelId) return false;
  // The panel closed during the drag: the step stays where it was.
  if (!row) {
    session.cancelDrag();
    return true;
  }
  // The target as the ghost last stood, then the panel's own rule for where its row goes.
  screen_.dragSession()->updateInsertionTarget();
  auto editor = columns_[row->column].editor;
  editor->handleRowDragEnded(row->step, row->isChild, row->parentId);
  announce();
  return true;
}

// --- The embedded step editor -------------------------------------------------------------------

void EditColumns::openEmbeddedEditor(const ToolboxItemPtr& step, const base::Uuid& testId) {
  if (!step || !step->interaction()) return;
  editingEmbeddedInteraction_ = step->interaction();
  embeddedSheetContext_ = InteractionEditorSheetContext{testId, step->id()};
  isEditingEmbeddedStep_ = true;
  announce();
  if (onEmbeddedEditRequested) onEmbeddedEditRequested(*embeddedSheetContext_, editingEmbeddedInteraction_);
}

void EditColumns::saveEmbeddedStep(const model::InteractionPtr& edited) {
  if (edited) {
    bool found = false;
    const auto open = screen_.editingUserDefinedInstances();
    for (std::size_t i = 0; i < open.size() && !found; ++i) {
      auto instance = instanceIn(open[i].item);
      if (!instance) continue;
      if (auto step = stepHolding(*instance, edited)) {
        step->setInteraction(edited);
        step->setIsLocallyOverridden(true);
        instance->setIsModified(true);
        flagOuters(i);
        found = true;
      }
    }
    if (!found) {
      // The template itself is being edited: its tile takes the step, and nothing is marked.
      if (auto tile = instanceIn(screen_.editingTemplateItem()))
        if (auto step = stepHolding(*tile, edited)) step->setInteraction(edited);
    }
  }
  embeddedEditorClosed();
}

void EditColumns::embeddedEditorClosed() {
  isEditingEmbeddedStep_ = false;
  embeddedSheetContext_.reset();
  announce();
}

void EditColumns::flagOuters(std::size_t position) {
  const auto& open = screen_.editingUserDefinedInstances();
  if (position < 1 || position >= open.size()) return;
  for (std::size_t j = 1; j <= position; ++j) {
    open[j].item->setIsLocallyOverridden(true);
    if (auto instance = instanceIn(open[j].item)) instance->setIsModified(true);
  }
}

}  // namespace quarnel::ui::editor

/*
 * Keeps the list of open edit panels in step with the Qt-free edit columns and hands it to QML as
 * maps. sync() does the work: it matches each panel to its rows model, refreshes the rows, then
 * compares the new list with the last one announced. Save and cancel find their panel by its
 * current position in the set.
 */
#include "app/ui/qt/editor_edit_columns_model.hpp"

#include <QVariantMap>
#include <algorithm>

#include "app/templates/instance_editor.hpp"
#include "app/ui/editor/edit_columns.hpp"
#include "app/ui/qt/editor_screen_model.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

EditorEditColumnsModel::EditorEditColumnsModel(editor::EditorScreen& screen, base::Executor& main, QObject* parent)
    : QObject(parent), main_(main), set_(std::make_unique<editor::EditColumns>(screen, main)) {}

EditorEditColumnsModel::~EditorEditColumnsModel() = default;

void EditorEditColumnsModel::sync() {
  set_->sync();
  // Each panel keeps its rows while it stays open; the rows of a closed one go with it.
  std::vector<std::pair<const templates::UserDefinedInstanceEditor*, StepRowsModel*>> kept;
  for (const auto& column : set_->columns()) {
    // Matching goes by the editor object, not by position, so a panel that shifts left when
    // another closes still keeps its rows model. What is left in rows_ after the loop belongs to
    // closed panels.
    auto same = std::find_if(rows_.begin(), rows_.end(),
                             [&](const auto& rows) { return rows.first == column.editor.get(); });
    if (same != rows_.end()) {
      kept.push_back(*same);
      rows_.erase(same);
    } else {
      kept.emplace_back(column.editor.get(), new StepRowsModel(main_, this));
    }
    static const model::ToolboxItems kNone;
    // An instance that no longer exists gives a null owner and no rows.
    auto instance = column.editor->instance();
    kept.back().second->showSteps(instance.get(), instance ? instance->embeddedItems() : kNone);
  }
  // Deletion waits for the event loop, so views still bound to these rows can let go after the
  // signal below.
  for (auto& gone : rows_) gone.second->deleteLater();
  rows_ = std::move(kept);
  // columns() reads rows_, so the kept rows must be in place first.
  auto shown = columns();
  if (shown == shown_) return;
  shown_ = std::move(shown);
  emit editColumnsChanged();
}

QVariantList EditorEditColumnsModel::columns() const {
  QVariantList columns;
  const auto& open = set_->columns();
  // The set can change before sync() has run; the second bound then leaves out panels that have no
  // rows model yet.
  for (std::size_t at = 0; at < open.size() && at < rows_.size(); ++at) {
    const auto& editor = *open[at].editor;
    auto subtitle = editor.subtitle();
    columns.push_back(QVariantMap{
        {"position", static_cast<int>(at)},
        // The panel's identity: its rows and its drop frames go by it.
        {"key", qs(editor.editInstanceId())},
        {"mode", editor.mode() == templates::UserDefinedInstanceEditor::EditMode::templateEditing ? "template" : "instance"},
        {"title", qs(editor.title())},
        {"icon", qs(editor.icon())},
        {"subtitle", subtitle ? qs(*subtitle) : QString()},
        {"modified", editor.showsModifiedBadge()},
        {"modifiedText", qs(templates::UserDefinedInstanceEditor::kModifiedBadge)},
        {"empty", editor.showsEmptyState()},
        {"emptyTitle", qs(templates::UserDefinedInstanceEditor::kEmptyTitle)},
        {"emptyHint", qs(templates::UserDefinedInstanceEditor::kEmptyHint)},
        {"steps", QVariant::fromValue(static_cast<QObject*>(rows_[at].second))},
        {"cancel", qs(templates::UserDefinedInstanceEditor::kCancelButton)},
        {"save", qs(templates::UserDefinedInstanceEditor::kSaveButton)},
    });
  }
  return columns;
}

void EditorEditColumnsModel::save(int position) {
  const auto& open = set_->columns();
  if (position < 0 || position >= static_cast<int>(open.size())) return;
  // This copy of the pointer keeps the editor alive through save(), even if saving closes its
  // panel.
  auto editor = open[static_cast<std::size_t>(position)].editor;
  editor->save();
}

void EditorEditColumnsModel::cancel(int position) {
  const auto& open = set_->columns();
  if (position < 0 || position >= static_cast<int>(open.size())) return;
  auto editor = open[static_cast<std::size_t>(position)].editor;
  editor->cancel();
}

}  // namespace quarnel::ui::qt

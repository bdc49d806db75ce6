#include "app/ui/qt/editor/editor_edit_columns_model.hpp"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/shell/theme.hpp"
#include "app/templates/instance_editor.hpp"
#include "app/templates/repeat_until_settings_row.hpp"
#include "app/ui/editor/edit_columns.hpp"
#include "app/ui/qt/editor/editor_columns_model.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

using Editor = templates::UserDefinedInstanceEditor;

QString EditColumnTexts::modified() const { return qs(Editor::kModifiedBadge); }
QString EditColumnTexts::emptyTitle() const { return qs(Editor::kEmptyTitle); }
QString EditColumnTexts::emptyHint() const { return qs(Editor::kEmptyHint); }
QString EditColumnTexts::cancel() const { return qs(Editor::kCancelButton); }
QString EditColumnTexts::save() const { return qs(Editor::kSaveButton); }
QString EditColumnTexts::repeatToggle() const { return qs(templates::RepeatUntilSettingsRow::kToggleLabel); }
QString EditColumnTexts::repeatIcon() const { return qs(templates::RepeatUntilSettingsRow::kToggleIcon); }

QHash<int, QByteArray> EditColumnList::roleNames() const {
  return {{position, "position"}, {key, "key"},           {mode, "mode"},         {title, "title"},
          {icon, "icon"},         {subtitle, "subtitle"}, {modified, "modified"}, {empty, "empty"},
          {steps, "steps"},       {hasRepeatRow, "hasRepeatRow"}, {repeatOn, "repeatOn"}, {repeatEnabled, "repeatEnabled"},
          {showsStepper, "showsStepper"}, {stepperLabel, "stepperLabel"}, {repeatCaption, "repeatCaption"},
          {placeholderHeight, "placeholderHeight"}};
}

QVariant EditColumnList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const auto& row = rows_[std::size_t(index.row())];
  switch (role) {
    case position: return index.row();
    case key: return row.key;
    case mode: return row.mode;
    case title: return row.title;
    case icon: return row.icon;
    case subtitle: return row.subtitle;
    case modified: return row.modified;
    case empty: return row.empty;
    case steps: return QVariant::fromValue(static_cast<QObject*>(row.steps));
    case hasRepeatRow: return row.hasRepeatRow;
    case repeatOn: return row.repeatOn;
    case repeatEnabled: return row.repeatEnabled;
    case showsStepper: return row.showsStepper;
    case stepperLabel: return row.stepperLabel;
    case repeatCaption: return row.repeatCaption;
    case placeholderHeight: return row.placeholderHeight;
    default: return {};
  }
}

void EditColumnList::follow(std::vector<Row> rows) {
  // A panel that stays keeps its delegate, and with it its view, while panels before or after
  // it close and open (the template's column closing leaves the instance columns opened from
  // it open); each change is signalled as such, so that a closing panel can leave on screen.
  auto samePanel = [](const Row& a, const Row& b) { return a.key == b.key && a.steps == b.steps; };
  auto stays = [&](const Row& old) {
    return std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return samePanel(old, row); });
  };
  // The panels that stay must stand in the same order in the new row; otherwise every panel
  // closes and the new ones open.
  bool inOrder = true;
  std::size_t next = 0;
  for (const auto& old : rows_) {
    if (!stays(old)) continue;
    while (next < rows.size() && !samePanel(old, rows[next])) ++next;
    if (next == rows.size()) {
      inOrder = false;
      break;
    }
    ++next;
  }
  bool shifted = false;
  for (int at = int(rows_.size()) - 1; at >= 0; --at) {
    if (inOrder && stays(rows_[std::size_t(at)])) continue;
    beginRemoveRows({}, at, at);
    rows_.erase(rows_.begin() + at);
    endRemoveRows();
    shifted = true;
  }
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (at < rows_.size() && samePanel(rows_[at], rows[at])) {
      if (rows_[at] == rows[at]) continue;
      rows_[at] = std::move(rows[at]);
      emit dataChanged(index(int(at)), index(int(at)));
      continue;
    }
    beginInsertRows({}, int(at), int(at));
    rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::move(rows[at]));
    endInsertRows();
    shifted = true;
  }
  // A panel that moved along the row takes its new position for its save and cancel.
  if (shifted && !rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {position});
}

EditorEditColumnsModel::EditorEditColumnsModel(editor::EditorScreen& screen, base::Executor& main, QObject* parent)
    : QObject(parent),
      main_(main),
      set_(std::make_unique<editor::EditColumns>(screen, main)),
      columns_(new EditColumnList(this)) {}

EditorEditColumnsModel::~EditorEditColumnsModel() = default;

void EditorEditColumnsModel::sync() {
  set_->sync();
  // Each panel keeps its rows while it stays open; the rows of a closed one go with it.
  std::vector<std::pair<const templates::UserDefinedInstanceEditor*, StepRowsModel*>> kept;
  for (const auto& column : set_->columns()) {
    auto same = std::find_if(rows_.begin(), rows_.end(),
                             [&](const auto& rows) { return rows.first == column.editor.get(); });
    if (same != rows_.end()) {
      kept.push_back(*same);
      rows_.erase(same);
    } else {
      kept.emplace_back(column.editor.get(), new StepRowsModel(main_, this));
    }
    static const model::ToolboxItems kNone;
    auto instance = column.editor->instance();
    kept.back().second->showSteps(instance.get(), instance ? instance->embeddedItems() : kNone);
  }
  // The old rows leave the list before their panels' step rows go.
  std::vector<EditColumnList::Row> shown;
  const auto& open = set_->columns();
  for (std::size_t at = 0; at < open.size() && at < kept.size(); ++at) {
    const auto& editor = *open[at].editor;
    auto subtitle = editor.subtitle();
    const bool editsTemplate = editor.mode() == Editor::EditMode::templateEditing;
    shown.push_back({.key = qs(editor.editInstanceId()),
                     .mode = editsTemplate ? QStringLiteral("template") : QStringLiteral("instance"),
                     .title = qs(editor.title()),
                     .icon = qs(editor.icon()),
                     .subtitle = subtitle ? qs(*subtitle) : QString(),
                     .modified = editor.showsModifiedBadge(),
                     .empty = editor.showsEmptyState(),
                     .steps = kept[at].second,
                     .placeholderHeight = editor.placeholderHeight()});
    if (auto repeat = editor.repeatRow()) {
      auto& row = shown.back();
      row.hasRepeatRow = true;
      row.repeatOn = repeat->toggleOn();
      row.repeatEnabled = repeat->toggleEnabled();
      row.showsStepper = repeat->showsStepper();
      row.stepperLabel = qs(repeat->stepperLabel());
      row.repeatCaption = qs(repeat->caption());
    }
  }
  columns_->follow(std::move(shown));
  // A closed panel slides out still showing its steps; they go once it has left.
  const auto leaving = std::chrono::milliseconds(std::lround(shell::MotionLooks::layoutSeconds * 1000));
  for (auto& gone : rows_) QTimer::singleShot(leaving, gone.second, &QObject::deleteLater);
  rows_ = std::move(kept);
}

void EditorEditColumnsModel::save(int position) {
  const auto& open = set_->columns();
  if (position < 0 || position >= static_cast<int>(open.size())) return;
  auto editor = open[static_cast<std::size_t>(position)].editor;
  editor->save();
}

void EditorEditColumnsModel::cancel(int position) {
  const auto& open = set_->columns();
  if (position < 0 || position >= static_cast<int>(open.size())) return;
  auto editor = open[static_cast<std::size_t>(position)].editor;
  editor->cancel();
}

// The row edits the interaction itself; the panels are brought to it at once, as no other change
// of the editor announces it.
void EditorEditColumnsModel::setRepeat(int position, bool on) {
  const auto& open = set_->columns();
  if (position < 0 || position >= static_cast<int>(open.size())) return;
  if (auto repeat = open[static_cast<std::size_t>(position)].editor->repeatRow()) repeat->setToggleOn(on);
  sync();
}

void EditorEditColumnsModel::stepRounds(int position, int by) {
  const auto& open = set_->columns();
  if (position < 0 || position >= static_cast<int>(open.size())) return;
  if (auto repeat = open[static_cast<std::size_t>(position)].editor->repeatRow()) {
    if (by > 0) repeat->incrementRounds();
    if (by < 0) repeat->decrementRounds();
  }
  sync();
}

}  // namespace quarnel::ui::qt

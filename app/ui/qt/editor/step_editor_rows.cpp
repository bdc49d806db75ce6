/*
 * Serves a step editor's rows to QML as a list model, and is brought up to date by handing it the
 * complete new list. It compares that list with the rows it holds and announces either a full
 * reset or just the rows that differ. Views keep their delegates through the second kind of
 * change, so a field being typed in is not rebuilt while the rows keep their keys, kinds and
 * order.
 */
#include "app/ui/qt/editor/step_editor_rows.hpp"

#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <tuple>

#include "app/ui/qt/scheduler/scheduler_panels.hpp"

namespace quarnel::ui::qt {
namespace {

using step_editors::EditorRow;
using step_editors::RowKind;

QString q(const std::string& text) { return QString::fromStdString(text); }

const char* rowKindName(RowKind kind) {
  // There is no default case, so compilers that check enum switches can point out a kind that has
  // no name here. A value that matches no case is reported as "caption".
  switch (kind) {
    case RowKind::title: return "title";
    case RowKind::textField: return "textField";
    case RowKind::pointFields: return "pointFields";
    case RowKind::picker: return "picker";
    case RowKind::segmented: return "segmented";
    case RowKind::toggle: return "toggle";
    case RowKind::caption: return "caption";
    case RowKind::memoryStored: return "memoryStored";
    case RowKind::divider: return "divider";
    case RowKind::templateCard: return "templateCard";
    case RowKind::parameter: return "parameter";
    case RowKind::sectionHeader: return "sectionHeader";
    case RowKind::buttons: return "buttons";
    case RowKind::testMenu: return "testMenu";
  }
  return "caption";
}

// Ties references to the fields, so two rows are compared without copying, and the result must not
// outlive the row. It covers the field behind each role; a new role needs its field here too, or a
// change to it alone would never reach QML.
auto shownOf(const EditorRow& row) {
  return std::tie(row.key, row.kind, row.label, row.placeholder, row.text, row.options, row.menu, row.selected, row.on, row.enabled, row.symbol, row.accent, row.help, row.width, row.secondLabel);
}

}  // namespace

QHash<int, QByteArray> StepEditorRowList::roleNames() const {
  return {{KeyRole, "key"},
          {KindRole, "kind"},
          {LabelRole, "label"},
          {PlaceholderRole, "placeholder"},
          {TextRole, "text"},
          {OptionsRole, "options"},
          {MenuRole, "menu"},
          {SelectedRole, "selected"},
          {OnRole, "on"},
          {EnabledRole, "enabled"},
          {SymbolRole, "symbol"},
          {AccentRole, "accent"},
          {HelpRole, "help"},
          {WidthRole, "width"},
          {SecondLabelRole, "secondLabel"}};
}

QVariant StepEditorRowList::data(const QModelIndex& index, int role) const {
  // An invalid index or a row past the end gives an empty value.
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const auto& row = rows_[std::size_t(index.row())];
  switch (role) {
    case KeyRole: return q(row.key);
    case KindRole: return QString::fromLatin1(rowKindName(row.kind));
    case LabelRole: return q(row.label);
    case PlaceholderRole: return q(row.placeholder);
    case TextRole: return q(row.text);
    // QML reads a QStringList as a list of strings, which it cannot do with the row's own
    // container.
    case OptionsRole: {
      QStringList options;
      for (const auto& option : row.options) options.push_back(q(option));
      return options;
    }
    case MenuRole: return menuEntryRows(row.menu);
    case SelectedRole: return row.selected;
    case OnRole: return row.on;
    case EnabledRole: return row.enabled;
    case SymbolRole: return q(row.symbol);
    case AccentRole: return q(row.accent);
    case HelpRole: return q(row.help);
    case WidthRole: return row.width;
    case SecondLabelRole: return q(row.secondLabel);
    default: return {};
  }
}

void StepEditorRowList::follow(std::vector<EditorRow> rows) {
  // Given both ends of both lists, std::equal also compares lengths, so an added or removed row
  // counts as a difference, and so do two rows that swap places.
  bool sameRows = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(), [](const auto& a, const auto& b) {
    return a.key == b.key && a.kind == b.kind;
  });
  if (!sameRows) {
    // The rows may be replaced only between these two calls, since views drop what they know of
    // the old ones here.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  // Both lists have the same length from here on, so one position serves both.
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (shownOf(rows[at]) == shownOf(rows_[at])) continue;
    // The row is stored before the signal because views call data() while handling it. The signal
    // names no roles, which tells them to read all of them again.
    rows_[at] = std::move(rows[at]);
    emit dataChanged(index(int(at)), index(int(at)));
  }
}

}  // namespace quarnel::ui::qt

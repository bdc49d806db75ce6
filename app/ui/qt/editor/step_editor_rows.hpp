// The rows of the open step editor as a list model QML's Repeater draws row by row: an edit
// that keeps the same rows (the same keys and kinds in the same order) changes them in place,
// so a field keeps its focus while it is typed in; other rows reset the list. What a row shows
// is the Qt-free step editor's (app/ui/step_editors). Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "app/ui/step_editors/step_editor.hpp"

namespace quarnel::ui::qt {

class StepEditorRowList : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor's sheets model makes the step editor's rows.")

 public:
  // A row's kind is its name ("title", "textField", "picker", ...); `selected` is the chosen
  // option's index, -1 for none; a test menu's `menu` its entries as ScheduleMenuEntryRows.
  enum Role {
    KeyRole = Qt::UserRole + 1,
    KindRole,
    LabelRole,
    PlaceholderRole,
    TextRole,
    OptionsRole,
    MenuRole,
    SelectedRole,
    OnRole,
    EnabledRole,
    SymbolRole,
    AccentRole,
    HelpRole,
    WidthRole,
    SecondLabelRole,
  };
  Q_ENUM(Role)
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void follow(std::vector<step_editors::EditorRow> rows);

 private:
  std::vector<step_editors::EditorRow> rows_;
};

}  // namespace quarnel::ui::qt

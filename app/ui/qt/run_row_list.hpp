// The run history's run list as a list model QML's ListView draws row by row: the rows change
// in place while the runs stay the same (a new selection, a newer relative date), so the view
// keeps its delegates and scroll position; another set of runs resets it. Main thread only.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "app/history/run_history_panel.hpp"

namespace quarnel::ui::qt {

class RunRowList : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { runId = Qt::UserRole + 1, colour, date, platformSymbol, duration, video, passed, selected };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void follow(std::vector<history::RunHistoryPanel::RunRow> rows);
  // The id of the run at `row`; empty outside the list.
  QString runIdAt(int row) const;

 private:
  std::vector<history::RunHistoryPanel::RunRow> rows_;
};

}  // namespace quarnel::ui::qt

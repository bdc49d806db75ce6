/*
 * Serves the run history's rows to a view by role and takes a whole new vector at a time in
 * follow(), which compares run ids to choose between a model reset and an in-place update.
 */
#include "app/ui/qt/run_row_list.hpp"

#include <algorithm>

#include "app/ui/qt/history/history_looks.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

QHash<int, QByteArray> RunRowList::roleNames() const {
  return {{runId, "runId"},       {colour, "colour"},     {date, "date"},     {platformSymbol, "platformSymbol"},
          {duration, "duration"}, {video, "video"},       {passed, "passed"}, {selected, "selected"}};
}

QVariant RunRowList::data(const QModelIndex& index, int role) const {
  // isValid() already rules out a negative row, so just the upper end needs testing.
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const auto& row = rows_[std::size_t(index.row())];
  switch (role) {
    case runId: return qs(row.runId);
    case colour: return systemColour(row.statusColour);
    case date: return QString::fromStdString(row.relativeDate);
    case platformSymbol: return qs(row.platformSymbol);
    case duration: return QString::fromStdString(row.duration);
    case video: return row.showsVideoMark;
    case passed: return QString::fromStdString(row.passedOfTotal);
    case selected: return row.isSelected;
    default: return {};
  }
}

void RunRowList::follow(std::vector<history::RunHistoryPanel::RunRow> rows) {
  // The four-iterator form also compares lengths, and order counts: ids a, b followed by b, a or
  // by a, b, c both lead to a reset.
  bool sameRuns = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                             [](const auto& a, const auto& b) { return a.runId == b.runId; });
  if (!sameRuns) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  rows_ = std::move(rows);
  // dataChanged takes an inclusive last index, so three rows signal 0 to 2; an empty list has no
  // valid index to name.
  if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

QString RunRowList::runIdAt(int row) const {
  if (row < 0 || row >= int(rows_.size())) return {};
  return qs(rows_[std::size_t(row)].runId);
}

}  // namespace quarnel::ui::qt

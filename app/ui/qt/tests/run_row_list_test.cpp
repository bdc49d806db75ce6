// The run history's list of runs: a new selection or a newer relative date changes the rows in
// place, so the list keeps its delegates and scroll position; another set of runs resets it.
#include "app/ui/qt/run_row_list.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace quarnel::ui::qt {
namespace {

using Row = history::RunHistoryPanel::RunRow;

Row row(const base::Uuid& id, std::string date, bool selected = false) {
  return Row{id, "green", std::move(date), "cpu", "00:08", false, "3/3", selected};
}

TEST(RunRowList, ChangesRowsInPlaceWhileTheRunsStayAndResetsForOthers) {
  RunRowList rows;
  QAbstractItemModelTester tester{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
  QSignalSpy resets{&rows, &QAbstractItemModel::modelReset};
  QSignalSpy changes{&rows, &QAbstractItemModel::dataChanged};
  auto first = base::Uuid::random(), second = base::Uuid::random();

  rows.follow({row(first, "1 min. ago"), row(second, "1 hr. ago")});
  EXPECT_EQ(resets.count(), 1);
  ASSERT_EQ(rows.rowCount(), 2);
  EXPECT_EQ(rows.runIdAt(1), QString::fromStdString(second.string()));
  EXPECT_EQ(rows.data(rows.index(0), RunRowList::colour).toString(), "#30d158");

  rows.follow({row(first, "2 min. ago", true), row(second, "1 hr. ago")});
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(rows.data(rows.index(0), RunRowList::selected).toBool());
  EXPECT_EQ(rows.data(rows.index(0), RunRowList::date).toString(), "2 min. ago");

  rows.follow({row(second, "1 hr. ago")});  // a filter left one run
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(rows.rowCount(), 1);
  EXPECT_EQ(rows.runIdAt(1), QString());
  rows.follow({});
  EXPECT_EQ(rows.rowCount(), 0);
}

}  // namespace
}  // namespace quarnel::ui::qt

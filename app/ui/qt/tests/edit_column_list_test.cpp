// The edit columns' list as panels close and open: a panel that stays is never closed and made
// anew, also when a panel before it closes (the template's column, leaving the instance columns
// opened from it), and each panel's position follows its place in the row.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <vector>

#include "app/ui/qt/editor/editor_edit_columns_model.hpp"

namespace quarnel::ui::qt {
namespace {

// The key doubles as the title, and whatever is not set here keeps the row's default, so two
// panels made with the same arguments differ only in what a test changes afterwards.
EditColumnList::Row panel(const char* key, const char* mode) {
  EditColumnList::Row row;
  row.key = key;
  row.mode = mode;
  row.title = key;
  return row;
}

QStringList keys(const EditColumnList& list) {
  QStringList out;
  for (int i = 0; i < list.rowCount(); ++i) out << list.data(list.index(i), EditColumnList::key).toString();
  return out;
}

// How many rows the signals of `spy` (rowsInserted or rowsRemoved) name in all.
int rowsIn(const QSignalSpy& spy) {
  int rows = 0;
  // Both signals carry (parent, first, last) with last inclusive, hence the + 1: rows 0 to 1
  // removed by one signal count 2, the same as two signals of one row each. The tests so don't
  // depend on how the list groups its changes.
  for (const auto& arguments : spy) rows += arguments.at(2).toInt() - arguments.at(1).toInt() + 1;
  return rows;
}

// The list is declared first because the tester and the spies attach to it as they are
// constructed; it also outlives them. The tester aborts the run if the list's signals and its rows
// ever disagree.
struct EditColumnListTest : ::testing::Test {
  EditColumnList list;
  QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Fatal};
  QSignalSpy resets{&list, &QAbstractItemModel::modelReset};
  QSignalSpy inserts{&list, &QAbstractItemModel::rowsInserted};
  QSignalSpy removals{&list, &QAbstractItemModel::rowsRemoved};
  // Resets are left out on purpose: their count covers the whole test, the setup calls included.
  void clearSpies() {
    inserts.clear();
    removals.clear();
  }
};

TEST_F(EditColumnListTest, PanelsThatStayAreNeitherClosedNorOpenedAgain) {
  struct Case {
    const char* what;
    std::vector<const char*> before, after;
    int removed, inserted;
  };
  for (const auto& c : std::vector<Case>{
           {"the template's column closes before the instance opened from it", {"T", "A"}, {"A"}, 1, 0},
           {"the template's column and the first instance close", {"T", "A", "B"}, {"B"}, 2, 0},
           {"a nested instance opens at the end", {"T", "A"}, {"T", "A", "B"}, 0, 1},
           {"the row is cut after the first instance", {"A", "B", "C"}, {"A"}, 2, 0},
           {"a template's column opens before open instances", {"A"}, {"T", "A"}, 0, 1},
       }) {
    std::vector<EditColumnList::Row> before, after;
    for (const char* key : c.before) before.push_back(panel(key, key[0] == 'T' ? "template" : "instance"));
    for (const char* key : c.after) after.push_back(panel(key, key[0] == 'T' ? "template" : "instance"));
    // Emptying the list first keeps a panel of the previous case, such as "A", from counting as
    // one that stays. The spies are cleared only after the starting row is in place.
    list.follow({});
    list.follow(before);
    clearSpies();
    list.follow(after);
    QStringList want;
    for (const char* key : c.after) want << key;
    EXPECT_EQ(keys(list), want) << c.what;
    EXPECT_EQ(rowsIn(removals), c.removed) << c.what;
    EXPECT_EQ(rowsIn(inserts), c.inserted) << c.what;
    EXPECT_EQ(resets.count(), 0) << c.what;
    for (int i = 0; i < list.rowCount(); ++i)
      EXPECT_EQ(list.data(list.index(i), EditColumnList::position).toInt(), i) << c.what;
  }
}

TEST_F(EditColumnListTest, APanelThatStaysTakesItsNewPositionAndContent) {
  list.follow({panel("T", "template"), panel("A", "instance")});
  QSignalSpy changes{&list, &QAbstractItemModel::dataChanged};
  auto renamed = panel("A", "instance");
  // "A" moves from row 1 to row 0 and changes its content in the same call, so its position and
  // its flag must both be refreshed.
  renamed.modified = true;
  list.follow({renamed});
  ASSERT_EQ(list.rowCount(), 1);
  EXPECT_TRUE(list.data(list.index(0), EditColumnList::modified).toBool());
  EXPECT_EQ(list.data(list.index(0), EditColumnList::position).toInt(), 0);
  EXPECT_GE(changes.count(), 1);
}

// With the order swapped neither panel is kept: both rows go and both come back, 2 removed and 2
// inserted.
TEST_F(EditColumnListTest, PanelsInAnotherOrderCloseAndOpenAnew) {
  list.follow({panel("A", "instance"), panel("B", "instance")});
  clearSpies();
  list.follow({panel("B", "instance"), panel("A", "instance")});
  EXPECT_EQ(keys(list), (QStringList{"B", "A"}));
  EXPECT_EQ(rowsIn(removals), 2);
  EXPECT_EQ(rowsIn(inserts), 2);
}

}  // namespace
}  // namespace quarnel::ui::qt

// A test's step rows brought up to date after its steps are reordered, nested, grown or
// shrunk: the model reports the change as moves, insertions and removals that keep Qt's model
// contract, and never as a reset, which would rebuild the row a drag is holding.
#include "app/ui/qt/editor/editor_columns_model.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>

#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::ui::qt {
namespace {

model::ToolboxItemPtr step(const std::string& title) {
  return model::ToolboxItem::make(title, std::make_shared<model::TapInteraction>());
}

// The rows as "title" for a root and "  title" for a child, in order.
QStringList titles(const StepRowsModel& rows) {
  QStringList out;
  for (int i = 0; i < rows.rowCount(); ++i) {
    auto at = rows.index(i);
    out << (rows.data(at, StepRowsModel::isChildRole).toBool() ? "  " : "") + rows.data(at, StepRowsModel::titleRole).toString();
  }
  return out;
}

struct StepRowsModelTest : ::testing::Test {
  testing::ManualExecutor main;
  StepRowsModel rows{main, nullptr};
  QAbstractItemModelTester tester{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
  QSignalSpy resets{&rows, &QAbstractItemModel::modelReset};
  QSignalSpy moves{&rows, &QAbstractItemModel::rowsMoved};
  model::ToolboxItemPtr a = step("A"), b = step("B"), c = step("C"), d = step("D"), e = step("E");
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Checkout", {a, b, c, d}, 0);
};

TEST_F(StepRowsModelTest, ReshapesTheSameTestsStepsWithoutAReset) {
  rows.show(test);
  ASSERT_EQ(resets.count(), 1);
  struct Case {
    const char* what;
    std::function<void()> change;
    QStringList expected;
  } cases[] = {
      {"moved down", [&] { test->setToolboxItems({b, c, a, d}); }, {"B", "C", "A", "D"}},
      {"moved up", [&] { test->setToolboxItems({d, b, c, a}); }, {"D", "B", "C", "A"}},
      {"a gap opened", [&] { test->setToolboxItems({d, e, b, c, a}); }, {"D", "E", "B", "C", "A"}},
      {"the gap closed", [&] { test->setToolboxItems({d, b, c, a}); }, {"D", "B", "C", "A"}},
      {"nested", [&] { b->setChildren({c}); test->setToolboxItems({d, b, a}); }, {"D", "B", "  C", "A"}},
      {"children swapped", [&] { b->setChildren({a, c}); test->setToolboxItems({d, b}); }, {"D", "B", "  A", "  C"}},
      {"emptied", [&] { test->setToolboxItems({}); }, {}},
      {"filled again", [&] { b->setChildren({}); test->setToolboxItems({a, b, c}); }, {"A", "B", "C"}},
  };
  for (const auto& kase : cases) {
    kase.change();
    rows.show(test);
    EXPECT_EQ(titles(rows), kase.expected) << kase.what;
  }
  EXPECT_EQ(resets.count(), 1);
  EXPECT_GT(moves.count(), 0);
}

TEST_F(StepRowsModelTest, RowIndexFollowsAMovedStep) {
  rows.show(test);
  test->setToolboxItems({d, a, b, c});
  rows.show(test);
  EXPECT_EQ(rows.data(rows.index(0), StepRowsModel::rowIndexRole).toInt(), 0);
  EXPECT_EQ(rows.data(rows.index(1), StepRowsModel::titleRole).toString(), "A");
  EXPECT_EQ(rows.data(rows.index(1), StepRowsModel::rowIndexRole).toInt(), 1);
}

TEST_F(StepRowsModelTest, AnotherTestResetsTheRows) {
  rows.show(test);
  rows.show(model::Test::make(base::Uuid::random(), "Log in", {e}, 1));
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(titles(rows), QStringList{"E"});
}

// A column nobody has drawn builds its rows at the first read, from what it was last shown
// and as the steps stand then; from there on it follows its steps as any other.
TEST(StepRowsModelUnread, BuildsTheLastShownStepsAtTheFirstRead) {
  testing::ManualExecutor main;
  StepRowsModel rows{main, nullptr};
  QSignalSpy resets{&rows, &QAbstractItemModel::modelReset};
  auto a = step("A"), b = step("B");
  rows.show(model::Test::make(base::Uuid::random(), "Checkout", {a}, 0));
  auto later = model::Test::make(base::Uuid::random(), "Log in", {a, b}, 1);
  rows.show(later);
  b->setTitle("B edited");
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(titles(rows), (QStringList{"A", "B edited"}));
  QAbstractItemModelTester tester{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
  QSignalSpy changed{&rows, &QAbstractItemModel::dataChanged};
  a->setTitle("A edited");
  main.runDue();
  EXPECT_EQ(changed.count(), 1);
  later->setToolboxItems({b});
  rows.show(later);
  EXPECT_EQ(titles(rows), QStringList{"B edited"});
}

}  // namespace
}  // namespace quarnel::ui::qt

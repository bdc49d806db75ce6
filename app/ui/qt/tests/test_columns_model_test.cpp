// The strip's columns brought up to date as its tests change (a run starting and ending, a
// nested test taking over, a healing test coming, a reorder): the model reports the change as
// removals, moves and insertions under Qt's model tester, never as a reset, and a column that
// stays keeps its own step model, so its view stays too and glides to its new place. Only a
// list that keeps no column resets.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <map>
#include <vector>

#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/ui/qt/editor/editor_columns_model.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::ui::qt {
namespace {

model::TestPtr testNamed(const std::string& name, int index) {
  auto step = model::ToolboxItem::make("TAP", std::make_shared<model::TapInteraction>());
  return model::Test::make(base::Uuid::random(), name, {step}, index);
}

QStringList names(const TestColumnsModel& columns) {
  QStringList out;
  for (int i = 0; i < columns.rowCount(); ++i) out << columns.data(columns.index(i), TestColumnsModel::nameRole).toString();
  return out;
}

struct TestColumnsModelTest : ::testing::Test {
  testing::ManualExecutor main;
  TestColumnsModel columns{main, nullptr};
  QAbstractItemModelTester tester{&columns, QAbstractItemModelTester::FailureReportingMode::Fatal};
  QSignalSpy resets{&columns, &QAbstractItemModel::modelReset};
  QSignalSpy moves{&columns, &QAbstractItemModel::rowsMoved};
  QSignalSpy inserts{&columns, &QAbstractItemModel::rowsInserted};
  QSignalSpy removals{&columns, &QAbstractItemModel::rowsRemoved};
  model::TestPtr login = testNamed("Log in", 0), checkout = testNamed("Checkout", 1), search = testNamed("Search", 2),
                 profile = testNamed("Profile", 3);
  const model::Test* runningTest = nullptr;

  void show(const std::vector<model::TestPtr>& tests) {
    columns.show(
        tests, [](const model::Test&) { return false; },
        [this](const model::Test& test) { return &test == runningTest; });
  }
  // Each listed test's step model, by name.
  std::map<QString, StepRowsModel*> stepModels() const {
    std::map<QString, StepRowsModel*> out;
    for (int i = 0; i < columns.rowCount(); ++i) {
      auto at = columns.index(i);
      out[at.data(TestColumnsModel::nameRole).toString()] =
          qobject_cast<StepRowsModel*>(at.data(TestColumnsModel::stepsRole).value<QObject*>());
    }
    return out;
  }
};

TEST_F(TestColumnsModelTest, ReshapesTheStripKeepingTheColumnsThatStay) {
  show({login, checkout, search, profile});
  struct Case {
    const char* what;
    std::vector<model::TestPtr> tests;
    QStringList expected;
  } cases[] = {
      {"a run starts: its test alone", {checkout}, {"Checkout"}},
      {"a nested test enters", {checkout, search}, {"Checkout", "Search"}},
      {"the healing test comes last", {checkout, search, profile}, {"Checkout", "Search", "Profile"}},
      {"another nested test takes over", {checkout, login, profile}, {"Checkout", "Log in", "Profile"}},
      {"the run ends", {login, checkout, search, profile}, {"Log in", "Checkout", "Search", "Profile"}},
      {"the tests reordered", {profile, login, search, checkout}, {"Profile", "Log in", "Search", "Checkout"}},
      {"a test that runs itself", {checkout, checkout}, {"Checkout", "Checkout"}},
      {"back from it", {checkout}, {"Checkout"}},
      {"the filter cleared", {login, checkout}, {"Log in", "Checkout"}},
  };
  ASSERT_EQ(resets.count(), 1) << "the first fill";
  for (const auto& kase : cases) {
    SCOPED_TRACE(kase.what);
    const auto before = stepModels();
    const auto namesBefore = names(columns);
    show(kase.tests);
    EXPECT_EQ(names(columns), kase.expected);
    // A test listed once before and after is the column that stayed.
    for (const auto& [name, steps] : stepModels()) {
      EXPECT_NE(steps, nullptr) << name.toStdString();
      if (namesBefore.count(name) == 1 && kase.expected.count(name) == 1) EXPECT_EQ(steps, before.at(name)) << name.toStdString();
    }
  }
  EXPECT_EQ(resets.count(), 1);
  EXPECT_GT(moves.count(), 0);
  EXPECT_GT(inserts.count(), 0);
  EXPECT_GT(removals.count(), 0);
}

TEST_F(TestColumnsModelTest, AListThatKeepsNoColumnResets) {
  show({login, checkout});
  for (const auto& tests : std::vector<std::vector<model::TestPtr>>{{search}, {}, {login, profile}}) {
    const int before = resets.count();
    show(tests);
    EXPECT_EQ(resets.count(), before + 1);
    EXPECT_EQ(columns.rowCount(), static_cast<int>(tests.size()));
  }
  EXPECT_EQ(moves.count() + inserts.count() + removals.count(), 0);
}

// A column that stays hears its own changes: the header of the test that starts running, and
// the steps of a test moved to another place.
TEST_F(TestColumnsModelTest, AKeptColumnFollowsItsTestAfterTheReshape) {
  show({login, checkout});
  QSignalSpy changed{&columns, &QAbstractItemModel::dataChanged};
  runningTest = checkout.get();
  show({checkout});
  ASSERT_EQ(changed.count(), 1);
  EXPECT_TRUE(columns.data(columns.index(0), TestColumnsModel::isRunningRole).toBool());
  runningTest = nullptr;
  show({search, login, checkout});
  EXPECT_FALSE(columns.data(columns.index(2), TestColumnsModel::isRunningRole).toBool());
  auto* rows = columns.stepsOf(QString::fromStdString(checkout->id().string()));
  ASSERT_EQ(rows->count(), 1);
  checkout->setToolboxItems({});
  main.runDue();
  EXPECT_EQ(rows->count(), 0);
  login->setName("Sign in");
  main.runDue();
  EXPECT_EQ(columns.data(columns.index(1), TestColumnsModel::nameRole).toString(), "Sign in");
}

}  // namespace
}  // namespace quarnel::ui::qt

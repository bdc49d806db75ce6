/*
 * Exercises the cost views as plain values, without drawing anything: amounts become text, a set
 * of figures goes into a section object, and the boxes, rows and texts it returns are compared.
 * The dashboard tests go further and drive a view model whose work waits on a manual executor, so
 * a test decides with `runDue` when a load happens and can look at the state before and after it.
 * Their figures come from a fixture member that the injected computation reads when it is called.
 */
#include <gtest/gtest.h>

#include "app/costs/cost_dashboard.hpp"
#include "app/costs/cost_sections.hpp"
#include "app/costs/credits_text.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::costs {
namespace {

using history::testing::uuidNumber;

// Both separators are commas for 1234.5 in de_DE: the first is the forced grouping mark, the
// second the locale's own decimal mark, giving "1,234,500". The same locale leaves 999.5 with a
// full stop, because amounts under 1000 do not go through the locale's format.
TEST(CreditsTextTest, FixedBelowAThousandGroupedFromAThousand) {
  struct Case {
    double credits;
    const char* locale;
    const char* text;
  };
  const Case cases[] = {
      {0, "en_US", "0.000 credits"},
      {-3.25, "en_US", "-3.250 credits"},
      {2, "en_US", "2.000 credits"},
      {999.9994, "en_US", "999.999 credits"},
      // Still below the threshold: the fixed form rounds up without a separator.
      {999.9996, "en_US", "1000.000 credits"},
      {1000, "en_US", "1,000.000 credits"},
      {1234567.5, "en_US", "1,234,567.500 credits"},
      // The grouping separator is forced; the decimal separator stays the locale's.
      {1234.5, "de_DE", "1,234,500 credits"},
      {1234.5, "fr_FR", "1,234,500 credits"},
      {999.5, "de_DE", "999.500 credits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(creditsText(c.credits, c.locale), c.text);
  }
}

// The symbol lookup ignores case, and a type without a symbol of its own, the empty one included,
// falls back to "circle".
TEST(CostSectionRulesTest, SymbolsCapitalisationAndOrder) {
  const std::pair<const char*, const char*> symbols[] = {
      {"Tap", "hand.tap"},      {"TAP", "hand.tap"},           {"VisualAssert", "eye"},
      {"WaitToLoad", "hourglass"}, {"SelfHealing", "cross.case.fill"}, {"Unattributed", "questionmark.circle"},
      {"RunTest", "circle"},    {"", "circle"},
  };
  for (const auto& [type, symbol] : symbols) EXPECT_EQ(interactionTypeSymbol(type), symbol) << type;
  // Each word keeps only its first letter as a capital and the rest is lowered, so the inner
  // capital of "VisualAssert" is lost. Row titles expected further down depend on this.
  EXPECT_EQ(capitalizedWords("VisualAssert"), "Visualassert");
  EXPECT_EQ(capitalizedWords("selfHealing two"), "Selfhealing Two");
  auto ordered = descendingByAmount({{"a", 0.5}, {"b", 2.25}, {"c", 1.0}});
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].first, "b");
  EXPECT_EQ(ordered[2].first, "a");
  EXPECT_EQ(averageCreditsText(2.25), "2.250 credits avg");
  // Both expected widths are a twelfth of the icon size: 12 gives 1.0 and 18 gives 1.5.
  EXPECT_DOUBLE_EQ(CoinsIcon{12}.lineWidth(), 1.0);
  EXPECT_DOUBLE_EQ(CoinsIcon{18}.lineWidth(), 1.5);
}

// Returned by value, so a test can empty a list or zero the run count without touching the others.
// The last number of each interaction is its request count, and the healing records are kept apart
// from the ordinary steps, with a total of their own.
TestCostAnalytics testFigures() {
  TestCostAnalytics figures;
  figures.runsAnalyzed = 4;
  figures.averageCreditsPerRun = 1500;
  figures.lastRunInteractions = {{uuidNumber(1), "Tap (Pay)", "Tap", 0.5, 1}, {uuidNumber(2), "Input", "Input", 2, 2}};
  figures.lastRunSelfHealingInteractions = {{uuidNumber(3), "Self-healing after step 1: Tap (Pay)", "SelfHealing", 0.75, 3}};
  figures.lastRunSelfHealingTotalCredits = 0.75;
  figures.creditsByInteractionType = {{"Tap", 0.5}, {"VisualAssert", 2.25}, {"Input", 1.0}};
  return figures;
}

TEST(CostAnalyticsSectionTest, FiguresShowAsStatBoxesRowsAndAverages) {
  CostAnalyticsSection section(testFigures(), "en_US");
  EXPECT_FALSE(section.emptyText());
  auto boxes = section.statBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The average of 1500 is past the threshold, so the box shows the grouped form.
  EXPECT_EQ(boxes[0].value, "1,500.000 credits");
  EXPECT_TRUE(boxes[0].drawsCoinGlyph());
  EXPECT_EQ(boxes[1].value, "4");
  EXPECT_FALSE(boxes[1].drawsCoinGlyph());

  // The last run's rows keep the order in which the figures list them; they are not sorted by
  // credits, since Tap with 0.5 stays ahead of Input with 2.
  auto rows = section.lastRunRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].symbol, "hand.tap");
  EXPECT_FALSE(rows[0].requestCount);  // one request shows no count
  EXPECT_EQ(rows[1].requestCount, "2 req");
  EXPECT_EQ(rows[1].value, "2.000 credits");
  EXPECT_EQ(rows[0].titleLineLimit, 1);

  auto healing = section.selfHealingRows();
  ASSERT_EQ(healing.size(), 1u);
  EXPECT_EQ(healing[0].symbol, "cross.case.fill");
  EXPECT_EQ(healing[0].valueColour, cost_colours::mint);
  // A healing title carries a whole step title inside it, and its row is allowed two lines where
  // an ordinary step gets one.
  EXPECT_EQ(healing[0].titleLineLimit, 2);
  EXPECT_EQ(section.selfHealingTotalText(), "0.750 credits");

  // Averages are sorted by amount, whatever order they were given in: VisualAssert 2.25, Input
  // 1.0, Tap 0.5.
  auto averages = section.averageRows();
  ASSERT_EQ(averages.size(), 3u);
  EXPECT_EQ(averages[0].title, "Visualassert");
  EXPECT_EQ(averages[0].value, "2.250 credits avg");
  EXPECT_EQ(averages[1].value, "1.000 credits avg");
  EXPECT_EQ(averages[2].value, "0.500 credits avg");
}

// The run count alone decides between the empty text and the blocks. Once there are runs, each
// list decides about its own block.
TEST(CostAnalyticsSectionTest, NoRunsShowOnlyTheEmptyTextAndEmptyListsDropTheirBlocks) {
  auto figures = testFigures();
  figures.runsAnalyzed = 0;  // lists that are not empty stay hidden
  CostAnalyticsSection empty(figures);
  EXPECT_EQ(empty.emptyText(), "No cost data yet. Run tests to collect data.");
  EXPECT_TRUE(empty.statBoxes().empty());
  EXPECT_TRUE(empty.lastRunRows().empty());
  EXPECT_TRUE(empty.selfHealingRows().empty());
  EXPECT_FALSE(empty.selfHealingTotalText());
  EXPECT_TRUE(empty.averageRows().empty());
  EXPECT_TRUE(CostAnalyticsSection(TestCostAnalytics::empty()).emptyText());

  // The healing total in the figures is still 0.75 here. Its text disappears because the list it
  // belongs to is empty, not because the amount is zero.
  figures = testFigures();
  figures.lastRunInteractions.clear();
  figures.lastRunSelfHealingInteractions.clear();
  CostAnalyticsSection averagesOnly(figures);
  EXPECT_EQ(averagesOnly.statBoxes().size(), 2u);
  EXPECT_TRUE(averagesOnly.lastRunRows().empty());
  EXPECT_FALSE(averagesOnly.selfHealingTotalText());
  EXPECT_EQ(averagesOnly.averageRows().size(), 3u);
}

TEST(SuiteCostAnalyticsSectionTest, TestsAreListedByCreditsAndTheTypeAveragesNeverShow) {
  // In order: 12.5 credits in total, 5 runs, 2.5 per run (12.5 / 5), credits by test, and averages
  // by type. The boxes show the average before the run count, so "5" is expected in the third box.
  SuiteCostAnalytics figures{12.5, 5, 2.5, {{"Login", 2.5}, {"Checkout", 10.0}}, {{"Tap", 1.0}}};
  SuiteCostAnalyticsSection section(figures, "en_US");
  auto boxes = section.statBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].value, "12.500 credits");
  EXPECT_EQ(boxes[1].icon, "divide.circle");
  EXPECT_EQ(boxes[2].value, "5");
  // Checkout with 10.0 comes before Login with 2.5, although Login is given first.
  auto rows = section.testRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].title, "Checkout");
  EXPECT_EQ(rows[0].symbol, "testtube.2");

  SuiteCostAnalyticsSection empty(SuiteCostAnalytics::empty());
  EXPECT_EQ(empty.emptyText(), "No credit data yet. Run tests to collect data.");
  EXPECT_TRUE(empty.statBoxes().empty());
  EXPECT_TRUE(empty.testRows().empty());
}

// Supplies the dashboard with a hand-driven executor, a clock that stands still and figures the
// test can edit.
class CostDashboardTest : public ::testing::Test {
 protected:
  // The computation captures the fixture and copies `figures` when it is called, so a change made
  // before the queued work runs is still seen. It also counts its calls.
  GlobalCostDashboardViewModel::Dependencies dependencies() {
    return {&executor, clock, [this] {
              ++computations;
              return figures;
            }};
  }

  quarnel::testing::ManualExecutor executor;
  std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(base::dateFromUnixSeconds(1'780'000'000));
  GlobalCostAnalytics figures;
  int computations = 0;
};

TEST_F(CostDashboardTest, OpeningStartsEmptyThenLoadsAndShowsTheFigures) {
  figures.testExecutionCredits24h = 2;
  figures.testExecutionCreditsAllTime = 40;
  // Project i has i credits, so the expected order runs from "Project 11" down to "Project 0". A
  // project with zero credits keeps its row.
  for (int i = 0; i < 12; ++i) figures.testExecutionByProject["Project " + std::to_string(i)] = i;
  // Seven types with 7.0 down to 1.0 credits, of which the section shows the first five; the last
  // one shown is "Type4" with 3.0.
  for (int i = 0; i < 7; ++i) figures.mostExpensiveInteractionTypes.push_back({"Type" + std::to_string(i), 7.0 - i});
  // Only the label is capitalised for display. The row's id stays the raw type, as the check on
  // "Type4" shows.
  figures.mostExpensiveInteractionTypes[0].type = "SelfHealing";

  std::vector<std::string> tracked;
  bool presented = true;
  CostDashboardModalOverlay overlay(dependencies(), {[&](std::string_view name) { tracked.emplace_back(name); },
                                                     [&] { presented = false; }},
                                    "en_US");
  overlay.onAppear();
  EXPECT_EQ(tracked, std::vector<std::string>{"cost_dashboard"});
  auto& view = overlay.view();
  EXPECT_EQ(view.state(), GlobalCostDashboardView::State::empty);  // before the first task runs
  // Opening only queues the load: the loading flag goes on when the queued task starts, not when
  // the overlay appears.
  EXPECT_FALSE(view.viewModel().isLoading.value());

  std::vector<bool> loading;
  // Subscribing does not report the current value, otherwise the collected list would begin with
  // the false checked just above.
  auto watch = view.viewModel().isLoading.subscribe([&](bool value) { loading.push_back(value); });
  executor.runDue();
  EXPECT_EQ(loading, (std::vector<bool>{true, false}));
  EXPECT_EQ(view.state(), GlobalCostDashboardView::State::figures);
  EXPECT_EQ(view.viewModel().lastRefreshed.value(), clock->now());
  EXPECT_EQ(view.legendText(), "Test Execution: 2.000 credits");
  EXPECT_EQ(view.summaryCards()[3].credits, "40.000 credits");

  auto sections = view.breakdownSections();
  ASSERT_EQ(sections.size(), 2u);
  ASSERT_EQ(sections[0].rows.size(), 12u);
  EXPECT_EQ(sections[0].rows[0].label, "Project 11");
  EXPECT_EQ(sections[0].rows[11].label, "Project 0");
  ASSERT_EQ(sections[1].rows.size(), 5u);
  EXPECT_EQ(sections[1].rows[0].label, "Selfhealing");
  EXPECT_EQ(sections[1].rows[4].id, "Type4");

  overlay.tapBackdrop();
  EXPECT_FALSE(presented);
  // Set back to true so that the close button is seen to dismiss by itself; the backdrop and the
  // button reach the same callback.
  presented = true;
  view.pressClose();
  EXPECT_FALSE(presented);
}

TEST_F(CostDashboardTest, AZeroTotalShowsTheEmptyStateAndTwoRefreshesLeaveTheSecondsFigures) {
  figures.testExecutionCredits24h = 5;  // other figures do not count without an all-time total
  auto model = GlobalCostDashboardViewModel::make(dependencies());
  GlobalCostDashboardView view(model, {});
  executor.runDue();
  EXPECT_EQ(view.state(), GlobalCostDashboardView::State::empty);
  EXPECT_TRUE(view.breakdownSections().empty());

  // Each computation reports its own number as the all-time total.
  figures.testExecutionCreditsAllTime = 0;
  // A copy of the fixture's dependencies with only the computation replaced, so each result can be
  // told from the one before.
  auto numbered = dependencies();
  numbered.globalAnalytics = [this] {
    GlobalCostAnalytics out;
    out.testExecutionCreditsAllTime = ++computations;
    return out;
  };
  // The first model has already raised the counter, so it starts again from zero.
  computations = 0;
  // Creating the model queues its first load, and `runDue` completes it as computation 1. The two
  // refreshes that follow are computations 2 and 3, which is why the last published total must be
  // 3.0.
  auto counted = GlobalCostDashboardViewModel::make(numbered);
  executor.runDue();
  counted->refresh();
  // Unlike the first load, a refresh turns the flag on at once, before the executor runs anything.
  EXPECT_TRUE(counted->isLoading.value());
  counted->refresh();
  // Subscribed after both refreshes, when the flag is already on, so only its changes during
  // `runDue` are collected.
  std::vector<bool> loading;
  auto watch = counted->isLoading.subscribe([&](bool value) { loading.push_back(value); });
  executor.runDue();
  EXPECT_EQ(computations, 3);
  EXPECT_EQ(loading, std::vector<bool>{false});  // off once the first has published, and stays off
  EXPECT_DOUBLE_EQ(counted->analytics.value().testExecutionCreditsAllTime, 3.0);

  // A queued computation keeps the model alive after the view went away.
  model->refresh();
  // Watches the model without owning it. The test then gives up its own pointer, and the view's
  // ends with the inner block, which leaves the queued task as the last owner.
  std::weak_ptr<GlobalCostDashboardViewModel> weak = model;
  model.reset();
  {
    GlobalCostDashboardView gone = std::move(view);
  }
  EXPECT_FALSE(weak.expired());
  // Running the task releases that last reference, so the model must be gone right afterwards.
  executor.runDue();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace quarnel::costs

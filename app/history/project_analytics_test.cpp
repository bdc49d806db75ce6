/*
 * Checks the project-wide analytics panel, the run history panel, the local time and duration
 * texts and the healing incident rows through the values they hand to a view. Runs are saved under
 * a temporary home before onAppear() or load() reads them. The healing rows work without storage:
 * lambdas act as the promotion services and share local variables with the test, so one call can
 * change the answer of the next.
 */
#include <gtest/gtest.h>

#include "app/history/aggregate_analytics.hpp"
#include "app/history/healing_incident_row.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/relative_time_text.hpp"
#include "app/history/run_history_panel.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::history {
namespace {

namespace fs = std::filesystem;
using testing::at;
using testing::minutesAfter;
using S = TestRunStatus;

// home has to be declared before project, whose path is built from home.root().
class ProjectAnalyticsTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  HistoryStorage storage;
  base::Date start = at("2026-03-04T05:00:00Z");

  // The random id gives each test a run folder of its own, even if two tests had the same name.
  static model::TestPtr test(const std::string& name) { return model::Test::make(base::Uuid::random(), name, {}, 0); }
  void save(const model::TestPtr& t, S status, int minute, double duration = 10) {
    storage.saveRun(testing::run(t->id(), status, minutesAfter(start, minute), duration), project);
  }
};

TEST_F(ProjectAnalyticsTest, AnEmptyProjectShowsZerosAndEmptyStates) {
  auto a = test("A");
  std::vector<std::string> tracked;
  AggregateAnalyticsPanel panel({a}, project, [&] { return start; }, {{}, {}, {}, [&](std::string_view s) { tracked.emplace_back(s); }});
  panel.onAppear();
  EXPECT_EQ(tracked, std::vector<std::string>{"aggregate_analytics"});
  // The label has no singular form, so one test still reads "1 tests".
  EXPECT_EQ(panel.subtitle(), "1 tests");
  auto cards = panel.cards();
  EXPECT_EQ(cards[0].value, "0");
  EXPECT_EQ(cards[1].value, "0%");
  EXPECT_EQ(cards[1].colour, "red");
  EXPECT_EQ(cards[2].colour, "green");
  EXPECT_EQ(cards[3].value, "0s");
  // The fourth pill counts the tests without runs, here the only one.
  EXPECT_EQ(panel.pills()[3].count, 1);
  EXPECT_EQ(panel.passRateEmptyText(), "No test run data available");
  EXPECT_EQ(panel.recentEmptyText(), "No recent test runs");
}

TEST_F(ProjectAnalyticsTest, TwoPassRateDefinitionsAndTheHealthClasses) {
  auto healthy = test("Healthy"), cancelled = test("Only cancelled"), corrupt = test("Corrupt"), edge = test("Edge");
  // Three passes and a cancelled run separate the two rates. Health leaves the cancelled run out
  // and sees 3/3; with it the rate would be 0.75, below the 0.8 that healthy needs.
  for (int i = 0; i < 3; ++i) save(healthy, S::passed, i);
  save(healthy, S::cancelled, 3);
  save(cancelled, S::cancelled, 4);
  // No run was saved for this test, so its folder has to be made before the file can be written.
  // The content is valid JSON whose element is a number instead of a run; the test then counts as
  // having no data and gets no entry in the stats.
  fs::create_directories(HistoryStorage::testFolder(corrupt->id(), project));
  base::writeFileAtomically(HistoryStorage::runsFile(corrupt->id(), project), "[1]");
  // Exactly 0.5 over the counted runs: needs attention.
  save(edge, S::passed, 5);
  save(edge, S::failed, 6);
  save(edge, S::warning, 7, 70);
  save(edge, S::passed, 8);

  AggregateAnalyticsViewModel model({healthy, cancelled, corrupt, edge}, project);
  model.load();
  // Four runs of healthy, one of cancelled and four of edge; the unreadable file adds none. Three
  // passes and two passes make the 5 of the overall rate.
  EXPECT_EQ(model.totalRuns.value(), 9);
  EXPECT_DOUBLE_EQ(model.overallPassRate.value(), 5.0 / 9.0);  // warning and cancelled in the denominator
  EXPECT_EQ(model.healthyTests.value(), 1);
  EXPECT_EQ(model.failingTests.value(), 1);  // only cancelled runs: analytics rate 0
  EXPECT_EQ(model.needsAttentionTests.value(), 1);
  EXPECT_EQ(model.noDataTests.value(), 1);
  // The sum of the failing test and the one that needs attention; the test without data is not
  // included.
  EXPECT_EQ(model.testsNeedingAttention.value(), 2);
  const auto& stats = model.testStats.value();
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_DOUBLE_EQ(stats[0].passRate, 0.75);  // the stat divides by every stored run
  EXPECT_EQ(stats[1].testName, "Only cancelled");
  // The durations add up to 40 + 10 + 100 = 150 s over 9 runs, about 16.7, which is rounded up to
  // 17 and not cut to 16.
  EXPECT_EQ(model.formattedAverageDuration(), "17s");

  struct Case {
    double rate;
    HealthClass want;
  };
  for (auto [rate, want] : std::vector<Case>{{0.8, HealthClass::healthy}, {0.5, HealthClass::needsAttention}, {0.4999, HealthClass::failing}}) {
    TestAnalytics analytics;
    // A run count above zero is needed here so that the rate decides the class and not the lack of
    // data.
    analytics.totalRuns = 1;
    analytics.passRate = rate;
    EXPECT_EQ(healthClass(analytics), want) << rate;
  }
}

TEST_F(ProjectAnalyticsTest, RecentRunsAreTheTwentyNewestAndPanelShowsTen) {
  auto a = test("A"), b = test("B");
  // A has runs at minutes 0 to 12 and B at 0 to 11, 25 in all, so the limit of 20 cuts off the
  // oldest. A's minute 12 comes first, then the two runs of minute 11, A's and B's.
  for (int i = 0; i < 13; ++i) save(a, S::passed, i);
  for (int i = 0; i < 12; ++i) save(b, S::failed, i);
  // At minute 100 this run is newer than the others, so it would take the first place if it were
  // read.
  auto stray = testing::run(base::Uuid::random(), S::passed, minutesAfter(start, 100));
  stray.testId = base::Uuid::random();
  storage.saveRun(stray, project);  // a run file of a test not in the list is not read
  AggregateAnalyticsPanel panel({a, b}, project, [&] { return minutesAfter(start, 60); }, {});
  panel.onAppear();
  const auto& recent = panel.viewModel().recentRuns.value();
  ASSERT_EQ(recent.size(), 20u);
  // Equal timestamps keep the order of the tests: A's run before B's.
  EXPECT_EQ(recent[0].testName, "A");
  EXPECT_EQ(recent[1].testName, "A");
  EXPECT_EQ(recent[2].testName, "B");
  EXPECT_EQ(panel.recentRows().size(), 10u);
  auto rows = panel.passRateRows();
  // The lowest pass rate comes first: B with 0 of 12 stands before A with 13 of 13, against the
  // order of the list.
  EXPECT_EQ(rows[0].testName, "B");
  // The form is chosen before rounding: 59.7 is under a minute, so it takes the seconds form and
  // rounds to "60s". From 60 on the seconds are cut instead, and 125.9 gives "2:05".
  EXPECT_EQ(recentRunDurationText(59.7), "60s");
  EXPECT_EQ(recentRunDurationText(60), "1:00");
  EXPECT_EQ(recentRunDurationText(125.9), "2:05");
  EXPECT_EQ(passRateColourName(0.9), "green");
  EXPECT_EQ(passRateColourName(0.7), "orange");
}

TEST_F(ProjectAnalyticsTest, RunHistoryPanelRowsStepsAndFilters) {
  auto t = test("Checkout");
  auto record = testing::run(t->id(), S::failed, minutesAfter(start, 0), 75 * 60 + 5);
  record.platform = TargetPlatform::android;
  record.captureSessionId = base::Uuid::random();
  // One step each passed, healed and failed. The healed one is not counted as passed, so both the
  // row and the summary say 1 of 3. Step indexes start at 0, which makes the last one "Step 3" in
  // its title.
  record.stepResults = {StepResult{base::Uuid::random(), 0, "Tap", "Buy", StepStatus::passed, 1, std::nullopt, false},
                        StepResult{base::Uuid::random(), 1, "Tap", "Pay", StepStatus::healed, 1, std::nullopt, true},
                        StepResult{base::Uuid::random(), 2, "Assert", "Receipt", StepStatus::failed, 1, "missing", false}};
  record.stepResults[0].status = StepStatus::passed;
  storage.saveRun(record, project);
  // One minute newer than the record above, so this run is listed first and selected on appearing.
  // The failed run has to be selected by hand below before its steps can be read.
  save(t, S::passed, 1, 42);

  RunHistoryPanel panel(storage, t, project, [&] { return minutesAfter(start, 2); }, {});
  panel.onAppear();
  EXPECT_EQ(panel.countText(), "2 runs");
  auto rows = panel.runRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].isSelected);
  EXPECT_EQ(rows[0].platformSymbol, "apple.logo");
  EXPECT_EQ(rows[0].duration, "00:42");
  EXPECT_EQ(rows[1].platformSymbol, "cpu");
  EXPECT_EQ(rows[1].duration, "75:05");
  EXPECT_TRUE(rows[1].showsVideoMark);
  EXPECT_EQ(rows[1].passedOfTotal, "1/3");

  panel.viewModel().selectRun(panel.viewModel().runs.value()[1]);
  EXPECT_EQ(panel.stepsSummary(), "1/3 passed");
  auto steps = panel.stepRows();
  EXPECT_EQ(steps[2].title, "Step 3: Assert");
  EXPECT_EQ(steps[2].lineLimit, 7);
  EXPECT_EQ(steps[1].look.symbol, "cross.case.fill");
  panel.viewModel().toggleFailureReason(steps[2].id);
  // The rows are fetched again because steps holds the values from before the toggle. Once
  // expanded, the failure reason has no line limit in place of 7.
  EXPECT_FALSE(panel.stepRows()[2].lineLimit);
  EXPECT_EQ(panel.detailDateText("Australia/Adelaide").value().empty(), false);

  // The choose methods apply the filter at once; no separate load call is needed before reading
  // the count.
  panel.chooseStatus(S::passed);
  EXPECT_EQ(panel.countText(), "1 runs");
  EXPECT_EQ(panel.viewModel().selectedRun.value()->id, record.id);  // kept though filtered out
  // The status filter has to be cleared first. The only Android run failed, so with the passed
  // filter still set the platform choice would leave no runs.
  panel.chooseStatus(std::nullopt);
  panel.choosePlatform(TargetPlatform::android);
  EXPECT_EQ(panel.countText(), "1 runs");
  EXPECT_EQ(RunHistoryPanel::statusChoices().size(), 4u);
  EXPECT_EQ(look(S::cancelled).name, "Cancelled");
}

TEST(LocalTimeTexts, ShortDateAndTimeInAPinnedHalfHourZone) {
  auto instant = at("2026-10-03T16:45:00Z");  // 03:15 on the 4th in Adelaide, just after clocks went forward
  EXPECT_EQ(shortDateTimeText(instant, "Australia/Adelaide", "en_US"), "10/4/26, 3:15\u202fAM");
  EXPECT_EQ(shortDateTimeText(instant, "Asia/Kolkata", "en_US"), "10/3/26, 10:15\u202fPM");
  EXPECT_EQ(mediumDateShortTimeText(instant, "Australia/Adelaide", "en_US"), "Oct 4, 2026, 3:15\u202fAM");
  EXPECT_EQ(positionalDurationText(0), "00:00");
  EXPECT_EQ(positionalDurationText(3700), "61:40");
}

TEST(HealingIncidentRows, TextsAndPromotion) {
  struct Case {
    bool healed;
    int rounds;
    const char* want;
  };
  for (auto [healed, rounds, want] : std::vector<Case>{
           {false, 1, "Recovery exhausted after 1 round"},
           {false, 3, "Recovery exhausted after 3 rounds"},
           {true, 2, "Quarnel recovered this step at run time (2 rounds)"},
           {true, 1, "Quarnel recovered this step at run time (1 round)"},
           {true, 0, "Quarnel recovered this step at run time (0 rounds)"},
       }) {
    // The services are left empty, so the promote button stays hidden even for the healed cases.
    HealingIncidentRow row({0, "Tap Buy", rounds, healed}, {});
    EXPECT_EQ(row.outcomeText(), want);
    EXPECT_EQ(row.title(), "Step 1: Tap Buy");
    EXPECT_FALSE(row.showsPromoteButton());
  }

  bool branchAdded = false;
  std::vector<base::Uuid> saved;
  auto owner = base::Uuid::random();
  // The lambdas capture branchAdded by reference. Once the promotion has set it, the preview
  // answers with an error, as it would for a step that already has branch steps, and the button is
  // gone at the end.
  HealingIncidentRow::Services services{
      [&]() -> base::Expected<PromotionPreview, std::string> {
        if (branchAdded) return base::Unexpected(std::string("That step already has branch steps."));
        return PromotionPreview{"Tap", "Checkout", 2};
      },
      [&]() -> base::Expected<healing::PromotionOutcome, std::string> {
        branchAdded = true;
        return healing::PromotionOutcome{owner, {}, {}, 0};
      },
      [&](const base::Uuid& id) { saved.push_back(id); }};
  HealingIncidentRow row({1, "Tap", 2, true}, services);
  ASSERT_TRUE(row.showsPromoteButton());
  // The preview holds 2 and the message says 3, one more than the number passed in.
  EXPECT_EQ(row.confirmationMessage()->substr(0, 50), "3 recovery steps will be added to step 'Tap' in te");
  row.requestPromotion();
  row.confirmPromotion();
  EXPECT_TRUE(row.promotionSucceeded);
  EXPECT_EQ(saved, std::vector<base::Uuid>{owner});
  EXPECT_FALSE(row.showsPromoteButton());

  // The preview succeeds here and only the promotion itself fails, so the error comes up after
  // confirming.
  HealingIncidentRow failing({1, "Tap", 2, true},
                             {[] { return base::Expected<PromotionPreview, std::string>(PromotionPreview{"Tap", "T", 0}); },
                              [] {
                                return base::Expected<healing::PromotionOutcome, std::string>(base::Unexpected(
                                    std::string("This test is currently running. Try again after the run completes.")));
                              },
                              [&](const base::Uuid& id) { saved.push_back(id); }});
  failing.confirmPromotion();
  EXPECT_TRUE(failing.showPromotionError);
  EXPECT_EQ(failing.promotionErrorMessage, "This test is currently running. Try again after the run completes.");
  EXPECT_EQ(saved.size(), 1u);  // nothing saved on failure
}

}  // namespace
}  // namespace quarnel::history

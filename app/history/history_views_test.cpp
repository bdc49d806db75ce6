/*
 * Checks what the test analytics screen, the run history view model, the report pane and their
 * text helpers give a view to draw. The plain tests pin thresholds, texts and axis marks with
 * fixed numbers. The fixture tests save runs under a temporary home, build a screen or model, load
 * it with onAppear() or loadRuns() and then read its values. Clocks and callbacks go in as
 * lambdas, so relative times and tracked events have exact expected values.
 */
#include <gtest/gtest.h>

#include "app/history/history_storage.hpp"
#include "app/history/run_history_view_model.hpp"
#include "app/history/test_analytics_screen.hpp"
#include "app/history/test_report_pane.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::history {
namespace {

namespace fs = std::filesystem;
using model::RunningStatus;
using testing::at;
using testing::minutesAfter;
using testing::tapStep;

// Member order matters, since members are built from top to bottom: project takes its path from
// home, so home must come first. Destruction runs the other way, which keeps the temporary home
// alive until storage is gone.
class HistoryViewsTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  HistoryStorage storage;
  base::Date start = at("2026-03-04T05:00:00Z");
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Checkout", {}, 0);

  // Stores one run and returns the same record for later comparison. The timestamp is start plus
  // the given minutes, so a larger minute means a newer run whatever the order of the calls. The
  // added steps are default values; they exist to give a run step ids that can be expanded.
  TestRunRecord save(TestRunStatus status, int minute, double duration = 10, int steps = 0) {
    auto record = testing::run(test->id(), status, minutesAfter(start, minute), duration);
    for (int i = 0; i < steps; ++i) record.stepResults.push_back(StepResult{});
    storage.saveRun(record, project);
    return record;
  }
};

TEST(AnalyticsTexts, Classifications) {
  using namespace analytics_texts;
  // A limit belongs to the better class: 0.7 is still orange and 0.69 red, 0.5 still needs
  // attention and 0.49 is failing. A run count of zero wins over the rate, so a rate of 1 without
  // runs reads as no data.
  EXPECT_EQ(passRateColour(0.9), "green");
  EXPECT_EQ(passRateColour(0.7), "orange");
  EXPECT_EQ(passRateColour(0.69), "red");
  EXPECT_EQ(healthText(3, 0.8), "Healthy");
  EXPECT_EQ(healthColour(3, 0.5), "yellow");
  EXPECT_EQ(healthText(3, 0.5), "Needs Attention");
  EXPECT_EQ(healthText(3, 0.49), "Failing");
  EXPECT_EQ(healthText(0, 1), "No Data");
  EXPECT_EQ(healthColour(0, 1), "gray");
  struct TrendCase {
    double recent;
    std::optional<std::string> want;
  };
  // Against a base rate of 0.5, a move of 0.1 either way gives no trend text, while a move of 0.2
  // does.
  for (const auto& [recent, want] : std::vector<TrendCase>{
           {0.6, std::nullopt}, {0.4, std::nullopt}, {0.7, "\u2191 Improving"}, {0.3, "\u2193 Declining"}}) {
    SCOPED_TRACE(recent);
    EXPECT_EQ(passRateTrend(0.5, recent), want);
  }
  EXPECT_EQ(stabilityText(0.15), "Moderate");
  EXPECT_EQ(stabilityText(0.3), "Flaky");
  EXPECT_EQ(stabilityColour(0.1), "green");
  // The complement of the argument in whole percent: (1 - 0.25) * 100 = 75.
  EXPECT_EQ(consistency(0.25), 75);
  // The average text drops a zero seconds part, so 120 is "2m". The axis label keeps a single unit
  // and cuts off the rest: 90 is "1m" and 59.9 is "59s", not "60s".
  EXPECT_EQ(averageDurationText(65), "1m 5s");
  EXPECT_EQ(averageDurationText(0), "0s");
  EXPECT_EQ(averageDurationText(120), "2m");
  EXPECT_EQ(durationAxisLabel(90), "1m");
  EXPECT_EQ(durationAxisLabel(59.9), "59s");
  EXPECT_EQ(durationAxisLabel(45), "45s");
  EXPECT_EQ(passRateAxisLabel(0.6), "60%");
}

// The charts' automatic axes mark about five steps of 1, 2 or 5 times a power of ten: a value
// axis covers its data up to the next mark, the run numbers stay among the runs, and no step is
// finer than asked.
TEST(AutomaticAxisValuesTest, MarksNiceStepsOverTheSpan) {
  // finest is the smallest step allowed, and 0 sets no limit. For 0 to 42 a fifth of the span is
  // 8.4, the next nice step up is 10, and covering 42 takes a mark at 50. For 1 to 10 a fifth is
  // 1.8, so the step is 2; the marks are multiples of the step, which is why they begin at 2 and
  // not at 1.
  struct Case {
    double low, high, finest;
    bool cover;
    std::vector<double> marks;
  };
  const Case cases[] = {
      {0, 1, 0, true, {0, 0.2, 0.4, 0.6, 0.8, 1}},  // the pass rate
      {0, 42, 1, true, {0, 10, 20, 30, 40, 50}},    // durations up to 42 s end at 50
      {0, 90, 1, true, {0, 20, 40, 60, 80, 100}},
      {0, 1, 1, true, {0, 1}},                      // no step finer than a second
      {0, 1250, 1, true, {0, 500, 1000, 1500}},
      {1, 10, 1, false, {2, 4, 6, 8, 10}},          // ten runs
      {1, 2, 1, false, {1, 2}},
      {1, 3, 1, false, {1, 2, 3}},
      {1, 1, 1, false, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.low << " to " << c.high);
    const auto marks = automaticAxisValues(c.low, c.high, c.finest, c.cover);
    // A count mismatch ends the test here, because the loop below uses one index for both lists
    // and could run past the end of the shorter one. The marks are compared with a tolerance since
    // multiples of 0.2 are not exact in binary.
    ASSERT_EQ(marks.size(), c.marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(marks[i], c.marks[i], 1e-9);
  }
  // Each pass-rate mark reads its own whole percent, none truncated a point low.
  std::vector<std::string> labels;
  for (const double mark : automaticAxisValues(0, 1, 0, true)) labels.push_back(analytics_texts::passRateAxisLabel(mark));
  EXPECT_EQ(labels, (std::vector<std::string>{"0%", "20%", "40%", "60%", "80%", "100%"}));
}

TEST_F(HistoryViewsTest, AnalyticsScreenWithoutRunsShowsTheEmptyState) {
  std::vector<std::string> tracked;
  TestAnalyticsScreen screen(test, project, [&] { return start; }, {{}, {}, [&](std::string_view s) { tracked.emplace_back(s); }});
  screen.onAppear();
  EXPECT_EQ(tracked, std::vector<std::string>{"test_analytics"});
  auto cards = screen.summaryCards();
  // Without runs the pass rate is 0 and takes the red class, while health has a separate No Data
  // class and the duration card still reads Stable.
  EXPECT_EQ(cards[0].value, "0");
  EXPECT_EQ(cards[1].value, "0%");
  EXPECT_EQ(cards[1].colour, "red");
  EXPECT_FALSE(cards[1].subtitle);
  EXPECT_EQ(cards[2].value, "0s");
  EXPECT_EQ(cards[2].subtitle, "Stable");
  EXPECT_EQ(cards[3].value, "No Data");
  EXPECT_FALSE(screen.showsCharts());
  auto indicators = screen.reliabilityIndicators();
  EXPECT_EQ(indicators[0].value, "Stable");
  EXPECT_EQ(indicators[1].value, "No streak");
  EXPECT_EQ(indicators[1].colour, "red");
  EXPECT_EQ(indicators[2].value, "0 runs");
  EXPECT_EQ(indicators[3].value, "Never");
  EXPECT_EQ(indicators[4].value, "Never");
}

TEST_F(HistoryViewsTest, AnalyticsScreenChartsAndReset) {
  // Two passes and then a failure make the running pass rate 1/1, 2/2 and 2/3, hence about 0.667
  // at the third point. Points run from the oldest run to the newest and are numbered from 1.
  save(TestRunStatus::passed, 0, 30);
  save(TestRunStatus::passed, 1, 20);
  save(TestRunStatus::failed, 2, 10);
  int resets = 0;
  // At minute 62 the newest run is 60 minutes old and the last pass 61, so either age reads as one
  // hour.
  TestAnalyticsScreen screen(test, project, [&] { return minutesAfter(start, 62); },
                             {{}, [&](const model::Test& t, std::function<void()> done) {
                                ++resets;
                                // The deletion has to come before done(): a screen that reloads on
                                // done() must find the history already gone, or the total checked
                                // at the end would still be 3.
                                storage.deleteHistory(t.id(), project);
                                done();
                              }, {}});
  screen.onAppear();
  ASSERT_TRUE(screen.showsCharts());
  auto rates = TestAnalyticsScreen::passRatePoints(screen.viewModel().runs.value());
  ASSERT_EQ(rates.size(), 3u);
  EXPECT_EQ(rates[0].index, 1);
  EXPECT_DOUBLE_EQ(rates[0].passRate, 1.0);
  EXPECT_DOUBLE_EQ(rates[1].passRate, 1.0);
  EXPECT_NEAR(rates[2].passRate, 0.667, 0.001);
  auto bars = TestAnalyticsScreen::durationPoints(screen.viewModel().runs.value());
  EXPECT_TRUE(bars[0].passed && bars[1].passed && !bars[2].passed);
  EXPECT_EQ(bars[0].duration, 30);
  auto indicators = screen.reliabilityIndicators();
  EXPECT_EQ(indicators[3].value, "1 hr. ago");
  EXPECT_EQ(screen.resetMessage(),
            "This will permanently delete all run history, cost estimations, and capture recordings for 'Checkout'. "
            "This action cannot be undone.");
  screen.requestReset();
  screen.confirmReset();
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(screen.showResetConfirmation);
  EXPECT_EQ(screen.viewModel().analytics.value().totalRuns, 0);
}

TEST_F(HistoryViewsTest, RunHistoryKeepsSelectionAndExpansions) {
  RunHistoryViewModel empty(storage, test->id(), project);
  empty.loadRuns();
  EXPECT_FALSE(empty.selectedRun.value());

  // Even minutes pass and odd ones fail, so the newest run, minute 79, is a failure and leaves the
  // list once only passes are shown. Eighty runs are more than the 50 the model lists.
  for (int i = 0; i < 80; ++i) save(i % 2 ? TestRunStatus::failed : TestRunStatus::passed, i, 10, 1);
  RunHistoryViewModel model(storage, test->id(), project);
  model.loadRuns();
  ASSERT_EQ(model.runs.value().size(), 50u);
  ASSERT_TRUE(model.selectedRun.value());
  // A copy, so it stays usable for comparison after later loads refill the model.
  auto newest = *model.selectedRun.value();
  EXPECT_EQ(newest.timestamp, minutesAfter(start, 79));
  EXPECT_EQ(newest.status, TestRunStatus::failed);

  auto step = newest.stepResults[0].id;
  model.toggleFailureReason(step);
  model.filterStatus.set(TestRunStatus::passed);
  model.loadRuns();
  EXPECT_EQ(model.selectedRun.value()->id, newest.id);  // kept, though no longer listed
  EXPECT_TRUE(model.expandedFailureReasons.value().empty());  // its step is not shown now
  // The first listed pass is minute 78, while minute 79 is still the selected run. This expansion
  // survives the reload because its run is listed, so the list decides what is kept, not the
  // selection.
  auto shownStep = model.runs.value()[0].stepResults[0].id;
  model.toggleFailureReason(shownStep);
  model.loadRuns();
  EXPECT_TRUE(model.expandedFailureReasons.value().contains(shownStep));
  model.selectRun(model.runs.value()[1]);
  EXPECT_TRUE(model.expandedFailureReasons.value().empty());
  model.toggleFailureReason(shownStep);
  model.toggleFailureReason(shownStep);
  EXPECT_TRUE(model.expandedFailureReasons.value().empty());
}

TEST(TestReportPaneRows, WhichTestsAndWhatEachShows) {
  auto ran = model::Test::make(base::Uuid::random(), "Ran", {tapStep("Tap", "x", RunningStatus::failed)}, 0);
  ran->toolboxItems()[0]->setLastFailureReason("Button hidden");
  ran->setStartTime(at("2026-03-04T05:00:00Z"));
  ran->setEndTime(at("2026-03-04T05:01:05Z"));
  ran->setTestDescription("Buys a thing");
  auto idle = model::Test::make(base::Uuid::random(), "Idle", {tapStep("Tap", "x", RunningStatus::notRunning)}, 1);
  auto running = model::Test::make(base::Uuid::random(), "Running", {tapStep("Tap", "x", RunningStatus::running)}, 2);
  std::vector<model::TestPtr> tests{ran, idle, running};

  // With the last argument true, all three tests are reported. Otherwise a given test is reported
  // alone, even while it is running, and with none given only the finished one remains.
  EXPECT_EQ(TestReportPane::reportTests(tests, nullptr, true).size(), 3u);
  EXPECT_EQ(TestReportPane::reportTests(tests, running, false), std::vector<model::TestPtr>{running});
  EXPECT_EQ(TestReportPane::reportTests(tests, nullptr, false), std::vector<model::TestPtr>{ran});

  // The first predicate decides showsRecording and the second showsHistoryAndAnalytics. They
  // answer differently, so swapping them would fail the checks below.
  TestReportPane pane({[](const model::Test&) { return false; }, [](const model::Test&) { return true; }});
  auto rows = pane.rows(tests, nullptr, true);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].indicator.symbol, "xmark.circle.fill");
  EXPECT_EQ(rows[0].durationLine, "Duration: 01:05");
  EXPECT_EQ(rows[0].failureReason, "Button hidden");
  EXPECT_EQ(rows[0].description, "Buys a thing");
  EXPECT_FALSE(rows[0].showsRecording);
  EXPECT_TRUE(rows[0].showsHistoryAndAnalytics);
  EXPECT_FALSE(rows[1].finished);
  EXPECT_EQ(rows[1].indicator.symbol, "clock");
  EXPECT_FALSE(rows[1].description);
  EXPECT_TRUE(rows[2].indicator.symbol.empty());  // the spinner
  EXPECT_EQ(TestReportPane::durationText(0), "00:00");
  EXPECT_EQ(TestReportPane::durationText(3700), "61:40");
}

}  // namespace
}  // namespace quarnel::history

/*
 * Reads the stored runs of each test, pools them into project totals and publishes the results as
 * observables; the panel then formats those values into cards, pills and rows. The figures change
 * only in load(), which runs when the panel appears, on refresh and after a reset. Until the first
 * load the panel shows zeros and empty lists.
 */
#include "app/history/aggregate_analytics.hpp"

#include <algorithm>
#include <cstdio>

#include "app/history/history_storage.hpp"
#include "app/history/relative_time_text.hpp"

namespace quarnel::history {

HealthClass healthClass(const TestAnalytics& analytics) {
  // Checked first, so a test without runs is not classed by a rate that has no meaning.
  if (analytics.totalRuns < 1) return HealthClass::noData;
  if (analytics.passRate >= 0.8) return HealthClass::healthy;
  if (analytics.passRate >= 0.5) return HealthClass::needsAttention;
  return HealthClass::failing;  // also a rate that is not a number
}

void AggregateAnalyticsViewModel::load() {
  int runTotal = 0, passedTotal = 0;
  double durationTotal = 0;
  // Indexed by the numeric value of HealthClass, so the size must grow with that enum.
  int counts[4] = {0, 0, 0, 0};
  std::vector<TestStat> stats;
  std::vector<TestRunRecord> recent;
  for (const auto& test : tests_) {
    auto runs = HistoryStorage::readRunsFile(HistoryStorage::runsFile(test->id(), projectPath_));
    int n = static_cast<int>(runs.size());
    int p = static_cast<int>(
        std::count_if(runs.begin(), runs.end(), [](const auto& run) { return run.status == TestRunStatus::passed; }));
    // Pooling weighs each run equally: 1 of 1 passed in one test and 1 of 9 in another give 2 / 10
    // = 0.2, not the mean of the two rates.
    runTotal += n;
    passedTotal += p;
    double durations = 0;
    for (const auto& run : runs) durations += run.duration;
    // Uses the service's own pass rate, not p / n, so a test's class may not fit the rate shown in
    // its row.
    ++counts[static_cast<int>(healthClass(AnalyticsService::shared().analytics(runs)))];
    if (n > 0) {
      recent.insert(recent.end(), runs.begin(), runs.end());
      // Cut after each test so the list never holds more than 20 plus one test's runs.
      std::stable_sort(recent.begin(), recent.end(), [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
      // Cutting early loses nothing: a run already behind 20 newer ones cannot come back as more
      // are added. The stable sort keeps runs with equal times in test order.
      if (recent.size() > kRecentRunCount) recent.resize(kRecentRunCount);
      // Tests without runs get no row, which also keeps the division away from zero.
      stats.push_back({base::Uuid::random(), test->id(), test->name(), static_cast<double>(p) / n, n});
    }
    durationTotal += durations;
  }

  // The values are set one after another, so an observer of an early one can still read old values
  // in those below.
  totalRuns.set(runTotal);
  overallPassRate.set(runTotal > 0 ? static_cast<double>(passedTotal) / runTotal : 0.0);
  averageDuration.set(runTotal > 0 ? durationTotal / runTotal : 0.0);
  testsNeedingAttention.set(counts[static_cast<int>(HealthClass::needsAttention)] + counts[static_cast<int>(HealthClass::failing)]);
  healthyTests.set(counts[static_cast<int>(HealthClass::healthy)]);
  needsAttentionTests.set(counts[static_cast<int>(HealthClass::needsAttention)]);
  failingTests.set(counts[static_cast<int>(HealthClass::failing)]);
  noDataTests.set(counts[static_cast<int>(HealthClass::noData)]);
  testStats.set(std::move(stats));

  std::vector<RecentRun> rows;
  for (const auto& run : recent) {
    // Goes by the test id stored in the run itself, not by the test whose file it came from.
    auto test = std::find_if(tests_.begin(), tests_.end(), [&](const auto& t) { return t->id() == run.testId; });
    rows.push_back({run.id, run.testId, test != tests_.end() ? (*test)->name() : "Unknown", run.status, run.timestamp, run.duration});
  }
  recentRuns.set(std::move(rows));

  std::vector<base::Uuid> ids;
  ids.reserve(tests_.size());
  for (const auto& test : tests_) ids.push_back(test->id());
  costAnalytics.set(costs_ ? costs_->suiteAnalytics(ids, projectPath_) : SuiteCostAnalytics::empty());
}

// The mean is in seconds: 42 gives "42s" and 90 gives "1.5m".
std::string AggregateAnalyticsViewModel::formattedAverageDuration() const {
  char text[32];
  double seconds = averageDuration.value();
  if (seconds < 60)
    std::snprintf(text, sizeof text, "%.0fs", seconds);
  else
    std::snprintf(text, sizeof text, "%.1fm", seconds / 60);
  return text;
}

// These limits are not those of healthClass: a rate of 0.85 is orange here but healthy there. A
// rate that is not a number fails both comparisons and comes out red.
std::string_view passRateColourName(double rate) {
  if (rate >= 0.9) return "green";
  if (rate >= 0.7) return "orange";
  return "red";
}

std::string_view runStatusColourName(TestRunStatus status) {
  switch (status) {
    case TestRunStatus::passed: return "green";
    case TestRunStatus::failed: return "red";
    case TestRunStatus::warning: return "orange";
    case TestRunStatus::cancelled: break;
  }
  return "gray";
}

AggregateAnalyticsPanel::AggregateAnalyticsPanel(std::vector<model::TestPtr> tests, std::filesystem::path projectPath,
                                                 std::function<base::Date()> now, Actions actions)
    : now_(std::move(now)),
      actions_(std::move(actions)),
      viewModel_(std::move(tests), std::move(projectPath), actions_.costFigures) {}

void AggregateAnalyticsPanel::onAppear() {
  viewModel_.load();
  if (actions_.trackView) actions_.trackView(kScreenName);
}

std::vector<AggregateAnalyticsPanel::Card> AggregateAnalyticsPanel::cards() const {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.0f%%", viewModel_.overallPassRate.value() * 100);
  int attention = viewModel_.testsNeedingAttention.value();
  return {
      {"Total Runs", std::to_string(viewModel_.totalRuns.value()), "number.circle.fill", "blue"},
      {"Overall Pass Rate", rate, "percent", std::string(passRateColourName(viewModel_.overallPassRate.value()))},
      {"Tests Needing Attention", std::to_string(attention), "exclamationmark.triangle.fill", attention > 0 ? "orange" : "green"},
      {"Avg Duration", viewModel_.formattedAverageDuration(), "clock.fill", "purple"},
  };
}

std::vector<AggregateAnalyticsPanel::Pill> AggregateAnalyticsPanel::pills() const {
  // Each test is counted in exactly one class, so after a load the four counts add up to the
  // number of tests.
  return {{"Healthy", viewModel_.healthyTests.value(), "green"},
          {"Needs Attention", viewModel_.needsAttentionTests.value(), "yellow"},
          {"Failing", viewModel_.failingTests.value(), "red"},
          {"No Data", viewModel_.noDataTests.value(), "gray"}};
}

std::vector<TestStat> AggregateAnalyticsPanel::passRateRows() const {
  return lowestPassRateFirst(viewModel_.testStats.value());
}

std::vector<AggregateAnalyticsPanel::RecentRow> AggregateAnalyticsPanel::recentRows() const {
  // Takes the time anew on each call, so the relative times move on without a load. At most 10 of
  // the 20 runs kept are asked for.
  return recentRunRows<RecentRow>(viewModel_.recentRuns.value(), kShownRecentRuns, now_(),
                                  [](TestRunStatus status) { return std::string(runStatusColourName(status)); });
}

std::optional<std::string> AggregateAnalyticsPanel::passRateEmptyText() const {
  return emptyStateText(viewModel_.testStats.value(), "No test run data available");
}

std::optional<std::string> AggregateAnalyticsPanel::recentEmptyText() const {
  return emptyStateText(viewModel_.recentRuns.value(), "No recent test runs");
}

void AggregateAnalyticsPanel::selectTest(const TestStat& stat) const {
  const auto& tests = viewModel_.tests();
  auto found = std::find_if(tests.begin(), tests.end(), [&](const auto& test) { return test->id() == stat.testId; });
  // The row holds only an id; if no test has it, or no handler is set, the click does nothing.
  if (found != tests.end() && actions_.onSelectTest) actions_.onSelectTest(*found);
}

void AggregateAnalyticsPanel::confirmReset() {
  // Cleared before the reset starts, so the question is gone while the data is being deleted.
  showResetConfirmation = false;
  if (!actions_.resetProjectData) return viewModel_.load();
  // Reloads only once the reset reports that it is over, so the figures come from the files as it
  // left them. The callback holds `this`, so the panel must live until then.
  actions_.resetProjectData([this] { viewModel_.load(); });
}

}  // namespace quarnel::history

#include "app/suites/suite_analytics_view_model.hpp"

#include <algorithm>
#include <cstdio>

#include "app/history/history_storage.hpp"
#include "app/history/relative_time_text.hpp"

namespace quarnel::suites {

SuiteAnalyticsViewModel::SuiteAnalyticsViewModel(const SuiteService& suites, Suite suite, std::vector<model::TestPtr> tests,
                                                 std::filesystem::path projectPath, std::function<base::Date()> now,
                                                 const history::CostFigures* costs)
    : suites_(suites),
      suite_(std::move(suite)),
      tests_(std::move(tests)),
      projectPath_(std::move(projectPath)),
      now_(std::move(now)),
      costs_(costs) {}

void SuiteAnalyticsViewModel::load() {
  auto members = memberIds();
  std::vector<model::TestPtr> included;
  for (const auto& test : tests_)
    if (members.contains(test->id())) included.push_back(test);
  testCount.set(static_cast<int>(included.size()));

  std::vector<history::TestRunRecord> all;
  std::vector<SuiteTestStat> stats;
  int runTotal = 0, passTotal = 0;
  double durationTotal = 0;
  for (const auto& test : included) {
    auto records = history::HistoryStorage::readRunsFile(history::HistoryStorage::runsFile(test->id(), projectPath_));
    int passed = 0;
    for (const auto& record : records) {
      if (record.status == history::TestRunStatus::passed) ++passed;
      durationTotal += record.duration;
    }
    int count = static_cast<int>(records.size());
    runTotal += count;
    passTotal += passed;
    stats.push_back({base::Uuid::random(), test->id(), test->name(), count > 0 ? static_cast<double>(passed) / count : 0.0, count});
    all.insert(all.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  }

  totalRuns.set(runTotal);
  // Pooled over runs, not the mean of the tests' rates: a test run three times weighs three times.
  passRate.set(runTotal > 0 ? static_cast<double>(passTotal) / runTotal : 0.0);
  avgDuration.set(runTotal > 0 ? durationTotal / runTotal : 0.0);
  testStats.set(std::move(stats));

  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
  lastRun.set(all.empty() ? std::nullopt : std::optional<base::Date>(all.front().timestamp));

  std::vector<SuiteRecentRun> recent;
  for (std::size_t i = 0; i < std::min(all.size(), kRecentRunCount); ++i) {
    const auto& record = all[i];
    auto test = std::find_if(included.begin(), included.end(), [&](const auto& t) { return t->id() == record.testId; });
    recent.push_back({record.id, record.testId, test != included.end() ? (*test)->name() : "Unknown", record.status,
                      record.timestamp, record.duration});
  }
  recentRuns.set(std::move(recent));
  // Every member id, also those without a test in the list.
  costAnalytics.set(costs_ ? costs_->suiteAnalytics({members.begin(), members.end()}, projectPath_)
                           : history::SuiteCostAnalytics::empty());
}

std::string formatSuiteDuration(double seconds) {
  char text[32];
  if (seconds < 60)
    std::snprintf(text, sizeof text, "%.0fs", seconds);
  else
    std::snprintf(text, sizeof text, "%.1fm", seconds / 60);
  return text;
}

std::string SuiteAnalyticsViewModel::formattedAvgDuration() const { return formatSuiteDuration(avgDuration.value()); }

std::string SuiteAnalyticsViewModel::formattedLastRun() const {
  if (!lastRun.value()) return "Never";
  return history::relativeTimeText(*lastRun.value(), now_());
}

}  // namespace quarnel::suites

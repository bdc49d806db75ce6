/*
 * Turns a test's run records into the figures the views show. analytics() counts the records by
 * verdict, copies the counted ones, sorts that copy newest first and hands it to the trend,
 * flakiness and streak methods. Those read a record's position as its age and do not sort, so a
 * caller that uses them directly must bring the order itself. No method changes any state, which
 * is why a single const instance is enough.
 */
#include "app/history/analytics_service.hpp"

#include <algorithm>
#include <numeric>

namespace quarnel::history {

namespace {

// A warning ranks as a failure. The infrastructure flag is not looked at here, so callers test it
// themselves or pass counted runs only.
bool isFailure(const TestRunRecord& run) {
  return run.status == TestRunStatus::failed || run.status == TestRunStatus::warning;
}

// The check for an empty range comes first because 0.0 / 0 would give NaN, which then spreads into
// every figure built on it.
double meanDuration(auto first, auto last) {
  auto count = std::distance(first, last);
  if (count == 0) return 0;
  double sum = std::accumulate(first, last, 0.0, [](double total, const TestRunRecord& run) { return total + run.duration; });
  return sum / static_cast<double>(count);
}

}  // namespace

std::string Streak::displayText() const {
  switch (type) {
    case StreakType::passing: return std::to_string(count) + " passing";
    case StreakType::failing: return std::to_string(count) + " failing";
    case StreakType::none: break;
  }
  return "No streak";
}

std::string_view rawValue(DurationTrend trend) {
  switch (trend) {
    case DurationTrend::increasing: return "Getting Slower";
    case DurationTrend::decreasing: return "Getting Faster";
    case DurationTrend::stable: break;
  }
  return "Stable";
}

// Searches through rawValue, so the texts are spelled in one place only. The match is exact,
// including case: "stable" finds nothing.
std::optional<DurationTrend> durationTrendFromString(std::string_view text) {
  for (auto trend : {DurationTrend::increasing, DurationTrend::decreasing, DurationTrend::stable})
    if (rawValue(trend) == text) return trend;
  return std::nullopt;
}

const AnalyticsService& AnalyticsService::shared() {
  static const AnalyticsService service;
  return service;
}

TestAnalytics AnalyticsService::analytics(const std::vector<TestRunRecord>& runs) const {
  if (runs.empty()) return TestAnalytics::empty();
  TestAnalytics result;
  result.totalRuns = static_cast<int>(runs.size());
  std::vector<TestRunRecord> counted;
  counted.reserve(runs.size());
  for (const auto& run : runs) {
    if (run.status == TestRunStatus::passed) ++result.passedRuns;
    // A failed run with the infrastructure flag adds to totalRuns but to none of the three verdict
    // counts, so these need not sum to the total.
    if (isFailure(run) && !run.isInfrastructureFailure()) ++result.failedRuns;
    if (run.status == TestRunStatus::cancelled) ++result.cancelledRuns;
    if (isCounted(run)) counted.push_back(run);
  }
  // Must come before the divisions and the dereferences below, which need at least one counted
  // run. The verdict counts are already set; rates, durations, streaks and last runs keep their
  // defaults.
  if (counted.empty()) {
    result.durationTrend = DurationTrend::stable;
    return result;
  }

  // Over the counted runs only: a passed run flagged as an infrastructure failure is in
  // passedRuns but not among the counted runs, and would lift the rate above one.
  auto countedPassed = std::count_if(counted.begin(), counted.end(),
                                     [](const TestRunRecord& run) { return run.status == TestRunStatus::passed; });
  result.passRate = static_cast<double>(countedPassed) / static_cast<double>(counted.size());
  result.avgDuration = meanDuration(counted.begin(), counted.end());
  auto [shortest, longest] = std::minmax_element(
      counted.begin(), counted.end(), [](const TestRunRecord& a, const TestRunRecord& b) { return a.duration < b.duration; });
  result.minDuration = shortest->duration;
  result.maxDuration = longest->duration;

  // Everything from here on relies on this order. Runs with equal timestamps keep the order the
  // caller gave them.
  std::stable_sort(counted.begin(), counted.end(),
                   [](const TestRunRecord& a, const TestRunRecord& b) { return a.timestamp > b.timestamp; });
  result.durationTrend = durationTrend(counted);
  result.flakinessScore = flakinessScore(counted);

  // With fewer than ten counted runs the window shrinks to what there is: 3 passes in 4 runs give
  // 0.75, not 0.3.
  auto recentEnd = counted.begin() + static_cast<std::ptrdiff_t>(std::min(kRecentRunCount, counted.size()));
  auto recentPassed = std::count_if(counted.begin(), recentEnd,
                                    [](const TestRunRecord& run) { return run.status == TestRunStatus::passed; });
  result.recentPassRate = static_cast<double>(recentPassed) / static_cast<double>(recentEnd - counted.begin());

  result.currentStreak = currentStreak(counted);
  result.longestPassingStreak = longestStreak(counted, TestRunStatus::passed);

  result.lastRun = counted.front();
  // The first match in a newest-first list is the latest such run; without a match the field stays
  // empty.
  auto passed = std::find_if(counted.begin(), counted.end(),
                             [](const TestRunRecord& run) { return run.status == TestRunStatus::passed; });
  if (passed != counted.end()) result.lastPassedRun = *passed;
  auto failed = std::find_if(counted.begin(), counted.end(), isFailure);
  if (failed != counted.end()) result.lastFailedRun = *failed;
  return result;
}

double AnalyticsService::flakinessScore(const std::vector<TestRunRecord>& runs) const {
  std::vector<bool> passed;
  passed.reserve(runs.size());
  for (const auto& run : runs)
    if (!run.isInfrastructureFailure()) passed.push_back(run.status == TestRunStatus::passed);
  // Two runs hold a single pair, so one flip would already score 1.0.
  if (passed.size() < 3) return 0;
  int changes = 0;
  for (std::size_t i = 1; i < passed.size(); ++i)
    if (passed[i] != passed[i - 1]) ++changes;
  // n runs have n - 1 neighbouring pairs. Passed, failed, warning has one flip in two pairs, hence
  // 0.5.
  return static_cast<double>(changes) / static_cast<double>(passed.size() - 1);
}

DurationTrend AnalyticsService::durationTrend(const std::vector<TestRunRecord>& runs) const {
  if (runs.size() < 4) return DurationTrend::stable;
  // For an odd count the middle run belongs to neither half: five runs compare the first two with
  // the last two.
  auto half = static_cast<std::ptrdiff_t>(runs.size() / 2);
  double newer = meanDuration(runs.begin(), runs.begin() + half);
  double older = meanDuration(runs.end() - half, runs.end());
  double change = newer - older;
  // Below a second the relative change of a fast test is noise; compare seconds instead.
  double measure = older <= 1.0 ? change : change / older;
  if (measure > 0.15) return DurationTrend::increasing;
  if (measure < -0.15) return DurationTrend::decreasing;
  return DurationTrend::stable;
}

Streak AnalyticsService::currentStreak(const std::vector<TestRunRecord>& runs) const {
  if (runs.empty()) return {};
  // Whatever is not passed extends a failing streak, so a cancelled run would too if a caller
  // passed one in.
  bool newestPassed = runs.front().status == TestRunStatus::passed;
  int count = 0;
  for (const auto& run : runs) {
    if ((run.status == TestRunStatus::passed) != newestPassed) break;
    ++count;
  }
  return {newestPassed ? Streak::StreakType::passing : Streak::StreakType::failing, count};
}

int AnalyticsService::longestStreak(const std::vector<TestRunRecord>& runs, TestRunStatus status) const {
  int longest = 0, current = 0;
  for (const auto& run : runs) {
    current = run.status == status ? current + 1 : 0;
    longest = std::max(longest, current);
  }
  return longest;
}

}  // namespace quarnel::history

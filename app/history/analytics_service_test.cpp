/*
 * Checks the analytics figures on small hand-made run lists whose results can be worked out by
 * hand. Most lists come from newestFirst, which sets the order the single-figure methods expect;
 * tests of analytics() may flag or reorder the records afterwards. The infrastructure flag is set
 * on the finished records, since the helper takes only statuses and durations.
 */
#include "app/history/analytics_service.hpp"

#include <gtest/gtest.h>

#include "app/history/testing/history_fixtures.hpp"

namespace quarnel::history {
namespace {

using testing::at;
using testing::minutesAfter;
using S = TestRunStatus;

const base::Uuid kTest = testing::uuidNumber(9);
const base::Date kStart = at("2026-03-04T05:00:00Z");

// Records newest first, one minute apart, with the given statuses and durations.
std::vector<TestRunRecord> newestFirst(const std::vector<S>& statuses, std::vector<double> durations = {}) {
  std::vector<TestRunRecord> runs;
  // Index 0 is the newest run, at kStart, and each later one is a minute older. Durations are
  // either left out, giving 1.0 throughout, or must be at least as many as the statuses, because
  // they are indexed unchecked.
  for (std::size_t i = 0; i < statuses.size(); ++i)
    runs.push_back(testing::run(kTest, statuses[i], minutesAfter(kStart, -static_cast<int>(i)),
                                durations.empty() ? 1.0 : durations[i]));
  return runs;
}

const AnalyticsService& service = AnalyticsService::shared();

TEST(TestAnalyticsOf, NoRecordsIsEmptyStableAndNoStreak) {
  auto result = service.analytics({});
  EXPECT_EQ(result, TestAnalytics::empty());
  EXPECT_EQ(rawValue(result.durationTrend), "Stable");
  EXPECT_EQ(result.currentStreak.displayText(), "No streak");
}

TEST(TestAnalyticsOf, OnlyCancelledRunsCountButGiveNoFigures) {
  // The durations 4 and 5 are there to show that they are ignored: with them counted the average
  // would be 4.5 and the maximum 5.
  auto result = service.analytics(newestFirst({S::cancelled, S::cancelled}, {4, 5}));
  EXPECT_EQ(result.totalRuns, 2);
  EXPECT_EQ(result.cancelledRuns, 2);
  EXPECT_EQ(result.passRate, 0);
  EXPECT_EQ(result.recentPassRate, 0);
  EXPECT_EQ(result.avgDuration, 0);
  EXPECT_EQ(result.maxDuration, 0);
  EXPECT_EQ(result.currentStreak.type, Streak::StreakType::none);
  EXPECT_FALSE(result.lastRun);
}

TEST(TestAnalyticsOf, InfrastructureFailuresAreLeftOutOfTheCountedRuns) {
  // Only the last two runs are counted. That leaves one pass in two, a mean of (2 + 4) / 2 = 3,
  // and the pass at index 2 as the last run although two newer records exist. The two durations of
  // 100 would show in the average and the maximum if either flagged run slipped in.
  auto runs = newestFirst({S::failed, S::cancelled, S::passed, S::failed}, {100, 100, 2, 4});
  runs[0].infrastructureFailure = true;
  runs[1].infrastructureFailure = true;
  auto result = service.analytics(runs);
  EXPECT_EQ(result.totalRuns, 4);
  EXPECT_EQ(result.failedRuns, 1);
  EXPECT_EQ(result.cancelledRuns, 1);
  EXPECT_DOUBLE_EQ(result.passRate, 0.5);
  EXPECT_DOUBLE_EQ(result.avgDuration, 3);
  EXPECT_EQ(result.minDuration, 2);
  EXPECT_EQ(result.maxDuration, 4);
  ASSERT_TRUE(result.lastRun && result.lastFailedRun);
  EXPECT_EQ(result.lastRun->timestamp, runs[2].timestamp);
  EXPECT_EQ(result.lastFailedRun->timestamp, runs[3].timestamp);
}

TEST(TestAnalyticsOf, PassRateIsOverTheCountedRunsOnly) {
  // A passed run marked as an infrastructure failure is not a counted run, so it cannot lift
  // the pass rate above one.
  auto runs = newestFirst({S::passed, S::passed, S::cancelled});
  // Leaves one counted run, a pass. Dividing passedRuns by the counted runs would give 2 / 1 here.
  runs[0].infrastructureFailure = true;
  auto result = service.analytics(runs);
  EXPECT_EQ(result.passedRuns, 2);
  EXPECT_DOUBLE_EQ(result.passRate, 1.0);
  runs[2].infrastructureFailure = true;  // cancelled and infrastructure: left out once
  EXPECT_DOUBLE_EQ(service.analytics(runs).passRate, 1.0);
}

TEST(TestAnalyticsOf, RecentPassRateTakesTheTenNewestByTimestampWhateverTheOrder) {
  // The two oldest of twelve failed; the ten newest all passed.
  auto runs = newestFirst({S::passed, S::passed, S::passed, S::passed, S::passed, S::passed, S::passed, S::passed,
                           S::passed, S::passed, S::failed, S::failed});
  // Now oldest first, so the two failures lead the list. Without the sort in analytics() the
  // recent rate would be 8 / 10 and the current streak a failing one of 2.
  std::reverse(runs.begin(), runs.end());
  std::swap(runs[3], runs[8]);
  auto result = service.analytics(runs);
  EXPECT_DOUBLE_EQ(result.recentPassRate, 1.0);
  EXPECT_DOUBLE_EQ(result.passRate, 10.0 / 12.0);
  EXPECT_EQ(result.currentStreak, (Streak{Streak::StreakType::passing, 10}));
}

TEST(TestAnalyticsOf, LastFailedRunMayBeAWarning) {
  // The warning is newer than the failed run, so it is the one reported, and both add to
  // failedRuns.
  auto result = service.analytics(newestFirst({S::passed, S::warning, S::failed}));
  ASSERT_TRUE(result.lastFailedRun && result.lastPassedRun);
  EXPECT_EQ(result.lastFailedRun->status, S::warning);
  EXPECT_EQ(result.failedRuns, 2);
}

TEST(Flakiness, CountsFlipsBetweenPassedAndNotPassed) {
  struct Case {
    std::vector<S> statuses;
    double want;
  };
  // Only passed against not passed matters, so moving between failed, warning and cancelled is no
  // flip. The two-run case does flip, yet scores 0 because three runs are the minimum. The last
  // case has two flips in four pairs.
  for (const auto& [statuses, want] : std::vector<Case>{
           {{S::passed, S::failed, S::passed}, 1.0},
           {{S::passed, S::failed, S::warning}, 0.5},
           {{S::failed, S::warning, S::cancelled}, 0.0},
           {{S::passed, S::failed}, 0.0},
           {{S::passed, S::passed, S::passed, S::failed, S::passed}, 0.5},
       }) {
    SCOPED_TRACE(::testing::PrintToString(statuses.size()));
    EXPECT_DOUBLE_EQ(service.flakinessScore(newestFirst(statuses)), want);
  }
}

TEST(Flakiness, DropsInfrastructureFailuresFirst) {
  auto runs = newestFirst({S::passed, S::failed, S::passed, S::passed});
  // Dropping the failure leaves three passes side by side and no flip; kept, it would make two
  // flips in three pairs.
  runs[1].infrastructureFailure = true;
  EXPECT_DOUBLE_EQ(service.flakinessScore(runs), 0.0);
}

TEST(DurationTrendOf, ComparesTheNewerHalfWithTheOlderHalf) {
  struct Case {
    std::vector<double> durations;
    DurationTrend want;
  };
  // In the 11.5 and 8.5 cases the means are exact in binary and 1.5 / 10 rounds to the same double
  // as the literal 0.15, so the strict comparison is truly tested at its edge. In the five-run
  // case, 99 taken into the older half would turn the result to decreasing.
  for (const auto& [durations, want] : std::vector<Case>{
           {{10, 10, 5, 5}, DurationTrend::increasing},          // relative change 1.0
           {{5, 5, 10, 10}, DurationTrend::decreasing},          // relative -0.5
           {{0.5, 0.5, 0.8, 0.8}, DurationTrend::decreasing},    // older mean <= 1 s: -0.3 s
           {{0.9, 0.9, 0.8, 0.8}, DurationTrend::stable},        // +0.1 s
           {{11.5, 11.5, 10, 10}, DurationTrend::stable},        // exactly +0.15 is not beyond
           {{8.5, 8.5, 10, 10}, DurationTrend::stable},          // exactly -0.15
           {{10, 10, 99, 5, 5}, DurationTrend::increasing},      // the middle of five is ignored
           {{10, 1, 1}, DurationTrend::stable},                  // too few
       }) {
    SCOPED_TRACE(::testing::PrintToString(durations.front()));
    // The statuses play no part in the trend; they only give newestFirst its number of records.
    std::vector<S> statuses(durations.size(), S::passed);
    EXPECT_EQ(service.durationTrend(newestFirst(statuses, durations)), want);
  }
  EXPECT_EQ(durationTrendFromString("Getting Slower"), DurationTrend::increasing);
  EXPECT_EQ(durationTrendFromString("Getting Faster"), DurationTrend::decreasing);
  EXPECT_EQ(durationTrendFromString("stable"), std::nullopt);
}

TEST(Streaks, CurrentAndLongest) {
  auto passing = newestFirst({S::passed, S::passed, S::failed, S::passed});
  EXPECT_EQ(service.currentStreak(passing), (Streak{Streak::StreakType::passing, 2}));
  EXPECT_EQ(service.longestStreak(passing, S::passed), 2);
  // A warning and a failed run form one failing streak of 2, whereas longestStreak compares the
  // exact status and so finds a single failed run.
  auto failing = newestFirst({S::warning, S::failed, S::passed});
  EXPECT_EQ(service.currentStreak(failing), (Streak{Streak::StreakType::failing, 2}));
  EXPECT_EQ(service.longestStreak(failing, S::failed), 1);
  EXPECT_EQ(service.longestStreak(failing, S::cancelled), 0);
  EXPECT_EQ(service.currentStreak({}), Streak{});
}

TEST(Streaks, DisplayTexts) {
  EXPECT_EQ((Streak{Streak::StreakType::passing, 3}).displayText(), "3 passing");
  EXPECT_EQ((Streak{Streak::StreakType::failing, 12}).displayText(), "12 failing");
  // The count of 4 is ignored when the type is none.
  EXPECT_EQ((Streak{Streak::StreakType::none, 4}).displayText(), "No streak");
}

}  // namespace
}  // namespace quarnel::history

// The figures testers read off a test's runs: counts by verdict, pass rates over all and the
// recent runs, durations and their trend, flakiness, streaks and the last runs. Pure: it reads
// only its argument. Cancelled runs and infrastructure failures are not "counted runs".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/history/run_record.hpp"

namespace quarnel::history {

struct Streak {
  enum class StreakType { passing, failing, none };
  StreakType type = StreakType::none;
  int count = 0;

  // "3 passing", "2 failing", "No streak".
  std::string displayText() const;
  bool operator==(const Streak&) const = default;
};

enum class DurationTrend { increasing, decreasing, stable };
// "Getting Slower", "Getting Faster", "Stable": the texts the views show.
std::string_view rawValue(DurationTrend trend);
std::optional<DurationTrend> durationTrendFromString(std::string_view text);

struct TestAnalytics {
  int totalRuns = 0;
  int passedRuns = 0;
  int failedRuns = 0;  // failed or warning, not infrastructure failures
  int cancelledRuns = 0;
  double passRate = 0;
  double recentPassRate = 0;
  double avgDuration = 0;
  double minDuration = 0;
  double maxDuration = 0;
  DurationTrend durationTrend = DurationTrend::stable;
  double flakinessScore = 0;
  Streak currentStreak;
  int longestPassingStreak = 0;
  std::optional<TestRunRecord> lastRun;
  std::optional<TestRunRecord> lastPassedRun;
  std::optional<TestRunRecord> lastFailedRun;

  static TestAnalytics empty() { return {}; }
  bool operator==(const TestAnalytics&) const = default;
};

class AnalyticsService {
 public:
  // The recent pass rate looks at this many newest counted runs.
  static constexpr std::size_t kRecentRunCount = 10;

  static const AnalyticsService& shared();

  // Records in any order.
  TestAnalytics analytics(const std::vector<TestRunRecord>& runs) const;
  // The rest take records newest first.
  double flakinessScore(const std::vector<TestRunRecord>& runs) const;
  DurationTrend durationTrend(const std::vector<TestRunRecord>& runs) const;
  Streak currentStreak(const std::vector<TestRunRecord>& runs) const;
  int longestStreak(const std::vector<TestRunRecord>& runs, TestRunStatus status) const;

  // Not cancelled and not an infrastructure failure.
  static bool isCounted(const TestRunRecord& run) {
    return run.status != TestRunStatus::cancelled && !run.isInfrastructureFailure();
  }
};

}  // namespace quarnel::history

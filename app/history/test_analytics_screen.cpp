#include "app/history/test_analytics_screen.hpp"

#include <algorithm>
#include <cmath>

#include "app/history/history_storage.hpp"
#include "app/history/relative_time_text.hpp"

namespace quarnel::history {

void TestAnalyticsViewModel::loadAnalytics() {
  runs.set(HistoryStorage::readRunsFile(HistoryStorage::runsFile(testId_, projectPath_)));
  analytics.set(AnalyticsService::shared().analytics(runs.value()));
}

namespace analytics_texts {

std::string_view passRateColour(double p) {
  if (p >= 0.9) return "green";
  if (p >= 0.7) return "orange";
  return "red";
}

std::optional<std::string> passRateTrend(double p, double r) {
  if (r > p + 0.1) return "\u2191 Improving";
  if (r < p - 0.1) return "\u2193 Declining";
  return std::nullopt;
}

std::string_view healthText(int totalRuns, double p) {
  if (totalRuns < 1) return "No Data";
  if (p >= 0.8) return "Healthy";
  if (p >= 0.5) return "Needs Attention";
  return "Failing";
}

std::string_view healthColour(int totalRuns, double p) {
  if (totalRuns < 1) return "gray";
  if (p >= 0.8) return "green";
  if (p >= 0.5) return "yellow";
  return "red";
}

std::string_view stabilityText(double f) {
  if (f < 0.15) return "Stable";
  if (f < 0.3) return "Moderate";
  return "Flaky";
}

std::string_view stabilityColour(double f) {
  if (f < 0.15) return "green";
  if (f < 0.3) return "yellow";
  return "orange";
}

int consistency(double f) { return static_cast<int>((1 - f) * 100); }

std::string averageDurationText(double seconds) {
  auto whole = std::llround(std::max(seconds, 0.0));
  auto minutes = whole / 60, rest = whole % 60;
  if (minutes == 0) return std::to_string(rest) + "s";
  if (rest == 0) return std::to_string(minutes) + "m";
  return std::to_string(minutes) + "m " + std::to_string(rest) + "s";
}

std::string durationAxisLabel(double seconds) {
  if (seconds < 60) return std::to_string(static_cast<long long>(seconds)) + "s";
  return std::to_string(static_cast<long long>(seconds / 60)) + "m";
}

std::string passRateAxisLabel(double rate) { return std::to_string(static_cast<int>(rate * 100)) + "%"; }

}  // namespace analytics_texts

std::vector<double> automaticAxisValues(double low, double high, double finest, bool cover) {
  if (!(high > low)) return {low};
  constexpr double kSteps = 5;
  const double rough = (high - low) / kSteps;
  const double power = std::pow(10, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  double step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
  step = std::max(step, finest);
  // Marks are whole multiples of the step, so that none drifts by adding up steps.
  constexpr double kSlack = 1e-9;
  const auto first = static_cast<long long>(cover ? std::floor(low / step + kSlack) : std::ceil(low / step - kSlack));
  const auto last = static_cast<long long>(cover ? std::ceil(high / step - kSlack) : std::floor(high / step + kSlack));
  std::vector<double> values;
  for (long long k = first; k <= last; ++k) values.push_back(static_cast<double>(k) * step);
  return values;
}

TestAnalyticsScreen::TestAnalyticsScreen(model::TestPtr test, std::filesystem::path projectPath, std::function<base::Date()> now,
                                         Actions actions)
    : test_(test),
      now_(std::move(now)),
      actions_(std::move(actions)),
      projectPath_(projectPath),
      viewModel_(test->id(), std::move(projectPath)) {}

void TestAnalyticsScreen::onAppear() {
  viewModel_.loadAnalytics();
  if (actions_.costFigures) costAnalytics.set(actions_.costFigures->testAnalytics(test_->id(), projectPath_));
  if (actions_.trackView) actions_.trackView(kScreenName);
}

std::vector<TestAnalyticsScreen::SummaryCard> TestAnalyticsScreen::summaryCards() const {
  using namespace analytics_texts;
  const auto& a = viewModel_.analytics.value();
  return {
      {"Total Runs", std::to_string(a.totalRuns), "number.circle.fill", "blue", std::nullopt},
      {"Pass Rate", std::to_string(static_cast<int>(a.passRate * 100)) + "%", "percent", std::string(passRateColour(a.passRate)),
       passRateTrend(a.passRate, a.recentPassRate)},
      {"Avg Duration", averageDurationText(a.avgDuration), "clock.fill", "orange", std::string(rawValue(a.durationTrend))},
      {"Health", std::string(healthText(a.totalRuns, a.passRate)), "heart.fill", std::string(healthColour(a.totalRuns, a.passRate)),
       std::nullopt},
  };
}

std::vector<TestAnalyticsScreen::PassRatePoint> TestAnalyticsScreen::passRatePoints(const std::vector<TestRunRecord>& newestFirst) {
  std::vector<PassRatePoint> points;
  int passed = 0, i = 0;
  for (auto run = newestFirst.rbegin(); run != newestFirst.rend(); ++run, ++i) {
    if (run->status == TestRunStatus::passed) ++passed;
    points.push_back({i, i + 1, static_cast<double>(passed) / (i + 1)});
  }
  return points;
}

std::vector<TestAnalyticsScreen::DurationPoint> TestAnalyticsScreen::durationPoints(const std::vector<TestRunRecord>& newestFirst) {
  std::vector<DurationPoint> points;
  int i = 0;
  for (auto run = newestFirst.rbegin(); run != newestFirst.rend(); ++run, ++i)
    points.push_back({i, i + 1, run->duration, run->status == TestRunStatus::passed});
  return points;
}

std::vector<TestAnalyticsScreen::Indicator> TestAnalyticsScreen::reliabilityIndicators() const {
  using namespace analytics_texts;
  const auto& a = viewModel_.analytics.value();
  auto relative = [this](const std::optional<TestRunRecord>& run) {
    return run ? relativeTimeText(run->timestamp, now_()) : std::string("Never");
  };
  std::string tooltip = std::to_string(consistency(a.flakinessScore)) +
                        "% consistent \u2014 This measures how predictable test results are. Higher is better. A test that "
                        "always passes or always fails is 100% consistent, while one that alternates unpredictably scores lower.";
  return {
      {"Stability", std::string(stabilityText(a.flakinessScore)), std::string(stabilityColour(a.flakinessScore)), tooltip},
      {"Current Streak", a.currentStreak.displayText(),
       std::string(a.currentStreak.type == Streak::StreakType::passing ? "green" : "red"), std::nullopt},
      {"Longest Passing", std::to_string(a.longestPassingStreak) + " runs", std::nullopt, std::nullopt},
      {"Last Passed", relative(a.lastPassedRun), std::nullopt, std::nullopt},
      {"Last Failed", relative(a.lastFailedRun), std::nullopt, std::nullopt},
  };
}

std::string TestAnalyticsScreen::resetMessage() const {
  return "This will permanently delete all run history, cost estimations, and capture recordings for '" + test_->name() +
         "'. This action cannot be undone.";
}

void TestAnalyticsScreen::confirmReset() {
  showResetConfirmation = false;
  auto reload = [this] {
    viewModel_.loadAnalytics();
    costAnalytics.set(TestCostAnalytics::empty());
  };
  if (!actions_.resetTestData) return reload();
  actions_.resetTestData(*test_, reload);
}

}  // namespace quarnel::history

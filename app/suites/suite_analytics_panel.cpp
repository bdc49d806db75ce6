#include "app/suites/suite_analytics_panel.hpp"

#include <algorithm>
#include <cstdio>

#include "app/history/analytics_panel_rows.hpp"
#include "app/history/relative_time_text.hpp"

namespace quarnel::suites {

SuiteAnalyticsPanel::SuiteAnalyticsPanel(const SuiteService& suites, Suite suite, std::vector<model::TestPtr> tests,
                                         std::filesystem::path projectPath, std::function<base::Date()> now, Actions actions)
    : suite_(suite),
      tests_(tests),
      now_(now),
      actions_(std::move(actions)),
      viewModel_(suites, std::move(suite), std::move(tests), std::move(projectPath), std::move(now),
                 actions_.costFigures) {}

void SuiteAnalyticsPanel::onAppear() {
  viewModel_.load();
  if (actions_.trackView) actions_.trackView(kScreenName);
}

std::string percentText(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", fraction * 100);
  return text;
}

std::string formatRecentRunDuration(double seconds) { return history::recentRunDurationText(seconds); }

Tint::Colour statusColour(history::TestRunStatus status) {
  switch (status) {
    case history::TestRunStatus::passed: return Tint::Colour::green;
    case history::TestRunStatus::failed: return Tint::Colour::red;
    case history::TestRunStatus::warning: return Tint::Colour::orange;
    case history::TestRunStatus::cancelled: break;
  }
  return Tint::Colour::gray;
}

std::vector<SuiteAnalyticsPanel::StatCard> SuiteAnalyticsPanel::statCards() const {
  return {
      {"Total Runs", std::to_string(viewModel_.totalRuns.value()), "number.circle.fill", {Tint::Colour::suite, 1}},
      {"Pass Rate", percentText(viewModel_.passRate.value()), "percent", {passRateColour(viewModel_.passRate.value()), 1}},
      {"Avg Duration", viewModel_.formattedAvgDuration(), "clock.fill", {Tint::Colour::purple, 1}},
      {"Last Run", viewModel_.formattedLastRun(), "calendar", {Tint::Colour::blue, 1}},
  };
}

std::vector<SuiteTestStat> SuiteAnalyticsPanel::sortedTestStats() const {
  return history::lowestPassRateFirst(viewModel_.testStats.value());
}

std::vector<SuiteAnalyticsPanel::RecentRunRow> SuiteAnalyticsPanel::recentRunRows() const {
  return history::recentRunRows<RecentRunRow>(viewModel_.recentRuns.value(), kShownRecentRuns, now_(), statusColour);
}

std::optional<std::string> SuiteAnalyticsPanel::testsEmptyText() const {
  return history::emptyStateText(viewModel_.testStats.value(), "No tests in this suite");
}

std::optional<std::string> SuiteAnalyticsPanel::recentEmptyText() const {
  return history::emptyStateText(viewModel_.recentRuns.value(), "No test runs yet");
}

void SuiteAnalyticsPanel::selectTest(const SuiteTestStat& stat) const {
  auto found = std::find_if(tests_.begin(), tests_.end(), [&](const auto& test) { return test->id() == stat.testId; });
  if (found != tests_.end() && actions_.onSelectTest) actions_.onSelectTest(*found);
}

std::string SuiteAnalyticsPanel::resetMessage() const {
  return "This will permanently delete all run history, cost estimations, and capture recordings for all " +
         std::to_string(viewModel_.testCount.value()) + " tests in '" + suite_.name + "'. This action cannot be undone.";
}

void SuiteAnalyticsPanel::confirmReset() {
  showResetConfirmation = false;
  if (!actions_.resetSuiteData) return viewModel_.load();
  // The reset ends with a sync that may answer after the panel was closed.
  actions_.resetSuiteData(suite_.id, [this, alive = lifetime_.watch()] { alive.runIfAlive([this] { viewModel_.load(); }); });
}

}  // namespace quarnel::suites

// The analytics screen of one test: its runs loaded from the test's history, the summary
// cards, the cumulative pass-rate and duration charts, the reliability indicators and the
// reset confirmation, as data the interface lays out. The figures are AnalyticsService's.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/history/analytics_service.hpp"
#include "app/history/cost_figures.hpp"
#include "app/history/run_history_texts.hpp"
#include "app/history/run_record.hpp"
#include "app/model/test.hpp"
#include "base/observable.hpp"

namespace quarnel::history {

class TestAnalyticsViewModel {
 public:
  TestAnalyticsViewModel(base::Uuid testId, std::filesystem::path projectPath)
      : testId_(testId), projectPath_(std::move(projectPath)) {}

  base::Observable<TestAnalytics> analytics{TestAnalytics::empty()};
  base::Observable<std::vector<TestRunRecord>> runs;

  // Every record of the test's file, newest first, and their analytics; an unreadable file is
  // a test without runs.
  void loadAnalytics();

 private:
  base::Uuid testId_;
  std::filesystem::path projectPath_;
};

// The classifications of the screen (p pass rate, r recent pass rate, f flakiness).
namespace analytics_texts {
// green from 0.9, orange from 0.7, else red.
std::string_view passRateColour(double p);
// "↑ Improving" beyond +0.1, "↓ Declining" beyond -0.1.
std::optional<std::string> passRateTrend(double p, double r);
// "No Data", "Healthy" from 0.8, "Needs Attention" from 0.5, else "Failing"; with its colour.
std::string_view healthText(int totalRuns, double p);
std::string_view healthColour(int totalRuns, double p);
// "Stable" below 0.15, "Moderate" below 0.3, else "Flaky"; green, yellow, orange.
std::string_view stabilityText(double f);
std::string_view stabilityColour(double f);
int consistency(double f);
// "1m 5s", "0s": minutes and seconds in abbreviated units, seconds rounded.
std::string averageDurationText(double seconds);
// The duration axis: "45s" below a minute, else whole minutes "1m".
std::string durationAxisLabel(double seconds);
// The pass-rate axis: "60%".
std::string passRateAxisLabel(double rate);
}  // namespace analytics_texts

// The values a chart's automatic axis marks over the data's span [low, high], as a chart picks
// them: about five equal steps of 1, 2 or 5 times a power of ten, no finer than `finest`. With
// `cover` the marks reach from the last step at or below `low` to the first at or above `high`
// (a value axis, whose scale then ends at its last mark); without it they stay inside the span
// (the run numbers). An empty or reversed span has the one mark `low`.
std::vector<double> automaticAxisValues(double low, double high, double finest, bool cover);

class TestAnalyticsScreen {
 public:
  static constexpr std::string_view kScreenName = "test_analytics";
  static constexpr std::string_view kChartPlaceholder = "Need at least 2 runs for chart";
  static constexpr std::string_view kResetTitle = "Reset Data?";
  static constexpr std::string_view kResetTooltip = RunHistoryTexts::resetTooltip;

  struct SummaryCard {
    std::string title, value, icon, colour;
    std::optional<std::string> subtitle;  // none: a hidden space keeps the cards level
  };
  struct PassRatePoint {
    int id = 0, index = 0;
    double passRate = 0;
    bool operator==(const PassRatePoint&) const = default;
  };
  struct DurationPoint {
    int id = 0, index = 0;
    double duration = 0;
    bool passed = false;
    bool operator==(const DurationPoint&) const = default;
  };
  struct Indicator {
    std::string label, value;
    std::optional<std::string> colour;
    std::optional<std::string> tooltip;
  };

  struct Actions {
    std::function<void()> onClose;
    // The editor's reset of this test's data; `done` once it is over.
    std::function<void(const model::Test&, std::function<void()> done)> resetTestData;
    std::function<void(std::string_view)> trackView;
    // The test's credit usage, the screen's last section; none leaves it empty.
    const CostFigures* costFigures = nullptr;
  };

  TestAnalyticsScreen(model::TestPtr test, std::filesystem::path projectPath, std::function<base::Date()> now, Actions actions);

  TestAnalyticsViewModel& viewModel() { return viewModel_; }
  const TestAnalyticsViewModel& viewModel() const { return viewModel_; }
  // View state: empty until the screen appears, and again right after a reset.
  base::Observable<TestCostAnalytics> costAnalytics{TestCostAnalytics::empty()};

  void onAppear();

  std::vector<SummaryCard> summaryCards() const;
  bool showsCharts() const { return viewModel_.runs.value().size() >= 2; }
  static std::vector<PassRatePoint> passRatePoints(const std::vector<TestRunRecord>& newestFirst);
  static std::vector<DurationPoint> durationPoints(const std::vector<TestRunRecord>& newestFirst);
  std::vector<Indicator> reliabilityIndicators() const;

  bool showResetConfirmation = false;
  void requestReset() { showResetConfirmation = true; }
  void cancelReset() { showResetConfirmation = false; }
  std::string resetMessage() const;
  void confirmReset();

 private:
  model::TestPtr test_;
  std::function<base::Date()> now_;
  Actions actions_;
  std::filesystem::path projectPath_;
  TestAnalyticsViewModel viewModel_;
};

}  // namespace quarnel::history

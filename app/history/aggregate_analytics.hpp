// The project-wide analytics panel: every test's stored runs pooled into the run count, the
// overall pass rate and mean duration, a health class per test, each test's pass rate and the
// newest runs across the project; with the panel's cards, pills, rows and reset as data.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/history/analytics_panel_rows.hpp"
#include "app/history/analytics_service.hpp"
#include "app/history/cost_figures.hpp"
#include "app/history/run_record.hpp"
#include "app/model/test.hpp"
#include "base/observable.hpp"

namespace quarnel::history {

struct TestStat {
  base::Uuid id = base::Uuid::random();  // new at every load
  base::Uuid testId;
  std::string testName;
  double passRate = 0;  // passed over every stored run
  int runCount = 0;
  bool operator==(const TestStat&) const = default;
};

struct RecentRun {
  base::Uuid id;
  base::Uuid testId;
  std::string testName;  // the first test with the id, else "Unknown"
  TestRunStatus status = TestRunStatus::passed;
  base::Date timestamp;
  double duration = 0;
  bool operator==(const RecentRun&) const = default;
};

enum class HealthClass { noData, healthy, needsAttention, failing };
// From the analytics of all the test's runs (cancelled and infrastructure runs out of the rate):
// no runs, from 0.8 healthy, from 0.5 needs attention, else failing.
HealthClass healthClass(const TestAnalytics& analytics);

class AggregateAnalyticsViewModel {
 public:
  static constexpr std::size_t kRecentRunCount = 20;

  // Without `costs` the credit usage stays empty.
  AggregateAnalyticsViewModel(std::vector<model::TestPtr> tests, std::filesystem::path projectPath,
                              const CostFigures* costs = nullptr)
      : tests_(std::move(tests)), projectPath_(std::move(projectPath)), costs_(costs) {}

  base::Observable<int> totalRuns{0};
  base::Observable<double> overallPassRate{0};
  base::Observable<int> testsNeedingAttention{0};
  base::Observable<double> averageDuration{0};
  base::Observable<int> healthyTests{0};
  base::Observable<int> needsAttentionTests{0};
  base::Observable<int> failingTests{0};
  base::Observable<int> noDataTests{0};
  base::Observable<std::vector<TestStat>> testStats;
  base::Observable<std::vector<RecentRun>> recentRuns;
  // The AI credit usage of the tests, from their cost records.
  base::Observable<SuiteCostAnalytics> costAnalytics{SuiteCostAnalytics::empty()};

  // Recomputes everything from the run and cost files as they are now. Never fails.
  void load();
  // "%.0fs" below a minute, else "%.1fm".
  std::string formattedAverageDuration() const;
  const std::vector<model::TestPtr>& tests() const { return tests_; }

 private:
  std::vector<model::TestPtr> tests_;
  std::filesystem::path projectPath_;
  const CostFigures* costs_;
};

class AggregateAnalyticsPanel {
 public:
  static constexpr std::string_view kScreenName = "aggregate_analytics";
  static constexpr std::size_t kShownRecentRuns = 10;
  static constexpr std::string_view kResetTitle = "Reset All Project Data?";
  static constexpr std::string_view kResetMessage =
      "This will permanently delete ALL run history, cost estimations, and capture recordings for every test in this "
      "project. This action cannot be undone.";
  static constexpr std::string_view kResetTooltip =
      "Permanently delete all run history, cost data, and captures for the entire project";

  struct Actions {
    std::function<void()> onClose;
    std::function<void(const model::TestPtr&)> onSelectTest;
    // The editor's reset of the whole project's run data; `done` once it is over.
    std::function<void(std::function<void()> done)> resetProjectData;
    std::function<void(std::string_view)> trackView;
    // The credit usage shown as the panel's last block; none leaves it empty.
    const CostFigures* costFigures = nullptr;
  };
  struct Card {
    std::string title, value, icon, colour;
  };
  struct Pill {
    std::string label;
    int count = 0;
    std::string colour;
  };
  struct RecentRow {
    std::string statusColour, testName, relativeTime, duration;
  };

  AggregateAnalyticsPanel(std::vector<model::TestPtr> tests, std::filesystem::path projectPath, std::function<base::Date()> now,
                          Actions actions);

  AggregateAnalyticsViewModel& viewModel() { return viewModel_; }
  const AggregateAnalyticsViewModel& viewModel() const { return viewModel_; }
  void onAppear();
  void refresh() { viewModel_.load(); }

  std::string subtitle() const { return std::to_string(viewModel_.tests().size()) + " tests"; }
  std::vector<Card> cards() const;
  std::vector<Pill> pills() const;
  // Lowest pass rate first, equal rates in test order.
  std::vector<TestStat> passRateRows() const;
  std::vector<RecentRow> recentRows() const;
  std::optional<std::string> passRateEmptyText() const;
  std::optional<std::string> recentEmptyText() const;
  void selectTest(const TestStat& stat) const;

  bool showResetConfirmation = false;
  void requestReset() { showResetConfirmation = true; }
  void cancelReset() { showResetConfirmation = false; }
  void confirmReset();

 private:
  std::function<base::Date()> now_;
  Actions actions_;
  AggregateAnalyticsViewModel viewModel_;
};

// The colour of a pass rate in the panels: green from 0.9, orange from 0.7, else red.
std::string_view passRateColourName(double rate);
// passed green, failed red, warning orange, cancelled gray.
std::string_view runStatusColourName(TestRunStatus status);

}  // namespace quarnel::history

// The analytics panel of one suite, as a model the interface draws: its header, the four stat
// cards, the tests ordered lowest pass rate first, the 15 newest runs, the reset confirmation
// and the screen-view event. The figures come from the SuiteAnalyticsViewModel it owns.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/suites/suite_analytics_view_model.hpp"
#include "app/suites/suite_view_looks.hpp"
#include "base/lifetime.hpp"

namespace quarnel::suites {

class SuiteAnalyticsPanel {
 public:
  static constexpr std::size_t kShownRecentRuns = 15;
  static constexpr double kMinimumWidth = 700, kMinimumHeight = 500, kCornerRadius = 16;
  static constexpr std::string_view kScreenName = "suite_analytics";

  struct Actions {
    std::function<void()> onClose;
    std::function<void(const model::TestPtr&)> onSelectTest;
    // The editor's reset of the suite's run data (history, costs, captures of the suite and its
    // direct sub-suites); `done` once it is over, also when no project is open.
    std::function<void(const base::Uuid& suiteId, std::function<void()> done)> resetSuiteData;
    std::function<void(std::string_view screen)> trackView;
    // The suite's credit usage, the panel's last block; none leaves it empty.
    const history::CostFigures* costFigures = nullptr;
  };

  struct StatCard {
    std::string title, value, icon;
    Tint tint;
    bool operator==(const StatCard&) const = default;
  };

  struct RecentRunRow {
    Tint::Colour statusColour;
    std::string testName, relativeTime, duration;
  };

  SuiteAnalyticsPanel(const SuiteService& suites, Suite suite, std::vector<model::TestPtr> tests,
                      std::filesystem::path projectPath, std::function<base::Date()> now, Actions actions);

  SuiteAnalyticsViewModel& viewModel() { return viewModel_; }
  const SuiteAnalyticsViewModel& viewModel() const { return viewModel_; }
  const Suite& suite() const { return suite_; }

  // Every time the panel is shown: fresh figures and the screen-view event.
  void onAppear();
  void refresh() { viewModel_.load(); }

  std::string headerCountText() const { return std::to_string(viewModel_.testCount.value()) + " tests"; }
  std::vector<StatCard> statCards() const;
  // Lowest pass rate first; equal rates keep their order.
  std::vector<SuiteTestStat> sortedTestStats() const;
  std::vector<RecentRunRow> recentRunRows() const;
  std::optional<std::string> testsEmptyText() const;
  std::optional<std::string> recentEmptyText() const;
  // A test row's tap: the first test with the stat's id, if any, goes to onSelectTest.
  void selectTest(const SuiteTestStat& stat) const;

  // Reset confirmation.
  bool showResetConfirmation = false;
  void requestReset() { showResetConfirmation = true; }
  static constexpr std::string_view kResetTitle = "Reset Suite Data?";
  static constexpr std::string_view kResetTooltip =
      "Permanently delete all run history, cost data, and captures for tests in this suite";
  std::string resetMessage() const;
  void cancelReset() { showResetConfirmation = false; }
  // "Reset": the editor's reset, then fresh figures.
  void confirmReset();

 private:
  Suite suite_;
  std::vector<model::TestPtr> tests_;
  std::function<base::Date()> now_;
  Actions actions_;
  SuiteAnalyticsViewModel viewModel_;
  base::Lifetime lifetime_;
};

// "42s" below a minute, else "m:ss" with the seconds cut: 125.7 is "2:05", 3600 is "60:00".
std::string formatRecentRunDuration(double seconds);
// passed green, failed red, warning orange, cancelled gray.
Tint::Colour statusColour(history::TestRunStatus status);
// "%.0f%%" of a fraction: 0.666 is "67%".
std::string percentText(double fraction);

}  // namespace quarnel::suites

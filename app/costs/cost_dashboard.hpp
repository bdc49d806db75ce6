// The global cost dashboard as data: its view model with the refresh cycle, the totals cards,
// the legend, the project and interaction-type breakdowns, and the overlay that presents it.
// Everything lives on the main loop; the figures are computed there in a task of their own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/costs/cost_analytics.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::costs {

class GlobalCostDashboardViewModel : public std::enable_shared_from_this<GlobalCostDashboardViewModel> {
 public:
  static constexpr std::size_t kShownInteractionTypes = 5;

  struct Dependencies {
    base::Executor* mainExecutor = nullptr;
    std::shared_ptr<const base::Clock> clock;
    // The global figures, computed on the main loop (CostEstimationService::globalAnalytics).
    std::function<GlobalCostAnalytics()> globalAnalytics;
  };
  struct ProjectCredits {
    std::string project;
    double credits = 0;
    bool operator==(const ProjectCredits&) const = default;
  };

  // Starts with the empty figures and queues the first refresh.
  static std::shared_ptr<GlobalCostDashboardViewModel> make(Dependencies dependencies);

  base::Observable<GlobalCostAnalytics> analytics{GlobalCostAnalytics::empty()};
  base::Observable<bool> isLoading{false};
  base::Observable<std::optional<base::Date>> lastRefreshed;

  // Publishes isLoading and queues a computation; a queued computation keeps the model alive
  // until it has run. Refreshes are not coalesced: each one computes, and the last stays.
  void refresh();

  // Every project, most credits first.
  std::vector<ProjectCredits> projectBreakdown() const;
  // The first five of the already ordered interaction types.
  std::vector<InteractionTypeAverage> topInteractionTypes() const;

 private:
  explicit GlobalCostDashboardViewModel(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

  Dependencies dependencies_;
};

struct CreditSummaryCard {
  std::string title, credits, icon;
};

struct BreakdownRow {
  std::string id, label, value;
  std::string_view colour;
};

struct BreakdownSection {
  std::string title, icon;
  std::vector<BreakdownRow> rows;
};

// The screen over one view model.
class GlobalCostDashboardView {
 public:
  static constexpr std::string_view kTitle = "Credit Dashboard";
  static constexpr std::string_view kTitleSymbol = "chart.bar.fill";
  static constexpr std::string_view kRefreshSymbol = "arrow.clockwise";
  static constexpr std::string_view kRefreshTooltip = "Refresh credit data";
  static constexpr std::string_view kLoadingText = "Loading cost data...";
  static constexpr std::string_view kTotalsTitle = "Total Credits Used";
  static constexpr std::string_view kEmptySymbol = "chart.bar";
  static constexpr std::string_view kEmptyTitle = "No Cost Data Yet";
  static constexpr std::string_view kEmptyText = "Run tests to start tracking costs.";

  enum class State { loading, figures, empty };

  // `locale` for the credits texts; empty for the user's.
  GlobalCostDashboardView(std::shared_ptr<GlobalCostDashboardViewModel> viewModel, std::function<void()> onClose,
                          std::string locale = {})
      : viewModel_(std::move(viewModel)), onClose_(std::move(onClose)), locale_(std::move(locale)) {}

  GlobalCostDashboardViewModel& viewModel() { return *viewModel_; }
  // The figures show only with an all-time total above 0.
  State state() const;
  std::vector<CreditSummaryCard> summaryCards() const;
  // The 24-hour figure, not the all-time one.
  std::string legendText() const;
  // "Credits by Project" and "Highest Credit Usage (avg)", each only when it has rows.
  std::vector<BreakdownSection> breakdownSections() const;

  void pressRefresh() { viewModel_->refresh(); }
  void pressClose() const {
    if (onClose_) onClose_();
  }

 private:
  std::shared_ptr<GlobalCostDashboardViewModel> viewModel_;
  std::function<void()> onClose_;
  std::string locale_;
};

// The modal panel over the main window while the presenter's flag is set: a new view model at
// every opening, the screen reported to product analytics, closed by the header or the backdrop.
class CostDashboardModalOverlay {
 public:
  static constexpr std::string_view kScreenName = "cost_dashboard";
  static constexpr double kCornerRadius = 16;
  static constexpr double kGlassTintOpacity = 0.3;

  struct Actions {
    std::function<void(std::string_view)> trackView;
    // Sets the presenter's flag to false.
    std::function<void()> dismiss;
  };

  CostDashboardModalOverlay(GlobalCostDashboardViewModel::Dependencies dependencies, Actions actions,
                            std::string locale = {});
  CostDashboardModalOverlay(const CostDashboardModalOverlay&) = delete;
  CostDashboardModalOverlay& operator=(const CostDashboardModalOverlay&) = delete;

  void onAppear() const;
  void tapBackdrop() const { dismiss(); }
  GlobalCostDashboardView& view() { return view_; }

 private:
  void dismiss() const {
    if (actions_.dismiss) actions_.dismiss();
  }

  Actions actions_;
  GlobalCostDashboardView view_;
};

}  // namespace quarnel::costs

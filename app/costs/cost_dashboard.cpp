/*
 * Prepares the credit dashboard: the view model fetches the figures and orders them, the view
 * turns them into texts and rows, and the overlay ties both to opening and closing. A refresh
 * passes through the main executor and ends in the observables, which the view reads afresh at
 * each call, so the view keeps no figures of its own.
 */
#include "app/costs/cost_dashboard.hpp"

#include <algorithm>

#include "app/costs/cost_sections.hpp"
#include "app/costs/credits_text.hpp"

namespace quarnel::costs {

// The refresh is posted from here and not from the constructor, because shared_from_this works
// only once a shared_ptr owns the model. The constructor is private, hence the plain `new` in
// place of make_shared.
std::shared_ptr<GlobalCostDashboardViewModel> GlobalCostDashboardViewModel::make(Dependencies dependencies) {
  std::shared_ptr<GlobalCostDashboardViewModel> model(new GlobalCostDashboardViewModel(std::move(dependencies)));
  model->dependencies_.mainExecutor->post([model] { model->refresh(); });
  return model;
}

// The flag is set before the work is queued, so the loading state is published before the
// computation occupies the main loop.
void GlobalCostDashboardViewModel::refresh() {
  isLoading.set(true);
  dependencies_.mainExecutor->post([self = shared_from_this()] {
    self->analytics.set(self->dependencies_.globalAnalytics ? self->dependencies_.globalAnalytics()
                                                            : GlobalCostAnalytics::empty());
    self->lastRefreshed.set(self->dependencies_.clock->now());
    // Cleared last, so whoever sees loading end finds the new figures and the refresh time in
    // place.
    self->isLoading.set(false);
  });
}

std::vector<GlobalCostDashboardViewModel::ProjectCredits> GlobalCostDashboardViewModel::projectBreakdown() const {
  std::vector<ProjectCredits> out;
  for (const auto& [project, credits] : analytics.value().testExecutionByProject) out.push_back({project, credits});
  // The map yields the projects by name and the stable sort keeps that order among equals: A 2, B
  // 5, C 2 becomes B, A, C.
  std::stable_sort(out.begin(), out.end(),
                   [](const ProjectCredits& a, const ProjectCredits& b) { return a.credits > b.credits; });
  return out;
}

std::vector<InteractionTypeAverage> GlobalCostDashboardViewModel::topInteractionTypes() const {
  const auto& types = analytics.value().mostExpensiveInteractionTypes;
  // The minimum keeps the end iterator within the list when fewer types exist than are shown.
  return {types.begin(), types.begin() + static_cast<std::ptrdiff_t>(std::min(types.size(), kShownInteractionTypes))};
}

// Loading takes precedence, so a refresh hides figures already there. Runs that cost nothing still
// give the empty state.
GlobalCostDashboardView::State GlobalCostDashboardView::state() const {
  if (viewModel_->isLoading.value()) return State::loading;
  return viewModel_->analytics.value().testExecutionCreditsAllTime > 0 ? State::figures : State::empty;
}

std::vector<CreditSummaryCard> GlobalCostDashboardView::summaryCards() const {
  const auto& figures = viewModel_->analytics.value();
  return {
      {"24 Hours", creditsText(figures.testExecutionCredits24h, locale_), "clock"},
      {"3 Days", creditsText(figures.testExecutionCredits3d, locale_), "calendar"},
      {"5 Days", creditsText(figures.testExecutionCredits5d, locale_), "calendar.badge.clock"},
      {"All Time", creditsText(figures.testExecutionCreditsAllTime, locale_), "infinity"},
  };
}

std::string GlobalCostDashboardView::legendText() const {
  return "Test Execution: " + creditsText(viewModel_->analytics.value().testExecutionCredits24h, locale_);
}

std::vector<BreakdownSection> GlobalCostDashboardView::breakdownSections() const {
  std::vector<BreakdownSection> sections;
  if (auto projects = viewModel_->projectBreakdown(); !projects.empty()) {
    BreakdownSection section{"Credits by Project", "folder", {}};
    for (const auto& entry : projects)
      section.rows.push_back({entry.project, entry.project, creditsText(entry.credits, locale_), cost_colours::cyanAccent});
    sections.push_back(std::move(section));
  }
  if (auto types = viewModel_->topInteractionTypes(); !types.empty()) {
    BreakdownSection section{"Highest Credit Usage (avg)", "chart.bar.fill", {}};
    for (const auto& entry : types)
      section.rows.push_back(
          {entry.type, capitalizedWords(entry.type), creditsText(entry.avgCredits, locale_), cost_colours::cyanAccent});
    sections.push_back(std::move(section));
  }
  return sections;
}

// Building the overlay also queues the first refresh. The close callback captures `this`, so the
// overlay must stay at its address, which the deleted copy operations ensure.
CostDashboardModalOverlay::CostDashboardModalOverlay(GlobalCostDashboardViewModel::Dependencies dependencies,
                                                     Actions actions, std::string locale)
    : actions_(std::move(actions)),
      view_(GlobalCostDashboardViewModel::make(std::move(dependencies)), [this] { dismiss(); }, std::move(locale)) {}

void CostDashboardModalOverlay::onAppear() const {
  if (actions_.trackView) actions_.trackView(kScreenName);
}

}  // namespace quarnel::costs

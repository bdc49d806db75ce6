#include "app/history/search_filter_bar.hpp"

namespace quarnel::history {

std::optional<std::string> SearchFilterBar::filterBadge() const {
  if (service_.criteria().isDefault()) return std::nullopt;
  return std::to_string(service_.activeFilterCount());
}

std::vector<SearchFilterBar::Chip> SearchFilterBar::chips() const {
  auto counts = service_.statusCounts();
  std::vector<Chip> chips;
  for (auto status : kAllStatusFilters) {
    bool selected = service_.criteria().statusFilter == status;
    auto count = counts.contains(status) ? counts.at(status) : 0;
    chips.push_back({status, std::string(displayText(status)), "(" + std::to_string(count) + ")", selected,
                     colourName(status), selected ? 0.3 : 0.1});
  }
  return chips;
}

std::string SearchFilterBar::resultLine() const {
  return "Showing " + std::to_string(service_.filteredTests().size()) + " of " + std::to_string(service_.sourceTests().size()) +
         " tests";
}

}  // namespace quarnel::history

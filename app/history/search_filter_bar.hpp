// The one-line bar that narrows the test list: the search field, the filter button with its
// badge and popover of status chips, and the clear buttons. All state but the popover flag
// lives in the filter service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/history/test_filter_service.hpp"

namespace quarnel::history {

class SearchFilterBar {
 public:
  static constexpr std::string_view kPlaceholder = "Search tests...";

  struct Chip {
    StatusFilter status;
    std::string title;
    std::string countText;  // "(3)"
    bool isSelected = false;
    std::string_view colour;  // tints the title, background and border when selected
    double backgroundOpacity = 0.1;  // of the colour when selected, else of black
  };

  explicit SearchFilterBar(TestFilterService& service) : service_(service) {}

  bool showFiltersPopover = false;

  void editSearchText(std::string text) { service_.setSearchText(std::move(text)); }
  bool showsClearSearchButton() const { return !service_.criteria().searchText.empty(); }
  void clearSearch() { service_.setSearchText({}); }
  void toggleFilters() { showFiltersPopover = !showFiltersPopover; }

  bool showsClearButton() const { return !service_.criteria().isDefault(); }
  // The badge on the filter button: the number of active filters, none with default criteria.
  std::optional<std::string> filterBadge() const;
  bool filterButtonHighlighted() const { return !service_.criteria().isDefault(); }
  void clear() { service_.clearFilters(); }

  std::vector<Chip> chips() const;
  void tapChip(StatusFilter status) { service_.setStatusFilter(status); }
  // "Showing 3 of 7 tests".
  std::string resultLine() const;
  bool showsClearAllButton() const { return showsClearButton(); }

 private:
  TestFilterService& service_;
};

}  // namespace quarnel::history

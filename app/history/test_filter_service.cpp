#include "app/history/test_filter_service.hpp"

#include "base/text.hpp"

namespace quarnel::history {

namespace {

constexpr std::string_view kRaw[] = {"all", "passed", "failed", "notRun"};
constexpr std::string_view kDisplay[] = {"All", "Passed", "Failed", "Not Run"};
constexpr std::string_view kColour[] = {"blue", "green", "red", "gray"};

// Lower case first, then one canonical form, so a precomposed letter matches its decomposed
// spelling; accents and widths stay significant.
std::string comparable(std::string_view text) { return base::nfc(base::lowercased(text)); }

}  // namespace

std::string_view rawValue(StatusFilter filter) { return kRaw[static_cast<int>(filter)]; }
std::string_view displayText(StatusFilter filter) { return kDisplay[static_cast<int>(filter)]; }
std::string_view colourName(StatusFilter filter) { return kColour[static_cast<int>(filter)]; }

std::optional<StatusFilter> statusFilterFromRawValue(std::string_view raw) {
  for (auto filter : kAllStatusFilters)
    if (rawValue(filter) == raw) return filter;
  return std::nullopt;
}

bool keeps(StatusFilter filter, model::RunningStatus status) {
  switch (filter) {
    case StatusFilter::all: return true;
    case StatusFilter::passed: return status == model::RunningStatus::success;
    case StatusFilter::failed: return status == model::RunningStatus::failed || status == model::RunningStatus::warning;
    case StatusFilter::notRun: return status == model::RunningStatus::notRunning;
  }
  return false;
}

void TestFilterService::setTests(Tests tests) {
  sourceTests_ = std::move(tests);
  recompute();
}

void TestFilterService::setSearchText(std::string text) {
  auto criteria = criteria_;
  criteria.searchText = std::move(text);
  setCriteria(std::move(criteria));
}

void TestFilterService::setStatusFilter(StatusFilter filter) {
  auto criteria = criteria_;
  criteria.statusFilter = filter;
  setCriteria(std::move(criteria));
}

void TestFilterService::setCriteria(TestFilterCriteria criteria) {
  criteria_ = std::move(criteria);
  recompute();
}

void TestFilterService::recompute() {
  filteredTests_ = filter(sourceTests_, criteria_);
  changes.set(changes.value() + 1);
}

TestFilterService::Tests TestFilterService::filter(const Tests& tests, const TestFilterCriteria& criteria) {
  if (criteria.isDefault()) return tests;
  std::string query = criteria.searchText.empty() ? std::string() : comparable(criteria.searchText);
  Tests result;
  for (const auto& test : tests) {
    if (!query.empty() && comparable(test->name()).find(query) == std::string::npos &&
        comparable(test->testDescription()).find(query) == std::string::npos)
      continue;
    if (!keeps(criteria.statusFilter, test->passed())) continue;
    result.push_back(test);
  }
  return result;
}

std::map<StatusFilter, int> TestFilterService::statusCounts() const {
  std::map<StatusFilter, int> counts;
  for (auto filter : kAllStatusFilters) counts[filter] = 0;
  for (const auto& test : sourceTests_) {
    auto status = test->passed();
    for (auto filter : kAllStatusFilters)
      if (keeps(filter, status)) ++counts[filter];
  }
  return counts;
}

int TestFilterService::activeFilterCount() const {
  return (criteria_.searchText.empty() ? 0 : 1) + (criteria_.statusFilter == StatusFilter::all ? 0 : 1);
}

}  // namespace quarnel::history

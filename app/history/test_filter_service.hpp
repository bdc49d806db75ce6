// Narrowing the editor's test list by a search text and the outcome of each test's last run.
// One service per application holds the criteria, the tests it filters and the filtered result;
// it never changes a test, it only selects among the shared test objects.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/test.hpp"
#include "base/observable.hpp"

namespace quarnel::history {

enum class StatusFilter { all, passed, failed, notRun };
inline constexpr StatusFilter kAllStatusFilters[] = {StatusFilter::all, StatusFilter::passed, StatusFilter::failed,
                                                     StatusFilter::notRun};
// "all", "passed", "failed", "notRun": also the filter's identity.
std::string_view rawValue(StatusFilter filter);
std::optional<StatusFilter> statusFilterFromRawValue(std::string_view raw);
// "All", "Passed", "Failed", "Not Run".
std::string_view displayText(StatusFilter filter);
// The named colour of its chip: blue, green, red, gray.
std::string_view colourName(StatusFilter filter);
bool keeps(StatusFilter filter, model::RunningStatus status);

struct TestFilterCriteria {
  std::string searchText;  // as typed, untrimmed
  StatusFilter statusFilter = StatusFilter::all;

  bool isDefault() const { return searchText.empty() && statusFilter == StatusFilter::all; }
  bool operator==(const TestFilterCriteria&) const = default;
};

class TestFilterService {
 public:
  using Tests = std::vector<model::TestPtr>;

  const TestFilterCriteria& criteria() const { return criteria_; }
  const Tests& filteredTests() const { return filteredTests_; }
  const Tests& sourceTests() const { return sourceTests_; }
  // Told of every change of the criteria, and of every recomputation of filteredTests (also
  // when the result equals the previous one).
  base::Observable<int> changes{0};

  void setTests(Tests tests);
  void setSearchText(std::string text);
  void setStatusFilter(StatusFilter filter);
  void clearFilters() { setCriteria({}); }
  void setCriteria(TestFilterCriteria criteria);

  // Pure: the tests whose name, or else description, contains the search text (full Unicode
  // lower case, canonically equivalent forms matching), then those the status filter keeps, in
  // input order.
  static Tests filter(const Tests& tests, const TestFilterCriteria& criteria);
  // Over all source tests, whatever the criteria; all four keys always present.
  std::map<StatusFilter, int> statusCounts() const;
  int activeFilterCount() const;

 private:
  void recompute();

  TestFilterCriteria criteria_;
  Tests sourceTests_;
  Tests filteredTests_;
};

}  // namespace quarnel::history

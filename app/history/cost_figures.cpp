/*
 * Builds each empty value on first use and keeps it, so the random test id stays the same for the
 * whole process.
 */
#include "app/history/cost_figures.hpp"

namespace quarnel::history {

const TestCostAnalytics& TestCostAnalytics::empty() {
  static const TestCostAnalytics value = [] {
    TestCostAnalytics empty;
    empty.testId = base::Uuid::random();
    return empty;
  }();
  return value;
}

const SuiteCostAnalytics& SuiteCostAnalytics::empty() {
  static const SuiteCostAnalytics value;
  return value;
}

}  // namespace quarnel::history

// The analytics views' own words: a test's analytics and the project's aggregate, their
// headings, reset buttons and the reset confirmation's buttons. Figures, names and the reset's
// title and message come from their view models (test_analytics_screen.hpp,
// aggregate_analytics.hpp).
#pragma once

#include <string_view>

namespace quarnel::history {

struct TestAnalyticsTexts {
  static constexpr std::string_view title = "Test Analytics";
  static constexpr std::string_view resetData = "Reset Data";
  static constexpr std::string_view passRateHeading = "Pass Rate Over Time";
  static constexpr std::string_view durationHeading = "Duration Trend";
  static constexpr std::string_view reliabilityHeading = "Reliability Indicators";
  static constexpr std::string_view resetConfirm = "Reset";
  static constexpr std::string_view resetCancel = "Cancel";
};

struct ProjectAnalyticsTexts {
  static constexpr std::string_view title = "Suite Analytics";
  static constexpr std::string_view resetData = "Reset All Data";
  static constexpr std::string_view breakdownHeading = "Test Breakdown";
  static constexpr std::string_view passRateHeading = "Pass Rate by Test";
  static constexpr std::string_view activityHeading = "Recent Activity";
  static constexpr std::string_view resetConfirm = "Reset All";
  static constexpr std::string_view resetCancel = "Cancel";
};

}  // namespace quarnel::history

// The suite dialogs' and the suite analytics view's own words. Titles, counts and the delete
// toggle's detail come from their view models (suite_sheets.hpp, suite_analytics_panel.hpp).
#pragma once

#include <string_view>

namespace quarnel::suites {

struct SuiteSheetTexts {
  static constexpr std::string_view cancel = "Cancel";
  static constexpr std::string_view nameLabel = "Suite Name";
  static constexpr std::string_view namePlaceholder = "Enter suite name";
  static constexpr std::string_view parentLabel = "Parent Suite";
  static constexpr std::string_view colourLabel = "Color";
  static constexpr std::string_view previewLabel = "Preview:";
  // The delete title around the suite's name: "Delete “Checkout”?".
  static constexpr std::string_view deleteTitlePrefix = "Delete \u201C";
  static constexpr std::string_view deleteTitleSuffix = "\u201D?";
  static constexpr std::string_view deleteTestsOn = "\u2611  Also delete the tests";
  static constexpr std::string_view deleteTestsOff = "\u2610  Also delete the tests";
};

struct SuiteAnalyticsTexts {
  static constexpr std::string_view testsHeading = "Tests";
  static constexpr std::string_view recentRunsHeading = "Recent Runs";
  // After a test's pass rate and before its run count, then after the count.
  static constexpr std::string_view rateSeparator = "  \u00B7  ";
  static constexpr std::string_view runsSuffix = " runs";
};

}  // namespace quarnel::suites

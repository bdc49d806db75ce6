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
  // The delete dialog's header, its warning and its switch.
  static constexpr std::string_view deleteTitle = "Delete Suite";
  static constexpr std::string_view deleteWarning = "This action cannot be undone.";
  static constexpr std::string_view deleteTestsToggle = "Also delete tests in this suite";
};

struct SuiteAnalyticsTexts {
  static constexpr std::string_view testsHeading = "Tests in Suite";
  static constexpr std::string_view recentRunsHeading = "Recent Activity";
  // After a test row's run count.
  static constexpr std::string_view runsSuffix = " runs";
  static constexpr std::string_view resetData = "Reset Data";
  static constexpr std::string_view resetConfirm = "Reset";
  static constexpr std::string_view resetCancel = "Cancel";
};

}  // namespace quarnel::suites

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

// The suite row's line while the project's suites file cannot be used, and after a save failed.
struct SuiteStorageTexts {
  static constexpr std::string_view unreadable =
      "Suites could not be read from Suites/suites.json. The file is kept as it is; suite changes are refused "
      "until it is repaired or removed.";
  static constexpr std::string_view changeRefused =
      "Suite change not made: Suites/suites.json could not be read, and saving now would replace it. Repair or "
      "remove the file, then try again.";
  static constexpr std::string_view saveFailed =
      "Suite change not saved: Suites/suites.json could not be written. It will be saved with the next change.";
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

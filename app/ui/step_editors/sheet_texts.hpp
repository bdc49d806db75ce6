// The editor's sheets' own words: the edit-test dialog, the step editor's fixed captions and
// buttons, the run blocker's buttons and the save-as-template sheet's buttons. What a sheet
// shows of a step or a test (its rows, titles and reasons) comes from its view model.
#pragma once

#include <string_view>

namespace quarnel::ui::step_editors {

struct EditTestTexts {
  static constexpr std::string_view title = "Edit Test";
  static constexpr std::string_view nameHeading = "Test Name";
  static constexpr std::string_view namePlaceholder = "Enter test name";
  static constexpr std::string_view descriptionHeading = "Description";
  static constexpr std::string_view descriptionPlaceholder = "What does this test verify? (optional)";
  static constexpr std::string_view runCountLabel = "Run Count:";
  static constexpr std::string_view autoLaunchLabel = "Auto-launch app on start";
  static constexpr std::string_view autoLaunchNote =
      "Adds a Terminate + Open <app> pair before the test runs and a Terminate at the end. Suppressed when this test "
      "is invoked via RunTest from another test.";
  static constexpr std::string_view parametersHeading = "Parameters";
  static constexpr std::string_view parametersNote = "Provide values to use when running this test directly.";
  // Followed by the parameter's name.
  static constexpr std::string_view valuePlaceholderPrefix = "Value for $";
  static constexpr std::string_view cancel = "Cancel";
  static constexpr std::string_view save = "Save";
};

struct StepEditorTexts {
  static constexpr std::string_view pointX = "X";
  static constexpr std::string_view pointY = "Y";
  static constexpr std::string_view clearMemory = "Clear";
  static constexpr std::string_view modified = "Modified";
  static constexpr std::string_view cancel = "Cancel";
  static constexpr std::string_view save = "Save";
};

struct RunBlockerTexts {
  static constexpr std::string_view close = "Close";
  static constexpr std::string_view ok = "OK";
};

struct SaveAsTemplateTexts {
  static constexpr std::string_view cancel = "Cancel";
  static constexpr std::string_view save = "Save";
};

}  // namespace quarnel::ui::step_editors

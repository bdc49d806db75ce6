// The run history panel's own words: its title, the headings of a run's detail, its actions
// and the status filter's choice of every status. Statuses and platforms name themselves
// (run_history_panel.hpp).
#pragma once

#include <string_view>

namespace quarnel::history {

struct RunHistoryTexts {
  static constexpr std::string_view title = "Run History";
  static constexpr std::string_view allStatuses = "All";
  static constexpr std::string_view resetData = "Reset Data";
  // The reset button's help, here and in the test's analytics: both delete the same data.
  static constexpr std::string_view resetTooltip =
      "Permanently delete all run history, cost data, and captures for this test";
  static constexpr std::string_view timingHeading = "Timing";
  static constexpr std::string_view durationLabel = "Duration";
  static constexpr std::string_view startedLabel = "Started";
  static constexpr std::string_view actionsHeading = "Actions";
  static constexpr std::string_view viewRecording = "View Recording";
  static constexpr std::string_view stepsHeading = "Steps";
  static constexpr std::string_view selfHealingHeading = "Self-Healing";
  static constexpr std::string_view resetTitle = "Reset Data?";
  static constexpr std::string_view resetConfirm = "Reset";
  static constexpr std::string_view resetCancel = "Cancel";
};

}  // namespace quarnel::history

// The scheduler's own words: the modal's title, empty state and alerts, the event editor's
// headings, choices and explanations, and an event row's labels. An event's name, its test or
// suite and its times are data, not words. Also the words of the dialog offering a due run.
#pragma once

#include <string_view>

namespace quarnel::scheduler {

struct SchedulerTexts {
  // The modal.
  static constexpr std::string_view title = "Test Scheduler";
  static constexpr std::string_view addEvent = "Add Event";
  static constexpr std::string_view emptyTitle = "No Scheduled Events";
  static constexpr std::string_view emptyMessage =
      "Create schedule events to automatically run tests\non a recurring basis or trigger them via CI/CD.";
  static constexpr std::string_view createFirstEvent = "Create First Event";
  static constexpr std::string_view deleteTitle = "Delete Schedule Event";
  static constexpr std::string_view deleteButton = "Delete";
  static constexpr std::string_view errorTitle = "Error";
  static constexpr std::string_view okButton = "OK";
  static constexpr std::string_view cancelButton = "Cancel";

  // The event editor.
  static constexpr std::string_view eventNameHeading = "Event Name";
  static constexpr std::string_view eventNamePlaceholder = "e.g., Nightly Regression";
  static constexpr std::string_view platformHeading = "Target Platform";
  static constexpr std::string_view platformExplanation = "Tests will run on the selected platform's simulator/emulator";
  static constexpr std::string_view deviceExplanation =
      "Pin this run to a specific device so parallel scheduled runs never compete for the same one. "
      "\u201CAny\u201D uses whichever device the project resolves at run time.";
  static constexpr std::string_view whatHeading = "What to Run";
  static constexpr std::string_view singleTest = "Single Test";
  static constexpr std::string_view suite = "Suite";
  static constexpr std::string_view allSuites = "All Suites";
  static constexpr std::string_view allSuitesExplanation = "All tests in the project will be run";
  static constexpr std::string_view noTests = "No tests available";
  static constexpr std::string_view noSuites = "No suites available";
  static constexpr std::string_view selectTest = "Select a test...";
  static constexpr std::string_view selectSuite = "Select a suite...";
  static constexpr std::string_view whenHeading = "When to Run";
  static constexpr std::string_view onRequest = "On Request";
  static constexpr std::string_view recurring = "Recurring";
  static constexpr std::string_view onRequestExplanation = "Event will only run when manually triggered or via CI/CD";
  static constexpr std::string_view hourly = "Hourly";
  static constexpr std::string_view daily = "Daily";
  static constexpr std::string_view weekly = "Weekly";
  static constexpr std::string_view timeLabel = "Time:";
  static constexpr std::string_view daysLabel = "Days:";
  static constexpr std::string_view enabledLabel = "Enabled";
  static constexpr std::string_view enabledExplanation = "When enabled, recurring events will run automatically";

  // An event's row.
  static constexpr std::string_view lastRunLabel = "Last:";
  static constexpr std::string_view nextRunLabel = "Next:";
  // Before the next run of any event, in the scheduler's header.
  static constexpr std::string_view nextRunPrefix = "Next run: ";
  // The row's buttons' help.
  static constexpr std::string_view runNowHelp = "Run Now";
  static constexpr std::string_view editHelp = "Edit";
  static constexpr std::string_view deleteHelp = "Delete";
};

// The dialog that offers a due run of another project's schedule.
struct DueRunTexts {
  static constexpr std::string_view title = "Scheduled Run Due";
  static constexpr std::string_view otherProject = "From a different project";
  static constexpr std::string_view projectLabel = "Project";
  static constexpr std::string_view scheduleLabel = "Schedule";
  static constexpr std::string_view targetLabel = "Target";
  static constexpr std::string_view skip = "Skip";
  static constexpr std::string_view snooze = "Snooze";
  static constexpr std::string_view switchAndRun = "Switch & Run";
};

}  // namespace quarnel::scheduler

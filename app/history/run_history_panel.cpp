/*
 * Turns the view model's state into rows and texts ready to draw, and passes the user's choices
 * back to it. The row and detail builders are const and read the run list, the selection and the
 * expanded reasons anew on each call. Filter choices and the reset lead to loadRuns, which
 * refreshes the list that the next call reads.
 */
#include "app/history/run_history_panel.hpp"

#include "app/history/relative_time_text.hpp"

namespace quarnel::history {

// The switch has no default label, so a compiler can warn when a new status is not handled.
// Cancelled leaves the switch and takes the return below it, which also gives every path a value.
StatusLook look(TestRunStatus status) {
  switch (status) {
    case TestRunStatus::passed: return {"Passed", "checkmark.circle.fill", "green"};
    case TestRunStatus::failed: return {"Failed", "xmark.circle.fill", "red"};
    case TestRunStatus::warning: return {"Warning", "exclamationmark.triangle.fill", "orange"};
    case TestRunStatus::cancelled: break;
  }
  return {"Cancelled", "stop.circle.fill", "gray"};
}

StatusLook look(StepStatus status) {
  switch (status) {
    case StepStatus::passed: return {"", "checkmark.circle.fill", "green"};
    case StepStatus::failed: return {"", "xmark.circle.fill", "red"};
    case StepStatus::skipped: return {"", "minus.circle.fill", "gray"};
    // Healed takes the return after the switch; its own symbol and colour keep it apart from a
    // plain pass.
    case StepStatus::healed: break;
  }
  return {"", "cross.case.fill", "mint"};
}

std::string_view platformSymbol(TargetPlatform platform) {
  return platform == TargetPlatform::android ? "cpu" : "apple.logo";
}

// `test` must not be null, because its id is read here. The view model keeps a reference to
// `storage`, which therefore has to outlive the panel.
RunHistoryPanel::RunHistoryPanel(const HistoryStorage& storage, model::TestPtr test, std::filesystem::path projectPath,
                                 std::function<base::Date()> now, Actions actions)
    : test_(test), now_(std::move(now)), actions_(std::move(actions)), viewModel_(storage, test->id(), std::move(projectPath)) {}

std::vector<std::optional<TestRunStatus>> RunHistoryPanel::statusChoices() {
  return {std::nullopt, TestRunStatus::passed, TestRunStatus::failed, TestRunStatus::warning};
}

void RunHistoryPanel::chooseStatus(std::optional<TestRunStatus> status) {
  // The filter has to be stored before the load, since loadRuns takes no arguments and reads it
  // from the view model.
  if (viewModel_.filterStatus.set(status)) viewModel_.loadRuns();
}

void RunHistoryPanel::choosePlatform(std::optional<TargetPlatform> platform) {
  if (viewModel_.filterPlatform.set(platform)) viewModel_.loadRuns();
}

std::vector<RunHistoryPanel::RunRow> RunHistoryPanel::runRows() const {
  std::vector<RunRow> rows;
  const auto& selected = viewModel_.selectedRun.value();
  // The selection is compared by run id because selectedRun holds its own copy of a record. If the
  // filters have dropped that run from the list, no row is marked. A run with two passed steps and
  // one healed step shows "2/3".
  for (const auto& run : viewModel_.runs.value())
    rows.push_back({run.id, look(run.status).colour, relativeTimeText(run.timestamp, now_()), platformSymbol(run.platform),
                    positionalDurationText(run.duration), run.hasCapture(),
                    std::to_string(run.passedStepCount()) + "/" + std::to_string(run.stepResults.size()),
                    selected && selected->id == run.id});
  return rows;
}

std::vector<RunHistoryPanel::StepRow> RunHistoryPanel::stepRows() const {
  std::vector<StepRow> rows;
  const auto& selected = viewModel_.selectedRun.value();
  if (!selected) return rows;
  for (const auto& step : selected->stepResults) {
    // stepIndex counts from 0 and the title from 1, so index 0 becomes "Step 1: " and the step's
    // title.
    StepRow row{step.id, look(step.status), "Step " + std::to_string(step.stepIndex + 1) + ": " + step.stepTitle,
                step.stepDescription, std::nullopt, std::nullopt};
    // A failed step with a missing or empty message gets no reason, and then no line limit either.
    if (step.status == StepStatus::failed && step.errorMessage && !step.errorMessage->empty()) {
      row.failureReason = step.errorMessage;
      if (!viewModel_.expandedFailureReasons.value().contains(step.id)) row.lineLimit = kFailureReasonLineLimit;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> RunHistoryPanel::stepsSummary() const {
  const auto& selected = viewModel_.selectedRun.value();
  // A run without steps gives no summary instead of "0/0 passed".
  if (!selected || selected->stepResults.empty()) return std::nullopt;
  return std::to_string(selected->passedStepCount()) + "/" + std::to_string(selected->stepResults.size()) + " passed";
}

bool RunHistoryPanel::showsSelfHealingSection() const {
  const auto& selected = viewModel_.selectedRun.value();
  return selected && !selected->healingIncidents.empty();
}

std::optional<std::string> RunHistoryPanel::detailDateText(const std::optional<std::string>& timeZoneId) const {
  const auto& selected = viewModel_.selectedRun.value();
  if (!selected) return std::nullopt;
  return shortDateTimeText(selected->timestamp, timeZoneId);
}

std::string RunHistoryPanel::resetMessage() const {
  return "This will permanently delete all run history, cost estimations, and capture recordings for '" + test_->name() +
         "'. This action cannot be undone.";
}

void RunHistoryPanel::confirmReset() {
  showResetConfirmation = false;
  // With no reset action set, nothing is deleted and the list is just loaded again.
  if (!actions_.resetTestData) return viewModel_.loadRuns();
  actions_.resetTestData(*test_, [this] { viewModel_.loadRuns(); });
}

}  // namespace quarnel::history

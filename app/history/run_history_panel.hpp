// The run history panel of one test, as data: the run list with its rows, the filter choices,
// the detail of the selected run (status banner, timing, recording action, steps) and the
// reset. Its state is the RunHistoryViewModel it owns.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/history/run_history_view_model.hpp"
#include "app/model/test.hpp"

namespace quarnel::history {

struct StatusLook {
  std::string_view name;  // empty for step statuses
  std::string_view symbol;
  std::string_view colour;
};
StatusLook look(TestRunStatus status);
StatusLook look(StepStatus status);
// "cpu" for Android, "apple.logo" for iOS.
std::string_view platformSymbol(TargetPlatform platform);

class RunHistoryPanel {
 public:
  static constexpr std::string_view kEmptyDetailText = "Select a run to view details";
  static constexpr int kFailureReasonLineLimit = 7;

  struct Actions {
    std::function<void()> onClose;
    // The editor's reset of the test's data; `done` once it is over.
    std::function<void(const model::Test&, std::function<void()> done)> resetTestData;
  };
  struct RunRow {
    base::Uuid runId;
    std::string_view statusColour;
    std::string relativeDate;
    std::string_view platformSymbol;
    std::string duration;
    bool showsVideoMark = false;
    std::string passedOfTotal;  // "2/3"
    bool isSelected = false;
  };
  struct StepRow {
    base::Uuid id;
    StatusLook look;
    std::string title;  // "Step 1: Tap"
    std::string description;
    std::optional<std::string> failureReason;
    std::optional<int> lineLimit;  // none when expanded
  };

  RunHistoryPanel(const HistoryStorage& storage, model::TestPtr test, std::filesystem::path projectPath,
                  std::function<base::Date()> now, Actions actions);

  RunHistoryViewModel& viewModel() { return viewModel_; }
  const RunHistoryViewModel& viewModel() const { return viewModel_; }
  void onAppear() { viewModel_.loadRuns(); }
  // The status control offers all, passed, failed and warning (no cancelled).
  static std::vector<std::optional<TestRunStatus>> statusChoices();
  void chooseStatus(std::optional<TestRunStatus> status);
  void choosePlatform(std::optional<TargetPlatform> platform);

  std::string countText() const { return std::to_string(viewModel_.runs.value().size()) + " runs"; }
  std::vector<RunRow> runRows() const;
  std::vector<StepRow> stepRows() const;
  // "2/3 passed" over the steps of the selected run.
  std::optional<std::string> stepsSummary() const;
  bool showsSelfHealingSection() const;
  std::optional<std::string> detailDateText(const std::optional<std::string>& timeZoneId = std::nullopt) const;

  bool showResetConfirmation = false;
  void requestReset() { showResetConfirmation = true; }
  std::string resetMessage() const;
  void confirmReset();

 private:
  model::TestPtr test_;
  std::function<base::Date()> now_;
  Actions actions_;
  RunHistoryViewModel viewModel_;
};

}  // namespace quarnel::history

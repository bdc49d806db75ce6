#include "app/history/test_report_pane.hpp"

#include "app/history/relative_time_text.hpp"

namespace quarnel::history {

using model::RunningStatus;

std::vector<model::TestPtr> TestReportPane::reportTests(const std::vector<model::TestPtr>& tests,
                                                        const model::TestPtr& currentRunningTest, bool isQueuedRunActive) {
  if (isQueuedRunActive) return tests;
  if (currentRunningTest) return {currentRunningTest};
  std::vector<model::TestPtr> ran;
  for (const auto& test : tests)
    if (test->startTime()) ran.push_back(test);
  return ran;
}

TestReportPane::Indicator TestReportPane::indicator(RunningStatus status) {
  switch (status) {
    case RunningStatus::notRunning: return {"clock", "gray"};
    case RunningStatus::running: return {"", "accent"};
    case RunningStatus::success: return {"checkmark.circle.fill", "green"};
    case RunningStatus::warning: return {"exclamationmark.triangle.fill", "yellow"};
    case RunningStatus::failed: break;
  }
  return {"xmark.circle.fill", "red"};
}

std::string TestReportPane::durationText(double seconds) { return positionalDurationText(seconds); }
std::vector<TestReportPane::Row> TestReportPane::rows(const std::vector<model::TestPtr>& tests,
                                                      const model::TestPtr& currentRunningTest, bool isQueuedRunActive) const {
  std::vector<Row> rows;
  for (const auto& test : reportTests(tests, currentRunningTest, isQueuedRunActive)) {
    auto status = test->passed();
    Row row;
    row.test = test;
    row.name = test->name();
    if (!test->testDescription().empty()) row.description = test->testDescription();
    row.indicator = indicator(status);
    row.finished = status == RunningStatus::success || status == RunningStatus::warning || status == RunningStatus::failed;
    if (row.finished) {
      row.durationLine = "Duration: " + durationText(test->duration());
      if (status == RunningStatus::failed) {
        auto reason = test->firstFailureReason();
        if (reason && !reason->empty()) row.failureReason = reason;
      }
      row.showsRecording = lookups_.hasCaptureSession && lookups_.hasCaptureSession(*test);
      row.showsHistoryAndAnalytics = lookups_.hasRunHistory && lookups_.hasRunHistory(*test);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quarnel::history

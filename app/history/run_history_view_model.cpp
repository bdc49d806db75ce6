/*
 * Fills the observables from storage: loadRuns queries with the current filters, and selectRun
 * replaces the selection together with the expansions and the capture session that depend on it.
 */
#include "app/history/run_history_view_model.hpp"

#include "app/capture/capture_storage.hpp"

namespace quarnel::history {

void RunHistoryViewModel::loadRuns() {
  auto options = HistoryQueryOptions::defaults();
  options.testId = testId_;
  options.limit = kLimit;
  options.status = filterStatus.value();
  options.platform = filterPlatform.value();
  runs.set(storage_.loadRuns(options, projectPath_));

  std::set<base::Uuid> shown;
  for (const auto& run : runs.value())
    for (const auto& step : run.stepResults) shown.insert(step.id);
  // Keeps the expanded ids that still occur among the loaded steps: with a and b expanded and b
  // and c loaded, b remains.
  std::set<base::Uuid> kept;
  for (const auto& id : expandedFailureReasons.value())
    if (shown.contains(id)) kept.insert(id);
  expandedFailureReasons.set(std::move(kept));

  if (!selectedRun.value() && !runs.value().empty()) selectedRun.set(runs.value().front());
}

void RunHistoryViewModel::selectRun(const TestRunRecord& run) {
  selectedRun.set(run);
  expandedFailureReasons.set({});
  selectedCaptureSession.set(loadCaptureSession(run));
}

std::optional<capture::CaptureSession> RunHistoryViewModel::loadCaptureSession(const TestRunRecord& run) const {
  if (!run.captureSessionId) return std::nullopt;
  // A folder whose session cannot be read yields nothing, and the search moves on to the next one.
  for (const auto& folder : capture::CaptureStorage::sessionDirectories(run.testId, projectPath_))
    if (auto session = capture::CaptureStorage::readSession(folder); session && session->id == *run.captureSessionId)
      return session;
  return std::nullopt;
}

void RunHistoryViewModel::toggleFailureReason(const base::Uuid& stepResultId) {
  auto expanded = expandedFailureReasons.value();
  // erase returns the number of ids removed; 0 means the reason was collapsed, so it is added
  // instead.
  if (!expanded.erase(stepResultId)) expanded.insert(stepResultId);
  expandedFailureReasons.set(std::move(expanded));
}

}  // namespace quarnel::history

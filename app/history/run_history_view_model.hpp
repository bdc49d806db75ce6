// The state behind one test's run history list: the newest runs under the current status and
// platform filters, the selected run and the step failure reasons shown expanded.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "app/capture/capture_records.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/run_record.hpp"
#include "base/observable.hpp"

namespace quarnel::history {

class RunHistoryViewModel {
 public:
  static constexpr int kLimit = 50;

  RunHistoryViewModel(const HistoryStorage& storage, base::Uuid testId, std::filesystem::path projectPath)
      : storage_(storage), testId_(testId), projectPath_(std::move(projectPath)) {}

  base::Observable<std::vector<TestRunRecord>> runs;
  base::Observable<std::optional<TestRunRecord>> selectedRun;
  base::Observable<std::optional<TestRunStatus>> filterStatus;
  base::Observable<std::optional<TargetPlatform>> filterPlatform;
  base::Observable<std::set<base::Uuid>> expandedFailureReasons;
  base::Observable<std::optional<capture::CaptureSession>> selectedCaptureSession;

  // The 50 newest matching runs; expansions of steps no longer shown are forgotten; the first
  // load selects the newest run and later ones keep the selection.
  void loadRuns();
  void selectRun(const TestRunRecord& run);
  void toggleFailureReason(const base::Uuid& stepResultId);
  // The session the run names, found by its id among the test's session folders; none when the
  // run names none or no readable session file has that id.
  std::optional<capture::CaptureSession> loadCaptureSession(const TestRunRecord& run) const;

 private:
  const HistoryStorage& storage_;
  base::Uuid testId_;
  std::filesystem::path projectPath_;
};

}  // namespace quarnel::history

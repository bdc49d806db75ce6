// The end of every test run: the live state of the test and its steps becomes one
// TestRunRecord, saved to the test's history, and then the agent feedback, the agent context
// and cloud sync hear of it. Test execution calls recordTestRun once per run, however it ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/history/history_storage.hpp"
#include "app/history/run_record.hpp"
#include "app/history/run_recording_services.hpp"
#include "app/model/test.hpp"
#include "app/projects/platform_configuration.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace quarnel::history {

class RunRecorder {
 public:
  RunRecorder(const HistoryStorage& storage, const HealingTranscript& healing, const SuiteLookup& suites,
              const projects::PlatformConfiguration& platform, RunRecordedListeners listeners,
              std::function<base::Date()> now, std::function<base::Uuid()> newId = base::Uuid::random);

  // Without a project folder nothing is recorded and nobody is told. Otherwise the record is
  // saved first (a failed save goes unnoticed here), then the listeners are told in order.
  // Main thread.
  void recordTestRun(const model::Test& test, const std::optional<std::filesystem::path>& projectFolder,
                     const std::optional<base::Uuid>& captureSessionId) const;

  // The record the run leaves, as recordTestRun saves it.
  TestRunRecord makeRecord(const model::Test& test, const std::optional<base::Uuid>& captureSessionId) const;

  // The two halves of recordTestRun, for a run that ends on the engine's thread. The first is
  // read where the run ends, on the thread that owns the test's run state and the healing
  // transcript: the record without its suite and platform. The second runs on the main
  // thread, which owns the suites, the platform and the three listeners: it completes the
  // record, saves it and tells the listeners in order.
  TestRunRecord draftRecord(const model::Test& test, const std::optional<base::Uuid>& captureSessionId) const;
  void finishRecord(TestRunRecord draft, const std::filesystem::path& projectFolder) const;

 private:
  // The suite and the platform, read on the main thread.
  void completeRecord(TestRunRecord& record) const;

  const HistoryStorage& storage_;
  const HealingTranscript& healing_;
  const SuiteLookup& suites_;
  const projects::PlatformConfiguration& platform_;
  RunRecordedListeners listeners_;
  std::function<base::Date()> now_;
  std::function<base::Uuid()> newId_;
};

// The verdict a test's final state gives: failed after a hard failure, else from its overall
// running status (running and notRunning: cancelled).
TestRunStatus runStatusOf(const model::Test& test);

// A failure reason as stored: cut to its first 2000 characters plus "…" when longer.
std::string storedErrorMessage(std::string_view reason);

}  // namespace quarnel::history

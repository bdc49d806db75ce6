// The run records of a project on disk: "History/<test id>/runs.json" per test, newest save
// first, at most 100 records. Saving is a read-modify-write under the test's lock file so that
// instances finishing runs of one test at once lose nothing; readers take no lock and rely on
// the writer replacing the file by a rename.
#pragma once

#include <filesystem>
#include <vector>

#include "app/history/run_record.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "base/uuid.hpp"

namespace quarnel::history {

class HistoryStorage {
 public:
  static constexpr int maxRunsPerTest = 100;

  // `lockTimeoutSeconds`: how long a save waits for another writer's lock.
  explicit HistoryStorage(double lockTimeoutSeconds = instances::LockedFileStorage::kLockTimeout)
      : lockTimeout_(lockTimeoutSeconds) {}

  static std::filesystem::path historyFolder(const std::filesystem::path& projectFolder) {
    return projectFolder / "History";
  }
  static std::filesystem::path testFolder(const base::Uuid& testId, const std::filesystem::path& projectFolder) {
    return historyFolder(projectFolder) / testId.string();
  }
  static std::filesystem::path runsFile(const base::Uuid& testId, const std::filesystem::path& projectFolder) {
    return testFolder(testId, projectFolder) / "runs.json";
  }

  // Adds `record` at index 0 of its test's file, keeping the newest maxRunsPerTest. Never
  // reports a failure: when the folder cannot be made, the lock is not had in time, the stored
  // file cannot be read or decoded, or the write fails, the file stays as it was. A stored
  // file that does not decode blocks every later save of that test, without a log line.
  // May hold the caller for the lock's whole time-out.
  void saveRun(const TestRunRecord& record, const std::filesystem::path& projectFolder) const;

  // One test (file order, newest save first) or every test (newest timestamp first, stable),
  // filtered by platform, status and date range, at most `limit`. Unreadable files count as
  // no records. Nothing is kept between loads: each reads and decodes the files as they are.
  std::vector<TestRunRecord> loadRuns(const HistoryQueryOptions& options, const std::filesystem::path& projectFolder) const;

  // Whether the test's runs.json exists; its content is not looked at.
  bool hasRuns(const base::Uuid& testId, const std::filesystem::path& projectFolder) const;

  // Remove the test's folder, or the project's History folder, lock files included. Take no
  // lock; a missing folder or a failed removal is ignored.
  void deleteHistory(const base::Uuid& testId, const std::filesystem::path& projectFolder) const;
  void deleteAllHistory(const std::filesystem::path& projectFolder) const;

  // The records of one runs.json, or nothing when it is missing, unreadable or undecodable.
  static std::vector<TestRunRecord> readRunsFile(const std::filesystem::path& file);

 private:
  double lockTimeout_;
};

}  // namespace quarnel::history

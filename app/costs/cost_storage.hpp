// The cost records of finished test runs, kept per test inside the project that owns the test:
// Costs/<test id>/runs.json holds the newest 25 runs, newest first. Appends are serialised by
// the run list's lock file across threads and instances; readers take no lock and rely on the
// writer's atomic rename. No operation reports a failure; only CostFileCache keeps what it
// read, for the dashboard that reads every project at each refresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/costs/cost_records.hpp"
#include "base/decoded_file_cache.hpp"
#include "base/uuid.hpp"

namespace quarnel::costs {

class CostEstimationStorage {
 public:
  static constexpr std::size_t kMaxRunsPerTest = 25;
  static constexpr double kLockTimeoutSeconds = 5.0;

  struct ProjectCostData {
    std::string projectName;
    std::vector<TestRunCostRecord> testRuns;  // newest first
  };

  static std::filesystem::path costsFolder(const std::filesystem::path& projectPath);
  static std::filesystem::path testFolder(const base::Uuid& testId, const std::filesystem::path& projectPath);
  static std::filesystem::path runsFile(const base::Uuid& testId, const std::filesystem::path& projectPath);

  // Inserts `record` at the front of its test's list, dropping the oldest beyond 25. When the
  // folder, the lock, the stored list or the write fails, the stored list stays as it was.
  static void appendRun(const TestRunCostRecord& record, const std::filesystem::path& projectPath);

  // One test's list as stored, without the lock; missing or unreadable gives an empty list.
  static std::vector<TestRunCostRecord> loadTestRuns(const base::Uuid& testId, const std::filesystem::path& projectPath);

  // Every run of every test of the project, newest first (stable for equal dates).
  static std::vector<TestRunCostRecord> loadRuns(const std::filesystem::path& projectPath);

  // The folder that holds the projects: <data root>/Users/<user id>/Projects when signed in,
  // else <data root>/Projects.
  static std::filesystem::path projectsRoot(const std::filesystem::path& dataRoot,
                                            const std::optional<std::string>& currentUserId);
  // One entry per project folder (a folder holding "metadata.json") with at least one run.
  static std::vector<ProjectCostData> loadAllProjectCosts(const std::filesystem::path& projectsRoot);

  // Both swallow every failure, a missing folder included.
  static void deleteCostData(const base::Uuid& testId, const std::filesystem::path& projectPath);
  static void deleteAllCostData(const std::filesystem::path& projectPath);
};

// The stored lists of every project as the last refresh found them, so the next refresh reads
// and decodes only the files that changed: a file is read again when its size, modification
// time or file (the writer's atomic rename makes a new one) differs, or it appeared or went.
// Gives what CostEstimationStorage::loadAllProjectCosts gives. One thread at a time.
class CostFileCache {
 public:
  const std::vector<CostEstimationStorage::ProjectCostData>& loadAllProjectCosts(
      const std::filesystem::path& projectsRoot);

  // Files read and decoded since the cache was made.
  std::size_t decodedFiles() const { return files_.decodedFiles(); }

 private:
  using ProjectFiles = std::vector<std::pair<std::filesystem::path, base::FileSignature>>;
  struct ProjectEntry {
    ProjectFiles files;
    std::optional<std::size_t> index;  // in projects_; none when it had no runs
  };

  std::filesystem::path root_;
  base::DecodedFileCache<std::vector<TestRunCostRecord>> files_;
  std::map<std::filesystem::path, ProjectEntry> projectEntries_;
  std::vector<CostEstimationStorage::ProjectCostData> projects_;
};

}  // namespace quarnel::costs

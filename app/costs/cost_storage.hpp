// The cost records of finished test runs, kept per test inside the project that owns the test:
// Costs/<test id>/runs.json holds the newest 25 runs, newest first. Appends are serialised by
// the run list's lock file across threads and instances; readers take no lock and rely on the
// writer's atomic rename. No operation reports a failure, and nothing is kept between calls:
// each reads the files as they are at that moment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/costs/cost_records.hpp"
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

}  // namespace quarnel::costs

/*
 * Stores run costs as one file per test and reads them back for a test, a project or all projects.
 * An append creates the folder, takes the lock, decodes the old list, puts the new run in front
 * and writes the result, leaving with a log entry at the first step that fails. The loaders build
 * on each other: all projects go through loadRuns, which reads each test's file by the same helper
 * as loadTestRuns.
 */
#include "app/costs/cost_storage.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <system_error>

#include "app/instances/locked_file_storage.hpp"
#include "base/files.hpp"
#include "base/log.hpp"

namespace quarnel::costs {

namespace fs = std::filesystem;

namespace {

void logSkippedAppend(const fs::path& file, std::string_view why) {
  base::log(base::LogLevel::error, base::LogTag::CostStorage,
            "CostEstimationStorage", "Run cost not stored: " + file.string() + " (" + std::string(why) + ")");
}

// For readers only: appendRun decodes for itself, because an empty list returned for a damaged
// file would make it overwrite the stored runs.
std::vector<TestRunCostRecord> readRunsFile(const fs::path& file) {
  auto bytes = base::readFile(file);
  if (!bytes) return {};
  try {
    return decodeRunsFile(*bytes);
  } catch (const std::exception&) {
    return {};  // readers treat a damaged list as no runs; the file stays for repair
  }
}

}  // namespace

fs::path CostEstimationStorage::costsFolder(const fs::path& projectPath) { return projectPath / "Costs"; }

fs::path CostEstimationStorage::testFolder(const base::Uuid& testId, const fs::path& projectPath) {
  return costsFolder(projectPath) / testId.string();
}

fs::path CostEstimationStorage::runsFile(const base::Uuid& testId, const fs::path& projectPath) {
  return testFolder(testId, projectPath) / "runs.json";
}

void CostEstimationStorage::appendRun(const TestRunCostRecord& record, const fs::path& projectPath) {
  const fs::path folder = testFolder(record.testId, projectPath);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return logSkippedAppend(folder, error.message());
  // Has to name the same file as runsFile(), where the readers look.
  const fs::path file = folder / "runs.json";

  // Declared outside the try block so that it is held until the function returns. If it ended
  // before the read, two appends could start from the same list and the later write would drop the
  // other's run.
  instances::FileLock lock;
  try {
    lock = instances::LockedFileStorage::acquireLock(instances::LockedFileStorage::lockFileFor(file),
                                                     kLockTimeoutSeconds);
  } catch (const instances::LockedFileStorageError& lockError) {
    return logSkippedAppend(file, lockError.what());
  }

  std::vector<TestRunCostRecord> records;
  // A missing file is a test's first run and leaves `records` empty; a file that exists but cannot
  // be read ends the append instead.
  if (fs::exists(file, error)) {
    auto bytes = base::readFile(file);
    if (!bytes) return logSkippedAppend(file, "the file cannot be read");
    try {
      records = decodeRunsFile(*bytes);
    } catch (const std::exception& decodeError) {
      return logSkippedAppend(file, decodeError.what());
    }
  }

  // Newest means last appended here, as timestamps are not compared. With 25 runs stored the list
  // grows to 26 and the resize cuts off the last, which is the oldest.
  records.insert(records.begin(), record);
  if (records.size() > kMaxRunsPerTest) records.resize(kMaxRunsPerTest);

  try {
    instances::LockedFileStorage::writeAtomically(encodeRunsFile(records), file);
  } catch (const Error& writeError) {
    return logSkippedAppend(file, writeError.what());  // the previous list stays; the lock goes with `lock`
  }
}

std::vector<TestRunCostRecord> CostEstimationStorage::loadTestRuns(const base::Uuid& testId,
                                                                   const fs::path& projectPath) {
  return readRunsFile(runsFile(testId, projectPath));
}

std::vector<TestRunCostRecord> CostEstimationStorage::loadRuns(const fs::path& projectPath) {
  std::error_code error;
  const fs::path root = costsFolder(projectPath);
  if (!fs::exists(root, error)) return {};
  fs::directory_iterator entries(root, error);
  if (error) return {};
  std::vector<TestRunCostRecord> all;
  for (const auto& entry : entries) {
    // An entry counts only if its name parses as a test id, so other files and folders are passed
    // over.
    auto testId = base::Uuid::parse(entry.path().filename().string());
    if (!testId) continue;
    auto records = readRunsFile(runsFile(*testId, projectPath));
    all.insert(all.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  }
  // Each test's list has its own order, but joined lists do not. Directory order is unspecified,
  // so for equal timestamps only runs of the same test have a dependable order.
  std::stable_sort(all.begin(), all.end(),
                   [](const TestRunCostRecord& a, const TestRunCostRecord& b) { return a.timestamp > b.timestamp; });
  return all;
}

fs::path CostEstimationStorage::projectsRoot(const fs::path& dataRoot, const std::optional<std::string>& currentUserId) {
  return (currentUserId ? dataRoot / "Users" / *currentUserId : dataRoot) / "Projects";
}

std::vector<CostEstimationStorage::ProjectCostData> CostEstimationStorage::loadAllProjectCosts(
    const fs::path& projectsRoot) {
  std::error_code error;
  if (!fs::exists(projectsRoot, error)) return {};
  fs::directory_iterator entries(projectsRoot, error);
  if (error) return {};
  std::vector<ProjectCostData> projects;
  for (const auto& entry : entries) {
    // A separate error code per entry: a failed check yields false and skips that entry alone.
    std::error_code entryError;
    if (!entry.is_directory(entryError) || !fs::is_regular_file(entry.path() / "metadata.json", entryError)) continue;
    auto runs = loadRuns(entry.path());
    if (runs.empty()) continue;
    // The project's name is its folder name; the content of "metadata.json" is not read.
    projects.push_back({entry.path().filename().string(), std::move(runs)});
  }
  return projects;
}

// Resets delete only below the project and never through a link that leads elsewhere.
void CostEstimationStorage::deleteCostData(const base::Uuid& testId, const fs::path& projectPath) {
  base::removeInside(projectPath, testFolder(testId, projectPath));
}

void CostEstimationStorage::deleteAllCostData(const fs::path& projectPath) {
  base::removeInside(projectPath, costsFolder(projectPath));
}

}  // namespace quarnel::costs

#include "app/history/history_storage.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include "base/files.hpp"

namespace quarnel::history {

namespace fs = std::filesystem;

namespace {

bool matches(const TestRunRecord& record, const HistoryQueryOptions& options) {
  if (options.platform && record.platform != *options.platform) return false;
  if (options.status && record.status != *options.status) return false;
  if (options.dateRange && !options.dateRange->contains(record.timestamp)) return false;
  return true;
}

void keepFirst(std::vector<TestRunRecord>& records, int limit) {
  auto count = static_cast<std::size_t>(std::max(limit, 0));
  if (records.size() > count) records.resize(count);
}

}  // namespace

void HistoryStorage::saveRun(const TestRunRecord& record, const fs::path& projectFolder) const {
  const fs::path folder = testFolder(record.testId, projectFolder);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return;
  const fs::path file = folder / "runs.json";

  instances::FileLock lock;
  try {
    lock = instances::LockedFileStorage::acquireLock(instances::LockedFileStorage::lockFileFor(file), lockTimeout_);
  } catch (const instances::LockedFileStorageError&) {
    return;  // another writer holds the test for longer than we wait: this run stays unsaved
  }

  std::vector<TestRunRecord> records;
  if (fs::exists(file, error)) {
    // A file that cannot be read or decoded is left as it is and the run goes unsaved, without
    // a word: every later save of the test ends the same way until the file is repaired.
    auto bytes = base::readFile(file);
    if (!bytes) return;
    try {
      records = decodeRunsFile(*bytes);
    } catch (const std::exception&) {
      return;
    }
  }

  records.insert(records.begin(), record);
  if (records.size() > static_cast<std::size_t>(maxRunsPerTest)) records.resize(maxRunsPerTest);

  std::string bytes;
  try {
    bytes = encodeRunsFile(records);
    instances::LockedFileStorage::writeAtomically(bytes, file);
  } catch (const Error&) {
    return;  // the previous file stays in place; the lock goes with `lock`
  }
}

std::vector<TestRunRecord> HistoryStorage::readRunsFile(const fs::path& file) {
  auto bytes = base::readFile(file);
  if (!bytes) return {};
  try {
    return decodeRunsFile(*bytes);
  } catch (const Error&) {
    return {};
  }
}

std::vector<TestRunRecord> HistoryStorage::loadRuns(const HistoryQueryOptions& options, const fs::path& projectFolder) const {
  // Each file read afresh, with its own decoder; only the matching records are kept.
  std::vector<TestRunRecord> found;
  auto take = [&](std::vector<TestRunRecord> records) {
    for (auto& record : records)
      if (matches(record, options)) found.push_back(std::move(record));
  };
  if (options.testId) {
    take(readRunsFile(runsFile(*options.testId, projectFolder)));
    keepFirst(found, options.limit);
    return found;
  }

  std::error_code error;
  const fs::path root = historyFolder(projectFolder);
  if (!fs::exists(root, error)) return {};
  fs::directory_iterator entries(root, error);
  if (error) return {};
  for (const auto& entry : entries) {
    auto testId = base::Uuid::parse(entry.path().filename().string());
    if (!testId) continue;
    take(readRunsFile(runsFile(*testId, projectFolder)));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const TestRunRecord& a, const TestRunRecord& b) { return a.timestamp > b.timestamp; });
  keepFirst(found, options.limit);
  return found;
}

bool HistoryStorage::hasRuns(const base::Uuid& testId, const fs::path& projectFolder) const {
  std::error_code error;
  return fs::exists(runsFile(testId, projectFolder), error);
}

// Resets delete only below the project and never through a link that leads elsewhere.
void HistoryStorage::deleteHistory(const base::Uuid& testId, const fs::path& projectFolder) const {
  base::removeInside(projectFolder, testFolder(testId, projectFolder));
}

void HistoryStorage::deleteAllHistory(const fs::path& projectFolder) const {
  base::removeInside(projectFolder, historyFolder(projectFolder));
}

}  // namespace quarnel::history

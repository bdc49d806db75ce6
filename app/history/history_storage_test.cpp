/*
 * Checks the run files against a real folder tree under a temporary home: what a save writes,
 * which records a load returns and in what order, and what deletes remove. Most tests save runs at
 * chosen minutes and compare the names that come back, so a name stands for a record. The later
 * ones cover files changed behind the storage's back, a lock held elsewhere and two processes
 * saving at once.
 */
#include "app/history/history_storage.hpp"

#include <chrono>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "app/history/testing/history_fixtures.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::history {
namespace {

namespace fs = std::filesystem;
using testing::at;
using testing::minutesAfter;
using testing::uuidNumber;

// Member order matters: project is built from home, so home has to be declared first. The storage
// uses the default lock time-out.
class HistoryStorageTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  HistoryStorage storage;
  base::Uuid testA = uuidNumber(0xA);
  base::Uuid testB = uuidNumber(0xB);
  base::Date start = at("2026-03-04T05:00:00Z");

  // The minute sets only the record's timestamp. Its place in the test's file comes from the order
  // of the saveRun calls, so a test can make the two disagree.
  TestRunRecord runOf(const base::Uuid& test, int minute, TestRunStatus status = TestRunStatus::passed,
                      std::string name = "Checkout") {
    return testing::run(test, status, minutesAfter(start, minute), 1, std::move(name));
  }
  // The default limit lies well above maxRunsPerTest, so a record too many in the file would show
  // up instead of being cut off by the load.
  std::vector<TestRunRecord> loadOne(const base::Uuid& test, int limit = 1000) {
    auto options = HistoryQueryOptions::defaults();
    options.testId = test;
    options.limit = limit;
    return storage.loadRuns(options, project);
  }
  // Without a testId the load goes through every test's folder and sorts by timestamp, unlike
  // loadOne, which keeps the file's order.
  std::vector<TestRunRecord> loadAll(HistoryQueryOptions options = HistoryQueryOptions::defaults()) {
    return storage.loadRuns(options, project);
  }
  static std::vector<std::string> names(const std::vector<TestRunRecord>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.testName);
    return out;
  }
};

TEST_F(HistoryStorageTest, FirstSaveCreatesTheFileWithOneRecordAndTheLockBeside) {
  auto record = runOf(testA, 0);
  storage.saveRun(record, project);
  auto file = project / "History" / testA.string() / "runs.json";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(project / "History" / testA.string() / "runs.json.lock"));
  // Compared byte for byte, so the file holds the encoded list and nothing besides.
  EXPECT_EQ(*base::readFile(file), encodeRunsFile({record}));
  EXPECT_TRUE(storage.hasRuns(testA, project));
}

TEST_F(HistoryStorageTest, KeepsTheNewestHundredSavesNewestFirst) {
  // 101 saves named "0" to "100". The last one makes the list 101 long for a moment, and the cut
  // back to 100 drops "0" from the end.
  for (int i = 0; i < 101; ++i) storage.saveRun(runOf(testA, i, TestRunStatus::passed, std::to_string(i)), project);
  auto records = loadOne(testA);
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records.front().testName, "100");
  EXPECT_EQ(records.back().testName, "1");
}

TEST_F(HistoryStorageTest, AnOlderRecordIsSavedFirstAndPlacedByTimeAcrossTests) {
  storage.saveRun(runOf(testA, 10, TestRunStatus::passed, "A new"), project);
  storage.saveRun(runOf(testB, 5, TestRunStatus::passed, "B"), project);
  storage.saveRun(runOf(testA, 1, TestRunStatus::passed, "A old"), project);
  // "A old" was saved last and so stands at index 0, although its minute 1 is earlier than minute
  // 10.
  EXPECT_EQ(names(loadOne(testA)), (std::vector<std::string>{"A old", "A new"}));
  // Across tests the timestamp decides: minutes 10, 5 and 1, whatever the order of saving.
  EXPECT_EQ(names(loadAll()), (std::vector<std::string>{"A new", "B", "A old"}));
}

TEST_F(HistoryStorageTest, LoadingAllSkipsNamesThatAreNotTestsAndFoldersWithoutAFile) {
  storage.saveRun(runOf(testA, 1, TestRunStatus::passed, "A"), project);
  storage.saveRun(runOf(testB, 2, TestRunStatus::passed, "B"), project);
  fs::create_directories(project / "History" / "notes");
  // This file decodes, so only the folder's name, which is no id, can keep its record out of the
  // result.
  base::writeFileAtomically(project / "History" / "notes" / "runs.json", encodeRunsFile({runOf(testA, 3)}));
  // A proper id with no runs.json inside: it counts as no records and does not end the load.
  fs::create_directories(project / "History" / uuidNumber(0xC).string());
  // A lower-case folder name still names a test.
  auto lower = uuidNumber(0xD).string();
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  fs::create_directories(project / "History" / lower);
  EXPECT_EQ(names(loadAll()), (std::vector<std::string>{"B", "A"}));
  EXPECT_TRUE(loadAll().size() == 2);
}

TEST_F(HistoryStorageTest, FiltersAndLimit) {
  // Odd numbers fail, so the failed runs are 1, 3, 5, 7 and 9.
  for (int i = 0; i < 10; ++i)
    storage.saveRun(runOf(testA, i, i % 2 ? TestRunStatus::failed : TestRunStatus::passed, std::to_string(i)), project);
  auto options = HistoryQueryOptions::defaults();
  options.testId = testA;
  options.status = TestRunStatus::failed;
  options.limit = 3;
  // The limit counts matching records. Cutting to three before filtering would leave 9, 8 and 7,
  // and so only two failed runs.
  EXPECT_EQ(names(storage.loadRuns(options, project)), (std::vector<std::string>{"9", "7", "5"}));

  options = HistoryQueryOptions::defaults();
  options.dateRange = DateRange{minutesAfter(start, 2), minutesAfter(start, 4)};
  EXPECT_EQ(names(loadAll(options)), (std::vector<std::string>{"4", "3", "2"}));  // both ends included

  options = HistoryQueryOptions::defaults();
  options.platform = TargetPlatform::android;
  EXPECT_TRUE(loadAll(options).empty());
  options.platform = TargetPlatform::iOS;
  // Zero means no records, not an unlimited load.
  options.limit = 0;
  EXPECT_TRUE(loadAll(options).empty());
}

TEST_F(HistoryStorageTest, ACorruptFileIsNeverOverwrittenAndASkippedSaveWritesNoLogLine) {
  auto capture = std::make_shared<quarnel::testing::CapturingLogSink>();
  auto previous = base::setLogSink(capture);
  auto file = HistoryStorage::runsFile(testA, project);
  fs::create_directories(file.parent_path());
  // An array cut short, which cannot be decoded. Two saves follow, to show that the first did not
  // clear the way for the second.
  base::writeFileAtomically(file, "[{\"id\":");
  storage.saveRun(runOf(testA, 1), project);
  storage.saveRun(runOf(testA, 2), project);
  // The earlier sink goes back before the checks, so the capture covers the two saves and not the
  // load below.
  base::setLogSink(previous);
  EXPECT_EQ(*base::readFile(file), "[{\"id\":");
  EXPECT_TRUE(loadOne(testA).empty());
  EXPECT_TRUE(capture->entries().empty());
}

// Nothing is kept between loads: each change shows at the next load, in both kinds of load,
// even one that leaves a file's size, time and inode as they were. A storage made for each
// load is the reference.
TEST_F(HistoryStorageTest, EachLoadReadsTheFilesAsTheyAreNow) {
  // A second project holds a run of the same testA, so a load that went by the test's id alone
  // would give the wrong project's records.
  const fs::path other = home.root() / "Projects" / "Bank";
  storage.saveRun(runOf(testA, 1, TestRunStatus::passed, "A1"), project);
  storage.saveRun(runOf(testB, 2, TestRunStatus::failed, "B2"), project);
  storage.saveRun(runOf(testA, 3, TestRunStatus::passed, "bank A3"), other);
  // Compares names from the long-lived storage with those from a new one, in both projects, first
  // over all tests and then for testA alone.
  auto agrees = [&] {
    for (const auto& folder : {project, other}) {
      auto options = HistoryQueryOptions::defaults();
      if (names(storage.loadRuns(options, folder)) != names(HistoryStorage().loadRuns(options, folder))) return false;
      options.testId = testA;
      if (names(storage.loadRuns(options, folder)) != names(HistoryStorage().loadRuns(options, folder))) return false;
    }
    return true;
  };
  // Rewrites the file in place (same inode) and puts its time back.
  auto rewriteInPlace = [](const fs::path& file, const std::string& bytes) {
    // Read before the write, which would otherwise replace the very time to be put back.
    const auto modified = fs::last_write_time(file);
    // The stream is a temporary, so it is flushed and closed when this statement ends. Were it
    // still open below, a late flush could change the file's time again.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    fs::last_write_time(file, modified);
  };

  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // The changes run in this order on the same folders and each builds on the one before; the
  // expected names further down depend on it.
  const Change changes[] = {
      {"first loads", [] {}},
      {"a run saved", [&] { storage.saveRun(runOf(testB, 4, TestRunStatus::passed, "B4"), project); }},
      {"a record renamed in place, same size and time",
       [&] {
         auto file = HistoryStorage::runsFile(testA, project);
         // Loads the old content right before the change, so that anything kept from this load
         // would show as "A1" in the load after it. The order is by minute: 4, 2, 1.
         ASSERT_EQ(names(storage.loadRuns(HistoryQueryOptions::defaults(), project)),
                   (std::vector<std::string>{"B4", "B2", "A1"}));
         auto renamed = encodeRunsFile({runOf(testA, 1, TestRunStatus::passed, "Z1")});
         // Guards the premise of the case: were the sizes to differ, the change could be noticed
         // by size alone.
         ASSERT_EQ(renamed.size(), base::readFile(file)->size());
         rewriteInPlace(file, renamed);
         EXPECT_EQ(names(storage.loadRuns(HistoryQueryOptions::defaults(), project)),
                   (std::vector<std::string>{"B4", "B2", "Z1"}));
       }},
      {"a file damaged in place, same size and time",
       [&] {
         auto file = HistoryStorage::runsFile(testA, other);
         auto bytes = *base::readFile(file);
         // Blanks keep the length but leave nothing to decode, so the other project's only run
         // disappears from its loads.
         std::fill(bytes.begin(), bytes.end(), ' ');
         rewriteInPlace(file, bytes);
       }},
      {"one test's history deleted", [&] { storage.deleteHistory(testA, project); }},
      {"it comes back", [&] { storage.saveRun(runOf(testA, 5, TestRunStatus::passed, "A5"), project); }},
      {"the project's history deleted", [&] { storage.deleteAllHistory(project); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    // Checked after each change, with the trace naming the one that broke the agreement.
    EXPECT_TRUE(agrees());
  }
  EXPECT_TRUE(loadAll().empty());
  // The other project's folder was not deleted; it loads as empty because its one file is still
  // the blanked one.
  EXPECT_TRUE(storage.loadRuns(HistoryQueryOptions::defaults(), other).empty());
}

TEST_F(HistoryStorageTest, PresenceLooksOnlyAtTheFile) {
  // The folder alone, as a save that gave up could leave it, does not count as having runs.
  fs::create_directories(HistoryStorage::testFolder(testA, project));
  EXPECT_FALSE(storage.hasRuns(testA, project));
  // An empty list is enough: the answer is true although a load would find no record.
  base::writeFileAtomically(HistoryStorage::runsFile(testA, project), "[]");
  EXPECT_TRUE(storage.hasRuns(testA, project));
}

TEST_F(HistoryStorageTest, DeletesRemoveOneTestOrAll) {
  storage.saveRun(runOf(testA, 1), project);
  storage.saveRun(runOf(testB, 1), project);
  storage.deleteHistory(testA, project);
  // The whole folder is gone, lock file included, while testB beside it keeps its runs.
  EXPECT_FALSE(fs::exists(HistoryStorage::testFolder(testA, project)));
  EXPECT_TRUE(storage.hasRuns(testB, project));
  storage.deleteAllHistory(project);
  EXPECT_FALSE(fs::exists(project / "History"));
  storage.deleteAllHistory(project);  // nothing left: ignored
  storage.deleteHistory(testB, project);
}

TEST_F(HistoryStorageTest, WithTheLockHeldElsewhereASaveGivesUpAfterFiveSecondsAndLeavesTheFile) {
  // Saved before the lock is taken, so there is a file whose bytes can be compared afterwards.
  storage.saveRun(runOf(testA, 1), project);
  auto file = HistoryStorage::runsFile(testA, project);
  auto before = *base::readFile(file);
  testing::LockHeldElsewhere holder(instances::LockedFileStorage::lockFileFor(file));
  // Without the lock really held, the save would go through at once and the checks below would say
  // nothing about waiting.
  ASSERT_TRUE(holder.held());
  auto started = std::chrono::steady_clock::now();
  storage.saveRun(runOf(testA, 2), project);
  auto waited = std::chrono::steady_clock::now() - started;
  // Stays a little under the five seconds, to allow for small differences in timing. Only giving
  // up too early fails; there is no upper bound.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_EQ(*base::readFile(file), before);
}

TEST_F(HistoryStorageTest, TwoProcessesSavingSixtyRunsEachKeepTheNewestHundredWhole) {
  // 2 x 60 = 120 saves against a cap of 100, so exactly 20 are pushed out if none is lost.
  ASSERT_TRUE(testing::inChildProcesses(2, [&](int child) {
    // What is checked is that nothing is lost or torn, not how long a save may wait: on a
    // loaded machine one process can hold the lock, save after save, for longer than the
    // product's five seconds while the other polls, and a save that gives up is dropped.
    HistoryStorage mine(120.0);
    for (int i = 0; i < 60; ++i)
      mine.saveRun(runOf(testA, i, TestRunStatus::passed, std::to_string(child) + ":" + std::to_string(i)), project);
  }));
  auto bytes = *base::readFile(HistoryStorage::runsFile(testA, project));
  auto records = decodeRunsFile(bytes);  // throws when torn
  ASSERT_EQ(records.size(), 100u);
  // Each process's kept saves are its newest ones, newest first: 59, 58, ... down to some k.
  std::map<int, std::vector<int>> byChild;
  // Names read "child:save", such as "1:59". Appending in file order keeps each child's saves
  // newest first.
  for (const auto& record : records) {
    auto colon = record.testName.find(':');
    byChild[std::stoi(record.testName.substr(0, colon))].push_back(std::stoi(record.testName.substr(colon + 1)));
  }
  std::size_t total = 0;
  for (const auto& [child, saves] : byChild) {
    SCOPED_TRACE(child);
    // A save overwritten by the other process would leave a gap in this countdown. If one process
    // finished before the other began, the file would hold the later one's 60 saves and the
    // earlier one's 59 down to 20.
    for (std::size_t i = 0; i < saves.size(); ++i) EXPECT_EQ(saves[i], 59 - static_cast<int>(i));
    total += saves.size();
  }
  EXPECT_EQ(total, 100u);
}

}  // namespace
}  // namespace quarnel::history

#include "app/capture/capture_storage.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "app/capture/testing/capture_fixtures.hpp"
#include "base/files.hpp"

namespace quarnel::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::makeSession;
using testing::PinnedTimeZone;
using testing::storeSession;
using testing::TemporaryFolder;

base::Date storedAt(const char* iso) { return *base::parseIso8601(iso); }

bool birthTimesKept(const fs::path& folder) { return base::birthTime(folder).has_value(); }

// Returns once a folder made now gets a later birth time than `folder`'s. The file system stamps
// a new folder from the kernel's coarse clock, which runs up to one tick (10 ms at 100 Hz) behind
// the system clock, so a fixed short pause could leave two folders with the same birth time.
void waitPastBirthOf(const fs::path& folder) {
  const auto born = base::birthTime(folder);
  if (!born) return;
  while (std::chrono::system_clock::now() < *born + 25ms) std::this_thread::sleep_for(2ms);
}

class CaptureStorageTest : public ::testing::Test {
 protected:
  TemporaryFolder project;
  PinnedTimeZone zone{"Australia/Adelaide"};
};

TEST_F(CaptureStorageTest, ATestWithoutCapturesHasNothingAndDeletesCleanly) {
  const auto id = base::Uuid::random();
  EXPECT_TRUE(CaptureStorage::sessionDirectories(id, project.path()).empty());
  EXPECT_FALSE(CaptureStorage::latestSession(id, project.path()));
  EXPECT_NO_THROW(CaptureStorage::deleteCaptures(id, project.path()));
}

TEST_F(CaptureStorageTest, EditorQueriesSeeNothingWithoutAnOpenProject) {
  auto session = makeSession(storedAt("2025-03-14T08:00:00Z"));
  storeSession(project.path(), session);
  EXPECT_FALSE(hasCaptureSessions(session.testId, std::nullopt));
  EXPECT_FALSE(latestCaptureSession(session.testId, std::nullopt));
  EXPECT_TRUE(hasCaptureSessions(session.testId, project.path()));
  EXPECT_EQ(latestCaptureSession(session.testId, project.path())->id, session.id);
}

TEST_F(CaptureStorageTest, ListsSessionFoldersNewestFirstAndSkipsFilesAndHiddenEntries) {
  auto older = makeSession(storedAt("2025-03-14T08:00:00Z"));
  auto newer = makeSession(storedAt("2025-03-14T07:00:00Z"));  // started earlier, created later
  const auto olderFolder = storeSession(project.path(), older);
  if (!birthTimesKept(olderFolder)) GTEST_SKIP() << "this file system keeps no birth times";
  waitPastBirthOf(olderFolder);
  const auto newerFolder = storeSession(project.path(), newer);
  const auto testFolder = CaptureStorage::testFolder(older.testId, project.path());
  base::writeFileAtomically(testFolder / "notes.txt", "x");
  fs::create_directories(testFolder / ".hidden");

  EXPECT_EQ(CaptureStorage::sessionDirectories(older.testId, project.path()),
            (std::vector<fs::path>{newerFolder, olderFolder}));
  EXPECT_EQ(CaptureStorage::latestSession(older.testId, project.path())->id, newer.id);

  // A corrupt newest file hides the session; the older one is not tried instead.
  base::writeFileAtomically(newerFolder / kSessionFileName, "{\"frames\":");
  EXPECT_FALSE(CaptureStorage::latestSession(older.testId, project.path()));
}

TEST_F(CaptureStorageTest, KeepsTheNewestSessionsOfATest) {
  std::vector<fs::path> folders;
  for (int i = 0; i < 6; ++i) {
    folders.push_back(storeSession(project.path(), makeSession(storedAt("2025-03-14T08:00:00Z") + std::chrono::hours(i))));
    waitPastBirthOf(folders.back());
  }
  if (!birthTimesKept(folders[0])) GTEST_SKIP() << "this file system keeps no birth times";
  const auto testId = CaptureStorage::readSession(folders[0])->testId;
  CaptureStorage::pruneExcessSessions(testId, project.path(), 6);
  EXPECT_EQ(CaptureStorage::sessionDirectories(testId, project.path()).size(), 6u);
  CaptureStorage::pruneExcessSessions(testId, project.path(), 5);
  EXPECT_FALSE(fs::exists(folders[0]));
  EXPECT_EQ(CaptureStorage::sessionDirectories(testId, project.path()).size(), 5u);
}

TEST_F(CaptureStorageTest, AgePruningCountsCalendarDaysAcrossADaylightSavingChange) {
  // Adelaide moves from +09:30 to +10:30 on 5 October 2025; 30 calendar days before noon that
  // day is noon on 5 September, 23 hours and not 24 later than 30 × 24 hours before.
  const base::Date now = storedAt("2025-10-05T01:30:00Z");  // 12:00 local
  EXPECT_EQ(CaptureStorage::ageCutoff(now, 30), storedAt("2025-09-05T02:30:00Z"));

  const auto atCutoff = storeSession(project.path(), makeSession(storedAt("2025-09-05T02:30:00Z")));
  const auto beforeCutoff = storeSession(project.path(), makeSession(storedAt("2025-09-05T02:00:00Z")));
  const auto recent = storeSession(project.path(), makeSession(storedAt("2025-10-01T00:00:00Z")));
  fs::path otherZone;
  {
    PinnedTimeZone utc("UTC");
    otherZone = storeSession(project.path(), makeSession(storedAt("2025-08-01T00:00:00Z")));
  }
  CaptureStorage::pruneTestSessions(30, project.path(), now);
  EXPECT_TRUE(fs::exists(atCutoff));
  EXPECT_FALSE(fs::exists(beforeCutoff));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(otherZone));  // its name no longer matches the one computed here
}

TEST_F(CaptureStorageTest, SizeLimitRemovesOldestSessionsUntilUnderTheLimit) {
  const auto oldest = storeSession(project.path(), makeSession(storedAt("2025-03-01T00:00:00Z")), 150'000);
  const auto middle = storeSession(project.path(), makeSession(storedAt("2025-03-02T00:00:00Z"), "00000000-0000-4000-8000-00000000000B"), 150'000);
  const auto newest = storeSession(project.path(), makeSession(storedAt("2025-03-03T00:00:00Z")), 150'000);
  base::writeFileAtomically(CaptureStorage::capturesFolder(project.path()) / ".DS_Store", std::string(900'000, 'h'));
  const std::int64_t total = CaptureStorage::directorySize(CaptureStorage::capturesFolder(project.path()));
  EXPECT_LT(total, 600'000);  // the hidden file counts for nothing

  CaptureStorage::enforceTotalStorageLimit(project.path(), total);  // exactly at the limit
  EXPECT_TRUE(fs::exists(oldest));
  CaptureStorage::enforceTotalStorageLimit(project.path(), total - 1);
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_TRUE(fs::exists(middle));
  EXPECT_TRUE(fs::exists(newest));
}

TEST_F(CaptureStorageTest, AFolderNamedUnlikeASessionIsStillOneOfTheTestsSessions) {
  // Folder names are never read: a session copied in under another name, or a folder without a
  // session file, is listed, counted and pruned like any other.
  const auto session = makeSession(storedAt("2025-03-01T00:00:00Z"));
  const auto stored = storeSession(project.path(), session, 150'000);
  const auto testFolder = CaptureStorage::testFolder(session.testId, project.path());
  const auto renamed = testFolder / "copied from CI";
  fs::rename(stored, renamed);
  if (!birthTimesKept(renamed)) GTEST_SKIP() << "this file system keeps no birth times";
  waitPastBirthOf(renamed);
  const auto bare = testFolder / "scratch";
  fs::create_directories(bare);

  EXPECT_EQ(CaptureStorage::sessionDirectories(session.testId, project.path()),
            (std::vector<fs::path>{bare, renamed}));
  EXPECT_TRUE(hasCaptureSessions(session.testId, project.path()));

  CaptureStorage::enforceTotalStorageLimit(project.path(), 1'000);
  EXPECT_FALSE(fs::exists(renamed));  // its session file reads, so it is a candidate
  EXPECT_TRUE(fs::exists(bare));      // no session file: counted, never removed by size

  fs::create_directories(testFolder / "older");
  waitPastBirthOf(testFolder / "older");
  fs::create_directories(testFolder / "newest");
  CaptureStorage::pruneExcessSessions(session.testId, project.path(), 1);
  EXPECT_EQ(CaptureStorage::sessionDirectories(session.testId, project.path()),
            (std::vector<fs::path>{testFolder / "newest"}));
}

TEST_F(CaptureStorageTest, ResolvesTheVideoOfASession) {
  auto session = makeSession(storedAt("2025-03-14T08:00:00Z"));
  const auto folder = storeSession(project.path(), session);
  const auto captures = CaptureStorage::capturesFolder(project.path());
  const std::string relative = session.testId.string() + "/" + session.folderName();
  base::writeFileAtomically(folder / "recording-2.mp4", "v");
  base::writeFileAtomically(folder / "suite.mp4", "v");

  auto ranges = session;
  ranges.videoRanges = std::vector<CaptureVideoRange>{{relative + "/recording.mp4", 0, 4}, {relative + "/recording-2.mp4", 1, {}}};
  auto resolved = CaptureStorage::resolvedVideoRanges(ranges, project.path());
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].url, folder / "recording-2.mp4");
  EXPECT_EQ(resolved[0].startSeconds, 1);
  EXPECT_EQ(CaptureStorage::videoURL(ranges, project.path()), folder / "recording-2.mp4");

  auto missingOwn = session;
  missingOwn.videoFileName = "recording.mp4";
  missingOwn.suiteVideoPath = relative + "/suite.mp4";
  EXPECT_EQ(CaptureStorage::videoURL(missingOwn, project.path()), std::nullopt);  // no fallback
  missingOwn.videoFileName.reset();
  EXPECT_EQ(CaptureStorage::videoURL(missingOwn, project.path()), captures / relative / "suite.mp4");
}

}  // namespace
}  // namespace quarnel::capture

#include "app/instances/locked_file_storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/instances/internal/posix_seam.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

namespace fs = std::filesystem;
using Kind = LockedFileStorageError::Kind;

class LockedFileStorageTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path folder = home.root() / "Projects" / "Shop";
  fs::path document = folder / "settings.json";

  void SetUp() override { fs::create_directories(folder); }

  static void touch(const fs::path& path, std::string_view bytes = "") { base::writeFileAtomically(path, bytes); }

  static void setModified(const fs::path& path, base::Date when) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    struct utimbuf times {seconds, seconds};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
  }

  static Kind kindOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const LockedFileStorageError& error) {
      return error.kind();
    }
    ADD_FAILURE() << "no LockedFileStorageError";
    return Kind::writeFailed;
  }

  static nlohmann::json increment(nlohmann::json value) {
    value["count"] = value.value("count", 0) + 1;
    return value;
  }
};

TEST_F(LockedFileStorageTest, ConcurrentUpdatesNeverLoseOne) {
  auto worker = [&] {
    for (int i = 0; i < 40; ++i) LockedFileStorage::updateUnderLock(document, nlohmann::json::object(), increment, {});
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_EQ(base::parseJson(*base::readFile(document))["count"], 80);
}

TEST_F(LockedFileStorageTest, UpdateOfAMissingDocumentStartsEmptyAndLeavesTheLockBeside) {
  LockedFileStorage::updateUnderLock(document, nlohmann::json::object(), increment, {.pretty = true});
  EXPECT_EQ(*base::readFile(document), "{\n  \"count\" : 1\n}");
  EXPECT_TRUE(fs::exists(folder / "settings.json.lock"));
}

TEST_F(LockedFileStorageTest, HeldLockTimesOutNamingTheLockFileAndLeavesTheDocument) {
  touch(document, "{\"count\":7}");
  FileLock holder = LockedFileStorage::acquireLock(LockedFileStorage::lockFileFor(document), 1.0);
  try {
    LockedFileStorage::writeUnderLock(document, "{}", 0.1);
    FAIL() << "expected a time-out";
  } catch (const LockedFileStorageError& error) {
    EXPECT_EQ(error.kind(), Kind::lockAcquireTimeout);
    EXPECT_EQ(error.path(), (folder / "settings.json.lock").string());
  }
  holder.unlock();
  EXPECT_EQ(*base::readFile(document), "{\"count\":7}");
}

TEST_F(LockedFileStorageTest, ALockIsHeldUntilItsLastOwnerUnlocksOrGoes) {
  fs::path lockFile = LockedFileStorage::lockFileFor(document);
  auto isFree = [&] {
    try {
      return LockedFileStorage::acquireLock(lockFile, 0.05).held();
    } catch (const LockedFileStorageError&) {
      return false;
    }
  };
  {
    FileLock first = LockedFileStorage::acquireLock(lockFile, 1.0);
    FileLock moved = std::move(first);
    EXPECT_FALSE(first.held());
    EXPECT_FALSE(isFree());  // the move handed the lock on without giving it back
    first = std::move(moved);
    EXPECT_FALSE(isFree());
    first.unlock();
    EXPECT_TRUE(isFree());
    first.unlock();  // a second unlock does nothing
    EXPECT_EQ(first.descriptor(), -1);
  }
  {
    FileLock scoped = LockedFileStorage::acquireLock(lockFile, 1.0);
    EXPECT_FALSE(isFree());
  }
  EXPECT_TRUE(isFree());  // the destructor gave it back
}

TEST_F(LockedFileStorageTest, ZeroOrNegativeTimeoutFailsEvenWhenTheLockIsFree) {
  for (double timeout : {0.0, -1.0}) {
    EXPECT_EQ(kindOf([&] { (void)LockedFileStorage::acquireLock(LockedFileStorage::lockFileFor(document), timeout); }),
              Kind::lockAcquireTimeout);
  }
}

TEST_F(LockedFileStorageTest, UnparsableDocumentFailsTheUpdateAndStaysAsItWas) {
  touch(document, "{not json");
  EXPECT_EQ(kindOf([&] { LockedFileStorage::updateUnderLock(document, nlohmann::json::object(), increment, {}); }),
            Kind::decodeFailed);
  EXPECT_EQ(*base::readFile(document), "{not json");
  // The lock was given back on the failure path.
  EXPECT_TRUE(LockedFileStorage::acquireLock(LockedFileStorage::lockFileFor(document), 0.1).held());
}

TEST_F(LockedFileStorageTest, UnwritableValueFailsAsEncodeFailed) {
  auto nan = [](nlohmann::json) { return nlohmann::json(std::nan("")); };
  EXPECT_EQ(kindOf([&] { LockedFileStorage::updateUnderLock(document, nlohmann::json::object(), nan, {}); }),
            Kind::encodeFailed);
  EXPECT_FALSE(fs::exists(document));
}

TEST_F(LockedFileStorageTest, FailedRenameRemovesTheTemporaryFileAndReportsTheTarget) {
  fs::create_directories(document / "occupied");  // a non-empty folder cannot be renamed over
  try {
    LockedFileStorage::writeAtomically("{}", document);
    FAIL() << "expected a rename failure";
  } catch (const LockedFileStorageError& error) {
    EXPECT_EQ(error.kind(), Kind::renameFailed);
    EXPECT_EQ(error.path(), document.string());
    EXPECT_NE(error.errorNumber(), 0);
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

// Pieces are gathered before they go out, a large one straight; the file must hold them all in
// order whichever way each took.
TEST_F(LockedFileStorageTest, APieceByPieceWriteReplacesTheDocumentOnlyOnCommit) {
  touch(document, "old");
  const std::vector<std::string> pieces{std::string(10, 'a'), std::string(70'000, 'b'), std::string(65'530, 'c'),
                                        std::string(10, 'd'), std::string(65'536, 'e'), ""};
  std::string whole;
  {
    LockedFileStorage::AtomicFileWriter writer(document);
    for (const auto& piece : pieces) {
      writer.write(piece);
      whole += piece;
    }
    EXPECT_EQ(*base::readFile(document), "old");
    writer.commit();
  }
  EXPECT_EQ(*base::readFile(document), whole);

  {
    LockedFileStorage::AtomicFileWriter abandoned(document);
    abandoned.write(std::string(100'000, 'x'));
  }
  EXPECT_EQ(*base::readFile(document), whole);
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

TEST_F(LockedFileStorageTest, UnopenableLockFileReportsItsPathAndErrno) {
  internal::PosixSeam deniedCalls;
  deniedCalls.open = [](const char*, int, mode_t) {
    errno = EACCES;
    return -1;
  };
  internal::ScopedPosixSeam denied(deniedCalls);
  try {
    LockedFileStorage::writeUnderLock(document, "{}");
    FAIL() << "expected an open failure";
  } catch (const LockedFileStorageError& error) {
    EXPECT_EQ(error.kind(), Kind::lockFileOpenFailed);
    EXPECT_EQ(error.path(), (folder / "settings.json.lock").string());
    EXPECT_EQ(error.errorNumber(), EACCES);
  }
}

TEST_F(LockedFileStorageTest, StaleLockSweepTakesOnlyFreeLocksOfVanishedDocuments) {
  touch(document, "{}");
  touch(folder / "settings.json.lock");                // document still there: stays
  touch(folder / "gone.json.lock");                    // document gone, lock free: removed
  touch(folder / "busy.json.lock");                    // document gone, lock held: stays
  fs::create_directories(folder / "Tests" / ".hidden");
  touch(folder / "Tests" / "old.json.lock");           // found by the recursive sweep
  touch(folder / "Tests" / ".hidden" / "x.json.lock");  // hidden folders are never visited
  FileLock holder = LockedFileStorage::acquireLock(folder / "busy.json.lock", 1.0);

  EXPECT_EQ(LockedFileStorage::sweepStaleLockFiles(folder, false), 1);
  EXPECT_FALSE(fs::exists(folder / "gone.json.lock"));
  EXPECT_TRUE(fs::exists(folder / "settings.json.lock"));
  EXPECT_TRUE(fs::exists(folder / "busy.json.lock"));
  EXPECT_TRUE(fs::exists(folder / "Tests" / "old.json.lock"));

  EXPECT_EQ(LockedFileStorage::sweepStaleLockFiles(folder, true), 1);
  EXPECT_FALSE(fs::exists(folder / "Tests" / "old.json.lock"));
  EXPECT_TRUE(fs::exists(folder / "Tests" / ".hidden" / "x.json.lock"));
  holder.unlock();
  EXPECT_EQ(LockedFileStorage::sweepStaleLockFiles(home.root() / "missing", true), 0);
}

TEST_F(LockedFileStorageTest, OrphanSweepRemovesOnlyTemporaryFilesFromBeforeTheCutoff) {
  base::Date boot = LockedFileStorage::lastBootTime();
  auto hour = std::chrono::hours(1);
  touch(folder / "report.json.tmp.0a1b2c3d");
  setModified(folder / "report.json.tmp.0a1b2c3d", boot - hour);
  touch(folder / "fresh.json.tmp.0a1b2c3d");
  setModified(folder / "fresh.json.tmp.0a1b2c3d", boot + std::chrono::seconds(1));
  touch(folder / "notes.tmp");
  setModified(folder / "notes.tmp", boot - hour);
  fs::create_directories(folder / ".git");
  touch(folder / ".git" / "a.tmp.00000000");
  setModified(folder / ".git" / "a.tmp.00000000", boot - hour);

  LockedFileStorage::sweepOrphanTempFiles(home.root() / "Projects", true, boot);
  EXPECT_FALSE(fs::exists(folder / "report.json.tmp.0a1b2c3d"));
  EXPECT_TRUE(fs::exists(folder / "fresh.json.tmp.0a1b2c3d"));
  EXPECT_TRUE(fs::exists(folder / "notes.tmp"));
  EXPECT_TRUE(fs::exists(folder / ".git" / "a.tmp.00000000"));
}

TEST(LastBootTime, LiesInThePast) { EXPECT_LT(LockedFileStorage::lastBootTime(), std::chrono::system_clock::now()); }

}  // namespace
}  // namespace quarnel::instances

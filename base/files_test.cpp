/*
 * Exercises the file helpers against a real file system, each test in its own temporary home.
 * Files are mostly set up with writeFileAtomically and checked with readFile, so a fault in either
 * can show up in tests of other helpers. Links, a FIFO and missing folders stand in for hostile or
 * broken surroundings, and folder entries are counted to catch temporaries left behind.
 */
#include "base/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/temporary_home.hpp"

namespace quarnel::base {
namespace {

TEST(WriteFileAtomically, ReplacesTheWholeFileAndLeavesNoTemporary) {
  testing::TemporaryHome home;
  auto file = home.root() / "doc.json";
  writeFileAtomically(file, "first version, longer");
  // Shorter than the first text, so overwriting in place without truncation would leave a visible
  // tail.
  writeFileAtomically(file, "second");
  EXPECT_EQ(readFile(file), "second");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.root())) ++entries;
  EXPECT_EQ(entries, 2u);  // doc.json and the fixture's home/ folder
}

TEST(WriteFileAtomically, FailsWithTheReasonWhenTheFolderIsMissing) {
  testing::TemporaryHome home;
  // Caught by hand instead of with EXPECT_THROW because the message is checked too: it must carry
  // the system's reason, here from the failed open of the temporary.
  try {
    writeFileAtomically(home.root() / "missing" / "doc.json", "x");
    FAIL() << "expected a FileError";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
  }
}

// The file that fails stands between two that succeed, which shows that the batch goes on after a
// failure and that outcomes keep the order of the input.
TEST(WriteFilesAtomically, ReplacesEveryFileItCanAndTellsWhichItCouldNot) {
  testing::TemporaryHome home;
  auto kept = home.root() / "kept.json";
  writeFileAtomically(kept, "old");
  auto outcomes = writeFilesAtomically({{home.root() / "new.json", "one"},
                                        {home.root() / "missing" / "doc.json", "lost"},
                                        {kept, "replaced"}});
  // Asserted, not expected, since the lines below index into outcomes.
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0], std::nullopt);
  ASSERT_TRUE(outcomes[1].has_value());
  EXPECT_NE(outcomes[1]->find("No such file or directory"), std::string::npos) << *outcomes[1];
  EXPECT_EQ(outcomes[2], std::nullopt);
  EXPECT_EQ(readFile(home.root() / "new.json"), "one");
  EXPECT_EQ(readFile(kept), "replaced");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.root())) ++entries;
  EXPECT_EQ(entries, 3u);  // the two files and the fixture's home/ folder: no temporary is left
}

TEST(EnsureDirectory, CreatesParentsAndToleratesWhatIsThere) {
  testing::TemporaryHome home;
  EXPECT_TRUE(ensureDirectory(home.root() / "a" / "b" / "c"));
  EXPECT_TRUE(std::filesystem::is_directory(home.root() / "a" / "b" / "c"));
  writeFileAtomically(home.root() / "plain", "x");
  EXPECT_TRUE(ensureDirectory(home.root() / "plain"));  // something is there: left alone
  EXPECT_EQ(readFile(home.root() / "plain"), "x");
  // A folder cannot be created beneath a plain file, so this reaches the failing branch whatever
  // rights the test runs with.
  EXPECT_FALSE(ensureDirectory(home.root() / "plain" / "below"));
}

// Capture sessions and trigger files are ordered by it: a new file's birth time is now, on the
// system clock (where the file system keeps one), and a missing path has none.
TEST(BirthTime, IsTheMomentOfCreationOnTheSystemClockAndNothingForAMissingPath) {
  testing::TemporaryHome home;
  // Two seconds of slack on both sides, because a file system may stamp files from a coarser clock
  // that lags slightly behind system_clock.
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
  writeFileAtomically(home.root() / "new.json", "{}");
  const auto after = std::chrono::system_clock::now() + std::chrono::seconds(2);
  // Where no birth time is kept the range check is skipped, so the test still passes there.
  if (const auto born = birthTime(home.root() / "new.json")) {
    EXPECT_GE(*born, before);
    EXPECT_LE(*born, after);
  }
  EXPECT_EQ(birthTime(home.root() / "missing.json"), std::nullopt);
}

TEST(ReadFile, GivesNothingForAMissingFile) {
  testing::TemporaryHome home;
  EXPECT_FALSE(readFile(home.root() / "nope").has_value());
}

TEST(ReadFile, GivesNothingForAFolderAndEveryByteOfAFile) {
  testing::TemporaryHome home;
  // A folder opens but cannot be read: that is a failure, not an empty file.
  EXPECT_FALSE(readFile(home.root()).has_value());
  // An empty file must give an empty string, distinct from the nothing that a failure gives.
  writeFileAtomically(home.root() / "empty", "");
  EXPECT_EQ(readFile(home.root() / "empty"), "");
  // 200000 bytes exceed three chunks of 65536, which make 196608, so readFile needs at least four
  // reads. The differing last byte exposes a lost or repeated tail.
  std::string large(200000, 'x');
  large.back() = 'y';
  writeFileAtomically(home.root() / "large", large);
  EXPECT_EQ(readFile(home.root() / "large"), large);
}


// The name has 80 * 3 + 5 = 245 bytes, and 22 bytes of decoration would make 267, over the limit
// of 255. The cut at 233 keeps 77 whole characters, or 231 bytes, so the temporary's name has 253.
TEST(WriteFileAtomically, ANameThatJustFitsStillGetsATemporaryName) {
  testing::TemporaryHome home;
  // 60 three-byte characters and more: the name fits the file system, the temporary's
  // decoration around it would not.
  std::string name;
  for (int i = 0; i < 80; ++i) name += "\xE7\x99\xBB";  // 登
  name += ".json";  // 245 bytes
  ASSERT_LE(name.size(), kMaxFileNameBytes);
  writeFileAtomically(home.root() / name, "x");
  EXPECT_EQ(readFile(home.root() / name), "x");
}

TEST(CutAtCharacter, NeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t bytes;
    std::string kept;
  };
  // Covers a limit beyond the text, one inside a character and one exactly at its end. For the
  // emoji, kept is 1 after the letter and 1 + 4 exceeds 4, so only the letter stays.
  const std::vector<Case> cases{
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"\xE7\x99\xBB\xE5\xBD\x95", 5, "\xE7\x99\xBB"},  // 登录: the second does not fit whole
      {"\xE7\x99\xBB\xE5\xBD\x95", 6, "\xE7\x99\xBB\xE5\xBD\x95"},
      {"a\xF0\x9F\x98\x80", 4, "a"},  // an emoji of four bytes
      {"\xFF\xFEx", 2, "\xFF\xFE"},  // bytes that are not UTF-8 count one each
  };
  for (const auto& c : cases) EXPECT_EQ(cutAtCharacter(c.text, c.bytes), c.kept) << c.text;
}

TEST(ReadForeignFile, ReadsOnlyRegularFilesWithinTheBoundAndNeverWaits) {
  testing::TemporaryHome home;
  const auto root = home.root();
  writeFileAtomically(root / "plain", "hello");
  writeFileAtomically(root / "big", std::string(100, 'x'));
  // It has no writer, so an open without O_NONBLOCK would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", root / "zero");
  // Points to a readable regular file within the bound, so only the link itself can be the reason
  // for refusal.
  std::filesystem::create_symlink(root / "plain", root / "link");
  std::filesystem::create_directory(root / "folder");

  auto plain = readForeignFile(root / "plain", 64);
  ASSERT_TRUE(plain.bytes);
  EXPECT_EQ(*plain.bytes, "hello");
  EXPECT_EQ(plain.size, 5u);
  struct Case {
    const char* name;
    ForeignFileProblem problem;
  };
  // The links are refused by open, the FIFO and the folder by the type check after it. The big
  // file has 100 bytes against a bound of 64 and is refused by its size before any read.
  for (const Case& c : {Case{"big", ForeignFileProblem::tooLarge}, Case{"fifo", ForeignFileProblem::notRegular},
                        Case{"zero", ForeignFileProblem::notRegular}, Case{"link", ForeignFileProblem::notRegular},
                        Case{"folder", ForeignFileProblem::notRegular}, Case{"missing", ForeignFileProblem::missing}}) {
    auto read = readForeignFile(root / c.name, 64);  // a FIFO would hold a plain open for ever
    EXPECT_FALSE(read.bytes) << c.name;
    EXPECT_EQ(read.problem, c.problem) << c.name;
  }
}

// Places one link on the way to a target and another inside a tree to be deleted, since the first
// must be refused and the second removed without touching what it points to.
TEST(RemoveInside, NeverFollowsALinkOutOfTheRoot) {
  testing::TemporaryHome home;
  const auto root = home.root() / "project";
  const auto outside = home.root() / "outside";
  std::filesystem::create_directories(root / "own" / "sub");
  std::filesystem::create_directories(outside / "keep");
  std::filesystem::create_symlink(outside, root / "linked");
  std::filesystem::create_symlink(outside, root / "own" / "sub" / "inner-link");

  // The first component, linked, is already a link, so the walk stops before it reaches keep.
  EXPECT_FALSE(staysInside(root, root / "linked" / "keep"));
  EXPECT_TRUE(staysInside(root, root / "own" / "sub"));
  EXPECT_FALSE(removeInside(root, root / "linked" / "keep"));  // through a link: refused
  EXPECT_TRUE(std::filesystem::exists(outside / "keep"));
  EXPECT_TRUE(removeInside(root, root / "own"));  // the link inside goes as a link
  EXPECT_FALSE(std::filesystem::exists(root / "own"));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep"));
  // The parent is root, so no folder in between is checked and the link can be removed.
  EXPECT_TRUE(removeInside(root, root / "linked"));  // the link itself, not its target
  // Asks about the link itself; exists would follow it and answer for the target.
  EXPECT_FALSE(std::filesystem::is_symlink(root / "linked"));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep"));
}

// The link leads to a regular file, so the type check alone would let it through; it is O_NOFOLLOW
// that makes the open fail.
TEST(AppendToOwnFile, DoesNotWriteThroughALink) {
  testing::TemporaryHome home;
  const auto target = home.root() / "elsewhere.txt";
  writeFileAtomically(target, "");
  std::filesystem::create_symlink(target, home.root() / "app.log");
  EXPECT_FALSE(appendToOwnFile(home.root() / "app.log", "line\n"));
  EXPECT_EQ(readFile(target), "");
  // The first call creates the file and the second must add to it, which the joined text below
  // confirms.
  EXPECT_TRUE(appendToOwnFile(home.root() / "own.log", "one\n"));
  EXPECT_TRUE(appendToOwnFile(home.root() / "own.log", "two\n"));
  EXPECT_EQ(readFile(home.root() / "own.log"), "one\ntwo\n");
}

}  // namespace
}  // namespace quarnel::base

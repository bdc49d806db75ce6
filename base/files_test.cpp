#include "base/files.hpp"

#include <gtest/gtest.h>

#include "testing/temporary_home.hpp"

namespace quarnel::base {
namespace {

TEST(WriteFileAtomically, ReplacesTheWholeFileAndLeavesNoTemporary) {
  testing::TemporaryHome home;
  auto file = home.root() / "doc.json";
  writeFileAtomically(file, "first version, longer");
  writeFileAtomically(file, "second");
  EXPECT_EQ(readFile(file), "second");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.root())) ++entries;
  EXPECT_EQ(entries, 2u);  // doc.json and the fixture's home/ folder
}

TEST(WriteFileAtomically, FailsWithTheReasonWhenTheFolderIsMissing) {
  testing::TemporaryHome home;
  try {
    writeFileAtomically(home.root() / "missing" / "doc.json", "x");
    FAIL() << "expected a FileError";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
  }
}

TEST(EnsureDirectory, CreatesParentsAndToleratesWhatIsThere) {
  testing::TemporaryHome home;
  EXPECT_TRUE(ensureDirectory(home.root() / "a" / "b" / "c"));
  EXPECT_TRUE(std::filesystem::is_directory(home.root() / "a" / "b" / "c"));
  writeFileAtomically(home.root() / "plain", "x");
  EXPECT_TRUE(ensureDirectory(home.root() / "plain"));  // something is there: left alone
  EXPECT_EQ(readFile(home.root() / "plain"), "x");
  EXPECT_FALSE(ensureDirectory(home.root() / "plain" / "below"));
}

// Capture sessions and trigger files are ordered by it: a new file's birth time is now, on the
// system clock (where the file system keeps one), and a missing path has none.
TEST(BirthTime, IsTheMomentOfCreationOnTheSystemClockAndNothingForAMissingPath) {
  testing::TemporaryHome home;
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
  writeFileAtomically(home.root() / "new.json", "{}");
  const auto after = std::chrono::system_clock::now() + std::chrono::seconds(2);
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
  writeFileAtomically(home.root() / "empty", "");
  EXPECT_EQ(readFile(home.root() / "empty"), "");
  std::string large(200000, 'x');
  large.back() = 'y';
  writeFileAtomically(home.root() / "large", large);
  EXPECT_EQ(readFile(home.root() / "large"), large);
}

}  // namespace
}  // namespace quarnel::base

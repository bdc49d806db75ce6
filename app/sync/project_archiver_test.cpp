/*
 * Runs the archiver against real project folders under a temporary home, checking what goes into a
 * backup and what a restore leaves behind. Most tests write a small project, archive it with the
 * system's tools, restore into a second project and compare file trees as maps of path to content.
 * Archives that the normal path would not produce are written byte by byte or by calling zip
 * directly, and tool failures come from small shell scripts put in the tools' place. Refusal tests
 * also compare the project afterwards, since an error alone does not show that nothing was
 * changed.
 */
#include "app/sync/project_archiver.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/platform/process_runner.hpp"
#include "app/sync/testing/sync_world.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::sync {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::writeFile;

// A zip archive written by hand, entries stored as given: how a crafted archive looks.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto crc32 = [](const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
      // Bitwise CRC-32, low bit first. The subtraction turns that bit into a mask, 1 giving all
      // ones and 0 giving zero, so the polynomial is mixed in only when a one is shifted out.
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  // Zip fields are little-endian whatever the host is: 0x04034b50 in 4 bytes comes out as 50 4b 03
  // 04. Bytes above the given width are dropped.
  auto le = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  std::string local, central;
  for (const auto& [name, data] : entries) {
    // The offset must be taken before this entry is appended, because the central directory points
    // at the start of the local header.
    std::uint32_t offset = static_cast<std::uint32_t>(local.size()), crc = crc32(data);
    auto size = static_cast<std::uint32_t>(data.size());
    // Local header in the format's fixed order: signature, version needed, flags, method 0
    // (stored), and time with date as four zero bytes. Since nothing is compressed, both size
    // fields on the next line carry the same value.
    le(local, 0x04034b50, 4); le(local, 10, 2); le(local, 0, 2); le(local, 0, 2); le(local, 0, 4);
    le(local, crc, 4); le(local, size, 4); le(local, size, 4); le(local, static_cast<std::uint32_t>(name.size()), 2);
    // The zero is the length of the extra field. The name goes in unchecked, so ".." parts and a
    // leading slash survive.
    le(local, 0, 2); local += name; local += data;
    le(central, 0x02014b50, 4); le(central, 0x031E, 2); le(central, 10, 2); le(central, 0, 2); le(central, 0, 2);
    le(central, 0, 4); le(central, crc, 4); le(central, size, 4); le(central, size, 4);
    le(central, static_cast<std::uint32_t>(name.size()), 2); le(central, 0, 2); le(central, 0, 2); le(central, 0, 2);
    // The upper 16 bits of the external attributes hold the Unix mode, here a regular file with
    // 0644. They are read that way because the high byte of 0x031E above names Unix as the host.
    le(central, 0, 2); le(central, 0100644u << 16, 4); le(central, offset, 4); central += name;
  }
  std::string end;
  // The end record gives the entry count twice (this disk and total), then the size of the central
  // directory and its offset. That offset equals local.size() because the directory directly
  // follows the local entries.
  le(end, 0x06054b50, 4); le(end, 0, 2); le(end, 0, 2);
  le(end, static_cast<std::uint32_t>(entries.size()), 2); le(end, static_cast<std::uint32_t>(entries.size()), 2);
  le(end, static_cast<std::uint32_t>(central.size()), 4); le(end, static_cast<std::uint32_t>(local.size()), 4); le(end, 0, 2);
  return local + central + end;
}

// Relative paths of every file below `folder`, sorted, with their contents.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Empty folders leave no trace in the map, and links to folders are not descended into. A link
    // to a file is read through and appears with its target's content.
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).generic_string()] = *base::readFile(entry.path());
  }
  return files;
}

// Members are initialised in the order declared, so `home` has to stay above `project`, whose path
// is built from it.
class ProjectArchiverTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  platform::ProcessRunner runner;
  ProjectArchiver archiver;
  fs::path project = home.root() / "Projects" / "Shop";

  // The project folder exists but is empty at the start of a test, so a first failure to archive
  // is about missing data, not a missing project.
  void SetUp() override { fs::create_directories(project); }
};

TEST_F(ProjectArchiverTest, ArchivesTheDataItemsThenTheTestFoldersInNameOrder) {
  writeFile(project, "settings.json", "{}");
  // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
  // type. settings.json alone does not count as data.
  EXPECT_THROW(
      {
        try {
          archiver.createBackup(project);
        } catch (const ArchiveError& error) {
          EXPECT_STREQ(error.what(), "No data found to archive");
          throw;
        }
      },
      ArchiveError);
  writeFile(project, "test_B/test.json", "{}");
  writeFile(project, "test_A/test.json", "{}");
  writeFile(project, "metadata.json", "{}");
  // The name fits a test folder but it is a plain file, so it is neither archived nor counted
  // below.
  writeFile(project, "test_C", "a plain file");
  EXPECT_EQ(ProjectArchiver::archiveItems(project), (std::vector<std::string>{"metadata.json", "test_A", "test_B"}));
  EXPECT_EQ(archiver.countTestsAndSuites(project), (std::pair<std::int64_t, std::int64_t>{2, 0}));
  writeFile(project, "Suites/suites.json", R"({"suites":[{},{},{}]})");
  EXPECT_EQ(archiver.countTestsAndSuites(project).second, 3);
  // Suites are counted only inside an object's "suites" array. A bare array of two counts as 0 and
  // is no error.
  writeFile(project, "Suites/suites.json", R"([{},{}])");
  EXPECT_EQ(archiver.countTestsAndSuites(project).second, 0);
  EXPECT_THROW(archiver.createBackup(home.root() / "Projects" / "Missing"), ArchiveError);
}

TEST_F(ProjectArchiverTest, UnzipListsExactlyTheArchivedEntriesInOrder) {
  writeFile(project, "metadata.json", R"({"name":"Shop"})");
  writeFile(project, "History/t1/runs.json", "[]");
  writeFile(project, "Costs/t1/runs.json", "[]");
  writeFile(project, "Suites/suites.json", R"({"suites":[]})");
  // test_B is written before test_A so that the sorted order expected below cannot come from the
  // order of creation.
  writeFile(project, "test_B/test.json", "{}");
  writeFile(project, "test_A/test.json", "{}");
  // These three folders sit inside archived test folders and must be left out by exclusion, while
  // settings.json and Schedules are left out because they are not data items.
  writeFile(project, "test_A/Captures/shot.png", "png");
  writeFile(project, "test_A/segmentation_cache/s.json", "{}");
  writeFile(project, "test_B/visual_brain/memory.json", "{}");
  writeFile(project, "settings.json", "{}");
  writeFile(project, "Schedules/s.json", "{}");

  fs::path archive = archiver.createBackup(project);
  EXPECT_TRUE(archive.parent_path().filename().string().starts_with("quarnel-backup-"));
  EXPECT_EQ(archive.filename().string().find(':'), std::string::npos);
  EXPECT_EQ(archive.extension(), ".zip");

  // The listing comes from unzip itself, not from the archiver's own listEntries, so the check
  // does not depend on the code under test.
  auto listing = runner.runCommand("/usr/bin/unzip", {"-l", archive.string()});
  ASSERT_EQ(listing.exitCode, 0) << listing.stderrText;
  std::vector<std::string> names;
  std::istringstream lines(listing.stdoutText);
  for (std::string line; std::getline(lines, line);) {
    // "  Length      Date    Time    Name": the name is the fourth column of each entry line.
    std::istringstream columns(line);
    std::string length, date, time, name;
    // Only entry lines pass. The heading and the dashes do not start with a digit, and the closing
    // total, such as "123  13 files", has no "-" in its second column. Reading the rest of the
    // line keeps names with spaces whole.
    if (columns >> length >> date >> time && std::isdigit(static_cast<unsigned char>(length[0])) &&
        date.find('-') != std::string::npos && std::getline(columns >> std::ws, name))
      names.push_back(name);
  }
  // Folders have entries of their own, listed before their contents. The excluded folders must be
  // missing as entries too, not merely empty.
  EXPECT_EQ(names, (std::vector<std::string>{"metadata.json", "History/", "History/t1/", "History/t1/runs.json", "Costs/",
                                             "Costs/t1/", "Costs/t1/runs.json", "Suites/", "Suites/suites.json",
                                             "test_A/", "test_A/test.json", "test_B/", "test_B/test.json"}));
  fs::remove_all(archive.parent_path());
}

TEST_F(ProjectArchiverTest, MergeKeepsLocalTestsAndReplaceClearsThemButKeepsSettings) {
  writeFile(project, "metadata.json", "archived");
  writeFile(project, "test_A/test.json", "A");
  fs::path archive = archiver.createBackup(project, home.root() / "out" / "backup.zip");

  fs::path other = home.root() / "Other" / "Projects" / "Shop";
  writeFile(other, "metadata.json", "local");
  writeFile(other, "test_Local/test.json", "L");
  // Archiving would skip this plain file, yet replacing removes it: clearing goes by the name,
  // merging leaves it alone.
  writeFile(other, "test_plain", "a file");
  writeFile(other, "settings.json", "mine");

  archiver.restoreBackup(archive, other, true);
  EXPECT_EQ(treeOf(other), (std::map<std::string, std::string>{{"metadata.json", "archived"},
                                                               {"settings.json", "mine"},
                                                               {"test_A/test.json", "A"},
                                                               {"test_Local/test.json", "L"},
                                                               {"test_plain", "a file"}}));
  // This runs on the merged result, so it shows that replacing drops the local test and the plain
  // file while settings.json, which no archive holds, stays.
  archiver.restoreBackup(archive, other, false);
  EXPECT_EQ(treeOf(other), (std::map<std::string, std::string>{
                               {"metadata.json", "archived"}, {"settings.json", "mine"}, {"test_A/test.json", "A"}}));
  // Nothing of the staging is left beside the project.
  EXPECT_EQ(std::distance(fs::directory_iterator(other.parent_path()), fs::directory_iterator()), 1);

  // Not even the parent folders exist here; the restore has to make them.
  fs::path fresh = home.root() / "Fresh" / "Projects" / "Shop";
  archiver.restoreBackup(archive, fresh, false);
  EXPECT_EQ(treeOf(fresh), (std::map<std::string, std::string>{{"metadata.json", "archived"}, {"test_A/test.json", "A"}}));
}

TEST_F(ProjectArchiverTest, ReplacingAProjectThatHoldsLinksOutLeavesWhatTheyPointAtAlone) {
  writeFile(project, "metadata.json", "archived");
  writeFile(project, "test_A/test.json", "A");
  fs::path archive = archiver.createBackup(project, home.root() / "out" / "backup.zip");

  // The project replaced (its old folder goes with the staging) carries links to folders of
  // the user's elsewhere: one as a whole test folder, one inside a test folder.
  const fs::path decoy = home.root() / "Elsewhere";
  writeFile(decoy, "keep.txt", "mine");
  writeFile(decoy, "Sub/keep.txt", "mine too");
  fs::path local = home.root() / "Other" / "Projects" / "Shop";
  writeFile(local, "test_Local/test.json", "L");
  fs::create_directory_symlink(decoy, local / "test_Linked");
  fs::create_directory_symlink(decoy / "Sub", local / "test_Local" / "Shots");

  archiver.restoreBackup(archive, local, false);
  EXPECT_EQ(treeOf(local), (std::map<std::string, std::string>{{"metadata.json", "archived"}, {"test_A/test.json", "A"}}));
  // The point of the test: deleting the old project must remove the links themselves and never
  // walk through them into the user's folders.
  EXPECT_EQ(treeOf(decoy), (std::map<std::string, std::string>{{"keep.txt", "mine"}, {"Sub/keep.txt", "mine too"}}));
  EXPECT_EQ(std::distance(fs::directory_iterator(local.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ProjectArchiverTest, ARestoreKeepsTheProjectsOwnLinksAsLinks) {
  writeFile(project, "metadata.json", "archived");
  writeFile(project, "test_A/test.json", "A");
  fs::path archive = archiver.createBackup(project, home.root() / "out" / "backup.zip");

  // Links the user keeps in the project: beside the tests, and inside a test the archive lacks.
  const fs::path elsewhere = home.root() / "Elsewhere";
  writeFile(elsewhere, "plan.txt", "mine");
  fs::path local = home.root() / "Other" / "Projects" / "Shop";
  writeFile(local, "test_Local/test.json", "L");
  fs::create_directory_symlink(elsewhere, local / "Schedules");
  fs::create_symlink(elsewhere / "plan.txt", local / "settings.json");
  fs::create_directory_symlink(elsewhere, local / "test_Local" / "Shots");

  // Merge has to run first, because replacing removes test_Local and the link inside it.
  for (bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merge" : "replace");
    archiver.restoreBackup(archive, local, merge);
    EXPECT_TRUE(fs::is_symlink(local / "Schedules"));
    EXPECT_EQ(fs::read_symlink(local / "Schedules"), elsewhere);
    EXPECT_TRUE(fs::is_symlink(local / "settings.json"));
    EXPECT_EQ(*base::readFile(local / "settings.json"), "mine");
    EXPECT_EQ(*base::readFile(local / "metadata.json"), "archived");
    if (merge) EXPECT_TRUE(fs::is_symlink(local / "test_Local" / "Shots"));
  }
  // Merging kept the test the archive lacks, with its link; replacing then took the test away.
  EXPECT_FALSE(fs::exists(fs::symlink_status(local / "test_Local")));
  EXPECT_EQ(treeOf(elsewhere), (std::map<std::string, std::string>{{"plan.txt", "mine"}}));
}

TEST_F(ProjectArchiverTest, RefusesEntriesThatLeaveTheProjectAndChangesNothing) {
  writeFile(project, "test_A/test.json", "mine");
  const auto before = treeOf(project);
  struct Case { const char* what; std::vector<std::pair<std::string, std::string>> entries; };
  // The first case also holds a harmless entry for a file the project has. It must not be applied
  // either, so one bad name refuses the whole archive. In the second, one ".." cancels test_A and
  // the other leaves the project, which would put the file in Projects.
  for (const auto& [what, entries] : std::vector<Case>{
           {"parent", {{"test_A/test.json", "theirs"}, {"../escaped.txt", "x"}}},
           {"nested parent", {{"test_A/../../escaped.txt", "x"}}},
           {"absolute", {{(home.root() / "absolute.txt").string(), "x"}}},
       }) {
    fs::path archive = home.root() / (std::string(what) + ".zip");
    base::writeFileAtomically(archive, storedZip(entries));
    for (bool merge : {true, false}) {
      EXPECT_THROW(archiver.restoreBackup(archive, project, merge), ArchiveError) << what;
      EXPECT_EQ(treeOf(project), before) << what;
    }
  }
  EXPECT_FALSE(fs::exists(home.root() / "Projects" / "escaped.txt"));
  EXPECT_FALSE(fs::exists(home.root() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(home.root() / "absolute.txt"));
}

TEST_F(ProjectArchiverTest, RefusesASymbolicLinkInTheArchive) {
  fs::path crafted = home.root() / "crafted";
  writeFile(crafted, "test_A/test.json", "theirs");
  fs::create_directory_symlink(home.root(), crafted / "test_A" / "outside");
  fs::path archive = home.root() / "links.zip";
  // With -y zip stores the link as a link; without it zip would follow the link and the archive
  // would hold none. Running in `crafted` keeps the entry names relative, starting at test_A.
  ASSERT_EQ(runner.runCommand("/usr/bin/zip", {"-r", "-y", archive.string(), "test_A"}, crafted.string()).exitCode, 0);

  writeFile(project, "test_A/test.json", "mine");
  EXPECT_THROW(archiver.restoreBackup(archive, project, true), ArchiveError);
  EXPECT_EQ(treeOf(project), (std::map<std::string, std::string>{{"test_A/test.json", "mine"}}));
}

TEST_F(ProjectArchiverTest, ADamagedOrMissingArchiveLeavesTheProjectAsItWas) {
  writeFile(project, "test_A/test.json", "mine");
  base::writeFileAtomically(home.root() / "broken.zip", "not a zip at all");
  try {
    archiver.restoreBackup(home.root() / "broken.zip", project, false);
    FAIL();
  } catch (const ArchiveError& error) {
    EXPECT_EQ(error.kind(), ArchiveError::Kind::extractFailed);
    EXPECT_TRUE(std::string(error.what()).starts_with("Extract failed: "));
  }
  try {
    // A missing archive is told apart from an unreadable one: invalidArchive here, extractFailed
    // above. The target must not be created on the way.
    archiver.restoreBackup(home.root() / "missing.zip", home.root() / "Projects" / "New", false);
    FAIL();
  } catch (const ArchiveError& error) {
    EXPECT_STREQ(error.what(), "Invalid archive format");
  }
  EXPECT_FALSE(fs::exists(home.root() / "Projects" / "New"));
  EXPECT_EQ(treeOf(project), (std::map<std::string, std::string>{{"test_A/test.json", "mine"}}));
}

// A zip or unzip that fails with error output of its own: bytes that are not text say
// "Unknown error", text passes through as it is, and none leaves the message empty.
TEST_F(ProjectArchiverTest, AToolsFailureNamesItsErrorOutputOrUnknownError) {
  // Gives the project something to archive; otherwise createBackup would stop with noDataToArchive
  // before starting the tool.
  writeFile(project, "Suites/suites.json", "[]");
  base::writeFileAtomically(home.root() / "backup.zip", storedZip({{"Suites/suites.json", "[]"}}));
  struct Case {
    const char* name;
    const char* errorOutput;  // printf format
    const char* message;
  };
  for (const auto& [name, errorOutput, message] : std::vector<Case>{
           {"not text", "\\377\\376 zip error \\351\\n", "Unknown error"},
           {"text", "zip I/O error: No space left on device\\n", "zip I/O error: No space left on device\n"},
           {"nothing", "", ""},
       }) {
    SCOPED_TRACE(name);
    const fs::path tool = home.root() / "failing-tool";
    // The text becomes a single-quoted printf format, so a new case must not contain a single
    // quote or a stray percent sign. The script ignores its arguments and can therefore stand for
    // both zip and unzip.
    base::writeFileAtomically(tool, std::string("#!/bin/sh\nprintf '") + errorOutput + "' >&2\nexit 15\n");
    fs::permissions(tool, fs::perms::owner_all);
    ProjectArchiver failing{tool.string(), tool.string()};
    try {
      failing.createBackup(project, home.root() / "out.zip");
      ADD_FAILURE() << "the archive was written";
    } catch (const ArchiveError& error) {
      EXPECT_EQ(error.kind(), ArchiveError::Kind::archiveFailed);
      EXPECT_EQ(std::string(error.what()), std::string("Archive failed: ") + message);
    }
    try {
      failing.restoreBackup(home.root() / "backup.zip", project, true);
      ADD_FAILURE() << "the archive was restored";
    } catch (const ArchiveError& error) {
      EXPECT_EQ(error.kind(), ArchiveError::Kind::extractFailed);
      EXPECT_EQ(std::string(error.what()), std::string("Extract failed: ") + message);
    }
  }
}

// The tools are started by their own paths with standard output on the null device: zip's
// line per file is never collected, and a tool path is never looked up through a search path.
TEST_F(ProjectArchiverTest, TheToolsRunByTheirPathsWithTheirOutputOnTheNullDevice) {
  writeFile(project, "metadata.json", "{}");
  const fs::path record = home.root() / "where-output-went";
  const fs::path tool = home.root() / "bin" / "zip";
  fs::create_directories(tool.parent_path());
  // $$ stays the script's own process id inside $(...), so the link read is the script's standard
  // output and not the pipe of the substitution. Appending gives one line per start, and the
  // single line expected below shows that the tool ran once.
  base::writeFileAtomically(tool, "#!/bin/sh\noutput=$(readlink /proc/$$/fd/1)\necho \"$output\" >> '" +
                                      record.string() + "'\necho \"adding: metadata.json\"\nexit 0\n");
  fs::permissions(tool, fs::perms::owner_all);
  ProjectArchiver standIn{tool.string(), tool.string()};
  standIn.createBackup(project, home.root() / "out.zip");
  EXPECT_EQ(*base::readFile(record), "/dev/null\n");

  // A bare name is no path: it is not found through the search path.
  ProjectArchiver bare{"zip", "unzip"};
  try {
    bare.createBackup(project, home.root() / "bare.zip");
    ADD_FAILURE() << "a bare tool name was started";
  } catch (const ArchiveError& error) {
    EXPECT_EQ(error.kind(), ArchiveError::Kind::archiveFailed);
    EXPECT_EQ(std::string(error.what()), "Archive failed: No such file or directory");
  }
  EXPECT_FALSE(fs::exists(home.root() / "bare.zip"));
}

TEST_F(ProjectArchiverTest, MergesRunRecordsNewestFirst) {
  EXPECT_FALSE(archiver.mergedHistoryData(project));
  // A folder without runs.json adds nothing, and with no records at all the result is empty rather
  // than "[]".
  writeFile(project, "History/t0/notes.txt", "no runs here");
  EXPECT_FALSE(archiver.mergedHistoryData(project));
  writeFile(project, "History/t1/runs.json",
            R"([{"timestamp":"2026-01-01T00:00:01Z","id":1},{"id":"none"},{"timestamp":"2026-01-01T00:00:03Z","id":3,"url":"a/b"}])");
  writeFile(project, "History/t2/runs.json", R"([{"timestamp":"2026-01-01T00:00:02Z","id":2}])");
  writeFile(project, "History/t3/runs.json", R"({"not":"an array"})");
  // The 5 is not an object, so this whole file is skipped. Its first record would otherwise come
  // out on top, being the latest at second 09.
  writeFile(project, "History/t4/runs.json", R"([{"timestamp":"2026-01-01T00:00:09Z"}, 5])");
  auto merged = json::parse(*archiver.mergedHistoryData(project));
  std::vector<json> ids;
  for (const auto& record : merged) ids.push_back(record["id"]);
  // Records of t1 and t2 are interleaved by time (03, 02, 01), and the one without a timestamp
  // goes last.
  EXPECT_EQ(ids, (std::vector<json>{3, 2, 1, "none"}));
  // Checked on the raw text because parsing would hide it: slashes are written as "\/".
  EXPECT_NE(archiver.mergedHistoryData(project)->find("a\\/b"), std::string::npos);
  // An object at the top level is passed over, as t3 shows, but a bare number or broken JSON makes
  // the whole merge throw.
  writeFile(project, "History/t5/runs.json", "42");
  EXPECT_THROW(archiver.mergedHistoryData(project), std::exception);
  writeFile(project, "History/t5/runs.json", "{broken");
  EXPECT_THROW(archiver.mergedHistoryData(project), std::exception);
}

}  // namespace
}  // namespace quarnel::sync

/*
 * Saves tests to real folders under a temporary home and reads them back with loadTestFolder,
 * checking both the loaded test and the files left on disk. Most cases build a test with
 * internal::nestedTest, write it with writeTestFolder or AsyncTestFolderWriter, alter the test or
 * its files by hand, then load again. The fixture's SavedFileLog counts the files the manager
 * announces, which shows how much a save wrote. The last cases break a save midway, by killing a
 * forked writer, filling a small volume or planting leftover folders, and expect one complete
 * version to remain.
 */
#include "app/projects/test_folder.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/projects/testing/project_fixtures.hpp"
#include "app/projects/project.hpp"
#include "base/files.hpp"
#include "testing/small_volume.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;

// Lists everything that starts with the step prefix, locks and odd suffixes included, so a check
// can see what a save left behind. Directory order is unspecified, hence the sort; it is by text,
// so toolboxItem_10.json would come before toolboxItem_2.json.
std::vector<std::string> stepFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    auto name = entry.path().filename().string();
    if (name.starts_with("toolboxItem_")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Takes the prompts of the top-level steps, in order; nested children are not looked at. A step
// without an interaction or prompt makes at() throw, which fails the test instead of giving an
// empty entry.
std::vector<std::string> prompts(const model::ToolboxItems& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item->toJson().at("interaction").at("prompt").get<std::string>());
  return out;
}

class TestFolder : public ::testing::Test {
 protected:
  // Declared first so that the temporary home is in place before projectFolder asks
  // currentProjectsRoot() for its path, and is torn down after the other members.
  testing::TemporaryHome home;
  internal::SavedFileLog log;
  // The publisher holds a pointer to log, so log has to be declared before files and outlive it.
  ProjectFileManager files{currentProjectsRoot, log.publisher()};
  fs::path projectFolder = currentProjectsRoot() / "Shop";
  Project project{base::Uuid::random(), "Shop", projectFolder, {}};

  // Writes a step straight to disk, past the file manager: nothing reaches log, and any name can
  // be used, including ones a save would not produce.
  void writeStep(const fs::path& folder, const std::string& name, const std::string& prompt) {
    fs::create_directories(folder);
    base::writeFileAtomically(folder / name, internal::tapStep(prompt)->encoded());
  }
};

TEST_F(TestFolder, StepNumbers) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> number;
  };
  // The number is found inside the name, so a leading x or a trailing .lock does not hide it,
  // while the case of .json matters. Leading zeros are accepted, which means 01 and 1 give the
  // same number. Digits must be ASCII, and a value past INT64_MAX gives no number instead of
  // wrapping round.
  for (auto [name, number] : std::vector<Case>{{"toolboxItem_0.json", 0},
                                               {"toolboxItem_10.json", 10},
                                               {"toolboxItem_01.json", 1},
                                               {"xtoolboxItem_4.json.lock", 4},
                                               {"toolboxItem_abc.json", std::nullopt},
                                               {"toolboxItem_.json", std::nullopt},
                                               {"toolboxItem_3.JSON", std::nullopt},
                                               {"toolboxItem_\xd9\xa3.json", std::nullopt},
                                               {"toolboxItem_99999999999999999999.json", std::nullopt},
                                               {"toolboxItem_9223372036854775807.json", INT64_MAX}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(stepFileNumber(name), number);
  }
}

TEST_F(TestFolder, WritesMetadataAndOneFilePerTopLevelStepAndReadsThemBack) {
  auto test = internal::nestedTest("Log in", 3, 4);
  writeTestFolder(*test, projectFolder, files);
  fs::path folder = testFolderURL(projectFolder, test->id());
  EXPECT_EQ(folder.filename().string(), "test_" + test->id().string());
  // Each step file has a lock beside it, and the nested children have no files of their own: three
  // steps give six names, although the test holds nine steps in all.
  EXPECT_EQ(stepFiles(folder), (std::vector<std::string>{"toolboxItem_0.json", "toolboxItem_0.json.lock",
                                                          "toolboxItem_1.json", "toolboxItem_1.json.lock",
                                                          "toolboxItem_2.json", "toolboxItem_2.json.lock"}));
  EXPECT_EQ(log.saved().size(), 4u);  // metadata and three steps, nothing for removals

  auto outcome = loadTestFolder(folder);
  ASSERT_TRUE(outcome.test) << outcome.otherErrorDescription();
  // Comparing the encoded forms covers the nested children too, which the file names and counts
  // above cannot show.
  EXPECT_EQ(outcome.test->encoded(), test->encoded());
  EXPECT_EQ(outcome.test->index(), 4);
}

TEST_F(TestFolder, ShrinkingRemovesStaleStepFilesButKeepsTheirLocksAndForeignFiles) {
  auto test = internal::nestedTest("Checkout", 5);
  writeTestFolder(*test, projectFolder, files);
  fs::path folder = testFolderURL(projectFolder, test->id());
  // This is a valid step under a name without a number. Left in place it would be loaded as a
  // fourth step after the three numbered ones, so the save has to remove it as stale.
  writeStep(folder, "toolboxItem_abc.json", "stray");
  base::writeFileAtomically(folder / "toolboxItem_3.JSON", "x");
  base::writeFileAtomically(folder / "toolboxItem_3.json.bak", "x");

  auto items = test->toolboxItems();
  // Steps 0 to 4 are on disk and 0 to 2 remain in the test, which makes files 3 and 4 stale.
  items.resize(3);
  test->setToolboxItems(items);
  // Makes the package and writes it directly, without the queue, so the folder can be inspected as
  // soon as the call returns.
  AsyncTestFolderWriter::write(AsyncTestFolderWriter::makePackage(*test, projectFolder), files);

  auto names = stepFiles(folder);
  for (const char* gone : {"toolboxItem_3.json", "toolboxItem_4.json", "toolboxItem_abc.json"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
  }
  // A removed step's lock stays behind. The other two names do not end in exactly .json, so they
  // are not taken for step files and are left alone.
  for (const char* kept : {"toolboxItem_3.json.lock", "toolboxItem_4.json.lock", "toolboxItem_3.JSON", "toolboxItem_3.json.bak"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
  }
  EXPECT_EQ(loadTestFolder(folder).test->toolboxItems().size(), 3u);

  // The smallest case: with no steps left, the remaining step files go too, but the metadata still
  // makes the folder a loadable test.
  test->setToolboxItems({});
  writeTestFolder(*test, projectFolder, files);
  auto empty = loadTestFolder(folder);
  ASSERT_TRUE(empty.test);
  EXPECT_TRUE(empty.test->toolboxItems().empty());
}

TEST_F(TestFolder, StepFilesAreReadInNumericOrderAndAreTheAuthority) {
  auto test = internal::nestedTest("Order", 3);
  writeTestFolder(*test, projectFolder, files);
  fs::path folder = testFolderURL(projectFolder, test->id());
  // Clears the saved steps and their locks but keeps metadata.json, so the names written next are
  // the only source of steps.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("toolboxItem_")) fs::remove(entry.path());
  }
  writeStep(folder, "toolboxItem_abc.json", "last");
  writeStep(folder, "toolboxItem_10.json", "ten");
  writeStep(folder, "toolboxItem_2.json", "two");
  writeStep(folder, "toolboxItem_9.json", "nine");
  // An empty lock is not a decodable step. The count of four below shows that locks are passed
  // over, even though stepFileNumber finds a number in such names.
  base::writeFileAtomically(folder / "toolboxItem_9.json.lock", "");

  auto items = loadToolboxItems(folder);
  ASSERT_EQ(items.size(), 4u);
  // Sorted as text, 10 would come before 2 and 9. By number the order is 2, 9, 10, and the file
  // without a number follows them.
  EXPECT_EQ(prompts(items), (std::vector<std::string>{"two", "nine", "ten", "last"}));
}

TEST_F(TestFolder, MetadataWithStepsButNoStepFilesReadsAsNoSteps) {
  auto test = internal::nestedTest("Stale", 3);
  fs::path folder = testFolderURL(projectFolder, test->id());
  fs::create_directories(folder);
  // The metadata carries all three steps, yet with no step files beside it the loaded test has
  // none: the embedded copy is not used as a fallback.
  base::writeFileAtomically(folder / "metadata.json", test->encoded());
  auto outcome = loadTestFolder(folder);
  ASSERT_TRUE(outcome.test);
  EXPECT_TRUE(outcome.test->toolboxItems().empty());
}

// The test document's own copy of the steps is never built: what it holds there need only be
// JSON, the step files give the steps; the document's other checks still hold.
// The test document is read whole, its copy of the steps included: a copy that does not decode
// fails the folder, though the step files then replace a good one.
TEST_F(TestFolder, TheStepsInsideTheTestDocumentAreDecodedThenReplaced) {
  auto test = internal::nestedTest("Copy", 2);
  writeTestFolder(*test, projectFolder, files);
  const fs::path folder = testFolderURL(projectFolder, test->id());
  const auto stored = nlohmann::json::parse(test->encoded());
  const std::string text = stored.dump();
  const std::string steps = stored.at("toolboxItems").dump();
  // Swaps the steps inside the document's text, so that even broken JSON can be put there. The
  // search relies on text and steps being dumps of the same parsed value, which gives both the
  // same key order and spacing; searching test->encoded() itself might not match.
  auto replaced = [&](const std::string& with) {
    auto at = text.find(steps);
    return text.substr(0, at) + with + text.substr(at + steps.size());
  };
  auto without = stored;
  without.erase("toolboxItems");
  struct Case {
    const char* what;
    std::string metadata;
    bool loads;
  };
  // The copy has to be present, be a list and decode, or the folder fails to load; an empty list
  // meets all three.
  for (const auto& [what, metadata, loads] : std::vector<Case>{
           {"steps of an unknown kind", replaced(R"([{"interaction":{"type":"noSuchStep"}},7])"), false},
           {"no steps", replaced("[]"), true},
           {"steps that are not JSON", replaced(R"([{"interaction":}])"), false},
           {"steps that are no list", replaced(R"("steps")"), false},
           {"no steps key", without.dump(), false}}) {
    SCOPED_TRACE(what);
    base::writeFileAtomically(folder / "metadata.json", metadata);
    auto outcome = loadTestFolder(folder);
    ASSERT_EQ(outcome.test != nullptr, loads) << outcome.otherErrorDescription();
    // In the case that loads, the metadata holds an empty list, yet the two prompts "Copy step 0"
    // and "Copy step 1" come back from the step files.
    if (loads) EXPECT_EQ(prompts(outcome.test->toolboxItems()), prompts(test->toolboxItems()));
  }
}

TEST_F(TestFolder, FolderFailures) {
  fs::path noMetadata = projectFolder / "test_NOMETA";
  writeStep(noMetadata, "toolboxItem_0.json", "x");
  auto missing = loadTestFolder(noMetadata);
  EXPECT_FALSE(missing.test);
  EXPECT_EQ(missing.otherErrorDescription(), "No metadata file in test_NOMETA");

  // A folder that does not exist is reported through otherError as well, not by an exception.
  auto gone = loadTestFolder(projectFolder / "test_GONE");
  EXPECT_TRUE(gone.otherError);

  auto test = internal::nestedTest("Newer", 1);
  writeTestFolder(*test, projectFolder, files);
  fs::path folder = testFolderURL(projectFolder, test->id());
  auto newer = nlohmann::json::parse(test->encoded());
  // A version newer than the program can read has its own result, tooNewError, which carries the
  // version found. No test is returned with it, so a caller has to look at the error before using
  // test.
  newer["schemaVersion"] = 99;
  base::writeFileAtomically(folder / "metadata.json", newer.dump());
  auto tooNew = loadTestFolder(folder);
  ASSERT_TRUE(tooNew.tooNewError);
  EXPECT_EQ(tooNew.tooNewError->fileVersion(), 99);
  EXPECT_FALSE(tooNew.test);

  // Restores readable metadata first; otherwise the next load would stop at the version 99
  // document and not show what a bad step does.
  writeTestFolder(*test, projectFolder, files);
  auto newerStep = nlohmann::json::parse(test->toolboxItems()[0]->encoded());
  newerStep["schemaVersion"] = 99;
  base::writeFileAtomically(folder / "toolboxItem_0.json", newerStep.dump());
  auto stepTooNew = loadTestFolder(folder);
  // Just the test document's version is reported as too new. A step file from a newer version
  // counts as an ordinary failure.
  EXPECT_FALSE(stepTooNew.tooNewError);
  EXPECT_TRUE(stepTooNew.otherError);

  // One unreadable step fails the whole folder. Dropping it quietly would show a shorter test, and
  // the next save would then remove the step's file.
  base::writeFileAtomically(folder / "toolboxItem_0.json", "{broken");
  EXPECT_TRUE(loadTestFolder(folder).otherError);
}

TEST_F(TestFolder, QueuedSavesRunInOrderAndSetTheIndex) {
  auto test = internal::nestedTest("Queued", 4);
  // The test is changed right after this call, so the queue has to hold a copy of its four steps
  // and not a reference to the live test.
  AsyncTestFolderWriter::enqueueWrite(*test, 7, project, files);
  auto items = test->toolboxItems();
  items.resize(1);
  test->setToolboxItems(items);
  test->setName("Queued again");
  AsyncTestFolderWriter::enqueueWrite(*test, 8, project, files);
  // Both saves must have finished before the folder is read, or the load could find the first
  // version or none.
  AsyncTestFolderWriter::waitUntilIdle();

  auto outcome = loadTestFolder(testFolderURL(projectFolder, test->id()));
  ASSERT_TRUE(outcome.test);
  EXPECT_EQ(outcome.test->name(), "Queued again");
  EXPECT_EQ(outcome.test->index(), 8);
  EXPECT_EQ(outcome.test->toolboxItems().size(), 1u);
  // The first save announces metadata and four steps, the second metadata and one step. Had the
  // first save seen the shortened test, the count would be 4 instead of 7.
  EXPECT_EQ(log.saved().size(), 5u + 2u);
}

TEST_F(TestFolder, AQueuedSaveIsASnapshot) {
  auto test = internal::nestedTest("Snapshot", 2);
  // The package is complete once made: the rename that follows does not reach it, and the write
  // takes the name from the package.
  auto package = AsyncTestFolderWriter::makePackage(*test, projectFolder);
  test->setName("Changed later");
  AsyncTestFolderWriter::write(package, files);
  EXPECT_EQ(loadTestFolder(testFolderURL(projectFolder, test->id())).test->name(), "Snapshot");
  EXPECT_EQ(package.testNameForLog, "Snapshot");
  // There is one row per top-level step; the four nested children do not get rows of their own.
  EXPECT_EQ(package.toolboxRows.size(), 2u);
}


// A test with the id of `of`, another name and `steps` steps: a second version of it.
model::TestPtr versionOf(const model::Test& of, const std::string& name, std::size_t steps) {
  // The prompts are built from the name, so "Version two step 0" cannot be mistaken for a step of
  // version one. Keeping the id makes both versions share one folder, which is what lets one
  // replace the other.
  auto other = internal::nestedTest(name, steps);
  return model::Test::make(of.id(), name, other->toolboxItems(), of.index());
}

TEST_F(TestFolder, AKillDuringASaveLeavesTheOldTestOrTheNew) {
  auto one = internal::nestedTest("Version one", 3);
  auto two = versionOf(*one, "Version two", 5);
  writeTestFolder(*one, projectFolder, files);
  const auto folder = testFolderURL(projectFolder, one->id());
  std::set<std::string> seen;
  // Twelve rounds go three times through each wait of one to four finished saves, so the kill
  // lands after saves of either version.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves the two versions in turn, saying after each that it is done, until killed.
      ::close(progress[0]);
      // The child stays in this loop until it is killed or leaves through _exit, so it does not go
      // on into the parent's checks or run the test program's exit handlers. Even turns write
      // version two, since version one is on disk at the start.
      for (std::size_t n = 0;; ++n) {
        writeTestFolder(n % 2 == 0 ? *two : *one, projectFolder, files);
        if (::write(progress[1], "x", 1) != 1) ::_exit(1);
      }
    }
    ::close(progress[1]);
    // Killed at some moment of a later save: after a few have finished.
    char done[4];
    std::size_t got = 0;
    // Round 0 waits for one finished save, round 3 for four. The parent has closed its own write
    // end, so if the child dies early the read returns 0 and the assertion fails instead of
    // blocking for good.
    while (got < 1 + static_cast<std::size_t>(round % 4)) {
      auto n = ::read(progress[0], done, 1);
      ASSERT_GT(n, 0);
      got += static_cast<std::size_t>(n);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(progress[0]);

    // The child has been reaped by now, so nothing else writes to the project while the sweep and
    // the load work on it.
    ProjectFileManager::sweepInterruptedReplacements(projectFolder);  // what the next start does
    auto outcome = loadTestFolder(folder);
    ASSERT_TRUE(outcome.test) << outcome.otherErrorDescription();
    const auto& name = outcome.test->name();
    ASSERT_TRUE(name == "Version one" || name == "Version two") << name;
    const auto& whole = name == "Version one" ? *one : *two;
    // The versions differ in step count, 3 against 5, and in each prompt, so a folder mixing files
    // of both would fail here even if its metadata were intact.
    EXPECT_EQ(prompts(outcome.test->toolboxItems()), prompts(whole.toolboxItems()));
    seen.insert(name);
    for (const auto& entry : fs::directory_iterator(projectFolder)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();  // swept
    }
  }
}

TEST_F(TestFolder, AFailedSaveSaysSoAndKeepsTheOldTestWhole) {
  auto one = internal::nestedTest("Version one", 3);
  writeTestFolder(*one, projectFolder, files);
  const auto folder = testFolderURL(projectFolder, one->id());
  quarnel::testing::SmallVolume volume(projectFolder, 512 * 1024);
  // Without the mounted volume the disk cannot be filled, so the rest is not run.
  if (!volume.mounted()) {
    if (volume.ranInAMountNamespace()) return;
    GTEST_SKIP() << volume.whyNotMounted();
  }
  // The mount covers the folder written above, so the old version has to be saved again to exist
  // where the failing save will look for it.
  writeTestFolder(*one, projectFolder, files);  // the project now lies on the small volume
  volume.fill();
  // Forty steps under the same id: a save that must replace version one and needs far more files
  // than it.
  auto two = versionOf(*one, "Version two", 40);
  try {
    writeTestFolder(*two, projectFolder, files);
    FAIL() << "a save to a full disk reported success";
  } catch (const TestSaveError& error) {
    // The error has to name the test that was not saved.
    EXPECT_NE(std::string(error.what()).find("Version two"), std::string::npos) << error.what();
  }
  // Frees the space again, so that the checks below see what the failed save left and not further
  // effects of the full disk.
  volume.drain();
  auto outcome = loadTestFolder(folder);
  ASSERT_TRUE(outcome.test) << outcome.otherErrorDescription();
  EXPECT_EQ(outcome.test->name(), "Version one");
  EXPECT_EQ(prompts(outcome.test->toolboxItems()), prompts(one->toolboxItems()));
  for (const auto& entry : fs::directory_iterator(projectFolder)) {
    // A failed save must clear away its own hidden working folders; .filler belongs to the volume
    // and is exempt.
    if (entry.path().filename() != ".filler") EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

TEST_F(TestFolder, TheSweepPutsBackAnInterruptedSwapAndLeavesLiveSavesAlone) {
  auto one = internal::nestedTest("Version one", 2);
  writeTestFolder(*one, projectFolder, files);
  const auto folder = testFolderURL(projectFolder, one->id());
  // A save that stepped the old folder aside and was killed before the new one was in place.
  const auto aside = projectFolder / ("." + folder.filename().string() + ".replaced-999999999-0000000000000001");
  // Now no folder stands under the test's own name, and the hidden one holds the sole copy. The
  // sweep has to rename it back, not delete it as a leftover.
  fs::rename(folder, aside);
  // A save of this very process still under way.
  const auto live = projectFolder / (".test_X.replacing-" + std::to_string(::getpid()) + "-0000000000000002");
  // The name carries this process's id, which marks the save as still running, so the sweep must
  // leave the folder alone.
  fs::create_directories(live);
  // A dead save's half-written folder.
  const auto dead = projectFolder / (".test_Y.replacing-999999999-0000000000000003");
  fs::create_directories(dead);
  base::writeFileAtomically(dead / "metadata.json", "{");

  // The count covers the folder put back and the dead one deleted; the live one is not counted.
  EXPECT_EQ(ProjectFileManager::sweepInterruptedReplacements(projectFolder), 2);
  ASSERT_TRUE(loadTestFolder(folder).test);
  EXPECT_EQ(loadTestFolder(folder).test->name(), "Version one");
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(dead));
}

}  // namespace
}  // namespace quarnel::projects

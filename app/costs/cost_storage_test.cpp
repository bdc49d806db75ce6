/*
 * Checks the cost storage against real files below a temporary home: the stored bytes, the run
 * limit, damaged lists, merging, deletion and locking. The helpers derive timestamps from a small
 * number, so the expected order can be read off the arguments. GoogleTest builds a new fixture for
 * each test, so each starts with its own `home`. One test also goes through the estimation service
 * to show that its figures follow the files.
 */
#include "app/costs/cost_storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "app/costs/cost_estimation_service.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::costs {
namespace {

namespace fs = std::filesystem;
using history::testing::uuidNumber;
using Storage = CostEstimationStorage;

// `n` sets both the id and the second of the timestamp, so usages with different numbers stay
// distinct. Passing no credits leaves the usage without a figure.
AITokenUsage usageOf(std::uint8_t n, std::optional<double> credits, CostAIProvider provider = CostAIProvider::gpt,
                     AIRequestType type = AIRequestType::multimodalCompletion) {
  AITokenUsage usage;
  usage.id = uuidNumber(n);
  usage.timestamp = base::dateFromUnixSeconds(1'780'000'000 + n);
  usage.model = "backend-credits";
  usage.provider = provider;
  usage.requestType = type;
  usage.promptType = "itemIdentification";
  usage.actualCreditsUsed = credits;
  return usage;
}

// `n` counts minutes, so a higher number is a newer run. The id is random, which keeps two runs
// with the same number apart, and the single usage makes each run cost 0.5.
TestRunCostRecord runOf(const base::Uuid& testId, int n, std::string name = "Checkout") {
  TestRunCostRecord run;
  run.id = base::Uuid::random();
  run.testId = testId;
  run.testName = std::move(name);
  run.timestamp = base::dateFromUnixSeconds(1'780'000'000 + n * 60);
  run.interactionCosts = {{uuidNumber(200), "Tap", "Tap: Pay", {usageOf(1, 0.5)}, {}, {}}};
  return run;
}

class CostStorageTest : public ::testing::Test {
 protected:
  // Must stay ahead of `project`, which is initialised from it; members are initialised in the
  // order of their declaration.
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  base::Uuid testA = uuidNumber(1), testB = uuidNumber(2);
};

TEST_F(CostStorageTest, ARunOfThreeStepsAndOneHealingRoundIsStoredAsTheGoldenBytes) {
  TestRunCostRecord run;
  run.id = uuidNumber(100);
  run.testId = testA;
  run.testName = "Checkout / pay";
  run.timestamp = base::dateFromUnixSeconds(1'780'000'999) + std::chrono::milliseconds(750);  // fraction dropped
  // Lacks both the credits and the prompt type, so the stored bytes also cover a usage with its
  // optional values absent.
  auto bare = usageOf(4, std::nullopt);
  bare.promptType.reset();
  auto segmentation = usageOf(3, 0.25, CostAIProvider::gemini, AIRequestType::imageGeneration);
  segmentation.promptType = "segmentation";
  // The second step has no usages at all. The healing round points back to step 13 by id and by
  // index 2, counted from zero, while its title says step 3.
  run.interactionCosts = {
      {uuidNumber(11), "Tap", "Tap: Pay now", {usageOf(1, 1.5), segmentation}, {}, {}},
      {uuidNumber(12), "Delay", "Delay", {}, {}, {}},
      {uuidNumber(13), "VisualAssert", "VisualAssert: Receipt shown", {bare}, {}, {}},
      {uuidNumber(14), "SelfHealing", "Self-healing after step 3: VisualAssert: Receipt shown",
       {usageOf(5, 2.0, CostAIProvider::claude)}, uuidNumber(13), 2},
  };
  Storage::appendRun(run, project);
  auto bytes = base::readFile(Storage::runsFile(testA, project));
  ASSERT_TRUE(bytes);
  // Compares the whole text, so a change in key order, spacing or number format fails here even if
  // the list still decodes.
  EXPECT_EQ(*bytes, quarnel::testing::readSourceFile("app/costs/testdata/runs_golden.json"));
  EXPECT_TRUE(fs::exists(instances::LockedFileStorage::lockFileFor(Storage::runsFile(testA, project))));
  auto back = Storage::loadTestRuns(testA, project);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].timestamp, base::dateFromUnixSeconds(1'780'000'999));
  // 1.5 + 0.25 + 2.0 = 3.75; the usage without credits adds nothing.
  EXPECT_DOUBLE_EQ(back[0].totalCredits(), 3.75);
  // Encoding what was decoded must give the same bytes, so a load followed by a store does not
  // alter a list.
  EXPECT_EQ(encodeRunsFile(back), *bytes);
}

TEST_F(CostStorageTest, TheTwentySixthAppendKeepsTheNewestTwentyFiveNewestFirst) {
  std::vector<base::Uuid> ids;
  for (int i = 0; i < 26; ++i) {
    auto run = runOf(testA, i);
    ids.push_back(run.id);
    Storage::appendRun(run, project);
  }
  auto runs = Storage::loadTestRuns(testA, project);
  ASSERT_EQ(runs.size(), 25u);
  // Runs 0 to 25 were appended, so 25 is in front, 0 was dropped and 1 is now the last.
  EXPECT_EQ(runs.front().id, ids[25]);
  EXPECT_EQ(runs.back().id, ids[1]);
}

TEST_F(CostStorageTest, ADamagedListBlocksAppendsKeepsItsBytesAndReadsAsNoRuns) {
  auto file = Storage::runsFile(testA, project);
  // The cases fail at different depths: one has an object where the list should be, another a list
  // whose element is no valid record.
  for (std::string damaged : {"", "{\"not\" : \"an array\"}", "[{\"id\" : 1}]"}) {
    SCOPED_TRACE(damaged);
    fs::create_directories(file.parent_path());
    base::writeFileAtomically(file, damaged);
    Storage::appendRun(runOf(testA, 1), project);
    // Unchanged bytes show that the append stopped before its write.
    EXPECT_EQ(*base::readFile(file), damaged);
    EXPECT_TRUE(Storage::loadTestRuns(testA, project).empty());
    EXPECT_TRUE(Storage::loadRuns(project).empty());
  }
}

TEST_F(CostStorageTest, LoadingAProjectMergesTestsNewestFirstAndSkipsFoldersThatAreNoTest) {
  // The appends alternate between the tests, so the stored lists A3, A1 and B4, B2 give the
  // expected order only when sorted together, not when joined.
  Storage::appendRun(runOf(testA, 1, "A1"), project);
  Storage::appendRun(runOf(testB, 2, "B2"), project);
  Storage::appendRun(runOf(testA, 3, "A3"), project);
  Storage::appendRun(runOf(testB, 4, "B4"), project);
  // The stray list is valid and its run is the newest, so it would come first if the folder's name
  // were not checked.
  fs::create_directories(Storage::costsFolder(project) / "not-a-test");
  base::writeFileAtomically(Storage::costsFolder(project) / "not-a-test" / "runs.json",
                            encodeRunsFile({runOf(testA, 9, "stray")}));
  std::vector<std::string> names;
  for (const auto& run : Storage::loadRuns(project)) names.push_back(run.testName);
  EXPECT_EQ(names, (std::vector<std::string>{"B4", "A3", "B2", "A1"}));
  EXPECT_TRUE(Storage::loadRuns(home.root() / "nowhere").empty());
}

TEST_F(CostStorageTest, AllProjectsListsOnlyProjectFoldersThatHoldRuns) {
  const fs::path root = Storage::projectsRoot(home.dataHome(), std::nullopt);
  EXPECT_EQ(root, home.dataHome() / "Projects");
  EXPECT_EQ(Storage::projectsRoot(home.dataHome(), std::string("u-7")), home.dataHome() / "Users" / "u-7" / "Projects");
  EXPECT_TRUE(Storage::loadAllProjectCosts(root).empty());

  // `marked` decides whether the folder gets the "metadata.json" that makes it count as a project.
  auto makeProject = [&](const std::string& name, bool marked) {
    fs::create_directories(root / name);
    if (marked) base::writeFileAtomically(root / name / "metadata.json", "{}");
    return root / name;
  };
  Storage::appendRun(runOf(testA, 1), makeProject("Shop", true));
  // Holds a run like "Shop" does, so the missing metadata file is the only reason for leaving it
  // out.
  Storage::appendRun(runOf(testA, 1), makeProject("Unmarked", false));
  auto empty = makeProject("Empty", true);
  fs::create_directories(Storage::testFolder(testB, empty));
  // A list that decodes to no runs: the project is marked and has a test folder, yet must not be
  // listed.
  base::writeFileAtomically(Storage::runsFile(testB, empty), "[\n\n]");
  base::writeFileAtomically(root / "stray.txt", "x");

  auto projects = Storage::loadAllProjectCosts(root);
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].projectName, "Shop");
  EXPECT_EQ(projects[0].testRuns.size(), 1u);
}

// The global figures read the stored files anew at every call: a list rewritten in place, at the
// same size and with its modification time put back, still shows at the next call.
TEST_F(CostStorageTest, TheGlobalFiguresReadTheFilesAsTheyAreAtEachCall) {
  const fs::path root = Storage::projectsRoot(home.dataHome(), std::nullopt);
  const fs::path shop = root / "Shop";
  fs::create_directories(shop);
  base::writeFileAtomically(shop / "metadata.json", "{}");
  Storage::appendRun(runOf(testA, 1, "A1"), shop);
  // The clock stands 440 seconds after the run's time, which is one minute past 1'780'000'000.
  CostEstimationService service{std::make_shared<base::ManualClock>(base::dateFromUnixSeconds(1'780'000'500)),
                                [root] { return root; }};
  EXPECT_DOUBLE_EQ(service.globalAnalytics().testExecutionByProject.at("Shop"), 0.5);

  const auto file = Storage::runsFile(testA, shop);
  auto bytes = *base::readFile(file);
  auto at = bytes.find("0.5");
  // Stops the test if the figure is not found, since replace() throws for a position past the end.
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 3, "0.7");
  const auto modified = fs::last_write_time(file);
  // The temporary stream is flushed and closed at the end of this statement. That has to happen
  // before the modification time is put back, or the late write would change it again.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  fs::last_write_time(file, modified);
  EXPECT_DOUBLE_EQ(service.globalAnalytics().testExecutionByProject.at("Shop"), 0.7);
  // The project folder and its metadata file remain, so the project disappears from the figures
  // because it has no runs.
  Storage::deleteAllCostData(shop);
  EXPECT_TRUE(service.globalAnalytics().testExecutionByProject.empty());
}

TEST_F(CostStorageTest, DeletingRemovesTheTestFolderOrTheWholeCostsFolderAndMissingOnesAreNoError) {
  Storage::appendRun(runOf(testA, 1), project);
  Storage::appendRun(runOf(testB, 1), project);
  // No run was stored for this id; the call must pass quietly and leave the other tests' folders
  // alone.
  Storage::deleteCostData(uuidNumber(77), project);
  Storage::deleteCostData(testA, project);
  EXPECT_FALSE(fs::exists(Storage::testFolder(testA, project)));
  EXPECT_EQ(Storage::loadRuns(project).size(), 1u);
  Storage::deleteAllCostData(project);
  EXPECT_FALSE(fs::exists(Storage::costsFolder(project)));
  Storage::deleteAllCostData(project);
}

TEST_F(CostStorageTest, WithTheLockHeldElsewhereAnAppendGivesUpAfterFiveSecondsAndLeavesTheList) {
  Storage::appendRun(runOf(testA, 1), project);
  auto file = Storage::runsFile(testA, project);
  auto before = *base::readFile(file);
  history::testing::LockHeldElsewhere holder(instances::LockedFileStorage::lockFileFor(file));
  // Without the lock really held, the append would succeed at once and the checks below would say
  // nothing about waiting.
  ASSERT_TRUE(holder.held());
  auto started = std::chrono::steady_clock::now();
  Storage::appendRun(runOf(testA, 2), project);
  // Allows 100 ms less than the five-second timeout. There is no upper bound, so a slow machine
  // does not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4900));
  EXPECT_EQ(*base::readFile(file), before);
}

// Uses processes rather than threads, so the lock has to work between them. The 24 runs stay below
// the limit of 25, so a missing one is a lost append and not a trimmed one.
TEST_F(CostStorageTest, TwoProcessesAppendingTwelveRunsEachLoseNothingAndTearNothing) {
  ASSERT_TRUE(history::testing::inChildProcesses(2, [&](int child) {
    for (int i = 0; i < 12; ++i) Storage::appendRun(runOf(testA, i, std::to_string(child) + ":" + std::to_string(i)), project);
  }));
  auto bytes = *base::readFile(Storage::runsFile(testA, project));
  auto runs = decodeRunsFile(bytes);  // throws when torn
  ASSERT_EQ(runs.size(), 24u);
  std::map<int, std::vector<int>> byChild;
  for (const auto& run : runs) {
    auto colon = run.testName.find(':');
    // A name such as "1:7" splits into child 1 and its append 7.
    byChild[std::stoi(run.testName.substr(0, colon))].push_back(std::stoi(run.testName.substr(colon + 1)));
  }
  ASSERT_EQ(byChild.size(), 2u);
  for (const auto& [child, appends] : byChild) {
    SCOPED_TRACE(child);
    ASSERT_EQ(appends.size(), 12u);
    // The list is newest first, so each child's numbers run from 11 down to 0, however the two
    // children's appends interleave.
    for (std::size_t i = 0; i < appends.size(); ++i) EXPECT_EQ(appends[i], 11 - static_cast<int>(i));
  }
}

}  // namespace
}  // namespace quarnel::costs

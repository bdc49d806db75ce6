/*
 * Checks the credit figures first on run records built in memory, then through
 * CostEstimationService on files in a temporary home. Small builders make requests, interactions
 * and runs around one fixed instant, and the tests place credits and finish times on both sides of
 * the tolerances and time windows. The recurring concern is a nested run, whose credits stand in
 * its own record and again in a roll-up request of its parent, yet may enter a total only once.
 * The expected numbers follow by hand from the credits given to the builders.
 */
#include "app/costs/cost_analytics.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "app/costs/cost_estimation_service.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::costs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using history::testing::uuidNumber;

// A fixed instant in place of the real clock, so that a run can lie exactly on the edge of a
// window.
const base::Date kNow = base::dateFromUnixSeconds(1'780'000'000);

// Passing nullopt for `credits` makes a request whose cost is unknown, which differs from one that
// cost 0 but adds nothing to the figures.
AITokenUsage usage(std::optional<double> credits, CostAIProvider provider = CostAIProvider::gpt,
                   std::string model = "backend-credits") {
  AITokenUsage out;
  out.id = base::Uuid::random();
  out.timestamp = kNow;
  out.model = std::move(model);
  out.provider = provider;
  out.actualCreditsUsed = credits;
  return out;
}

InteractionCostRecord interaction(std::string type, std::vector<AITokenUsage> requests,
                                  base::Uuid id = base::Uuid::random()) {
  return {id, type, type + " step", std::move(requests), std::nullopt, std::nullopt};
}

// The test id is the same for every run built here; runs of "different" tests differ only in name
// unless a test sets the id itself.
TestRunCostRecord run(base::Date finished, std::vector<InteractionCostRecord> interactions, std::string testName = "Login",
                      bool isNested = false) {
  return {base::Uuid::random(), uuidNumber(1), std::move(testName), finished, std::move(interactions), isNested};
}

// A run of `credits` in one tap step.
TestRunCostRecord runOf(double credits, base::Date finished, std::string testName = "Login") {
  return run(finished, {interaction("Tap", {usage(credits)})}, std::move(testName));
}

// A parent run whose RunTest step rolled up `credits` at `at`; the parent finished an hour
// later, out of reach of its own roll-up.
TestRunCostRecord parentWithRollup(double credits, base::Date at, double own = 0) {
  auto rollup = nestedRunRollupUsage(credits, at);
  return run(at + 1h, {interaction("RunTest", {usage(own), rollup})}, "Parent");
}

TEST(CostAnalyticsTest, ATestWithoutRunsGivesTheSharedEmptyFigures) {
  auto figures = testAnalytics(uuidNumber(1), {});
  EXPECT_EQ(figures, TestCostAnalytics::empty());
  EXPECT_EQ(figures.runsAnalyzed, 0);
  EXPECT_EQ(TestCostAnalytics::empty().testId, TestCostAnalytics::empty().testId);  // made once
}

// The newest run costs 1 + 0.75 + 3 + 1 = 5.75 and holds one interaction of each kind that the
// split of the latest run has to tell apart.
TEST(CostAnalyticsTest, ATestAveragesPerRunAndPerInteractionAndSplitsItsLatestRun) {
  auto a = interaction("Tap", {usage(1.0)}), s = interaction("SelfHealing", {usage(0.5), usage(0.25)}),
       u = interaction("Unattributed", {usage(1.0)}), b = interaction("Tap", {usage(3.0)});
  std::vector<TestRunCostRecord> newestFirst = {
      run(kNow, {a, s, b, u}),                                      // 5.75
      run(kNow - 1h, {interaction("Tap", {usage(2.0)})}),           // 2.0
      run(kNow - 1h, {interaction("Input", {usage(std::nullopt)})}),  // 0, same second as the one before
  };
  auto figures = testAnalytics(uuidNumber(7), newestFirst);
  // The id comes from the argument: the records themselves carry uuidNumber(1).
  EXPECT_EQ(figures.testId, uuidNumber(7));
  EXPECT_EQ(figures.runsAnalyzed, 3);
  // The run without known credits still counts in the divisor: (5.75 + 2 + 0) / 3.
  EXPECT_NEAR(figures.averageCreditsPerRun, 7.75 / 3, 1e-12);
  // Per interaction, not per run: (1 + 3 + 2) / 3.
  EXPECT_DOUBLE_EQ(figures.creditsByInteractionType.at("Tap"), 2.0);
  // An unknown cost averages as 0 and the type keeps its entry.
  EXPECT_DOUBLE_EQ(figures.creditsByInteractionType.at("Input"), 0.0);
  // Equal timestamps share an entry and the older run wins.
  ASSERT_EQ(figures.creditTrend.size(), 2u);
  EXPECT_DOUBLE_EQ(figures.creditTrend.at(kNow - 1h), 0.0);
  ASSERT_EQ(figures.lastRunInteractions.size(), 3u);
  // Self-healing is taken out of the list and the others keep their recorded order, so b moves up
  // to index 1 while the unattributed entry stays.
  EXPECT_EQ(figures.lastRunInteractions[0].id, a.id);
  EXPECT_EQ(figures.lastRunInteractions[1].id, b.id);
  EXPECT_EQ(figures.lastRunInteractions[2].type, "Unattributed");
  ASSERT_EQ(figures.lastRunSelfHealingInteractions.size(), 1u);
  EXPECT_EQ(figures.lastRunSelfHealingInteractions[0].requestCount, 2);
  EXPECT_DOUBLE_EQ(figures.lastRunSelfHealingTotalCredits, 0.75);
}

// The parent costs 2 of its own plus 5 rolled up, and the nested run's 5 are those same credits.
TEST(CostAnalyticsTest, AGroupCountsANestedRunOnceAndKeepsEveryRunInTheCount) {
  auto parent = parentWithRollup(5.0, kNow, 2.0);
  parent.interactionCosts.push_back(interaction("Tap", {usage(0.0)}));
  auto nested = run(kNow - 2s, {interaction("Tap", {usage(5.0)})}, "Nested", true);
  auto figures = suiteAnalytics({parent, nested});
  EXPECT_DOUBLE_EQ(figures.totalCredits, 7.0);
  EXPECT_EQ(figures.totalRuns, 2);
  // The nested run adds nothing to the total but does count in the divisor: 7 / 2.
  EXPECT_DOUBLE_EQ(figures.averageCreditsPerRun, 3.5);
  EXPECT_DOUBLE_EQ(figures.creditsByTest.at("Parent"), 7.0);
  // The split by test shows what each test cost when it ran, so its entries add up to 12 and may
  // exceed the total of 7.
  EXPECT_DOUBLE_EQ(figures.creditsByTest.at("Nested"), 5.0);
  // Own credits only: the roll-up is left out but its interaction still counts.
  EXPECT_DOUBLE_EQ(figures.creditsByInteractionType.at("RunTest"), 2.0);
  // Both runs contribute a tap here, the nested one included: (0 + 5) / 2.
  EXPECT_DOUBLE_EQ(figures.creditsByInteractionType.at("Tap"), 2.5);

  EXPECT_EQ(suiteAnalytics({}), SuiteCostAnalytics::empty());
  // Both runs have the same test id, so two entries show that the split goes by the recorded name.
  auto renamed = suiteAnalytics({runOf(1.0, kNow, "Old name"), runOf(2.0, kNow - 1h, "New name")});
  EXPECT_EQ(renamed.creditsByTest.size(), 2u);
}

// The candidate is not flagged as nested, so it enters the set only by matching the roll-up
// request. The wider of the two credit tolerances decides: at 1000 credits 0.1 % allows about 1,
// while at 0.0002 it would allow almost nothing and the fixed 0.0001 takes over, accepting a
// difference of 0.00009 and refusing 0.00011.
TEST(CostAnalyticsTest, ARunMatchesARollupWithinTheCreditAndTimeTolerances) {
  struct Case {
    const char* name;
    double runCredits, rollupCredits;
    std::chrono::seconds apart;
    bool rolledUp;
  };
  const Case cases[] = {
      {"equal credits, same second", 5.0, 5.0, 0s, true},
      {"0.1 % off", 1000.0, 1001.0, 10s, true},
      {"just past 0.1 %", 1000.0, 1001.01, 10s, false},
      {"tiny amounts within 0.0001", 0.0002, 0.00029, 0s, true},
      {"tiny amounts past 0.0001", 0.0002, 0.00031, 0s, false},
      {"30 s apart", 5.0, 5.0, 30s, true},
      {"31 s apart", 5.0, 5.0, 31s, false},
      {"run before the roll-up", 5.0, 5.0, -20s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto candidate = runOf(c.runCredits, kNow + c.apart, "Child");
    auto ids = rolledUpRunIds({parentWithRollup(c.rollupCredits, kNow), candidate});
    EXPECT_EQ(ids.contains(candidate.id), c.rolledUp);
  }
}

TEST(CostAnalyticsTest, ACallerWhoseOnlyCreditsAreTheRollupDoesNotMatchItsOwnRequest) {
  // Parent and nested run finish in the same second and cost the same: the parent is listed
  // first, so without the guard it would take its own roll-up and both runs would drop out.
  auto parent = run(kNow, {interaction("RunTest", {nestedRunRollupUsage(4.0, kNow)})}, "Parent");
  // The flag alone puts this run in the set, whether or not it matches a request.
  auto nested = run(kNow, {interaction("Tap", {usage(4.0)})}, "Nested", true);
  auto ids = rolledUpRunIds({parent, nested});
  EXPECT_FALSE(ids.contains(parent.id));
  // The 4 credits come from the parent's roll-up; had both runs dropped out, the total would be 0.
  EXPECT_DOUBLE_EQ(suiteAnalytics({parent, nested}).totalCredits, 4.0);
}

// Against the first roll-up, near is 5 s away and far 10 s, so near is taken. Against the second,
// at 12 s, far is 2 s away and is still free.
TEST(CostAnalyticsTest, TheClosestCandidateTakesARollupAndTheOtherStaysForTheNext) {
  auto far = runOf(5.0, kNow + 10s, "Child"), near = runOf(5.0, kNow + 5s, "Child");
  auto first = parentWithRollup(5.0, kNow), second = parentWithRollup(5.0, kNow + 12s);
  auto ids = rolledUpRunIds({far, first, near, second});
  EXPECT_TRUE(ids.contains(near.id));
  EXPECT_TRUE(ids.contains(far.id));
  // Neither parent is in the set: both finish about an hour after the requests.
  EXPECT_EQ(ids.size(), 2u);

  // One roll-up, two candidates at the same distance: the earlier in the list wins.
  auto early = runOf(5.0, kNow + 5s), late = runOf(5.0, kNow - 5s);
  auto alone = parentWithRollup(5.0, kNow);
  // Here "early" refers to the place in the list, not to time: that run finishes 10 s after the
  // other.
  auto tie = rolledUpRunIds({early, late, alone});
  EXPECT_TRUE(tie.contains(early.id));
  EXPECT_FALSE(tie.contains(late.id));
}

// Shop's parent run costs 0.5 of its own plus 3 rolled up, and finishes 199 h before now, outside
// all three windows. The nested run in Bank is the source of those 3 credits, so the two records
// of one cost lie in different projects.
TEST(CostAnalyticsTest, TheGlobalWindowsCountRunsStrictlyInsideThemAndLeaveRollupsOutOfProviders) {
  auto nestedOwn = usage(3.0, CostAIProvider::claude, "vision-model");
  std::vector<CostEstimationStorage::ProjectCostData> projects = {
      {"Shop",
       {
           runOf(1.0, kNow - 23h),
           runOf(2.0, kNow - 24h),  // exactly on the boundary: not in the 24-hour total
           runOf(4.0, kNow - 96h),
           parentWithRollup(3.0, kNow - 200h, 0.5),
       }},
      {"Bank", {run(kNow - 200h + 3s, {interaction("Tap", {nestedOwn})}, "Nested", true)}},
      {"Empty", {run(kNow - 1h, {interaction("Delay", {usage(std::nullopt, CostAIProvider::bedrock, "none")})})}},
  };
  auto figures = globalAnalytics(projects, [] { return kNow; });
  EXPECT_DOUBLE_EQ(figures.testExecutionCredits24h, 1.0);
  // 72 h reach the runs of 1 and 2 credits; 120 h also reach the one of 4.
  EXPECT_DOUBLE_EQ(figures.testExecutionCredits3d, 3.0);
  EXPECT_DOUBLE_EQ(figures.testExecutionCredits5d, 7.0);
  // 1 + 2 + 4 + 3.5, with Bank's 3 credits present only through the parent's roll-up.
  EXPECT_DOUBLE_EQ(figures.testExecutionCreditsAllTime, 10.5);
  EXPECT_DOUBLE_EQ(figures.testExecutionByProject.at("Shop"), 10.5);
  EXPECT_FALSE(figures.testExecutionByProject.contains("Bank"));  // all its runs are rolled up
  EXPECT_DOUBLE_EQ(figures.testExecutionByProject.at("Empty"), 0.0);
  // The nested run's own request counts under its provider; the roll-up under none.
  EXPECT_DOUBLE_EQ(figures.testExecutionByProvider.at(CostAIProvider::claude), 3.0);
  // 1 + 2 + 4 + 0.5. Together with the 3 of the nested run this gives 10.5 again, so the split by
  // provider agrees with the all-time total although it counts the other trace of the nested run.
  EXPECT_DOUBLE_EQ(figures.testExecutionByProvider.at(CostAIProvider::gpt), 7.5);
  EXPECT_DOUBLE_EQ(figures.testExecutionByProvider.at(CostAIProvider::bedrock), 0.0);
  EXPECT_FALSE(figures.testExecutionByModel.contains("nested-run-rollup"));
  EXPECT_DOUBLE_EQ(figures.testExecutionByModel.at("none"), 0.0);
  // The four taps average (1 + 2 + 4 + 3) / 4 = 2.5, the nested run's included; RunTest shows only
  // its own 0.5.
  const std::vector<InteractionTypeAverage> expected = {{"Tap", 2.5}, {"RunTest", 0.5}, {"Delay", 0.0}};
  ASSERT_EQ(figures.mostExpensiveInteractionTypes.size(), 3u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(figures.mostExpensiveInteractionTypes[i].type, expected[i].type);
    EXPECT_NEAR(figures.mostExpensiveInteractionTypes[i].avgCredits, expected[i].avgCredits, 1e-12);
  }
  EXPECT_EQ(globalAnalytics({}, [] { return kNow; }), GlobalCostAnalytics::empty());
}

// The members build on each other in declaration order: root needs home, project needs root, and
// the service needs the clock. The service and the test share the clock, so advancing it moves the
// service's windows.
class CostFiguresFromFilesTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path root = home.root() / "Projects";
  fs::path project = root / "Shop";
  std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(kNow);
  CostEstimationService service{clock, [this] { return root; }};
};

TEST_F(CostFiguresFromFilesTest, TheServiceReadsTheStoredFilesAndTreatsDamagedOnesAsNoRuns) {
  fs::create_directories(project);
  base::writeFileAtomically(project / "metadata.json", "{}");
  auto first = runOf(1.0, kNow - 1h), second = runOf(3.0, kNow);
  second.testId = first.testId = uuidNumber(1);
  CostEstimationStorage::appendRun(first, project);
  CostEstimationStorage::appendRun(second, project);
  fs::create_directories(CostEstimationStorage::testFolder(uuidNumber(2), project));
  // Valid JSON, but not a usable run record: the damage lies in the content and not in the syntax.
  base::writeFileAtomically(CostEstimationStorage::runsFile(uuidNumber(2), project), "[{\"id\": 1}]");

  auto test = service.testAnalytics(uuidNumber(1), project);
  EXPECT_EQ(test.runsAnalyzed, 2);
  EXPECT_DOUBLE_EQ(test.averageCreditsPerRun, 2.0);
  EXPECT_EQ(test.lastRunInteractions.at(0).credits, 3.0);  // newest first
  EXPECT_EQ(service.testAnalytics(uuidNumber(2), project), TestCostAnalytics::empty());
  // This test has no folder at all, and gives the same result as the damaged file above.
  EXPECT_EQ(service.testAnalytics(uuidNumber(3), project), TestCostAnalytics::empty());

  auto group = service.suiteAnalytics({uuidNumber(1), uuidNumber(2), uuidNumber(3)}, project);
  // The damaged and the absent test add no runs and do not keep the group from being computed.
  EXPECT_EQ(group.totalRuns, 2);
  EXPECT_DOUBLE_EQ(group.totalCredits, 4.0);
  auto global = service.globalAnalytics();
  EXPECT_DOUBLE_EQ(global.testExecutionCreditsAllTime, 4.0);
  EXPECT_DOUBLE_EQ(global.testExecutionCredits24h, 4.0);
  clock->advance(24h);  // the first run is now exactly 25 h old, the second exactly 24 h
  // The second run sits exactly on the edge, which the strict comparison leaves out.
  EXPECT_DOUBLE_EQ(service.globalAnalytics().testExecutionCredits24h, 0.0);

  service.deleteCostData(uuidNumber(1), project);
  EXPECT_EQ(service.testAnalytics(uuidNumber(1), project), TestCostAnalytics::empty());
  service.deleteAllCostData(project);
  EXPECT_FALSE(fs::exists(CostEstimationStorage::costsFolder(project)));
}

}  // namespace
}  // namespace quarnel::costs

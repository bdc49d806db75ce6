/*
 * Drives the cost service through whole runs on one thread: open a run, open and close steps and
 * healing scopes, book usages, then finish and inspect the returned record. Where storage matters,
 * the run is also read back from a temporary project folder. Call order carries the meaning,
 * because a usage lands in whatever scope is open when it is booked. A manual clock and numbered
 * ids make the expected records exact.
 */
#include "app/costs/cost_estimation_service.hpp"

#include <gtest/gtest.h>

#include "app/costs/cost_storage.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::costs {
namespace {

namespace fs = std::filesystem;
using history::testing::uuidNumber;

// Only the amount matters to these tests; nullopt stands for an answer whose credits were not
// reported. The random id keeps two usages of the same amount distinct.
AITokenUsage credits(std::optional<double> amount) {
  AITokenUsage usage;
  usage.id = base::Uuid::random();
  usage.model = "backend-credits";
  usage.actualCreditsUsed = amount;
  return usage;
}

class CostEstimationServiceTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: project reads home.root() and service takes
  // clock, so home and clock must stay above them. GoogleTest builds a new fixture per test, so no
  // run state carries over.
  quarnel::testing::TemporaryHome home;
  // The folder is only named here, not created; the idle test relies on that when it checks that
  // the path does not exist.
  fs::path project = home.root() / "Shop";
  std::shared_ptr<base::ManualClock> clock =
      std::make_shared<base::ManualClock>(base::dateFromUnixSeconds(1'780'000'000));
  CostEstimationService service{clock};
  base::Uuid parent = uuidNumber(1), child = uuidNumber(2);
  base::Uuid step1 = uuidNumber(11), step2 = uuidNumber(12), step3 = uuidNumber(13);
};

TEST_F(CostEstimationServiceTest, StepsGetRecordsEvenWithoutRequestsAndLateUsagesAreBucketed) {
  service.appendCurrentInteractionRequest(credits(9.0));  // idle: dropped
  service.beginTestRun(uuidNumber(100), parent, "Checkout", false);
  service.beginInteraction(step1, "Tap", "Tap (Pay)");
  service.beginInteraction(step2, "Input", "Input");  // one is open: ignored
  service.appendCurrentInteractionRequest(credits(1.0));
  service.appendCurrentInteractionRequest(credits(std::nullopt));
  service.endInteraction(step2);  // not the open one
  service.endInteraction(step1);
  service.appendCurrentInteractionRequest(credits(5.0));  // between steps: dropped when step 2 begins
  service.beginInteraction(step2, "Delay", "Delay");
  service.endInteraction(step2);
  service.appendCurrentInteractionRequest(credits(0.5));  // after the last step: unattributed
  auto record = service.finishTestRun(project);
  // ASSERT leaves the test body on failure, which matters because the lines below dereference the
  // optional.
  ASSERT_TRUE(record);
  EXPECT_FALSE(service.isTrackingTestRun());
  ASSERT_EQ(record->interactionCosts.size(), 3u);
  EXPECT_EQ(record->interactionCosts[0].id, step1);
  // The usage without a credit figure is still kept as a request, so the step has two although
  // only one adds to the total.
  EXPECT_EQ(record->interactionCosts[0].requests.size(), 2u);
  EXPECT_TRUE(record->interactionCosts[1].requests.empty());
  EXPECT_EQ(record->interactionCosts[2].interactionType, "Unattributed");
  EXPECT_EQ(record->interactionCosts[2].interactionTitle, "Other Quarnel (no active step bucket)");
  // 1.0 from step 1, 0 for its absent figure and 0.5 unattributed make 1.5; the 9.0 and the 5.0
  // must not appear.
  EXPECT_DOUBLE_EQ(record->totalCredits(), 1.5);
  EXPECT_EQ(record->timestamp, clock->now());
  auto stored = CostEstimationStorage::loadTestRuns(parent, project);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id, uuidNumber(100));
}

TEST_F(CostEstimationServiceTest, AHealingRoundWithRequestsLeavesARecordOfTheFailedStep) {
  service.beginTestRun(uuidNumber(100), parent, "Checkout", false);
  service.beginInteraction(step3, "Tap", "Tap (Pay)");
  service.endInteraction(step3);
  // The step index counts from 0 while the title counts from 1, so index 2 reads "step 3" below.
  service.beginSelfHealingScope(step3, 2, "Tap (Pay)");
  ASSERT_TRUE(service.selfHealingCostScopeActive());
  service.appendSelfHealingRequest(credits(2.0));
  service.endSelfHealingScope();
  service.beginSelfHealingScope(step3, 2, "Tap (Pay)");  // a round without requests: nothing
  service.endSelfHealingScope();
  service.beginSelfHealingScope(step1, 0, "Wait");  // still open at the finish: closed into a record
  service.appendSelfHealingRequest(credits(1.0));
  auto record = service.finishTestRun(project);
  ASSERT_TRUE(record);
  // The three are the step itself, the round that cost 2.0 and the round that cost 1.0; the empty
  // round between them adds none.
  ASSERT_EQ(record->interactionCosts.size(), 3u);
  const auto& healing = record->interactionCosts[1];
  EXPECT_EQ(healing.interactionType, "SelfHealing");
  EXPECT_EQ(healing.interactionTitle, "Self-healing after step 3: Tap (Pay)");
  EXPECT_EQ(healing.originatingToolboxItemId, step3);
  EXPECT_EQ(healing.originatingStepIndex, 2);
  EXPECT_EQ(record->interactionCosts[2].interactionTitle, "Self-healing after step 1: Wait");
}

TEST_F(CostEstimationServiceTest, ANestedRunIsStoredOnItsOwnAndRolledUpIntoTheCallingStep) {
  service.beginTestRun(uuidNumber(100), parent, "Checkout", false);
  service.beginInteraction(step1, "RunTest", "RunTest");
  // Suspending has to come before the nested beginTestRun, which would otherwise discard the
  // parent's unfinished run.
  auto suspended = service.suspendTestRun();
  ASSERT_TRUE(suspended);
  EXPECT_FALSE(service.isTrackingTestRun());
  service.beginTestRun(uuidNumber(101), child, "Login", true);
  service.beginInteraction(step2, "Tap", "Tap");
  service.appendCurrentInteractionRequest(credits(4.0));
  service.endInteraction(step2);
  auto nested = service.finishTestRun(project);
  // The parent comes back only after the nested run has finished, and before the roll-up, so that
  // the credits land in its reopened RunTest step.
  service.resumeTestRun(std::move(suspended));
  ASSERT_TRUE(nested);
  service.recordNestedRunRollup(nested->totalCredits());
  service.recordNestedRunRollup(0);  // nothing to roll up
  service.endInteraction(step1);
  auto record = service.finishTestRun(project);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->interactionCosts.size(), 1u);
  ASSERT_EQ(record->interactionCosts[0].requests.size(), 1u);
  EXPECT_EQ(record->interactionCosts[0].requests[0].model, "nested-run-rollup");
  // The same 4.0 credits now stand in the parent's record and in the child's own; isNested tells
  // the child's run apart.
  EXPECT_DOUBLE_EQ(record->totalCredits(), 4.0);
  auto childRuns = CostEstimationStorage::loadTestRuns(child, project);
  ASSERT_EQ(childRuns.size(), 1u);
  EXPECT_TRUE(childRuns[0].isNested);
  EXPECT_FALSE(CostEstimationStorage::loadTestRuns(parent, project).at(0).isNested);
}

TEST_F(CostEstimationServiceTest, AUserDefinedStepSetsItselfAsideWhileItsChildrenRun) {
  service.beginTestRun(uuidNumber(100), parent, "Checkout", false);
  service.beginInteraction(step1, "UserDefined", "UserDefined");
  service.appendCurrentInteractionRequest(credits(1.0));
  auto saved = service.suspendActiveInteraction();
  ASSERT_TRUE(saved);
  service.beginInteraction(step2, "Tap", "Tap");
  service.appendCurrentInteractionRequest(credits(2.0));
  service.endInteraction(step2);
  // Without the resume, step1 would not be the open step and the endInteraction below would be
  // ignored.
  service.resumeInteraction(std::move(saved));
  service.endInteraction(step1);
  auto record = service.finishTestRun(project);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->interactionCosts.size(), 2u);
  // Records follow the order in which steps end, not begin, so the child precedes the step that
  // contains it.
  EXPECT_EQ(record->interactionCosts[0].id, step2);
  EXPECT_EQ(record->interactionCosts[1].id, step1);
  // The child's 2.0 stays with the child; the outer step keeps just what was booked while it was
  // open itself.
  EXPECT_DOUBLE_EQ(record->interactionCosts[1].totalCredits(), 1.0);
}

TEST_F(CostEstimationServiceTest, AnIdleServiceFinishesNothingAndWritesNoFile) {
  EXPECT_FALSE(service.finishTestRun(project));
  EXPECT_FALSE(service.suspendTestRun());
  EXPECT_FALSE(service.suspendActiveInteraction());
  // With no run tracked, both begin calls are ignored, so no scope opens and there is nothing to
  // write.
  service.beginInteraction(step1, "Tap", "Tap");
  service.beginSelfHealingScope(step1, 0, "Tap");
  EXPECT_FALSE(service.selfHealingCostScopeActive());
  EXPECT_FALSE(fs::exists(project));
}

// An authoring session spends outside any run: its credits count toward the running total,
// while only a tracked run's answers land in a run record.
TEST_F(CostEstimationServiceTest, EveryBookedAnswerCountsTowardTheCreditsSpent) {
  // The service is a fixture member, so the shared pointer gets a deleter that does nothing; the
  // default one would delete an object not made with new.
  auto shared = std::shared_ptr<CostEstimationService>(&service, [](CostEstimationService*) {});
  inference::bookUsage(shared, nullptr, credits(0.5));
  inference::bookUsage(shared, nullptr, credits(std::nullopt));
  // Exact comparison works because 0.5, 0.25 and 0.75 have exact binary forms.
  EXPECT_EQ(service.creditsSpent(), 0.5);
  EXPECT_FALSE(service.finishTestRun(project));

  service.beginTestRun(parent, uuidNumber(3), "Log in", false);
  service.beginInteraction(step1, "Tap", "Tap");
  inference::bookUsage(shared, nullptr, credits(0.25));
  EXPECT_EQ(service.creditsSpent(), 0.75);
  // The step is still open here; finishing closes it, so its 0.25 reaches the record.
  auto record = service.finishTestRun(project);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->totalCredits(), 0.25);
}

}  // namespace
}  // namespace quarnel::costs

/*
 * Plays the engine's part: the tests open and close scopes in the order a run would, and book
 * credits directly on the service the scopes share. After finishing a run they read the stored
 * records back from a temporary project folder, so naming, order and totals are checked as they
 * were saved. A final test covers the class name of each interaction kind listed in it.
 */
#include "app/costs/engine_cost_scopes.hpp"

#include <gtest/gtest.h>

#include "app/costs/cost_storage.hpp"
#include "app/costs/cost_tracking.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::costs {
namespace {

namespace fs = std::filesystem;
using history::testing::tapStep;
using history::testing::uuidNumber;

// One request's usage. Each gets a fresh id, and the amount is set as the credits actually used,
// the figure the expected totals are made of.
AITokenUsage credits(double amount) {
  AITokenUsage usage;
  usage.id = base::Uuid::random();
  usage.model = "backend-credits";
  usage.actualCreditsUsed = amount;
  return usage;
}

// All items made here are called "step", so a record title such as "Input" must come from the
// interaction's class and prompt and not from the item's name.
template <class I>
model::ToolboxItemPtr step(const std::string& prompt) {
  auto interaction = std::make_shared<I>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("step", interaction);
}

// `scopes` is built from `service` and shares it, so `service` has to be declared first.
class EngineCostScopesTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Shop";
  std::shared_ptr<CostEstimationService> service = std::make_shared<CostEstimationService>(
      std::make_shared<base::ManualClock>(base::dateFromUnixSeconds(1'780'000'000)));
  EngineCostScopes scopes{service};
};

TEST_F(EngineCostScopesTest, ARunOfStepsAHealingRoundAndAUserDefinedStepBooksWhereTheEngineSays) {
  auto tap = tapStep("Pay", "  Pay now  ");
  auto input = step<model::InputInteraction>("");
  auto custom = step<model::UserDefinedInteraction>("Log in as the demo user");
  auto child = tapStep("Demo", "Demo user");
  auto test = model::Test::make(uuidNumber(1), "Checkout", {tap, input, custom}, 0);

  scopes.beginRun(*test, uuidNumber(100), false);
  scopes.beginStep(*tap);
  service->appendCurrentInteractionRequest(credits(1.0));
  scopes.endStep(tap->id());
  // The index counts from 0 and the title from 1: index 0 is recorded as "after step 1".
  scopes.beginHealing(*tap, 0);
  service->appendSelfHealingRequest(credits(2.0));
  scopes.endHealing();
  // A step that makes no request still leaves a record; it is the third of the five checked below.
  scopes.beginStep(*input);
  scopes.endStep(input->id());
  scopes.beginStep(*custom);
  service->appendCurrentInteractionRequest(credits(0.5));
  // The user-defined step is set aside while its child step runs, so the child's 0.25 is booked to
  // the child. After the resume, the outer step ends with only its own 0.5.
  auto aside = scopes.suspendStep();
  ASSERT_TRUE(aside);
  scopes.beginStep(*child);
  service->appendCurrentInteractionRequest(credits(0.25));
  scopes.endStep(child->id());
  scopes.resumeStep(std::move(aside));
  scopes.endStep(custom->id());
  // 1.0 for the tap, 2.0 for healing, nothing for the input, 0.25 for the child and 0.5 for the
  // outer step make 3.75.
  EXPECT_EQ(scopes.finishRun(project), 3.75);
  EXPECT_FALSE(scopes.finishRun(project));  // nothing tracked any more

  auto stored = CostEstimationStorage::loadTestRuns(uuidNumber(1), project);
  ASSERT_EQ(stored.size(), 1u);
  const auto& records = stored[0].interactionCosts;
  // Records are stored in the order their scopes ended, so the child (3) comes before the
  // user-defined step (4) that began earlier.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(stored[0].testName, "Checkout");
  EXPECT_EQ(records[0].interactionType, "Tap");
  EXPECT_EQ(records[0].interactionTitle, "Tap (Pay now)");
  EXPECT_EQ(records[1].interactionTitle, "Self-healing after step 1: Tap (Pay now)");
  // A healing record points back to the step that failed.
  EXPECT_EQ(records[1].originatingToolboxItemId, tap->id());
  EXPECT_EQ(records[2].interactionTitle, "Input");
  EXPECT_EQ(records[3].id, child->id());
  EXPECT_EQ(records[4].interactionTitle, "UserDefined (Log in as the demo user)");
  EXPECT_DOUBLE_EQ(records[4].totalCredits(), 0.5);
}

// The order matters here: the parent run is suspended with its step still open, the nested run is
// finished, the parent is resumed, and only then are the nested credits added, so that they land
// in the open RunTest step.
TEST_F(EngineCostScopesTest, ANestedRunIsSetAsideFinishedAndRolledIntoTheCallingStep) {
  auto runTest = step<model::RunTestInteraction>("");
  auto parent = model::Test::make(uuidNumber(1), "Parent", {runTest}, 0);
  auto inner = tapStep("Login", "Login");
  auto nested = model::Test::make(uuidNumber(2), "Login", {inner}, 1);

  EXPECT_FALSE(scopes.suspendRun());  // nothing to set aside yet
  scopes.beginRun(*parent, uuidNumber(100), false);
  scopes.beginStep(*runTest);
  auto suspended = scopes.suspendRun();
  ASSERT_TRUE(suspended);
  scopes.resumeStep(nullptr);  // resuming nothing changes nothing
  scopes.beginRun(*nested, uuidNumber(101), true);
  scopes.beginStep(*inner);
  service->appendCurrentInteractionRequest(credits(4.0));
  scopes.endStep(inner->id());
  // Finishing the nested run stores it and leaves the service without a run, ready for the parent
  // to be put back.
  auto nestedTotal = scopes.finishRun(project);
  scopes.resumeRun(std::move(suspended));
  ASSERT_EQ(nestedTotal, 4.0);
  // The step was not ended before the suspension and is active again after the resume, so the
  // roll-up becomes a request of that step.
  scopes.rollUpNestedRun(*nestedTotal);
  scopes.endStep(runTest->id());
  EXPECT_EQ(scopes.finishRun(project), 4.0);

  auto parentRuns = CostEstimationStorage::loadTestRuns(uuidNumber(1), project);
  ASSERT_EQ(parentRuns.size(), 1u);
  EXPECT_EQ(parentRuns[0].interactionCosts.at(0).interactionType, "RunTest");
  EXPECT_EQ(parentRuns[0].interactionCosts.at(0).requests.at(0).promptType, "runTestRollup");
  EXPECT_TRUE(CostEstimationStorage::loadTestRuns(uuidNumber(2), project).at(0).isNested);
  // The group's figures count the nested credits once.
  EXPECT_DOUBLE_EQ(service->suiteAnalytics({uuidNumber(1), uuidNumber(2)}, project).totalCredits, 4.0);
}

TEST(CostTrackingTest, EveryInteractionKindHasItsClassName) {
  using enum model::InteractionKind;
  const std::pair<model::InteractionKind, const char*> cases[] = {
      {builtIn, "BuiltIn"},     {delay, "Delay"},         {input, "Input"},
      {drag, "Drag"},           {logicalCondition, "LogicalCondition"}, {runTest, "RunTest"},
      {scroll, "Scroll"},       {tap, "Tap"},             {visualAssert, "VisualAssert"},
      {waitToLoad, "WaitToLoad"}, {userDefined, "UserDefined"}, {reuseSteps, "ReuseSteps"},
      {explorationReasoning, "ExplorationReasoning"}, {healingAnnotation, "HealingAnnotation"},
  };
  for (const auto& [kind, label] : cases) EXPECT_EQ(interactionClassName(kind), std::string(label) + "Interaction");
}

}  // namespace
}  // namespace quarnel::costs

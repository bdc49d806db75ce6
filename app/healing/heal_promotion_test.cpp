// Promoting a recorded repair into the test as branch steps of the healed step.
#include <gtest/gtest.h>

#include "app/healing/heal_promotion.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::healing {
namespace {

using Kind = PromotionError::Kind;

// Sets only the three fields the tests need; the others, such as command, keep their defaults.
HealingStepDTO promotionDto(std::string type, std::string title, std::string description) {
  HealingStepDTO made;
  made.type = std::move(type);
  made.title = std::move(title);
  made.description = std::move(description);
  return made;
}

model::ToolboxItemPtr plainTap(const std::string& prompt) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", tap);
}

// GoogleTest builds a new fixture for each test, so steps changed in one don't reach the next. The
// two steps are declared before the test that takes them because members are initialised in that
// order.
struct Promotion : ::testing::Test {
  model::ToolboxItemPtr login = plainTap("Log in");
  model::ToolboxItemPtr proceed = plainTap("Continue");
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Checkout", {login, proceed}, 0);
  std::vector<model::TestPtr> tests{test};

  // Points at the second step both by id and by title and prompt, so a test can spoil one route
  // and still use the other.
  SelfHealingIncidentRecord record() {
    SelfHealingIncidentRecord made;
    made.stepIndex = 1;
    made.stepTitle = "Tap";
    made.stepDescription = "Continue";
    made.healed = true;
    made.ownerTestId = test->id();
    made.failedStepId = proceed->id();
    made.recoverySteps = std::vector<HealingStepDTO>{promotionDto("tap", "Dismiss", "Not now"), promotionDto("delay", "Settle", "")};
    return made;
  }
  // Goes through apply, not resolvePromotion, so that a failure to rebuild the steps is covered
  // too. The last return only satisfies the signature; the test has already been marked as failed
  // by then.
  Kind failure(const SelfHealingIncidentRecord& made) {
    try {
      HealPromotionApplier::apply(made, tests);
    } catch (const PromotionError& error) {
      return error.kind();
    }
    ADD_FAILURE() << "promoted";
    return Kind::noPromotablePayload;
  }
};

TEST_F(Promotion, AddsTheRecoveryStepsAndARetryCopyAsFailureBranch) {
  // Gives the original a template id, so the later check that the copy has none means something.
  proceed->setTemplateStepId(base::Uuid::random());
  auto outcome = HealPromotionApplier::apply(record(), tests);
  EXPECT_EQ(outcome.ownerTestId, test->id());
  EXPECT_EQ(outcome.ownerTestName, "Checkout");
  EXPECT_EQ(outcome.stepTitle, "Tap");
  EXPECT_EQ(outcome.addedChildCount, 3);
  const auto& children = proceed->children();
  ASSERT_EQ(children.size(), 3u);
  for (const auto& child : children) {
    EXPECT_EQ(child->previousStepCondition(), model::PreviousStepCondition::previousFailed);
  }
  auto dismiss = std::static_pointer_cast<model::TapInteraction>(children[0]->interaction());
  EXPECT_EQ(dismiss->prompt(), "Not now");
  EXPECT_FALSE(dismiss->memoryEnabled());
  EXPECT_TRUE(children[0]->isPartOfTest());
  EXPECT_EQ(children[2]->interaction()->prompt(), "Continue");
  EXPECT_NE(children[2]->id(), proceed->id());
  EXPECT_FALSE(children[2]->templateStepId());
  // The first promotion left three children, so the same record is now refused.
  EXPECT_EQ(failure(record()), Kind::stepAlreadyHasBranch);
}

TEST_F(Promotion, RefusesWhatCannotBePromotedWithoutChangingTheTest) {
  auto notHealed = record();
  notHealed.healed = false;
  auto noOwner = record();
  noOwner.ownerTestId.reset();
  auto noSteps = record();
  noSteps.recoverySteps = std::vector<HealingStepDTO>{};
  auto gone = record();
  gone.ownerTestId = base::Uuid::random();
  auto unbuildable = record();
  // Comes after two steps that can be rebuilt, so apply fails with part of its list already made.
  unbuildable.recoverySteps->push_back(promotionDto("input", "Type", "hello"));
  struct Case {
    SelfHealingIncidentRecord record;
    Kind kind;
  } cases[] = {{notHealed, Kind::noPromotablePayload},
               {noOwner, Kind::noPromotablePayload},
               {noSteps, Kind::noPromotablePayload},
               {gone, Kind::ownerTestNotFound},
               {unbuildable, Kind::payloadNotReconstructable}};
  // The cases share one test object, which works because each refusal leaves it unchanged.
  for (const auto& c : cases) EXPECT_EQ(failure(c.record), c.kind);
  EXPECT_TRUE(proceed->children().empty());

  auto scaffold = plainTap("terminate");
  scaffold->isRuntimeScaffold = true;
  // The record still names a valid step; the running check has to win because it comes before the
  // step is looked up.
  test->setToolboxItems({scaffold, login, proceed});
  EXPECT_EQ(failure(record()), Kind::ownerTestRunning);
  EXPECT_EQ(PromotionError(Kind::ownerTestRunning).what(),
            std::string("This test is currently running. Try again after the run completes."));
}

TEST_F(Promotion, FallsBackToTitleAndPromptOnlyWhereThatIsUnambiguous) {
  // A random id matches no step and forces the fallback, which finds the second step by "Tap" and
  // "Continue".
  auto stale = record();
  stale.failedStepId = base::Uuid::random();
  EXPECT_EQ(HealPromotionApplier::locateHealedStep(stale, *test), proceed);
  // The added twin has the same title and prompt, so the fallback must give up.
  test->setToolboxItems({login, proceed, plainTap("Continue")});
  EXPECT_EQ(HealPromotionApplier::locateHealedStep(stale, *test), nullptr);
  test->setToolboxItems({login, proceed});
  test->setAutoScaffold(true);
  EXPECT_EQ(HealPromotionApplier::locateHealedStep(stale, *test), nullptr);
  // Cleared again so that the nested step added next is the only reason left to refuse.
  test->setAutoScaffold(false);
  login->setChildren({plainTap("Retry")});
  EXPECT_EQ(failure(stale), Kind::stepNotFound);
}

}  // namespace
}  // namespace quarnel::healing

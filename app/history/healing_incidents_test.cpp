// A run's healing incidents in its detail: the stored text read back into rows, and a row's
// promotion made by self-healing on the editor's real test objects.
#include "app/history/healing_incidents.hpp"

#include <gtest/gtest.h>

#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::history {
namespace {

model::ToolboxItemPtr plainTap(const std::string& prompt) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", tap);
}

struct HealingIncidents : ::testing::Test {
  model::ToolboxItemPtr signIn = plainTap("Sign in");
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Checkout", {plainTap("Open"), signIn}, 0);
  std::vector<base::Uuid> saved;

  healing::SelfHealingIncidentRecord healed() {
    healing::SelfHealingIncidentRecord made;
    made.stepIndex = 1;
    made.stepTitle = "Tap";
    made.stepDescription = "Sign in";
    made.roundsAttempted = 2;
    made.healed = true;
    made.ownerTestId = test->id();
    made.failedStepId = signIn->id();
    healing::HealingStepDTO dismiss;
    dismiss.type = "tap";
    dismiss.title = "Dismiss";
    dismiss.description = "Not now";
    made.recoverySteps = std::vector<healing::HealingStepDTO>{dismiss};
    return made;
  }
  IncidentServices over(std::vector<model::TestPtr> tests) {
    return [this, tests](const healing::SelfHealingIncidentRecord& record) {
      return promotionServices(record, [tests] { return tests; }, [this](const base::Uuid& id) { saved.push_back(id); });
    };
  }
};

TEST_F(HealingIncidents, ShowsARowPerReadableRecordInTheRunsOrder) {
  auto exhausted = healed();
  exhausted.stepIndex = 4;
  exhausted.stepTitle = "Check";
  exhausted.roundsAttempted = 1;
  exhausted.healed = false;
  TestRunRecord run;
  run.healingIncidents = {{healed().toJson().dump()},
                          {"{\"stepIndex\": 1"},                 // cut short
                          {"[1, 2]"},                            // not an object
                          {"{\"stepIndex\": 3, \"healed\": true}"},  // required keys missing
                          {exhausted.toJson().dump()}};
  auto rows = healingIncidentRows(run, {});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->title(), "Step 2: Tap");
  EXPECT_EQ(rows[0]->outcomeText(), "Quarnel recovered this step at run time (2 rounds)");
  EXPECT_EQ(rows[1]->title(), "Step 5: Check");
  EXPECT_EQ(rows[1]->outcomeText(), "Recovery exhausted after 1 round");
  EXPECT_FALSE(rows[0]->showsPromoteButton());  // no services: nothing to promote with
}

TEST_F(HealingIncidents, PromotesIntoTheTestAndSavesItOnce) {
  TestRunRecord run;
  run.healingIncidents = {{healed().toJson().dump()}};
  auto rows = healingIncidentRows(run, over({test}));
  ASSERT_EQ(rows.size(), 1u);
  auto& row = *rows[0];
  ASSERT_TRUE(row.showsPromoteButton());
  // The recorded step and the retry copy of the healed one; the step named by its interaction's
  // title, not by the item's own stored "TAP".
  EXPECT_EQ(row.confirmationMessage()->substr(0, 47), "2 recovery steps will be added to step 'Tap' in");
  row.requestPromotion();
  row.confirmPromotion();
  EXPECT_TRUE(row.promotionSucceeded);
  EXPECT_EQ(signIn->children().size(), 2u);
  EXPECT_EQ(saved, std::vector<base::Uuid>{test->id()});

  // Asked again over the changed test, self-healing refuses: the step has its branch now.
  auto again = healingIncidentRows(run, over({test}));
  EXPECT_FALSE(again[0]->showsPromoteButton());
}

TEST_F(HealingIncidents, ReportsWhySelfHealingRefusesAndSavesNothing) {
  TestRunRecord run;
  run.healingIncidents = {{healed().toJson().dump()}};
  auto rows = healingIncidentRows(run, over({}));  // the owner test is gone
  auto& row = *rows[0];
  EXPECT_FALSE(row.showsPromoteButton());
  row.confirmPromotion();
  EXPECT_TRUE(row.showPromotionError);
  EXPECT_EQ(row.promotionErrorMessage, healing::PromotionError(healing::PromotionError::Kind::ownerTestNotFound).what());
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(signIn->children().empty());
}

}  // namespace
}  // namespace quarnel::history

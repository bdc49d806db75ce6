/*
 * Checks the planner's view of a project against small hand-built step lists. The helpers make
 * steps of a chosen kind, with scaffold, reasoning and app-launch steps mixed in to show which of
 * them are set aside. The records are then compared as whole lists, so order and omissions are
 * tested along with the texts. The last case covers the distillation request, which numbers steps
 * by another rule than the inventory does.
 */
#include "app/exploration/planner_context.hpp"

#include "app/exploration/authoring_goal_loop.hpp"

#include <gtest/gtest.h>

#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {
namespace {

// The title given here belongs to the interaction, which is where the fallback for an empty prompt
// looks. The item's own title "STEP" therefore never shows up in the expected texts.
template <typename Interaction>
model::ToolboxItemPtr promptStep(const std::string& prompt, const std::string& title = "") {
  auto interaction = std::make_shared<Interaction>();
  interaction->setPrompt(prompt);
  interaction->setTitle(title);
  return model::ToolboxItem::make("STEP", interaction);
}

model::ToolboxItemPtr builtInCommand(core::BuiltInCommand command) {
  auto interaction = std::make_shared<model::BuiltInInteraction>();
  interaction->setCommand(command);
  return model::ToolboxItem::make("BUILT IN", interaction);
}

// Marks the very item passed in and hands it back, so it can wrap a step inside a list.
model::ToolboxItemPtr scaffold(model::ToolboxItemPtr item) {
  item->isRuntimeScaffold = true;
  return item;
}

model::TestPtr namedTest(const std::string& name, model::ToolboxItems steps) {
  return model::Test::make(base::Uuid::random(), name, std::move(steps), 0);
}

TEST(ExistingTestInventory, ListsTestsWithFunctionalStepsByTheirCountedSteps) {
  // Eleven steps, of which nine count: the app launch in front and the reasoning tile at the end
  // are set aside.
  model::ToolboxItems nine;
  nine.push_back(builtInCommand(core::BuiltInCommand::openApplication));
  for (int i = 1; i <= 9; ++i) nine.push_back(promptStep<model::TapInteraction>("Button " + std::to_string(i)));
  nine.push_back(promptStep<model::ExplorationReasoningInteraction>("Thinking"));
  auto long_ = namedTest("Long", nine);
  auto waits = namedTest("Waits", {promptStep<model::WaitToLoadInteraction>("Spinner"), promptStep<model::DelayInteraction>("2")});
  // Each step here is dropped for a different reason: scaffold, reasoning, and closing the app.
  // Nothing is left to count.
  auto setAside = namedTest("Set aside", {scaffold(promptStep<model::TapInteraction>("Relaunch")),
                                       promptStep<model::ExplorationReasoningInteraction>("Plan"),
                                       builtInCommand(core::BuiltInCommand::terminateApplication)});
  // A tap with neither prompt nor title still counts as a functional step, so this test must be
  // listed.
  auto untitled = namedTest("Untitled", {promptStep<model::TapInteraction>("", "")});
  auto titled = namedTest("Titled", {promptStep<model::TapInteraction>("", "Sign in")});

  // The fresh random id matches none of the tests, so nobody is left out by id. Waits and Set
  // aside drop out for lack of functional steps, which leaves three of five in their given order.
  auto inventory = buildExistingTestInventory({long_, waits, setAside, untitled, titled}, base::Uuid::random());
  ASSERT_EQ(inventory.size(), 3u);
  const auto& entry = inventory[0];
  EXPECT_EQ(entry.id, base::uppercased(long_->id().string()));
  EXPECT_EQ(entry.name, "Long");
  // Nine counted steps, but the summaries stop at six while the full bodies below hold all nine.
  ASSERT_EQ(entry.stepSummaries.size(), 6u);
  EXPECT_EQ(entry.stepSummaries[0], "Tap: Button 1");
  ASSERT_TRUE(entry.fullStepBodies);
  ASSERT_EQ(entry.fullStepBodies->size(), 9u);
  // The launch step in front takes no number, so the first tap is position 1 and the ninth is
  // position 9.
  EXPECT_EQ(entry.fullStepBodies->front().position, 1);
  EXPECT_EQ(entry.fullStepBodies->back().position, 9);
  EXPECT_EQ(entry.fullStepBodies->back().prompt, "Button 9");
  // An empty prompt falls back to the title; with neither only the separator is left.
  EXPECT_EQ(inventory[1].stepSummaries, std::vector<std::string>{"Tap: "});
  EXPECT_EQ(inventory[1].fullStepBodies->front().prompt, "");
  EXPECT_EQ(inventory[2].stepSummaries, std::vector<std::string>{"Tap: Sign in"});

  // Here the id does match: the long test is left out and the titled one remains.
  EXPECT_EQ(buildExistingTestInventory({long_, titled}, long_->id()).size(), 1u);
  EXPECT_TRUE(lacksFunctionalSteps(*waits));
  // An empty remainder counts as lacking functional steps, just as a remainder of waits does.
  EXPECT_TRUE(lacksFunctionalSteps(*setAside));
  EXPECT_FALSE(lacksFunctionalSteps(*titled));
}

TEST(AvailableUserDefinedList, OffersTheTemplatesOfTheProjectWithTheirCountedSteps) {
  const AuthoringProject shop{base::Uuid::random(), "Shop"};
  // The id and the name of the source project are set separately so that they can contradict each
  // other.
  auto make = [](std::string name, std::optional<base::Uuid> id, std::optional<std::string> project,
                 model::ToolboxItems steps) {
    model::UserDefinedTemplate made;
    made.name = std::move(name);
    made.sourceProjectId = id;
    made.sourceProjectName = std::move(project);
    made.toolboxItems = std::move(steps);
    made.extractedParameters = {"email"};
    return made;
  };
  // Builds a new step per call, so the templates share no step objects.
  auto tap = [] { return model::ToolboxItems{promptStep<model::TapInteraction>("Log in")}; };
  // The first two pit id against name: the id wins both times, once for and once against the
  // project. "shop" differs from "Shop" in case alone and is refused. A template with neither id
  // nor name suits every project.
  const std::vector<model::UserDefinedTemplate> library{
      make("Ours by id", shop.id, "Elsewhere", tap()),
      make("Other by id", base::Uuid::random(), "Shop", tap()),
      make("Ours by name", std::nullopt, "Shop", tap()),
      make("Other by name", std::nullopt, "shop", tap()),
      make("Anywhere", std::nullopt, std::nullopt, tap()),
      make("Only reasoning", std::nullopt, std::nullopt,
           {promptStep<model::ExplorationReasoningInteraction>("Plan"), scaffold(promptStep<model::TapInteraction>("Relaunch"))}),
      make("Only launches", std::nullopt, std::nullopt, {builtInCommand(core::BuiltInCommand::openApplication)}),
  };
  auto names = [](const std::vector<inference::ExistingUDIDTO>& list) {
    std::vector<std::string> out;
    for (const auto& udi : list) out.push_back(udi.name);
    return out;
  };
  auto offered = buildAvailableUserDefinedList(library, shop);
  // The launch-only template is offered because templates keep their open and close steps; a test
  // made of the same step would not be listed.
  EXPECT_EQ(names(offered), (std::vector<std::string>{"Ours by id", "Ours by name", "Anywhere", "Only launches"}));
  EXPECT_EQ(offered[0].parameterNames, std::vector<std::string>{"email"});
  EXPECT_EQ(offered[0].stepSummaries, std::vector<std::string>{"Tap: Log in"});
  // Without a project the origin no longer matters and the two foreign templates appear as well.
  // The one with just reasoning and scaffold stays out, since it has no counted step.
  EXPECT_EQ(names(buildAvailableUserDefinedList(library, std::nullopt)),
            (std::vector<std::string>{"Ours by id", "Other by id", "Ours by name", "Other by name", "Anywhere",
                                      "Only launches"}));
}

TEST(AuthoringOutcomeStatus, SummarisesEachKindOfOutcome) {
  ExplorationGoal goal{.name = "Log in", .statement = "Reach the orders"};
  // Two of the four steps count: the scaffold step and the reasoning tile must not appear among
  // the bodies.
  auto test = namedTest("Log in", {scaffold(builtInCommand(core::BuiltInCommand::terminateApplication)),
                                promptStep<model::TapInteraction>("Email"), promptStep<model::TapInteraction>("", ""),
                                promptStep<model::ExplorationReasoningInteraction>("Plan")});
  struct Case {
    const char* what;
    ExplorationGoalOutcome outcome;
    std::string word;
    double percent;
    std::optional<std::string> reason;
  };
  // One row for each alternative of the outcome, with the failure alternative appearing twice for
  // its two cases. Budget and failure outcomes have no percentage of their own, so 0 is expected,
  // and a completed goal has no reason.
  const std::vector<Case> cases{
      {"complete", GoalComplete{test, "Orders show", 95}, "complete", 95, std::nullopt},
      {"partial", GoalPartial{test, "Stuck on the dialog", 40}, "partial", 40, "Stuck on the dialog"},
      {"budget", GoalBudgetExhausted{"Step budget spent"}, "budget-exhausted", 0, "Step budget spent"},
      {"no app id", AuthoringActionableFailure::missingAppIdentifier(core::TargetPlatform::android), "actionable-failure",
       0, "missing-app-identifier"},
      {"no project", AuthoringActionableFailure::noActiveProject(), "actionable-failure", 0, "no-active-project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto status = authoringOutcomeStatus(c.outcome, goal, test.get());
    EXPECT_EQ(status.goalName, "Log in");
    EXPECT_EQ(status.goalStatement, "Reach the orders");
    EXPECT_EQ(status.outcome, c.word);
    EXPECT_EQ(status.completionPercent, c.percent);
    EXPECT_EQ(status.outcomeReason, c.reason);
    // The tap without text is told by its type alone, with no trailing separator, unlike in the
    // inventory's summaries.
    EXPECT_EQ(status.authoredStepBodies, (std::vector<std::string>{"Tap: Email", "Tap"}));
  }
  // A goal may end without a test; the bodies are then simply empty.
  EXPECT_TRUE(authoringOutcomeStatus(GoalPartial{}, goal, nullptr).authoredStepBodies.empty());
}

// The committed steps the distillation hears of keep their place among all steps; where asked,
// a step without a prompt is told by its title.
TEST(DistillGoalTest, SendsTheCommittedStepsByPositionWithTheirPromptOrTitle) {
  // Counted from 0, the taps sit at 1, 3 and 5, between a scaffold step, a reasoning tile and an
  // app launch that are not sent.
  auto test = namedTest("Sign in", {scaffold(builtInCommand(core::BuiltInCommand::terminateApplication)),
                                    promptStep<model::TapInteraction>("Log in", "Tap"),
                                    promptStep<model::ExplorationReasoningInteraction>("Plan"),
                                    promptStep<model::TapInteraction>("", "Sign in"),
                                    builtInCommand(core::BuiltInCommand::openApplication),
                                    promptStep<model::TapInteraction>("", "")});
  std::vector<inference::DistillStepDTO> sent;
  // Keeps a copy of what was sent, because the argument is a reference lent for the call, and
  // answers with nothing. Each call overwrites the previous list.
  auto ask = [&](bool, const std::vector<inference::DistillStepDTO>& steps) {
    sent = steps;
    return std::optional<inference::DistillAuthoredTestResponse>();
  };
  // The last argument is left at its default here, so an empty prompt is sent empty although the
  // step has a title.
  distillGoalTest(*test, true, ask);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].prompt, "");  // as stored
  distillGoalTest(*test, true, ask, true);
  ASSERT_EQ(sent.size(), 3u);
  // These indexes come from the whole step list and start at 0, whereas the inventory's positions
  // start at 1 and skip the steps set aside.
  EXPECT_EQ(sent[0].index, 1);
  EXPECT_EQ(sent[0].prompt, "Log in");
  EXPECT_EQ(sent[1].index, 3);
  EXPECT_EQ(sent[1].prompt, "Sign in");
  EXPECT_EQ(sent[2].index, 5);
  // With neither prompt nor title there is nothing to fall back to, and the step is still sent.
  EXPECT_EQ(sent[2].prompt, "");
  EXPECT_EQ(test->toolboxItems().size(), 6u);  // no answer: the test keeps every step
}

}  // namespace
}  // namespace quarnel::exploration

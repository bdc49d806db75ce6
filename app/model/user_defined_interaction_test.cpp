/*
 * Checks the life of a user-defined interaction: reading and writing JSON, creation from a
 * template, copying, parameter scanning, expansion into a runnable test, and building templates
 * from tests or edited steps. Small helpers build the steps, and loginTemplate is the shared
 * fixture for the creation, copy, parameter and most expansion tests. Step ids are random, so the
 * tests compare them with one another instead of with fixed values. Many tests first put the
 * source into a state that differs from the expected result, so that a value merely carried over
 * would be noticed.
 */
#include "app/model/user_defined_interaction.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "base/reference_date.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::model {
namespace {

using nlohmann::json;

// Wraps any interaction type in a step with a fixed title, so that tests spell out only the
// interaction and the children.
template <class T>
ToolboxItemPtr stepWith(std::shared_ptr<T> interaction, ToolboxItems children = {}) {
  return ToolboxItem::make("STEP", std::move(interaction), std::move(children));
}

// The prompt and the until text are the two places where a tap step can hold parameters, hence
// both are arguments here.
ToolboxItemPtr tapStep(const std::string& prompt, const std::string& until = "", ToolboxItems children = {}) {
  auto tap = std::make_shared<TapInteraction>();
  tap->setPrompt(prompt);
  tap->setUntil(until);
  return stepWith(tap, std::move(children));
}

// Turns whole seconds into a date, giving tests fixed times to compare without reading the clock.
base::Date at(std::int64_t referenceSeconds) { return base::dateFromReferenceSeconds(static_cast<double>(referenceSeconds)); }

// Leaves the repeat settings unset, so an instance made from the result shows the defaults of
// false and 5.
UserDefinedTemplate makeTemplate(std::string name, ToolboxItems steps) {
  UserDefinedTemplate made;
  made.id = base::Uuid::random();
  made.name = std::move(name);
  made.toolboxItems = std::move(steps);
  return made;
}

// Spreads its parameters over a tap prompt, a scroll's until text and a nested input prompt, and
// puts "$x" in a condition operand, where the scan must not find it. The name ends in a sharp s,
// whose upper case is two letters, to exercise more than ASCII.
UserDefinedTemplate loginTemplate() {
  auto scroll = std::make_shared<ScrollInteraction>();
  scroll->setPrompt("Find the list");
  scroll->setUntil("$item shows");
  auto condition = std::make_shared<LogicalConditionInteraction>();
  condition->setLhs("$x");
  auto input = std::make_shared<InputInteraction>();
  input->setPrompt("$password");
  return makeTemplate("Checkout \u00DF", {tapStep("Type $email"), stepWith(scroll, {stepWith(condition), stepWith(input)})});
}

// Holds just an id, a type, a title and a prompt. Tests add keys to it or take one away, so a
// failure can be traced to that one key.
json minimalObject() {
  return json{{"id", "00000000-0000-4000-8000-000000000001"}, {"interactionType", "UserDefined"}, {"title", "U"}, {"prompt", "p"}};
}

TEST(UserDefinedRead, DefaultsEveryOptionalKey) {
  json stored = minimalObject();
  stored["useAISegmentation"] = true;  // not this class's key
  auto instance = UserDefinedInteraction::fromJson(stored);
  EXPECT_EQ(instance->aiSegmentationMode(), AISegmentationMode::none);
  EXPECT_FALSE(instance->originalTemplateId());
  EXPECT_FALSE(instance->originalTemplateName());
  EXPECT_TRUE(instance->embeddedItems().empty());
  EXPECT_FALSE(instance->isModified());
  EXPECT_TRUE(instance->arguments().empty());
  EXPECT_FALSE(instance->repeatUntilLastStepPasses());
  EXPECT_EQ(instance->maxRepeatIterations(), 5);

  // Writing the defaults back shows the uneven treatment of absent values: missing template id and
  // name stay out of the object, while the repeat limit is written as 5 even though it was not
  // read.
  json written = instance->toJson();
  EXPECT_FALSE(written.contains("originalTemplateId"));
  EXPECT_FALSE(written.contains("originalTemplateName"));
  EXPECT_FALSE(written.contains("useAISegmentation"));
  EXPECT_EQ(written["maxRepeatIterations"], 5);
}

TEST(UserDefinedRead, FailsOnIllTypedKeys) {
  // Each case has one value of the wrong type: text for a number, a number for the mode, a step
  // whose id is a number, and a number as an argument value.
  for (json bad : {json{{"maxRepeatIterations", "5"}}, json{{"aiSegmentationMode", 1}}, json{{"embeddedItems", {{{"id", 1}}}}},
                   json{{"arguments", {{"a", 1}}}}}) {
    SCOPED_TRACE(bad.dump());
    json stored = minimalObject();
    // Merges the bad key over a fresh minimal object, so cases do not affect one another.
    stored.update(bad);
    EXPECT_THROW(UserDefinedInteraction::fromJson(stored), core::DecodingError);
  }
  // The prompt has no default to fall back on, unlike the keys in the test above.
  json noPrompt = minimalObject();
  noPrompt.erase("prompt");
  EXPECT_THROW(UserDefinedInteraction::fromJson(noPrompt), core::DecodingError);
}

// Follows a template into an instance, then checks that the repeat limit is stored raw and clamped
// only when rounds are asked for.
TEST(UserDefinedCreation, TakesOverTheTemplateWithLinkedSteps) {
  auto source = loginTemplate();
  UserDefinedInteraction instance(source);
  // The sharp s becomes "SS" in the title, while the prompt below keeps the name as it was
  // written.
  EXPECT_EQ(instance.title(), "CHECKOUT SS");
  EXPECT_EQ(instance.prompt(), "Run 'Checkout \u00DF'");
  EXPECT_EQ(instance.originalTemplateId(), source.id);
  EXPECT_EQ(instance.originalTemplateName(), source.name);
  EXPECT_FALSE(instance.repeatUntilLastStepPasses());
  EXPECT_EQ(instance.maxRepeatIterations(), 5);
  EXPECT_FALSE(instance.isModified());
  ASSERT_EQ(instance.embeddedItems().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& step = instance.embeddedItems()[i];
    // The copy has its own id and refers back to the template step through templateStepId; the two
    // must not be mixed up.
    EXPECT_NE(step->id(), source.toolboxItems[i]->id());
    EXPECT_EQ(step->templateStepId(), source.toolboxItems[i]->id());
    EXPECT_TRUE(step->isPartOfTest());
    EXPECT_FALSE(step->isLocallyOverridden());
  }
  // Links reach below the top level: the scroll step's first child points at its own counterpart.
  EXPECT_EQ(instance.embeddedItems()[1]->children()[0]->templateStepId(), source.toolboxItems[1]->children()[0]->id());
  EXPECT_EQ(UserDefinedInteraction::makeForEditing(source)->prompt(), "Edit 'Checkout \u00DF'");

  source.repeatUntilLastStepPasses = true;
  // Zero is a given value, so it does not turn into the default of 5. It is stored as 0 and gives
  // 1 round, just as 100 below is written as 100 and gives 25.
  source.maxRepeatIterations = 0;
  UserDefinedInteraction repeating(source);
  EXPECT_TRUE(repeating.repeatUntilLastStepPasses());
  EXPECT_EQ(repeating.maxRepeatIterations(), 0);
  EXPECT_EQ(repeating.repeatRounds(), 1);
  repeating.setMaxRepeatIterations(100);
  EXPECT_EQ(repeating.toJson()["maxRepeatIterations"], 100);
  EXPECT_EQ(repeating.repeatRounds(), 25);
}

TEST(UserDefinedCopy, KeepsTemplateLinksAndTheModifiedMark) {
  UserDefinedInteraction instance(loginTemplate());
  instance.setIsModified(true);
  // Marks one step before copying, since a fresh linked step is not overridden and the mark could
  // not otherwise be seen to survive.
  instance.embeddedItems()[0]->setIsLocallyOverridden(true);
  auto copy = std::static_pointer_cast<UserDefinedInteraction>(instance.copy());
  EXPECT_NE(copy->id(), instance.id());
  EXPECT_TRUE(copy->isModified());
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(copy->embeddedItems()[i]->id(), instance.embeddedItems()[i]->id());
    EXPECT_EQ(copy->embeddedItems()[i]->templateStepId(), instance.embeddedItems()[i]->templateStepId());
  }
  EXPECT_TRUE(copy->embeddedItems()[0]->isLocallyOverridden());
}

// The input step sits under the scroll step, so finding "password" also proves that children are
// scanned.
TEST(UserDefinedParameters, ScansPromptsAndUntilTextsOnly) {
  UserDefinedInteraction instance(loginTemplate());
  // "x" stands only in a condition operand; "password" is an input step's prompt.
  EXPECT_EQ(instance.parameterNames(), (std::vector<std::string>{"email", "item", "password"}));
}

TEST(UserDefinedExpansion, CopiesStepsWithoutLinksWhenThereAreNoArguments) {
  auto source = loginTemplate();
  UserDefinedInteraction instance(source);
  // Clears the mark first, so that the true seen in the expanded test must come from the
  // expansion.
  for (const auto& step : instance.embeddedItems()) step->setPartOfTest(false);
  auto test = instance.expandedTest();
  EXPECT_EQ(test->name(), "Checkout \u00DF");
  EXPECT_EQ(test->index(), 0);
  ASSERT_EQ(test->toolboxItems().size(), 2u);
  // Goes through the flattened list so that nested steps are checked for dropped links as well.
  for (const auto& step : test->flattenedItems()) {
    EXPECT_FALSE(step->templateStepId());
    EXPECT_TRUE(step->isPartOfTest());
  }
  EXPECT_NE(test->toolboxItems()[0]->id(), instance.embeddedItems()[0]->id());
  EXPECT_FALSE(instance.embeddedItems()[0]->isPartOfTest());  // the instance is unchanged
}

TEST(UserDefinedExpansion, SubstitutesItsArgumentsIntoCopies) {
  UserDefinedInteraction instance(loginTemplate());
  instance.setArguments({{"email", "ann@example.com"}, {"item", "Milk"}});
  auto test = instance.expandedTest();
  EXPECT_EQ(test->toolboxItems()[0]->interaction()->prompt(), "Type ann@example.com");
  auto scroll = std::static_pointer_cast<ScrollInteraction>(test->toolboxItems()[1]->interaction());
  EXPECT_EQ(scroll->until(), "Milk shows");
  // The placeholder is still in the instance, because values went into copies only.
  EXPECT_EQ(instance.embeddedItems()[0]->interaction()->prompt(), "Type $email");
  // The given map stands in for both stored arguments, so "bob" wins over the stored address and
  // "item" has no value in this call.
  EXPECT_EQ(instance.expandedTest(ParameterValues{{"email", "bob"}})->toolboxItems()[0]->interaction()->prompt(), "Type bob");

  // With no template behind it, the instance has no name to pass on and the test gets the fallback
  // name.
  UserDefinedInteraction unnamed;
  EXPECT_EQ(unnamed.expandedTest()->name(), "User Defined");
}

// Both levels use a parameter called "item" with different values, so an outer value leaking
// inwards would show up as "Pick Milk" instead of "Pick Tea".
TEST(UserDefinedExpansion, KeepsANestedInstanceAsOneStepWithItsOwnArguments) {
  auto inner = std::make_shared<UserDefinedInteraction>(makeTemplate("Inner", {tapStep("Pick $item")}));
  inner->setArguments({{"item", "Tea"}});
  auto outer = makeTemplate("Outer", {tapStep("Open $item"), stepWith(inner)});
  UserDefinedInteraction instance(outer);
  instance.setArguments({{"item", "Milk"}});
  auto test = instance.expandedTest();
  EXPECT_EQ(test->toolboxItems()[0]->interaction()->prompt(), "Open Milk");
  auto nested = std::static_pointer_cast<UserDefinedInteraction>(test->toolboxItems()[1]->interaction());
  ASSERT_EQ(nested->kind(), InteractionKind::userDefined);
  // The nested instance runs with its own values when the run engine expands it in turn.
  EXPECT_EQ(nested->expandedTest()->toolboxItems()[0]->interaction()->prompt(), "Pick Tea");
  EXPECT_EQ(nested->expandedTest()->name(), "Inner");
}

// Collects ids depth first, each parent before its children, so that comparisons cover nested
// steps too.
std::vector<base::Uuid> stepIds(const ToolboxItems& steps) {
  std::vector<base::Uuid> ids;
  for (const auto& step : steps) {
    ids.push_back(step->id());
    for (const auto& id : stepIds(step->children())) ids.push_back(id);
  }
  return ids;
}

TEST(TemplateBuilders, MadeFromTestLeavesOutTopLevelScaffoldAndCopiesUnderFreshIds) {
  // Each step carries a different parameter name, which lets the extracted names tell which steps
  // were taken: "city" and "screen" come with the kept step, and "hidden" goes with the top-level
  // scaffold.
  auto nestedScaffold = tapStep("nested $city");
  nestedScaffold->isRuntimeScaffold = true;
  // The "$$5" is here to show that a doubled dollar sign yields no parameter: the expected names
  // contain no "5".
  auto kept = tapStep("Log in as $user, pay $$5", "$screen", {nestedScaffold});
  // Gives the source step a link, so that the check for a missing link on the copy means
  // something.
  kept->setTemplateStepId(base::Uuid::random());
  auto scaffold = tapStep("scaffold $hidden");
  scaffold->isRuntimeScaffold = true;
  auto test = model::Test::make(base::Uuid::random(), "Checkout", {scaffold, kept, tapStep("again $user")}, 0);

  auto made = UserDefinedTemplate::makeFromTest(*test, "Login", Color{0.1, 0.2, 0.3, 1}, at(1000));

  ASSERT_EQ(made.toolboxItems.size(), 2u);
  ASSERT_EQ(made.toolboxItems[0]->children().size(), 1u);  // nested scaffold copied like any step
  EXPECT_EQ(made.extractedParameters, (std::vector<std::string>{"city", "screen", "user"}));
  EXPECT_FALSE(made.toolboxItems[0]->templateStepId());
  EXPECT_NE(made.toolboxItems[0]->id(), kept->id());
  EXPECT_EQ(made.name, "Login");
  EXPECT_EQ(made.color, CodableColor(0.1, 0.2, 0.3, 1));
  EXPECT_EQ(made.createdAt, at(1000));
  EXPECT_EQ(made.updatedAt, at(1000));
  EXPECT_FALSE(made.sourceProjectId || made.sourceProjectName || made.repeatUntilLastStepPasses ||
               made.maxRepeatIterations);

  // A second template from the same test must share no id with the first, at any depth.
  auto again = UserDefinedTemplate::makeFromTest(*test, "Login", Color{}, at(1000));
  EXPECT_NE(again.id, made.id);
  for (const auto& id : stepIds(again.toolboxItems))
    for (const auto& other : stepIds(made.toolboxItems)) EXPECT_NE(id, other);
}

// Leaving out every step is not an error; the result is a template without steps or parameters.
TEST(TemplateBuilders, ATestOfOnlyScaffoldGivesAnEmptyTemplate) {
  auto scaffold = tapStep("$x");
  scaffold->isRuntimeScaffold = true;
  auto made =
      UserDefinedTemplate::makeFromTest(*model::Test::make(base::Uuid::random(), "T", {scaffold}, 0), "E", {}, at(0));
  EXPECT_TRUE(made.toolboxItems.empty());
  EXPECT_TRUE(made.extractedParameters.empty());
}

TEST(TemplateBuilders, MadeFromStepsKeepsLinkedIdsIdentityAndRepeatSettings) {
  // The variable may share its name with the namespace, because a name before "::" is looked up
  // only among namespaces, types and templates.
  auto base = UserDefinedTemplate::makeFromTest(*model::Test::make(base::Uuid::random(), "T", {tapStep("a")}, 0),
                                         "Base", Color{1, 0, 0, 1}, at(10));
  base.sourceProjectId = base::Uuid::random();
  base.sourceProjectName = "Shop";
  base.repeatUntilLastStepPasses = true;
  // One step linked to the template and one newly added step cover both sides of the id rule: the
  // first returns to the template step's id, the second keeps its own.
  auto linked = base.toolboxItems[0]->copyLinkedToTemplate();
  auto added = tapStep("new $q", "", {tapStep("child")});

  struct Case {
    std::optional<bool> repeat;
    std::optional<std::int64_t> rounds;
    std::optional<bool> wantRepeat;
    std::optional<std::int64_t> wantRounds;
  };
  // The first case gives nothing and keeps the base's true and unset limit. The second gives
  // false, which must replace the stored true and not be taken for a missing value.
  for (const Case& c : {Case{std::nullopt, std::nullopt, true, std::nullopt}, Case{false, 5, false, 5}}) {
    auto edited = UserDefinedTemplate::makeFromSteps({linked, added}, base, c.repeat, c.rounds, at(20));
    EXPECT_EQ(edited.repeatUntilLastStepPasses, c.wantRepeat);
    EXPECT_EQ(edited.maxRepeatIterations, c.wantRounds);
    ASSERT_EQ(edited.toolboxItems.size(), 2u);
    EXPECT_EQ(edited.toolboxItems[0]->id(), base.toolboxItems[0]->id());
    EXPECT_EQ(edited.toolboxItems[1]->id(), added->id());
    for (const auto& step : edited.toolboxItems) {
      // Steps inside a template carry no instance state, although the linked input step had a
      // template link.
      EXPECT_FALSE(step->templateStepId());
      EXPECT_FALSE(step->isPartOfTest());
      EXPECT_FALSE(step->isLocallyOverridden());
    }
    EXPECT_FALSE(edited.toolboxItems[1]->children()[0]->templateStepId());
    EXPECT_EQ(edited.extractedParameters, std::vector<std::string>{"q"});
    EXPECT_EQ(edited.id, base.id);
    EXPECT_EQ(edited.name, base.name);
    EXPECT_EQ(edited.color, base.color);
    EXPECT_EQ(edited.createdAt, base.createdAt);
    EXPECT_EQ(edited.sourceProjectId, base.sourceProjectId);
    EXPECT_EQ(edited.sourceProjectName, base.sourceProjectName);
    EXPECT_EQ(edited.updatedAt, at(20));
  }
}

}  // namespace
}  // namespace quarnel::model

#include "app/model/user_defined_interaction.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::model {
namespace {

using nlohmann::json;

template <class T>
ToolboxItemPtr stepWith(std::shared_ptr<T> interaction, ToolboxItems children = {}) {
  return ToolboxItem::make("STEP", std::move(interaction), std::move(children));
}

ToolboxItemPtr tapStep(const std::string& prompt, const std::string& until = "") {
  auto tap = std::make_shared<TapInteraction>();
  tap->setPrompt(prompt);
  tap->setUntil(until);
  return stepWith(tap);
}

UserDefinedTemplate makeTemplate(std::string name, ToolboxItems steps) {
  UserDefinedTemplate made;
  made.id = base::Uuid::random();
  made.name = std::move(name);
  made.toolboxItems = std::move(steps);
  return made;
}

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

  json written = instance->toJson();
  EXPECT_FALSE(written.contains("originalTemplateId"));
  EXPECT_FALSE(written.contains("originalTemplateName"));
  EXPECT_FALSE(written.contains("useAISegmentation"));
  EXPECT_EQ(written["maxRepeatIterations"], 5);
}

TEST(UserDefinedRead, FailsOnIllTypedKeys) {
  for (json bad : {json{{"maxRepeatIterations", "5"}}, json{{"aiSegmentationMode", 1}}, json{{"embeddedItems", {{{"id", 1}}}}},
                   json{{"arguments", {{"a", 1}}}}}) {
    SCOPED_TRACE(bad.dump());
    json stored = minimalObject();
    stored.update(bad);
    EXPECT_THROW(UserDefinedInteraction::fromJson(stored), core::DecodingError);
  }
  json noPrompt = minimalObject();
  noPrompt.erase("prompt");
  EXPECT_THROW(UserDefinedInteraction::fromJson(noPrompt), core::DecodingError);
}

TEST(UserDefinedCreation, TakesOverTheTemplateWithLinkedSteps) {
  auto source = loginTemplate();
  UserDefinedInteraction instance(source);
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
    EXPECT_NE(step->id(), source.toolboxItems[i]->id());
    EXPECT_EQ(step->templateStepId(), source.toolboxItems[i]->id());
    EXPECT_TRUE(step->isPartOfTest());
    EXPECT_FALSE(step->isLocallyOverridden());
  }
  EXPECT_EQ(instance.embeddedItems()[1]->children()[0]->templateStepId(), source.toolboxItems[1]->children()[0]->id());
  EXPECT_EQ(UserDefinedInteraction::makeForEditing(source)->prompt(), "Edit 'Checkout \u00DF'");

  source.repeatUntilLastStepPasses = true;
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

TEST(UserDefinedParameters, ScansPromptsAndUntilTextsOnly) {
  UserDefinedInteraction instance(loginTemplate());
  // "x" stands only in a condition operand; "password" is an input step's prompt.
  EXPECT_EQ(instance.parameterNames(), (std::vector<std::string>{"email", "item", "password"}));
}

TEST(UserDefinedExpansion, CopiesStepsWithoutLinksWhenThereAreNoArguments) {
  auto source = loginTemplate();
  UserDefinedInteraction instance(source);
  for (const auto& step : instance.embeddedItems()) step->setPartOfTest(false);
  auto test = instance.expandedTest();
  EXPECT_EQ(test->name(), "Checkout \u00DF");
  EXPECT_EQ(test->index(), 0);
  ASSERT_EQ(test->toolboxItems().size(), 2u);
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
  EXPECT_EQ(instance.embeddedItems()[0]->interaction()->prompt(), "Type $email");
  EXPECT_EQ(instance.expandedTest(ParameterValues{{"email", "bob"}})->toolboxItems()[0]->interaction()->prompt(), "Type bob");

  UserDefinedInteraction unnamed;
  EXPECT_EQ(unnamed.expandedTest()->name(), "User Defined");
}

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

}  // namespace
}  // namespace quarnel::model

#include "app/templates/user_defined_template.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "core/wire_errors.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::templates {
namespace {

using nlohmann::json;
using model::ToolboxItem;
using model::ToolboxItemPtr;
using model::ToolboxItems;

ToolboxItemPtr templateTapStep(const std::string& prompt, const std::string& until = "", ToolboxItems children = {}) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  tap->setUntil(until);
  return ToolboxItem::make("TAP", tap, std::move(children));
}

base::Date at(std::int64_t referenceSeconds) { return dateFromReferenceSeconds(static_cast<double>(referenceSeconds)); }

std::vector<base::Uuid> stepIds(const ToolboxItems& steps) {
  std::vector<base::Uuid> ids;
  for (const auto& step : steps) {
    ids.push_back(step->id());
    for (const auto& id : stepIds(step->children())) ids.push_back(id);
  }
  return ids;
}

TEST(TemplateRecordTest, MadeFromTestLeavesOutTopLevelScaffoldAndCopiesUnderFreshIds) {
  auto nestedScaffold = templateTapStep("nested $city");
  nestedScaffold->isRuntimeScaffold = true;
  auto kept = templateTapStep("Log in as $user, pay $$5", "$screen", {nestedScaffold});
  kept->setTemplateStepId(base::Uuid::random());
  auto scaffold = templateTapStep("scaffold $hidden");
  scaffold->isRuntimeScaffold = true;
  auto test = model::Test::make(base::Uuid::random(), "Checkout", {scaffold, kept, templateTapStep("again $user")}, 0);

  auto made = UserDefinedTemplate::makeFromTest(*test, "Login", model::Color{0.1, 0.2, 0.3, 1}, at(1000));

  ASSERT_EQ(made.toolboxItems.size(), 2u);
  ASSERT_EQ(made.toolboxItems[0]->children().size(), 1u);  // nested scaffold copied like any step
  EXPECT_EQ(made.extractedParameters, (std::vector<std::string>{"city", "screen", "user"}));
  EXPECT_FALSE(made.toolboxItems[0]->templateStepId());
  EXPECT_NE(made.toolboxItems[0]->id(), kept->id());
  EXPECT_EQ(made.name, "Login");
  EXPECT_EQ(made.color, model::CodableColor(0.1, 0.2, 0.3, 1));
  EXPECT_EQ(made.createdAt, at(1000));
  EXPECT_EQ(made.updatedAt, at(1000));
  EXPECT_FALSE(made.sourceProjectId || made.sourceProjectName || made.repeatUntilLastStepPasses ||
               made.maxRepeatIterations);

  auto again = UserDefinedTemplate::makeFromTest(*test, "Login", model::Color{}, at(1000));
  EXPECT_NE(again.id, made.id);
  for (const auto& id : stepIds(again.toolboxItems))
    for (const auto& other : stepIds(made.toolboxItems)) EXPECT_NE(id, other);
}

TEST(TemplateRecordTest, ATestOfOnlyScaffoldGivesAnEmptyTemplate) {
  auto scaffold = templateTapStep("$x");
  scaffold->isRuntimeScaffold = true;
  auto made =
      UserDefinedTemplate::makeFromTest(*model::Test::make(base::Uuid::random(), "T", {scaffold}, 0), "E", {}, at(0));
  EXPECT_TRUE(made.toolboxItems.empty());
  EXPECT_TRUE(made.extractedParameters.empty());
}

TEST(TemplateRecordTest, MadeFromStepsKeepsLinkedIdsIdentityAndRepeatSettings) {
  auto base = UserDefinedTemplate::makeFromTest(*model::Test::make(base::Uuid::random(), "T", {templateTapStep("a")}, 0),
                                                "Base", model::Color{1, 0, 0, 1}, at(10));
  base.sourceProjectId = base::Uuid::random();
  base.sourceProjectName = "Shop";
  base.repeatUntilLastStepPasses = true;
  auto linked = base.toolboxItems[0]->copyLinkedToTemplate();
  auto added = templateTapStep("new $q", "", {templateTapStep("child")});

  struct Case {
    std::optional<bool> repeat;
    std::optional<std::int64_t> rounds;
    std::optional<bool> wantRepeat;
    std::optional<std::int64_t> wantRounds;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt, true, std::nullopt}, Case{false, 5, false, 5}}) {
    auto edited = UserDefinedTemplate::makeFromSteps({linked, added}, base, c.repeat, c.rounds, at(20));
    EXPECT_EQ(edited.repeatUntilLastStepPasses, c.wantRepeat);
    EXPECT_EQ(edited.maxRepeatIterations, c.wantRounds);
    ASSERT_EQ(edited.toolboxItems.size(), 2u);
    EXPECT_EQ(edited.toolboxItems[0]->id(), base.toolboxItems[0]->id());
    EXPECT_EQ(edited.toolboxItems[1]->id(), added->id());
    for (const auto& step : edited.toolboxItems) {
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

UserDefinedTemplate goldenTemplate() {
  auto step = templateTapStep("Type $email");
  step->setId(*base::Uuid::parse("11111111-2222-3333-4444-555555555555"));
  step->interaction()->setId(*base::Uuid::parse("66666666-7777-8888-9999-000000000000"));
  UserDefinedTemplate record;
  record.id = *base::Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
  record.name = "Sign in";
  record.toolboxItems = {step};
  record.extractedParameters = {"email"};
  record.color = model::CodableColor(0.25, 0.5, 0.75, 1);
  record.createdAt = dateFromReferenceSeconds(787305600.5);
  record.updatedAt = dateFromReferenceSeconds(787305660.25);
  return record;
}

TEST(TemplateRecordTest, StoredBytesMatchTheGoldenFileAndReadBack) {
  auto record = goldenTemplate();
  std::string golden = testing::readSourceFile("app/templates/testdata/template.json");
  while (!golden.empty() && golden.back() == '\n') golden.pop_back();
  EXPECT_EQ(encodeTemplate(record), golden);

  auto read = decodeTemplate(golden);
  EXPECT_EQ(encodeTemplate(read), golden);
  EXPECT_EQ(read.createdAt, record.createdAt);
  EXPECT_EQ(read.updatedAt, record.updatedAt);
  EXPECT_EQ(json::parse(golden).size(), 7u);  // absent optionals are left out, never null
}

TEST(TemplateRecordTest, OptionalKeysAreWrittenOnlyWhenPresentAndNullReadsAsAbsent) {
  auto record = goldenTemplate();
  record.sourceProjectId = base::Uuid::random();
  record.sourceProjectName = "Shop";
  record.repeatUntilLastStepPasses = false;
  record.maxRepeatIterations = 7;
  auto stored = templateToJson(record);
  EXPECT_EQ(stored.size(), 11u);
  auto read = templateFromJson(stored);
  EXPECT_EQ(read.sourceProjectId, record.sourceProjectId);
  EXPECT_EQ(read.maxRepeatIterations, 7);

  stored["maxRepeatIterations"] = nullptr;
  stored["sourceProjectName"] = nullptr;
  stored["somethingElse"] = 3;
  read = templateFromJson(stored);
  EXPECT_FALSE(read.maxRepeatIterations);
  EXPECT_FALSE(read.sourceProjectName);
}

TEST(TemplateRecordTest, UnreadableDocumentsFailAsAWhole) {
  auto stored = templateToJson(goldenTemplate());
  for (const char* key : {"id", "name", "toolboxItems", "extractedParameters", "color", "createdAt", "updatedAt"}) {
    auto missing = stored;
    missing.erase(key);
    EXPECT_THROW(templateFromJson(missing), core::DecodingError) << key;
  }
  std::vector<std::pair<std::string, json>> wrong = {
      {"id", "not-a-uuid"}, {"createdAt", "2024-01-01T00:00:00Z"}, {"color", json{{"red", 1}}},
      {"maxRepeatIterations", "five"}, {"toolboxItems", json::array({json{{"interactionType", "Nope"}}})}};
  for (const auto& [key, value] : wrong) {
    auto bad = stored;
    bad[key] = value;
    EXPECT_THROW(templateFromJson(bad), core::DecodingError) << key;
  }
  EXPECT_THROW(decodeTemplate("{truncated"), core::DecodingError);
}

}  // namespace
}  // namespace quarnel::templates

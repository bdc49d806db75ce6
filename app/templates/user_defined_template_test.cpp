/*
 * Checks the stored form of a user-defined template: its exact bytes against a golden file, its
 * optional keys when present, null or unknown, and the documents that must be refused. One fixed
 * record feeds all three tests. It is encoded to bytes or to a JSON object, and the later tests
 * alter that object key by key before reading it back.
 */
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

// Every value is fixed because the golden file pins the exact bytes; a random step or interaction
// id would change them on each run. The dates end in .5 and .25, fractions that binary floating
// point holds exactly, so they can be compared for equality after the trip through text.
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
  // The file may end in newlines, which the encoder does not write, so they are stripped before
  // comparing.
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
  // Seven required keys plus the four optionals set above. The false in repeatUntilLastStepPasses
  // counts as present and is written.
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
  // Each turn removes one required key from a fresh copy, so that key is the only possible cause
  // of the refusal.
  for (const char* key : {"id", "name", "toolboxItems", "extractedParameters", "color", "createdAt", "updatedAt"}) {
    auto missing = stored;
    missing.erase(key);
    EXPECT_THROW(templateFromJson(missing), core::DecodingError) << key;
  }
  // maxRepeatIterations may be missing, yet a value of the wrong type still fails the whole read.
  // createdAt takes a number, not ISO text, and a single unknown interactionType refuses the
  // entire template.
  std::vector<std::pair<std::string, json>> wrong = {
      {"id", "not-a-uuid"}, {"createdAt", "2024-01-01T00:00:00Z"}, {"color", json{{"red", 1}}},
      {"maxRepeatIterations", "five"}, {"toolboxItems", json::array({json{{"interactionType", "Nope"}}})}};
  for (const auto& [key, value] : wrong) {
    auto bad = stored;
    bad[key] = value;
    EXPECT_THROW(templateFromJson(bad), core::DecodingError) << key;
  }
  // Malformed JSON must surface as the same error type as a bad value, so callers need only one
  // handler.
  EXPECT_THROW(decodeTemplate("{truncated"), core::DecodingError);
}

}  // namespace
}  // namespace quarnel::templates

/*
 * Pins down the JSON form of findings and results, and how a finding behaves as an exception. Most
 * tests go through AgentWire text rather than comparing JSON objects, so they hold the exact bytes
 * other programs read. Writing is compared with literal text or a stored file, reading is tried
 * with both good and faulty documents, and round trips join the two.
 */
#include "core/validation_issue.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent_wire.hpp"
#include "core/wire_errors.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using Severity = ValidationIssue::Severity;
using Code = ValidationIssue::Code;

// Drops the one line break that ends the stored file, because the encoded text it is compared with
// has none.
std::string golden(const std::string& name) {
  auto text = testing::readSourceFile("core/testdata/" + name);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(ValidationIssueJson, WritesTheSuggestionOnlyWhenThereIsOne) {
  struct Case { const char* name; std::optional<AnyCodable> suggestion; const char* want; };
  // The expected members stand in alphabetical order, not in the order toJson puts them. The first
  // and last cases differ only in that an absent suggestion leaves the key out, while one holding
  // null writes it.
  for (const auto& [name, suggestion, want] : std::vector<Case>{
           {"none", std::nullopt,
            R"({"code":"missingTests","message":"Add a test.","path":"tests","severity":"error"})"},
           {"string", AnyCodable("fullTest"),
            R"({"code":"missingTests","message":"Add a test.","path":"tests","severity":"error","suggestion":"fullTest"})"},
           {"object", AnyCodable(AnyCodable::Map{{"command", std::string("openApplication")}, {"n", std::int64_t{2}}}),
            R"({"code":"missingTests","message":"Add a test.","path":"tests","severity":"error","suggestion":{"command":"openApplication","n":2}})"},
           {"null value", AnyCodable(nullptr),
            R"({"code":"missingTests","message":"Add a test.","path":"tests","severity":"error","suggestion":null})"}}) {
    SCOPED_TRACE(name);
    ValidationIssue issue(Severity::error, Code::missingTests, "tests", "Add a test.", suggestion);
    EXPECT_EQ(AgentWire::encode(issue.toJson()), want);
  }
}

// Both texts must give an empty optional, not a suggestion that holds null; a caller testing for a
// suggestion would otherwise find one.
TEST(ValidationIssueJson, ReadsMissingOrNullSuggestionAsNone) {
  for (const char* text : {R"({"severity":"warning","code":"duplicateTestIndex","path":"tests[1]","message":"m"})",
                           R"({"severity":"warning","code":"duplicateTestIndex","path":"tests[1]","message":"m","suggestion":null})"}) {
    SCOPED_TRACE(text);
    auto issue = ValidationIssue::fromJson(AgentWire::decode(text));
    EXPECT_EQ(issue.severity(), Severity::warning);
    EXPECT_EQ(issue.code(), Code::duplicateTestIndex);
    EXPECT_EQ(issue.path(), "tests[1]");
    EXPECT_EQ(issue.message(), "m");
    EXPECT_FALSE(issue.suggestion());
  }
}

TEST(ValidationIssueJson, RefusesUnknownNamesMissingMembersAndWrongKinds) {
  // Names are matched with their exact case. After the misspelt names, each required member is
  // left out in turn, then come null and numbers where strings belong, and last a list holding the
  // right values without keys.
  for (const char* text : {
           R"({"severity":"Error","code":"missingTests","path":"p","message":"m"})",
           R"({"severity":"WARNING","code":"missingTests","path":"p","message":"m"})",
           R"({"severity":"error","code":"MissingTests","path":"p","message":"m"})",
           R"({"severity":"error","code":"missingtests","path":"p","message":"m"})",
           R"({"code":"missingTests","path":"p","message":"m"})",
           R"({"severity":"error","path":"p","message":"m"})",
           R"({"severity":"error","code":"missingTests","message":"m"})",
           R"({"severity":"error","code":"missingTests","path":"p"})",
           R"({"severity":"error","code":"missingTests","path":null,"message":"m"})",
           R"({"severity":"error","code":"missingTests","path":3,"message":"m"})",
           R"({"severity":1,"code":"missingTests","path":"p","message":"m"})",
           R"(["error","missingTests","p","m"])"}) {
    SCOPED_TRACE(text);
    // Decoding happens inside the same expression, so each text has to stay valid JSON; otherwise
    // the throw could come from the parser and prove nothing about fromJson.
    EXPECT_THROW(ValidationIssue::fromJson(AgentWire::decode(text)), DecodingError);
  }
}

TEST(ValidationIssueJson, RoundTripsEveryCodeAndSeverity) {
  // A fixed count, so that adding or removing a code fails here until the number is changed
  // deliberately. With two severities the loops below cover 38 pairs.
  ASSERT_EQ(allCases<Code>().size(), 19u);
  for (auto severity : allCases<Severity>()) {
    for (auto code : allCases<Code>()) {
      SCOPED_TRACE(std::string(rawValue(code)));
      ValidationIssue issue(severity, code, "tests[0].interactions[4].parameters.command", "m");
      // Goes all the way to text and back, which proves that each code's written name is one the
      // reader accepts.
      auto back = ValidationIssue::fromJson(AgentWire::decode(AgentWire::encode(issue.toJson())));
      EXPECT_EQ(back.severity(), severity);
      EXPECT_EQ(back.code(), code);
      EXPECT_EQ(back.path(), issue.path());
    }
  }
}

TEST(ValidationIssue, IsAnErrorWhoseDescriptionIsItsMessage) {
  try {
    // Thrown as the derived type and caught as the base, the way a general error handler would
    // meet it.
    throw ValidationIssue(Severity::error, Code::missingRequiredField, "projectName", "Give the project's name.");
  } catch (const Error& error) {
    EXPECT_STREQ(error.description(), "Give the project's name.");
    // The cast succeeds only because the handler catches by reference. Caught by value, the issue
    // would be cut down to its base part, and its code and path would be lost.
    auto* issue = dynamic_cast<const ValidationIssue*>(&error);
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->code(), Code::missingRequiredField);
  }
}

TEST(ValidationResult, DerivesErrorsInOrderAndNeverWritesThem) {
  // One error between two warnings: errors() has to skip the first issue and not merely take the
  // front of the list.
  ValidationResult result{{
      ValidationIssue(Severity::warning, Code::platformFieldMismatch, "androidProjectPath",
                      "Android fields are ignored for an iOS target."),
      ValidationIssue(Severity::error, Code::invalidEnumValue, "tests[0].selfHealingMode",
                      "Use \"off\" or \"fullTest\" (see docs/healing).", AnyCodable("fullTest")),
      ValidationIssue(Severity::warning, Code::invalidConditionalStructure, "tests[0].interactions[3].children[1]",
                      "Branching without self-healing rarely helps."),
  }};
  EXPECT_TRUE(result.hasErrors());
  // Stops the test unless there is exactly one error, since the next line indexes the list.
  ASSERT_EQ(result.errors().size(), 1u);
  EXPECT_EQ(result.errors()[0].path(), "tests[0].selfHealingMode");

  auto text = AgentWire::encode(result.toJson());
  EXPECT_EQ(text, golden("validation_result.json"));
  // The derived values must not appear as members. The quotes in the next search limit it to the
  // exact word, so the severity "error" does not match.
  EXPECT_EQ(text.find("hasErrors"), std::string::npos);
  EXPECT_EQ(text.find("\"errors\""), std::string::npos);

  auto back = ValidationResult::fromJson(AgentWire::decode(text));
  ASSERT_EQ(back.issues.size(), 3u);
  // Comparing the text again covers all members of all three issues, including the suggestion that
  // only one of them has.
  EXPECT_EQ(AgentWire::encode(back.toJson()), text);
}

TEST(ValidationResult, WithoutIssuesOrWithOnlyWarningsHasNoErrors) {
  ValidationResult empty;
  EXPECT_FALSE(empty.hasErrors());
  // An empty list is still written, because reading requires the member.
  EXPECT_EQ(AgentWire::encode(empty.toJson()), R"({"issues":[]})");

  ValidationResult warnings{{ValidationIssue(Severity::warning, Code::duplicateTestIndex, "tests[1]", "m")}};
  EXPECT_FALSE(warnings.hasErrors());
  EXPECT_TRUE(warnings.errors().empty());
}

TEST(ValidationResult, RequiresIssues) {
  EXPECT_THROW(ValidationResult::fromJson(AgentWire::decode("{}")), DecodingError);
  EXPECT_THROW(ValidationResult::fromJson(AgentWire::decode(R"({"issues":null})")), DecodingError);
  // A faulty issue makes the whole result unreadable; it is not skipped, which could hide an
  // error.
  EXPECT_THROW(ValidationResult::fromJson(AgentWire::decode(R"({"issues":[{"severity":"error"}]})")), DecodingError);
  // A hasErrors member in the input is ignored, even where it contradicts the empty list.
  EXPECT_EQ(ValidationResult::fromJson(AgentWire::decode(R"({"issues":[],"hasErrors":true})")).issues.size(), 0u);
}

}  // namespace
}  // namespace quarnel::core

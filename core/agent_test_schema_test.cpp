/*
 * Pins the format of agent-authored test files from both sides: the exact bytes written, and what
 * the reader accepts or refuses. One rich record is compared with a stored golden file, while the
 * reading tests start from a minimal valid text and change single values in it. The rest covers
 * file naming, shortening and writing to disk, inside a temporary home so that the real imports
 * folder is left alone.
 */
#include "core/agent_test_schema.hpp"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "core/agent_paths.hpp"
#include "core/wire_errors.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;
using Interaction = AgentTestSchema::AgentInteraction;
using AgentTest = AgentTestSchema::AgentTest;

// A file with a bit of everything: slashes in paths, a date with a fraction of a second that
// must not be written, whole and fractional doubles, nested free-form parameters, a branch
// with a nested branch, and optional fields both present and absent.
AgentTestSchema representativeFile() {
  // The golden file holds the exact bytes of this record, so a value changed here must be changed
  // there too. Fields left out, such as iosProjectPath, must not appear in the output at all.
  return AgentTestSchema{
      .version = "1.0",
      .projectName = "Shop/App",
      .targetPlatform = "android",
      .androidProjectPath = "/home/dev/shop-android",
      .applicationId = "com.example.shop",
      .createdAt = base::Date{sys_days{2026y / 3 / 4} + 5h + 6min + 7s + 890ms},
      .tests = {AgentTest{
          .name = "Checkout",
          .description = "Buys one item via https://shop.example/cart",
          .index = 3,
          .interactions =
              {
                  Interaction{.type = "builtIn",
                              .description = "",
                              .parameters = std::map<std::string, AnyCodable>{
                                  {"command", AnyCodable("terminateApplication")}}},
                  Interaction{.type = "visualAssert",
                              .description = "Is the 'Cart' tab shown?",
                              .memoryEnabled = false,
                              .children = std::vector<Interaction>{Interaction{
                                  .type = "runTest",
                                  .description = "",
                                  .children = std::vector<Interaction>{Interaction{.type = "delay",
                                                                                   .description = "",
                                                                                   .previousStepCondition =
                                                                                       "previousSucceeded"}},
                                  .previousStepCondition = "previousFailed",
                                  .referencedTestId = "6f1c2a4e-9b1d-4c53-8e2f-0a7b3c5d9e11",
                                  .referencedTestName = "Sign in",
                                  .arguments = std::map<std::string, std::string>{{"user", "a/b"}}}}},
                  Interaction{.type = "delay",
                              .title = "Pause",
                              .description = "wait a bit",
                              .parameters =
                                  std::map<std::string, AnyCodable>{
                                      {"seconds", AnyCodable(2.0)},
                                      {"jitter", AnyCodable(0.25)},
                                      {"notes",
                                       AnyCodable(AnyCodable::List{std::int64_t{1}, std::string("x/y"), nullptr,
                                                                   AnyCodable::Map{{"ok", true}}})}},
                              .aiSegmentationMode = "forceFresh"},
                  Interaction{.type = "reuseSteps",
                              .description = "",
                              .referencedTestId = "0d9e8f7a-1b2c-4d3e-8f4a-5b6c7d8e9f00",
                              .fromStep = 0,
                              .toStep = 4,
                              .visualCheckpoint = true},
                  Interaction{.type = "userDefined", .description = "", .udiName = "Log in"},
              },
          .parameterValues = std::map<std::string, std::string>{{"item", "Mug 1/2"}},
          .selfHealingMode = "fullTest"}},
      .autoRun = true,
      .buildFirst = false,
      .requestId = "3b0f6d2e-7c41-4a8e-9d5b-1f2e3a4b5c6d",
      .suiteName = "Agent",
      .clientName = "example-agent",
  };
}

// Holds each required key and no optional one, so removing any single key must make it unreadable.
// It is compact on purpose of contrast with the written layout: reading does not depend on
// whitespace.
std::string minimalText() {
  return R"({"version":"1.0","projectName":"P","createdAt":"2026-01-02T03:04:05Z",)"
         R"("tests":[{"name":"T","index":0,"interactions":[{"type":"tap","description":"Tap 'OK'"}]}]})";
}

TEST(AgentTestFile, WritesPrettySortedBytesWithPlainSlashesAndWholeSecondDates) {
  // Comparing whole texts catches changes in key order, indentation, slash escaping and number
  // format that a comparison of parsed values would miss.
  EXPECT_EQ(representativeFile().encoded(), testing::readSourceFile("core/testdata/agent_test_file.json"));
}

TEST(AgentTestFile, ReadsItsOwnBytesBackUnchanged) {
  auto golden = testing::readSourceFile("core/testdata/agent_test_file.json");
  auto file = AgentTestSchema::decode(golden);
  // Decoding and encoding again must reproduce the bytes, which shows that no field is dropped in
  // either direction.
  EXPECT_EQ(file.encoded(), golden);
  // The record was built with 7.890 seconds; the written text holds only whole seconds, so 7 comes
  // back.
  EXPECT_EQ(file.createdAt, base::Date{sys_days{2026y / 3 / 4} + 5h + 6min + 7s});
  EXPECT_EQ(file.buildFirst, false);  // false is kept, distinct from absent
  EXPECT_EQ(file.iosProjectPath, std::nullopt);
  // The at() and value() calls throw when something is missing, so a lost branch fails the test
  // instead of reading invalid memory.
  const auto& branch = file.tests.at(0).interactions.at(1).children.value().at(0);
  EXPECT_EQ(branch.children.value().at(0).type, "delay");  // a branch inside a branch reads
  const auto& delay = file.tests.at(0).interactions.at(2);
  EXPECT_EQ(delay.title, "Pause");
  // A whole double comes back as the integer it is written as.
  EXPECT_EQ(*delay.parameters->at("seconds").as<std::int64_t>(), 2);
  // 0.25 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(*delay.parameters->at("jitter").as<double>(), 0.25);
}

TEST(AgentTestFile, WritesExactlyTheRequiredKeysWhenNothingOptionalIsSet) {
  auto file = AgentTestSchema::decode(minimalText());
  // The expected text spells out the two-space indent, the space before each colon and the missing
  // newline at the end.
  EXPECT_EQ(file.encoded(),
            "{\n"
            "  \"createdAt\" : \"2026-01-02T03:04:05Z\",\n"
            "  \"projectName\" : \"P\",\n"
            "  \"tests\" : [\n"
            "    {\n"
            "      \"index\" : 0,\n"
            "      \"interactions\" : [\n"
            "        {\n"
            "          \"description\" : \"Tap 'OK'\",\n"
            "          \"type\" : \"tap\"\n"
            "        }\n"
            "      ],\n"
            "      \"name\" : \"T\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\" : \"1.0\"\n"
            "}");
  // Empty required values are still written.
  AgentTestSchema empty{.createdAt = base::Date{sys_days{2026y / 1 / 2}}};
  // Parsed values are compared here, so layout plays no part. An absent optional written as null
  // would still make the objects unequal.
  EXPECT_EQ(empty.toJson(), nlohmann::json::parse(R"({"createdAt":"2026-01-02T00:00:00Z","projectName":"",)"
                                                  R"("tests":[],"version":""})"));
}

// Replaces the value at `pointer` in the minimal file (or removes it when `value` is absent).
std::string minimalWith(const std::string& pointer, std::optional<nlohmann::json> value) {
  // Parsing afresh on each call keeps one case's change out of the next.
  auto json = nlohmann::json::parse(minimalText());
  nlohmann::json::json_pointer at(pointer);
  // Assigning through the pointer also adds a key that is not there yet, such as "/autoRun".
  // Removal goes through the parent: for "/tests/0/index" it erases "index" from the object at
  // "/tests/0", so the last part must be an object key. An absent value removes the key, whereas
  // J(nullptr) stores a JSON null.
  if (value) json[at] = *value;
  else json[at.parent_pointer()].erase(at.back());
  return json.dump();
}

TEST(AgentTestFile, RefusesTheWholeFileOnAnyMissingKeyWrongKindOrBadDate) {
  using J = nlohmann::json;
  struct Case {
    const char* what;
    std::string text;
  };
  // Each edited case differs from a readable file in one place, so a refusal can only come from
  // that place. Some are near misses: 2.5 is refused as an index though 2.0 is accepted, and
  // 1767323045 is the right instant in seconds but not a date string. J{{"user", 1}} builds an
  // object, because its only element is a pair that starts with a string.
  std::vector<Case> cases{
      {"step without description", minimalWith("/tests/0/interactions/0/description", std::nullopt)},
      {"null description", minimalWith("/tests/0/interactions/0/description", J(nullptr))},
      {"missing index", minimalWith("/tests/0/index", std::nullopt)},
      {"fractional index", minimalWith("/tests/0/index", J(2.5))},
      {"missing tests", minimalWith("/tests", std::nullopt)},
      {"null version", minimalWith("/version", J(nullptr))},
      {"number for a string", minimalWith("/projectName", J(7))},
      {"string for a boolean", minimalWith("/autoRun", J("true"))},
      {"number for a boolean", minimalWith("/tests/0/interactions/0/memoryEnabled", J(1))},
      {"fractional step bound", minimalWith("/tests/0/interactions/0/fromStep", J(1.5))},
      {"number in the arguments", minimalWith("/tests/0/interactions/0/arguments", J{{"user", 1}})},
      {"child that is not an object", minimalWith("/tests/0/interactions/0/children", J::array({"tap"}))},
      {"date with a fraction", minimalWith("/createdAt", J("2026-01-02T03:04:05.250Z"))},
      {"date without a zone", minimalWith("/createdAt", J("2026-01-02T03:04:05"))},
      {"date as a number", minimalWith("/createdAt", J(1767323045))},
      {"date beyond what a date holds", minimalWith("/createdAt", J("9999-12-31T23:59:59Z"))},
      {"not an object", "[]"},
      {"malformed text", "{\"version\":"},
  };
  testing::TemporaryHome home;
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    // The same text goes through both entry points: decode throws, while read turns the fault into
    // an empty result.
    EXPECT_THROW(AgentTestSchema::decode(text), DecodingError);
    auto path = home.root() / "case.quarnel.json";
    // All cases share one path, so the old content has to be truncated. The temporary stream is
    // closed at the end of this statement, before read opens the file.
    std::ofstream(path, std::ios::trunc) << text;
    EXPECT_EQ(AgentTestSchema::read(path).has_value(), false);
  }
  // A missing file gives the same empty result as an unreadable one.
  EXPECT_FALSE(AgentTestSchema::read(home.root() / "missing.quarnel.json").has_value());
}

TEST(AgentTestFile, ReadsAbsentAndNullOptionalsAsAbsentAndIgnoresUnknownKeys) {
  using J = nlohmann::json;
  auto file = AgentTestSchema::decode(minimalWith("/autoRun", J(nullptr)));
  EXPECT_EQ(file.autoRun, std::nullopt);
  EXPECT_EQ(file.buildFirst, std::nullopt);
  // An explicit false must survive, since buildFirst treats an absent value like true.
  EXPECT_EQ(AgentTestSchema::decode(minimalWith("/buildFirst", J(false))).buildFirst, false);

  // One unknown key goes inside a step and another at the top level, to cover both depths. Equal
  // encodings show that they are ignored and also not carried into the output.
  auto withUnknown = nlohmann::json::parse(minimalWith("/tests/0/interactions/0/shape", J("round")));
  withUnknown["extra"] = J{{"nested", 1}};
  EXPECT_EQ(AgentTestSchema::decode(withUnknown.dump()).encoded(), AgentTestSchema::decode(minimalText()).encoded());

  // A whole number written with a zero fraction is still an integer; enumerated settings are
  // free strings here, checked only by the validator.
  EXPECT_EQ(AgentTestSchema::decode(minimalWith("/tests/0/index", J(2.0))).tests[0].index, 2);
  EXPECT_EQ(AgentTestSchema::decode(minimalWith("/tests/0/interactions/0/type", J("Swipe!"))).tests[0].interactions[0].type,
            "Swipe!");
  // 05:04:05 at two hours ahead of UTC is 03:04:05 UTC; the offset is applied, not kept.
  EXPECT_EQ(AgentTestSchema::decode(minimalWith("/createdAt", J("2026-01-02T05:04:05+02:00"))).createdAt,
            base::Date{sys_days{2026y / 1 / 2} + 3h + 4min + 5s});
}

TEST(AgentTestFile, NamesTheFileAfterProjectTestAndRequest) {
  testing::TemporaryHome home;
  struct Case {
    const char* project;
    std::vector<std::string> tests;
    std::optional<std::string> requestId;
    const char* want;
  };
  // In the first row "Login!" becomes "Login-", and the joining dash follows, hence the double
  // dash before the id. In the third, the four-byte emoji and the full stop give one dash each,
  // and the joiner makes three. In the last, two stray bytes and the joiner make the three dashes
  // after "a".
  for (const auto& c : std::vector<Case>{
           {"My App/iOS", {"Login!"}, "abc-123", "My-App-iOS-Login--abc-123.quarnel.json"},
           {"snake_case-ok", {"a_b-c", "second"}, "R", "snake_case-ok-a_b-c-R.quarnel.json"},
           // Letters, combining marks and digits of any script stay; one "-" per scalar otherwise.
           {"Cafe\xCC\x81 \xE7\x99\xBB\xE5\xBD\x95", {"\xD9\xA3 step\xF0\x9F\x98\x80."}, "r",
            "Cafe\xCC\x81-\xE7\x99\xBB\xE5\xBD\x95-\xD9\xA3-step---r.quarnel.json"},
           {"P", {}, "r", "P-test-r.quarnel.json"},
           {"P", {"T"}, std::nullopt, "P-T-1767323045678.quarnel.json"},
           // A request id cannot lead the file out of its folder.
           {"P", {"T"}, "../../etc/x", "P-T-..-..-etc-x.quarnel.json"},
           // Not UTF-8: each stray byte counts as one character.
           {"a\xFF\xFE", {"T"}, "r", "a---T-r.quarnel.json"},
       }) {
    SCOPED_TRACE(c.want);
    AgentTestSchema file{.projectName = c.project, .requestId = c.requestId};
    for (const auto& name : c.tests) file.tests.push_back(AgentTest{.name = name});
    // A fixed time makes the row without a request id predictable: this instant is 1767323045678
    // milliseconds after 1970.
    auto now = base::Date{sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 678ms};
    EXPECT_EQ(file.fileName(now), c.want);
    // If a separator survived in the name, the parent would be a deeper or different folder.
    EXPECT_EQ(file.fileLocation(now).parent_path(), AgentPaths::agentImportsDirectory());
  }
}

TEST(AgentTestFile, LongNamesAreCutAtACharacterAndTheFileIsWritten) {
  testing::TemporaryHome home;
  std::string cjk;
  for (int i = 0; i < 60; ++i) cjk += "\xE7\x99\xBB";  // 60 characters, 180 bytes
  // 36 bytes, which leaves 255 - 13 - 2 - 36 = 204 for the project and test names together.
  const std::string id = "aaaaaaaa-1111-4222-8333-444455556666";
  struct Case {
    std::string project;
    std::string test;
  };
  // The first pair needs 184 bytes and stays whole. The second needs 360, so each name is cut to
  // 102 bytes, or 34 characters. In the third the one-byte test name is kept and the project
  // shrinks from 300 to 203 bytes. The last two both end at exactly 255.
  for (const auto& c : std::vector<Case>{{"Shop", cjk}, {cjk, cjk}, {std::string(300, 'p'), "T"}}) {
    AgentTestSchema file{.projectName = c.project, .requestId = id};
    file.tests.push_back(AgentTest{.name = c.test});
    auto name = file.fileName();
    EXPECT_LE(name.size(), 255u);
    // A cut inside one of the three-byte characters would leave invalid UTF-8.
    EXPECT_TRUE(base::isValidUtf8(name)) << name;
    // The id and the ending must come through whole, whatever happens to the names before them.
    EXPECT_TRUE(name.ends_with("-" + id + ".quarnel.json")) << name;
    auto path = file.write();  // "File name too long" before
    EXPECT_TRUE(AgentTestSchema::read(path).has_value());
  }
  // A name that fits is not touched.
  AgentTestSchema fits{.projectName = "Shop", .requestId = id};
  fits.tests.push_back(AgentTest{.name = cjk});
  // 4 + 180 bytes are within the 204 available, and the full name has 235.
  EXPECT_EQ(fits.fileName(), "Shop-" + cjk + "-" + id + ".quarnel.json");
}

TEST(AgentTestFile, WritesIntoTheImportsFolderAtomically) {
  testing::TemporaryHome home;
  auto file = representativeFile();
  auto path = file.write();
  // The name can be computed again after the write only because the record has a request id;
  // otherwise the clock would be part of it.
  EXPECT_EQ(path, AgentPaths::agentImportsDirectory() / file.fileName());
  auto read = AgentTestSchema::read(path);
  ASSERT_TRUE(read.has_value());
  // Reading the file from disk and encoding it again shows that the bytes survived the trip.
  EXPECT_EQ(read->encoded(), testing::readSourceFile("core/testdata/agent_test_file.json"));
  // Only the file itself is left: no temporary beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(AgentPaths::agentImportsDirectory()), {}), 1);
}

TEST(AgentTestFile, AFileThatCannotBeEncodedIsNotWritten) {
  testing::TemporaryHome home;
  // The two values fail for different reasons: a date is a kind that JSON cannot carry, while NaN
  // is a double without a JSON form.
  for (auto bad : {AnyCodable(base::Date{}), AnyCodable(std::nan(""))}) {
    // A fresh record each round keeps the first bad value from causing the second failure.
    auto file = representativeFile();
    (*file.tests[0].interactions[0].parameters)["bad"] = bad;
    EXPECT_THROW(file.encoded(), EncodingError);
    EXPECT_THROW(file.write(), EncodingError);
  }
  // The folder's absence proves the order inside write: encoding fails before the folder is
  // created. Ensuring the folder first would break this check.
  EXPECT_FALSE(std::filesystem::exists(AgentPaths::agentImportsDirectory()));
}

}  // namespace
}  // namespace quarnel::core

/*
 * Pins down the stored form of cost records: the exact texts, the keys that may be missing, and
 * the path and message of a decoding fault. The fault tests start from a valid record, damage its
 * JSON or encoded text in one place and expect the decoder to refuse it, so a failure points to a
 * single rule. The remaining tests check the credit sums and the usage that stands for a nested
 * run.
 */
#include "app/costs/cost_records.hpp"

#include <functional>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/history/testing/history_fixtures.hpp"
#include "app/inference/usage_coding.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::costs {
namespace {

using history::testing::uuidNumber;

// n sets both the id and the seconds offset, so usage(1, ...) and usage(2, ...) differ by id and
// by one second, the same on every test run. The other fields hold valid values, which lets a test
// spoil one of them and know what caused the error.
AITokenUsage usage(std::uint8_t n, std::optional<double> credits) {
  AITokenUsage u;
  u.id = uuidNumber(n);
  u.timestamp = base::dateFromUnixSeconds(1'780'000'000 + n);
  u.model = "backend-credits";
  u.provider = CostAIProvider::claude;
  u.requestType = AIRequestType::multimodalCompletion;
  u.promptType = "itemIdentification";
  u.actualCreditsUsed = credits;
  return u;
}

TEST(CostRecords, AUsageWithoutPromptTypeOrCreditsLeavesBothKeysOutAndReadsThemBackAbsent) {
  auto bare = usage(1, std::nullopt);
  // The helper fills in a prompt type, so it has to be cleared to get a usage with neither
  // optional value.
  bare.promptType.reset();
  auto json = inference::toJson(bare);
  EXPECT_FALSE(json.contains("promptType"));
  EXPECT_FALSE(json.contains("actualCreditsUsed"));
  auto back = inference::aiTokenUsageFromJson(json, "");
  EXPECT_FALSE(back.promptType);
  // Absent must stay absent: reading it back as 0 would turn an unknown cost into a reported one.
  EXPECT_FALSE(back.actualCreditsUsed);
  EXPECT_EQ(back.id, bare.id);
  // Equality survives the round trip because the helper's timestamps are whole seconds, which is
  // all the file keeps.
  EXPECT_EQ(back.timestamp, bare.timestamp);
}

TEST(CostRecords, ProviderTextsAreExactCaseIncluded) {
  // A nullopt provider marks a text that must be refused.
  struct Case {
    const char* text;
    std::optional<CostAIProvider> provider;
  };
  for (const auto& [text, provider] : std::vector<Case>{{"GPT", CostAIProvider::gpt},
                                                       {"Gemini", CostAIProvider::gemini},
                                                       {"Claude", CostAIProvider::claude},
                                                       {"Bedrock", CostAIProvider::bedrock},
                                                       {"gpt", std::nullopt},
                                                       {"GEMINI", std::nullopt},
                                                       {"", std::nullopt}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(inference::providerFromText(text), provider);
    // Only accepted texts can be checked in reverse; a refused one has no enum value to turn back
    // into text.
    if (provider) {
      EXPECT_EQ(inference::providerText(*provider), text);
    }
  }
  for (const char* type : {"textCompletion", "multimodalCompletion", "imageGeneration", "segmentation", "recording",
                           "memoryHit", "ocrHit"}) {
    auto parsed = inference::requestTypeFromText(type);
    ASSERT_TRUE(parsed) << type;
    EXPECT_EQ(inference::requestTypeText(*parsed), type);
  }
  // One capital letter is enough for a request type to be refused.
  EXPECT_FALSE(inference::requestTypeFromText("TextCompletion"));
}

TEST(CostRecords, ALowerCaseProviderMakesTheWholeRunListUnreadable) {
  // The records are filled by position, so a field added in the middle of a struct would shift
  // these values. The two empty braces after the usages are the originating step's id and index.
  TestRunCostRecord run{uuidNumber(9), uuidNumber(8), "Login", base::dateFromUnixSeconds(1'780'000'100),
                        {{uuidNumber(7), "Tap", "Tap: Login", {usage(1, 1.0)}, {}, {}}}, false};
  auto bytes = encodeRunsFile({run});
  // The search includes the quotes, so it matches the provider value as a whole.
  auto at = bytes.find("\"Claude\"");
  // If the text were not found, replace would throw std::out_of_range at npos; this check stops
  // with a clearer failure.
  ASSERT_NE(at, std::string::npos);
  // 8 is the length of the word's 6 letters plus its 2 quotes, so the JSON stays well formed and
  // only the provider text is wrong.
  bytes.replace(at, 8, "\"claude\"");
  EXPECT_THROW(decodeRunsFile(bytes), core::DecodingError);
}

TEST(CostRecords, ARunWithoutTheNestedFlagReadsAsTopLevelAndGainsTheFlagWhenWritten) {
  // The run starts out nested, so the false read back below can come only from the missing flag.
  TestRunCostRecord run{uuidNumber(9), uuidNumber(8), "Login", base::dateFromUnixSeconds(1'780'000'100), {}, true};
  auto json = toJson(run);
  json.erase("isNested");
  auto back = testRunCostRecordFromJson(json, "");
  EXPECT_FALSE(back.isNested);
  EXPECT_EQ(toJson(back).at("isNested"), false);
}

TEST(CostRecords, MissingOrMistypedRequiredKeysFailReading) {
  TestRunCostRecord run{uuidNumber(9), uuidNumber(8), "Login", base::dateFromUnixSeconds(1'780'000'100),
                        {{uuidNumber(7), "Tap", "Tap: Login", {usage(1, 1.0)}, {}, {}}}, false};
  auto good = toJson(run);
  // Each entry breaks one thing, at different depths: a missing key, a number for a text, a date
  // with a fraction of a second, an unknown request type, a text for a number.
  std::vector<std::function<void(nlohmann::json&)>> damages = {
      [](nlohmann::json& j) { j.erase("testId"); },
      [](nlohmann::json& j) { j["testName"] = 3; },
      [](nlohmann::json& j) { j["timestamp"] = "2026-05-28T10:00:00.5Z"; },
      [](nlohmann::json& j) { j["interactionCosts"][0].erase("requests"); },
      [](nlohmann::json& j) { j["interactionCosts"][0]["requests"][0].erase("inputTokens"); },
      [](nlohmann::json& j) { j["interactionCosts"][0]["requests"][0]["requestType"] = "chat"; },
      [](nlohmann::json& j) { j["interactionCosts"][0]["requests"][0]["outputPricePerMillion"] = "0"; },
  };
  for (std::size_t i = 0; i < damages.size(); ++i) {
    SCOPED_TRACE(i);
    // A new copy per round keeps earlier damage out; a leftover fault would throw and hide a case
    // that is wrongly accepted.
    auto damaged = good;
    damages[i](damaged);
    EXPECT_THROW(testRunCostRecordFromJson(damaged, ""), core::DecodingError);
  }
}

TEST(CostRecords, AFaultNamesWhereItSitsAndWhatWasExpected) {
  TestRunCostRecord run;
  run.id = uuidNumber(100);
  run.testId = uuidNumber(1);
  run.testName = "Checkout";
  run.timestamp = base::dateFromUnixSeconds(1'780'000'000);
  run.interactionCosts = {{uuidNumber(11), "Tap", "Tap", {usage(1, 1.5)}, {}, {}}};
  const auto good = toJson(run);
  // Faults inside a usage share this prefix, one Index part for each array passed on the way down.
  const std::string request = "interactionCosts.Index 0.requests.Index 0.";
  struct Case {
    std::function<void(nlohmann::json&)> damage;
    std::string path, message;
  };
  // A missing key and a null are different faults: the erased testId has no value, while a null
  // testName is a value of the wrong type. The path of a missing key still ends in that key.
  const std::vector<Case> cases = {
      {[](nlohmann::json& j) { j.erase("testId"); }, "testId", "No value associated with key \"testId\""},
      {[](nlohmann::json& j) { j["testName"] = 3; }, "testName", "Expected to decode String"},
      {[](nlohmann::json& j) { j["testName"] = nullptr; }, "testName", "Expected to decode String"},
      {[](nlohmann::json& j) { j["id"] = "not-a-uuid"; }, "id", "Attempted to decode UUID from invalid UUID string."},
      {[](nlohmann::json& j) { j["timestamp"] = "2026-05-28T10:00:00.5Z"; }, "timestamp",
       "Expected date string to be ISO8601-formatted."},
      {[](nlohmann::json& j) { j["isNested"] = "yes"; }, "isNested", "Expected to decode Bool"},
      {[](nlohmann::json& j) { j["interactionCosts"] = 1; }, "interactionCosts", "Expected to decode Array<Any>"},
      {[](nlohmann::json& j) { j["interactionCosts"][0] = 5; }, "interactionCosts.Index 0",
       "Expected to decode Dictionary<String, Any>"},
      {[](nlohmann::json& j) { j["interactionCosts"][0].erase("requests"); }, "interactionCosts.Index 0.requests",
       "No value associated with key \"requests\""},
      {[](nlohmann::json& j) { j["interactionCosts"][0]["originatingStepIndex"] = "2"; },
       "interactionCosts.Index 0.originatingStepIndex", "Expected to decode Int64"},
      {[](nlohmann::json& j) { j["interactionCosts"][0]["requests"][0].erase("inputTokens"); }, request + "inputTokens",
       "No value associated with key \"inputTokens\""},
      {[](nlohmann::json& j) { j["interactionCosts"][0]["requests"][0]["outputTokens"] = 1.5; }, request + "outputTokens",
       "Expected to decode Int64"},
      {[](nlohmann::json& j) { j["interactionCosts"][0]["requests"][0]["requestType"] = "chat"; }, request + "requestType",
       "Cannot initialize AIRequestType from invalid String value chat"},
      {[](nlohmann::json& j) { j["interactionCosts"][0]["requests"][0]["outputPricePerMillion"] = "0"; },
       request + "outputPricePerMillion", "Expected to decode Double"},
      {[](nlohmann::json& j) { j["interactionCosts"][0]["requests"][0]["actualCreditsUsed"] = true; },
       request + "actualCreditsUsed", "Expected to decode Double"},
  };
  for (const auto& c : cases) {
    // Several cases share a path, testName for example, so the message is needed as well to tell
    // which one failed.
    SCOPED_TRACE(c.path);
    auto damaged = good;
    c.damage(damaged);
    // EXPECT_THROW would show only the type of the error; catching it here gives access to its
    // path and message.
    try {
      testRunCostRecordFromJson(damaged, "");
      // Reached only when decoding succeeds, which would otherwise let the case pass without a
      // check.
      ADD_FAILURE() << "decoded";
    } catch (const core::DecodingError& error) {
      EXPECT_EQ(error.codingPath(), c.path);
      // what() holds the message alone, without the path. Comparing it with a std::string compares
      // the characters, not the pointers.
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(CostRecords, TotalCreditsSumsReportedCreditsAndCountsAbsentOnesAsZero) {
  TestRunCostRecord run;
  // A run without interactions never enters the loop, so its total is exactly 0.
  EXPECT_EQ(run.totalCredits(), 0.0);
  run.interactionCosts = {
      {uuidNumber(1), "Tap", "Tap", {usage(1, 1.5), usage(2, std::nullopt)}, {}, {}},
      {uuidNumber(2), "Delay", "Delay", {}, {}, {}},
      {uuidNumber(3), "SelfHealing", "Self-healing after step 1: Tap", {usage(3, 2.0)}, uuidNumber(1), 0},
  };
  // 1.5 + 0 for the absent figure, nothing for the step without requests, and 2.0 from the healing
  // record make 3.5; healing counts like a step.
  EXPECT_DOUBLE_EQ(run.totalCredits(), 3.5);
}

TEST(CostRecords, ANestedRunRollsUpAsOneTextCompletionOfItsCredits) {
  auto rollup = nestedRunRollupUsage(4.0, base::dateFromUnixSeconds(1'780'000'000));
  // The checks go through the JSON because these texts are what ends up in the calling run's file.
  // The id is random, so it is left out of the comparison.
  auto json = inference::toJson(rollup);
  EXPECT_EQ(json.at("model"), "nested-run-rollup");
  EXPECT_EQ(json.at("promptType"), "runTestRollup");
  EXPECT_EQ(json.at("provider"), "GPT");
  EXPECT_EQ(json.at("requestType"), "textCompletion");
  EXPECT_EQ(json.at("actualCreditsUsed"), 4.0);
}

}  // namespace
}  // namespace quarnel::costs

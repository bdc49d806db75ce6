/*
 * Tests how run records are written to and read from JSON text, along with a few small helpers of
 * the record and query types. Whole records are compared with golden files and read back, while
 * the decoding tests build their input by altering one valid JSON run. Faults are checked twice:
 * once that a single bad record makes the whole decode throw, and once for the exact path and
 * message of the error. Golden comparisons are byte for byte, so a change in key order, spacing or
 * number format fails them even when the data still reads back equal.
 */
#include "app/history/run_record.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/history/testing/history_fixtures.hpp"
#include "base/json_text.hpp"
#include "core/wire_errors.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::history {
namespace {

using testing::at;
using testing::uuidNumber;

// Sets the optional fields that the minimal record leaves out, so that both the golden text and
// the equality check cover them. The ids are fixed numbers, since random ones could never match a
// golden file. The three steps differ in status, and only the failed one carries an error message.
TestRunRecord fullRecord() {
  TestRunRecord record = testing::run(uuidNumber(2), TestRunStatus::failed, at("2026-03-04T05:06:07Z"), 12.5,
                                      "Checkout / pay");
  record.id = uuidNumber(1);
  StepResult tapped{uuidNumber(3), 0, "Tap", "the Buy button", StepStatus::passed, 1.25, std::nullopt, false};
  StepResult healed{uuidNumber(4), 1, "Tap", "the Confirm button", StepStatus::healed, 2, std::nullopt, true};
  StepResult failed{uuidNumber(5), 2, "Visual assert", "a receipt shows", StepStatus::failed, 0,
                    "No receipt on https://shop/done", false};
  record.stepResults = {tapped, healed, failed};
  record.captureSessionId = uuidNumber(6);
  record.suite = "Smoke";
  record.platform = TargetPlatform::android;
  // The incident is given as JSON text, and its stepIndex 1 refers to the healed step above.
  record.healingIncidents = {
      {R"({"healed":true,"reasoning":"Tapped Confirm again","roundsAttempted":2,"stepIndex":1,"stepTitle":"Tap"})"}};
  record.infrastructureFailure = true;
  return record;
}

TEST(RunRecordCoding, FullRecordWritesTheGoldenBytesAndReadsBackEqual) {
  auto bytes = encodeRunsFile({fullRecord()});
  EXPECT_EQ(bytes, quarnel::testing::readSourceFile("app/history/testdata/runs_full.json"));
  // Reading back is checked separately from the golden bytes: a field that is dropped by both
  // writer and reader would show up here as an inequality.
  EXPECT_EQ(decodeRunsFile(bytes), std::vector<TestRunRecord>{fullRecord()});
}

TEST(RunRecordCoding, AbsentOptionalsWriteNoKeysAndReadBackEqual) {
  auto record = testing::run(uuidNumber(2), TestRunStatus::passed, at("2026-03-04T05:06:07Z"), 3);
  record.id = uuidNumber(1);
  auto bytes = encodeRunsFile({record});
  EXPECT_EQ(bytes, quarnel::testing::readSourceFile("app/history/testdata/runs_minimal.json"));
  // The search covers the whole text rather than parsed keys, so the record's own values must not
  // contain one of these words either.
  for (const char* key : {"captureSessionId", "suite", "infrastructureFailure", "errorMessage"})
    EXPECT_EQ(bytes.find(key), std::string::npos) << key;
  EXPECT_EQ(decodeRunsFile(bytes), std::vector<TestRunRecord>{record});
}

// Leaves out platform, healingIncidents and the step's duration, healedByAI and errorMessage, and
// adds an unknown key, which must be ignored rather than rejected.
TEST(RunRecordCoding, MissingOptionalKeysReadAsTheirDefaults) {
  auto records = decodeRunsFile(R"([{"id":"00000000-0000-4000-8000-000000000001",
      "testId":"00000000-0000-4000-8000-000000000002","testName":"A","timestamp":"2026-03-04T05:06:07Z",
      "duration":2,"status":"warning","infrastructureFailure":false,"unknownKey":[1],
      "stepResults":[{"id":"00000000-0000-4000-8000-000000000003","stepIndex":0,"stepTitle":"T",
                      "stepDescription":"D","status":"skipped"}]}])");
  // An assertion that stops the test, because the lines below index into the vector.
  ASSERT_EQ(records.size(), 1u);
  const auto& record = records[0];
  EXPECT_EQ(record.platform, TargetPlatform::iOS);
  EXPECT_TRUE(record.healingIncidents.empty());
  EXPECT_EQ(record.status, TestRunStatus::warning);
  // A stored false stays false and is written back.
  EXPECT_EQ(record.infrastructureFailure, std::optional<bool>(false));
  // The expected text has a space on both sides of the colon, which is how the encoder lays out
  // its output.
  EXPECT_NE(encodeRunsFile(records).find("\"infrastructureFailure\" : false"), std::string::npos);
  ASSERT_EQ(record.stepResults.size(), 1u);
  EXPECT_EQ(record.stepResults[0].duration, 0);
  EXPECT_FALSE(record.stepResults[0].healedByAI);
  EXPECT_FALSE(record.stepResults[0].errorMessage);
}

// One record that reads, and the same with one piece of it replaced.
const std::string kGoodRun = R"({"id":"00000000-0000-4000-8000-000000000001",
      "testId":"00000000-0000-4000-8000-000000000002","testName":"A","timestamp":"2026-03-04T05:06:07Z",
      "duration":2,"status":"passed"})";

// Replaces the first occurrence only. The searched text must occur in the good run: otherwise find
// gives npos and replace throws std::out_of_range, which would end the calling test instead of
// quietly testing an unchanged record.
std::string goodRunWith(const std::string& from, const std::string& to) {
  std::string text = kGoodRun;
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(RunRecordCoding, AnyFaultMakesTheWholeFileUnreadable) {
  const std::string& good = kGoodRun;
  // Puts an intact record in front of the altered one, so a decoder that skipped bad entries and
  // returned the good one would fail the test.
  auto with = [&](const std::string& from, const std::string& to) {
    return "[" + good + "," + goodRunWith(from, to) + "]";
  };
  struct Case {
    const char* name;
    std::string text;
  };
  // Each case changes one thing. In the first, "skipped" is a valid step status but not a run
  // status; in the last, the record itself is good and only the enclosing array is absent.
  for (const auto& [name, text] : std::vector<Case>{
           {"a step status as run status", with(R"("status":"passed")", R"("status":"skipped")")},
           {"a fractional second", with("05:06:07Z", "05:06:07.5Z")},
           {"no time zone", with("05:06:07Z", "05:06:07")},
           {"a missing required key", with(R"("testName":"A",)", "")},
           {"a number as a string", with(R"("duration":2)", R"("duration":"2")")},
           {"a lower-case platform", with(R"("status":"passed")", R"("status":"passed","platform":"ios")")},
           {"a bad step", with(R"("status":"passed")", R"("status":"passed","stepResults":[{"id":"x"}])")},
           {"an incident without a required key",
            with(R"("status":"passed")", R"("status":"passed","healingIncidents":[{"stepIndex":1,"stepTitle":"T",)"
                                         R"("roundsAttempted":1,"reasoning":""}])")},
           {"an incident of a wrong kind",
            with(R"("status":"passed")", R"("status":"passed","healingIncidents":[{"stepIndex":1,"stepTitle":"T",)"
                                         R"("roundsAttempted":1,"healed":"yes","reasoning":""}])")},
           {"not an array", good},
       }) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(decodeRunsFile(text));
  }
  // The control: the unaltered record decodes, so the throws above come from the replacements and
  // not from the shared text.
  EXPECT_EQ(decodeRunsFile("[" + good + "]").size(), 1u);
}

// An incident is read as self-healing's record: keys it does not know are not written back.
TEST(RunRecordCoding, AnIncidentKeepsOnlyWhatItsRecordHolds) {
  // The incident has all its required keys plus "extra", so it decodes, and the key can only
  // vanish on the way through the record.
  auto records = decodeRunsFile("[" + goodRunWith(R"("status":"passed")",
                                                  R"("status":"passed","healingIncidents":[{"stepIndex":1,)"
                                                  R"("stepTitle":"T","roundsAttempted":1,"healed":false,)"
                                                  R"("reasoning":"","extra":[1]}])") + "]");
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].healingIncidents.size(), 1u);
  EXPECT_EQ(encodeRunsFile(records).find("extra"), std::string::npos);
}

TEST(RunRecordCoding, AFaultNamesItsPlaceAndWhatWasExpected) {
  auto with = [](const std::string& from, const std::string& to) { return "[" + goodRunWith(from, to) + "]"; };
  // Ends right after the stepIndex key, so each case appends a value and the closing brackets:
  // 1.5}] gives a fractional index and true}] a boolean.
  const std::string step = R"("stepResults":[{"id":"00000000-0000-4000-8000-000000000003","stepIndex":)";
  struct Case { std::string text, path, message; };
  // The two testId cases separate the checks: 7 fails as a non-string, while "x" is a string and
  // fails only as a UUID. In the paths, the outer array position reads "Index 0" and a nested one
  // "[0]".
  for (const auto& [text, path, message] : std::vector<Case>{
           {with(R"("testName":"A",)", ""), "Index 0.testName", "No value associated with key \"testName\""},
           {with(R"("testName":"A")", R"("testName":null)"), "Index 0.testName", "Expected to decode String"},
           {with(R"("duration":2)", R"("duration":"2")"), "Index 0.duration", "Expected to decode Double"},
           {with(R"("testId":"00000000-0000-4000-8000-000000000002")", R"("testId":7)"), "Index 0.testId",
            "Expected to decode String"},
           {with(R"("testId":"00000000-0000-4000-8000-000000000002")", R"("testId":"x")"), "Index 0.testId",
            "Attempted to decode UUID from invalid UUID string."},
           {with(R"("status":"passed")", R"("status":"passed",)" + step + "1.5}]"), "Index 0.stepResults[0].stepIndex",
            "Expected to decode Int"},
           {with(R"("status":"passed")", R"("status":"passed",)" + step + "true}]"), "Index 0.stepResults[0].stepIndex",
            "Expected to decode Int"}}) {
    SCOPED_TRACE(text);
    try {
      decodeRunsFile(text);
      // Without this, input that decodes without an error would skip the catch block and let the
      // case pass.
      ADD_FAILURE() << "decoded";
    } catch (const core::DecodingError& error) {
      EXPECT_EQ(error.codingPath(), path);
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(RunRecordCoding, FractionalSecondsAreNotWritten) {
  // With 900 milliseconds added, rounding would write 05:06:08Z; the expected 05:06:07Z shows that
  // the fraction is cut off.
  auto record = testing::run(uuidNumber(2), TestRunStatus::passed, at("2026-03-04T05:06:07Z") + std::chrono::milliseconds(900));
  auto bytes = encodeRunsFile({record});
  EXPECT_NE(bytes.find("\"2026-03-04T05:06:07Z\""), std::string::npos);
}

TEST(RunRecord, PassedStepCountLeavesHealedAndFailedStepsOut) {
  TestRunRecord record;
  // One step of each status, so a count of 1 proves that healed is not counted as passed; counting
  // it would give 2.
  for (auto status : {StepStatus::passed, StepStatus::healed, StepStatus::failed})
  {
    StepResult step;
    step.status = status;
    record.stepResults.push_back(step);
  }
  EXPECT_EQ(record.passedStepCount(), 1);
  EXPECT_FALSE(record.hasCapture());
}

// Matching is exact, including case, and the two enums have separate vocabularies: "skipped"
// belongs to steps, so as a run status it gives nullopt.
TEST(RunRecord, StatusesReadOnlyTheirRawValues) {
  EXPECT_EQ(testRunStatusFromString("cancelled"), TestRunStatus::cancelled);
  EXPECT_EQ(testRunStatusFromString("skipped"), std::nullopt);
  EXPECT_EQ(stepStatusFromString("healed"), StepStatus::healed);
  EXPECT_EQ(stepStatusFromString("Passed"), std::nullopt);
}

TEST(HistoryQuery, DefaultHasLimitFiftyAndNoFilters) {
  auto options = HistoryQueryOptions::defaults();
  EXPECT_EQ(options.limit, 50);
  EXPECT_FALSE(options.testId || options.status || options.dateRange || options.platform);
}

}  // namespace
}  // namespace quarnel::history

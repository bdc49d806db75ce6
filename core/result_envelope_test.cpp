/*
 * Pins the envelope's file format and its rules for building, reading and writing. Small builders
 * make one envelope per kind of outcome; the tests compare their encoded bytes with stored golden
 * files, read them back, and feed hand-written JSON to the decoder for older, newer and malformed
 * input. The tests that write files set up a temporary home first, because the results folder is
 * found through `AgentPaths`. The builders share one request id and one fixed moment, so
 * successive writes hit the same file and the output is reproducible.
 */
#include "core/result_envelope.hpp"

#include <cmath>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/agent_wire.hpp"
#include "core/result_envelope_texts.hpp"
#include "core/run_request.hpp"
#include "core/wire_errors.hpp"
#include "testing/dates.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using Status = AgentRunResult::Status;
using Fields = AgentRunResult::Fields;
using Step = AgentRunResult::Step;

using quarnel::testing::kFixtureMoment;
constexpr const char* kEnvelopeRequestId = "3f2a9c1e-8d4b-4e6f-9a7c-1b2d3e4f5a6b";
// The folder after "Captures" is the id of the failed test in `failedRunEnvelope`.
constexpr const char* kArtifacts =
    "/root/.local/share/Quarnel/Projects/Shop/Captures/0F8E7D6C-5B4A-4392-8170-FEDCBA987654/2026-03-04_050607_1a2b3c4d";

// Designated initializers must follow the declaration order of `Fields`. The schema version keeps
// its default, and every optional member starts absent, so a test adds just what it needs.
Fields base(Status status, std::string source = "run_test") {
  return Fields{.requestId = kEnvelopeRequestId, .source = std::move(source), .status = status, .updatedAt = kFixtureMoment};
}

// Holds nothing optional, which also makes it the short version that must fully displace a longer
// file.
AgentRunResult minimalEnvelope() { return AgentRunResult(base(Status::received)); }

AgentRunResult runningEnvelope() {
  auto fields = base(Status::running);
  fields.projectName = "Shop/Main";
  fields.platform = "iOS";
  fields.message = "Run in progress.";
  // The quotes in the step title make the golden file cover string escaping.
  fields.progress = AgentRunResult::Progress{3, 12, "TAP \"Sign in\"", "running"};
  // The version is given without a build, so an absent optional inside a nested record is covered
  // too.
  fields.appUnderTest = AgentRunResult::AppIdentity{"com.example.shop", "2.4.1", std::nullopt};
  return AgentRunResult(std::move(fields));
}

// The fullest envelope: a failed test with a trace beside a passed one without, and steps that
// passed, healed, failed and were skipped.
AgentRunResult failedRunEnvelope() {
  // Step 2 is both the first failure and the last step that was not skipped, since step 3 was
  // skipped. The same value goes into the test and into the envelope, so it is copied, not moved,
  // at its first use.
  AgentRunResult::TraceInfo trace{kArtifacts, 2, 2};
  auto fields = base(Status::failed);
  fields.projectName = "Shop/Main";
  fields.platform = "android";
  fields.message = "1/2 tests passed.";
  fields.tests = std::vector<AgentRunResult::TestResult>{
      {"0F8E7D6C-5B4A-4392-8170-FEDCBA987654",
       "Checkout / Pay",
       "failed",
       42.5,
       {Step{0, "TERMINATE", "", "passed", std::nullopt, false, 1.0},
        Step{1, "TAP", "Tap \"Pay\"", "healed", std::nullopt, true, 3.25},
        Step{2, "ASSERT", "\"Thank you\" is shown", "failed", "The screen showed a card form at /checkout.", false, 20.0},
        Step{3, "TERMINATE", "", "skipped", std::nullopt, false, std::nullopt}},
       trace},
      {"11111111-2222-4333-8444-555555555555",
       "Login",
       "passed",
       10.0,
       {Step{0, "TERMINATE", "", "passed", std::nullopt, false, 0.5}},
       std::nullopt}};
  // Two tests ran, one passed, and 42.5 + 10.0 = 52.5. The step durations of the first test add up
  // to only 24.25, so a test's duration is not derived from its steps.
  fields.summary = AgentRunResult::Summary{2, 1, 52.5};
  fields.appUnderTest = AgentRunResult::AppIdentity{"com.example.shop", "2.4.1", "241"};
  fields.creditsSpent = 12.0;
  fields.trace = trace;
  return AgentRunResult(std::move(fields));
}

AgentRunResult authoredEnvelope() {
  auto fields = base(Status::authored, "explore_flow");
  fields.projectName = "Shop/Main";
  fields.platform = "android";
  fields.message = "Authored 1 test.";
  fields.creditsSpent = 0.25;
  // Only the single record is set; the constructor adds the one-element `authoredTests` list, so
  // the encoded envelope carries both keys.
  fields.authoredTest = AgentRunResult::AuthoredTestInfo{"A0B1C2D3-E4F5-4607-8819-2A3B4C5D6E7F", "Add to cart", 7, 87.5};
  return AgentRunResult(std::move(fields));
}

// Leaves `platform` out, unlike the other envelopes that name a project.
AgentRunResult extractedEnvelope() {
  auto fields = base(Status::extracted, "extract_udi");
  fields.projectName = "Shop/Main";
  fields.message = "Saved.";
  fields.udi = AgentRunResult::UdiInfo{"B0B1C2D3-E4F5-4607-8819-2A3B4C5D6E7F", "Sign in", 4,
                                       std::vector<std::string>{"email", "password"}};
  return AgentRunResult(std::move(fields));
}

AgentRunResult blockedEnvelope() {
  auto fields = base(Status::blocked, "create_test");
  fields.projectName = "Shop/Main";
  fields.platform = "iOS";
  fields.message = "Set the bundle identifier.";
  // The message repeats the envelope's own text, and no `url` is given, so that key must be
  // missing from the output.
  fields.blocked = AgentRunResult::BlockedInfo{"missingAppIdentifier", "Set the bundle identifier."};
  // The suggestion is a nested map, which exercises the free-form value that an issue can carry.
  fields.validationIssues = std::vector<ValidationIssue>{
      ValidationIssue(ValidationIssue::Severity::error, ValidationIssue::Code::missingRequiredField, "bundleIdentifier",
                      "Give the bundle identifier.",
                      AnyCodable(AnyCodable::Map{{"bundleIdentifier", std::string("com.example.shop")}}))};
  return AgentRunResult(std::move(fields));
}

// Binary mode keeps the bytes as given, and opening truncates, so one path can be reused case
// after case. The stream is a temporary that closes at the end of its statement, so the text is on
// disk before the path is returned.
fs::path writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

TEST(AgentRunStatus, NamesAndTerminalSetInCaseOrder) {
  struct Case { const char* name; bool terminal; };
  // Listed in declaration order, because the loop pairs entries with `allCases` by position. A new
  // status needs an entry here at the same place, with its terminal flag.
  const std::vector<Case> want{
      {"received", false}, {"queued", false},  {"validating", false}, {"importFailed", true}, {"building", false},
      {"buildFailed", true}, {"running", false}, {"authoring", false}, {"imported", true},   {"authored", true},
      {"extracted", true}, {"deleted", true},  {"passed", true},      {"failed", true},      {"warning", true},
      {"cancelled", true}, {"blocked", true},  {"error", true}};
  // Must stop the test on a mismatch, as the loop below indexes both lists with one counter.
  ASSERT_EQ(allCases<Status>().size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    auto status = allCases<Status>()[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(rawValue(status), want[i].name);
    EXPECT_EQ(isTerminal(status), want[i].terminal);
    // The envelope's own flag follows the status it was built with.
    EXPECT_EQ(AgentRunResult(base(status)).terminal(), want[i].terminal);
    EXPECT_EQ(AgentRunResult(base(status)).status(), want[i].name);
  }
  // Names match by exact case, so "Passed" is not "passed".
  EXPECT_FALSE(fromRawValue<Status>("Passed"));
  EXPECT_FALSE(fromRawValue<Status>("pending"));
}

TEST(AgentRunResult, FillsTheAuthoredTestPairFromEachOther) {
  using Info = AgentRunResult::AuthoredTestInfo;
  const Info first{"T1", "First", 3, std::nullopt};
  const Info second{"T2", "Second", 5, 40.0};
  struct Case {
    const char* name;
    std::optional<Info> test;
    std::optional<std::vector<Info>> tests;
    std::optional<Info> wantTest;
    std::optional<std::vector<Info>> wantTests;
  };
  // Filling goes one way at a time: a lone test becomes a list of one, and a lone list gives its
  // first entry, here `second` because it comes first. An empty list has no first entry and leaves
  // the test absent. When both are given, neither is changed, even if they disagree.
  for (const auto& c : std::vector<Case>{
           {"test only", first, std::nullopt, first, std::vector<Info>{first}},
           {"list only", std::nullopt, std::vector<Info>{second, first}, second, std::vector<Info>{second, first}},
           {"empty list only", std::nullopt, std::vector<Info>{}, std::nullopt, std::vector<Info>{}},
           {"both, as given", first, std::vector<Info>{second}, first, std::vector<Info>{second}},
           {"neither", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto fields = base(Status::authored, "explore_flow");
    fields.authoredTest = c.test;
    fields.authoredTests = c.tests;
    AgentRunResult envelope(std::move(fields));
    EXPECT_EQ(envelope.authoredTest(), c.wantTest);
    EXPECT_EQ(envelope.authoredTests(), c.wantTests);
  }
  auto fields = base(Status::authored, "explore_flow");
  fields.authoredTests = std::vector<Info>{};
  auto text = AgentRunResult(std::move(fields)).encode();
  // An empty list is a value, not an absence, so the key is still written.
  EXPECT_NE(text.find(R"("authoredTests":[])"), std::string::npos);
  // The closing quote in the search text matters: without it the search would also match the
  // "authoredTests" key.
  EXPECT_EQ(text.find("authoredTest\""), std::string::npos);
}

TEST(AgentRunResult, WritesRepresentativeEnvelopesExactlyAndReadsThemBack) {
  struct Case { const char* golden; std::function<AgentRunResult()> make; };
  // The builders are stored as functions and called inside the loop, so an envelope is built under
  // its own trace label.
  for (const auto& [golden, make] : std::vector<Case>{{"envelope_minimal.json", minimalEnvelope},
                                                      {"envelope_running.json", runningEnvelope},
                                                      {"envelope_failed_run.json", failedRunEnvelope},
                                                      {"envelope_authored.json", authoredEnvelope},
                                                      {"envelope_extracted.json", extractedEnvelope},
                                                      {"envelope_blocked.json", blockedEnvelope}}) {
    SCOPED_TRACE(golden);
    auto want = testing::readSourceFile(std::string("core/testdata/") + golden);
    // A byte comparison, so key order, spacing, number form and date form are all part of the
    // contract. A deliberate format change has to update the golden files.
    EXPECT_EQ(make().encode(), want);
    auto read = AgentRunResult::read(testing::sourcePath(std::string("core/testdata/") + golden));
    ASSERT_TRUE(read);
    // Encoding the envelope that was read must give the same bytes, which shows that reading loses
    // no key and alters no value.
    EXPECT_EQ(read->encode(), want);
  }
}

// Checks through the accessors what a byte comparison cannot show: that each value arrives in its
// own field.
TEST(AgentRunResult, ReadsEveryFieldBackAsBuilt) {
  auto built = failedRunEnvelope();
  auto read = AgentRunResult::decode(built.encode());
  EXPECT_EQ(read.schemaVersion(), 3);
  EXPECT_EQ(read.requestId(), kEnvelopeRequestId);
  EXPECT_EQ(read.statusValue(), Status::failed);
  EXPECT_TRUE(read.terminal());
  // The file holds whole seconds, so this equality relies on a fixture moment without a fraction.
  EXPECT_EQ(read.updatedAt(), kFixtureMoment);
  EXPECT_EQ(read.tests(), built.tests());
  EXPECT_EQ(read.summary(), built.summary());
  EXPECT_EQ(read.trace(), built.trace());
  EXPECT_EQ(read.appUnderTest(), built.appUnderTest());
  EXPECT_EQ(read.creditsSpent(), 12.0);
  EXPECT_FALSE(read.progress());
  EXPECT_FALSE(read.queuePosition());

  auto blocked = AgentRunResult::decode(blockedEnvelope().encode());
  ASSERT_TRUE(blocked.validationIssues());
  // Needed before `front()`, which is undefined on an empty vector.
  ASSERT_EQ(blocked.validationIssues()->size(), 1u);
  EXPECT_EQ(blocked.validationIssues()->front().code(), ValidationIssue::Code::missingRequiredField);
  EXPECT_TRUE(blocked.validationIssues()->front().suggestion());
}

TEST(AgentRunResult, MinimalEnvelopeHoldsExactlyTheRequiredKeys) {
  auto json = AgentWire::decode(minimalEnvelope().encode());
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) {
    keys.push_back(key);
    EXPECT_FALSE(value.is_null()) << key;
  }
  // `nlohmann::json` iterates object keys in sorted order, so the expected list is alphabetical. A
  // new optional field that is written while absent would show up here.
  EXPECT_EQ(keys, (std::vector<std::string>{"requestId", "schemaVersion", "source", "status", "terminal", "updatedAt"}));
}

TEST(AgentRunResult, NullMembersReadAsAbsentAndAreNotWrittenBack) {
  // Nulls stand both at the top level and inside nested records, as another writer might put them.
  auto read = AgentRunResult::decode(
      R"({"schemaVersion":3,"requestId":"R","source":"run_test","status":"running","terminal":false,)"
      R"("updatedAt":"2026-03-04T05:06:07Z","projectName":null,"platform":null,"message":null,"queuePosition":null,)"
      R"("blocked":null,"validationIssues":null,"tests":null,"summary":null,"creditsSpent":null,"authoredTest":null,)"
      R"("authoredTests":null,"progress":{"currentStep":1,"totalSteps":2,"lastStepTitle":null,"lastStepStatus":null},)"
      R"("appUnderTest":{"bundleId":"com.example.shop","version":null,"build":null},)"
      R"("trace":{"artifactsDir":"/c","failedStepIndex":null,"lastStepIndex":null},)"
      R"("udi":{"udiId":"U","name":"N","stepCount":1,"parameterNames":null}})");
  EXPECT_FALSE(read.projectName());
  EXPECT_FALSE(read.creditsSpent());
  EXPECT_FALSE(read.authoredTests());
  EXPECT_EQ(read.progress(), (AgentRunResult::Progress{1, 2}));
  // Absent members are left out instead of written as null, so this text is shorter than the
  // input: "progress" keeps its two counts and "trace" only its folder.
  EXPECT_EQ(read.encode(),
            R"({"appUnderTest":{"bundleId":"com.example.shop"},"progress":{"currentStep":1,"totalSteps":2},)"
            R"("requestId":"R","schemaVersion":3,"source":"run_test","status":"running","terminal":false,)"
            R"("trace":{"artifactsDir":"/c"},"udi":{"name":"N","stepCount":1,"udiId":"U"},)"
            R"("updatedAt":"2026-03-04T05:06:07Z"})");
}

TEST(AgentRunResultStep, ReadsOlderFormsLeniently) {
  struct Case { const char* name; const char* json; Step want; const char* written; };
  // A case without `written` checks reading only. Otherwise the step is also encoded again, where
  // "errorMessage" has turned into "failureReason", a null "healedByAI" into false, and a duration
  // of 4.0 into a plain 4.
  for (const auto& c : std::vector<Case>{
           {"errorMessage only",
            R"({"index":2,"title":"T","description":"D","status":"failed","errorMessage":"boom"})",
            Step{2, "T", "D", "failed", "boom", false, std::nullopt},
            R"({"description":"D","failureReason":"boom","healedByAI":false,"index":2,"status":"failed","title":"T"})"},
           {"failureReason wins",
            R"({"index":2,"title":"T","description":"D","status":"failed","failureReason":"new","errorMessage":"old"})",
            Step{2, "T", "D", "failed", "new", false, std::nullopt},
            R"({"description":"D","failureReason":"new","healedByAI":false,"index":2,"status":"failed","title":"T"})"},
           {"null failureReason falls back",
            R"({"index":2,"title":"T","description":"D","status":"failed","failureReason":null,"errorMessage":"old"})",
            Step{2, "T", "D", "failed", "old", false, std::nullopt}, nullptr},
           {"nulls read as absent",
            R"({"index":1,"title":"T","description":"D","status":"passed","failureReason":null,"errorMessage":null,"healedByAI":null,"durationSeconds":null})",
            Step{1, "T", "D", "passed", std::nullopt, false, std::nullopt},
            R"({"description":"D","healedByAI":false,"index":1,"status":"passed","title":"T"})"},
           {"whole duration and healed",
            R"({"index":1,"title":"T","description":"D","status":"healed","healedByAI":true,"durationSeconds":4.0})",
            Step{1, "T", "D", "healed", std::nullopt, true, 4.0},
            R"({"description":"D","durationSeconds":4,"healedByAI":true,"index":1,"status":"healed","title":"T"})"}}) {
    SCOPED_TRACE(c.name);
    auto step = Step::fromJson(AgentWire::decode(c.json), "");
    EXPECT_EQ(step, c.want);
    if (c.written) {
      EXPECT_EQ(AgentWire::encode(step.toJson()), c.written);
    }
  }
}

// Guards reading against repair: the contradiction between "passed" and a false `terminal` must
// survive, so that rewriting a file does not change its meaning.
TEST(AgentRunResult, ReadsWhatTheFileSaysWithoutCorrectingIt) {
  testing::TemporaryHome home;
  auto file = writeText(home.root() / "newer.json",
                        R"({"schemaVersion":4,"requestId":"R","source":"run_test","status":"passed","terminal":false,)"
                        R"("updatedAt":"2026-03-04T05:06:07Z","futureKey":{"a":1},"authoredTest":)"
                        R"({"testId":"T","testName":"N","stepCount":1,"shiny":true}})");
  auto read = AgentRunResult::read(file);
  ASSERT_TRUE(read);
  // A newer schema version is accepted and kept, not lowered to the current one.
  EXPECT_EQ(read->schemaVersion(), 4);
  EXPECT_FALSE(read->terminal());
  // A stored pair is taken as stored; filling is a writer's job.
  EXPECT_FALSE(read->authoredTests());
  // Unknown keys are dropped at both levels ("futureKey" and "shiny"), so reading and rewriting a
  // newer file loses them while its version number stays 4.
  EXPECT_EQ(read->encode(),
            R"({"authoredTest":{"stepCount":1,"testId":"T","testName":"N"},"requestId":"R","schemaVersion":4,)"
            R"("source":"run_test","status":"passed","terminal":false,"updatedAt":"2026-03-04T05:06:07Z"})");

  auto unknown = AgentRunResult::decode(
      R"({"schemaVersion":3,"requestId":"R","source":"run_test","status":"exploded","terminal":true,"updatedAt":"2026-03-04T05:06:07Z"})");
  // The raw text stays available although it maps to no case; callers that switch on `statusValue`
  // must handle the empty result.
  EXPECT_EQ(unknown.status(), "exploded");
  EXPECT_FALSE(unknown.statusValue());
}

TEST(AgentRunResult, AnythingUnreadableReadsAsNothing) {
  testing::TemporaryHome home;
  // Ends with a comma, while `date` does not, so the pieces join into valid JSON in either
  // arrangement.
  const std::string head = R"({"schemaVersion":3,"requestId":"R","source":"run_test","status":"failed","terminal":true,)";
  const std::string date = R"("updatedAt":"2026-03-04T05:06:07Z")";
  const std::string valid = head + date + "}";
  // Adds one optional member to an otherwise valid envelope, so a rejection can only come from
  // that member.
  auto with = [&](const std::string& member) { return head + date + "," + member + "}"; };
  // Proves that the common parts are readable; otherwise the cases below could all fail for a
  // shared reason and prove nothing.
  ASSERT_TRUE(AgentRunResult::read(writeText(home.root() / "valid.json", valid)));
  struct Case { const char* name; std::string text; };
  // Faults in a required key are spelled out in full, because `with` can only append. Optional
  // members follow the same strictness once present: a wrong type or an incomplete nested record
  // rejects the whole envelope, not just that member.
  for (const auto& c : std::vector<Case>{
           {"empty file", ""},
           {"not JSON", "{\"schemaVersion\":3,"},
           {"not an object", "[" + valid + "]"},
           {"no terminal", R"({"schemaVersion":3,"requestId":"R","source":"run_test","status":"failed",)" + date + "}"},
           {"null terminal", R"({"schemaVersion":3,"requestId":"R","source":"run_test","status":"failed","terminal":null,)" + date + "}"},
           {"terminal as text", R"({"schemaVersion":3,"requestId":"R","source":"run_test","status":"failed","terminal":"true",)" + date + "}"},
           {"no schema version", R"({"requestId":"R","source":"run_test","status":"failed","terminal":true,)" + date + "}"},
           {"fractional schema version", R"({"schemaVersion":3.5,"requestId":"R","source":"run_test","status":"failed","terminal":true,)" + date + "}"},
           {"numeric request id", R"({"schemaVersion":3,"requestId":7,"source":"run_test","status":"failed","terminal":true,)" + date + "}"},
           {"fractional seconds", head + R"("updatedAt":"2026-03-04T05:06:07.250Z"})"},
           {"no time zone", head + R"("updatedAt":"2026-03-04T05:06:07"})"},
           {"date as number", head + R"("updatedAt":794293567})"},
           {"test without steps", with(R"("tests":[{"testId":"T","testName":"N","status":"passed","durationSeconds":1}])")},
           {"step without status", with(R"("tests":[{"testId":"T","testName":"N","status":"passed","durationSeconds":1,"steps":[{"index":0,"title":"","description":""}]}])")},
           {"progress without totalSteps", with(R"("progress":{"currentStep":1})")},
           {"blocked without message", with(R"("blocked":{"code":"unknownTest"})")},
           {"trace without folder", with(R"("trace":{"failedStepIndex":1})")},
           {"summary without duration", with(R"("summary":{"testsRun":1,"testsPassed":1})")},
           {"app without bundle id", with(R"("appUnderTest":{"version":"1"})")},
           {"authored without step count", with(R"("authoredTests":[{"testId":"T","testName":"N"}])")},
           {"udi without step count", with(R"("udi":{"udiId":"U","name":"N"})")},
           {"issue with unknown code", with(R"("validationIssues":[{"severity":"error","code":"Nope","path":"p","message":"m"}])")},
           {"credits as text", with(R"("creditsSpent":"3")")},
           {"queue position as text", with(R"("queuePosition":"2")")},
           {"tests as object", with(R"("tests":{})")}}) {
    SCOPED_TRACE(c.name);
    // The two entry points differ on the same text: `read` turns the failure into nothing, while
    // `decode` reports it.
    EXPECT_FALSE(AgentRunResult::read(writeText(home.root() / "bad.json", c.text)));
    EXPECT_THROW(AgentRunResult::decode(c.text), DecodingError);
  }
  EXPECT_FALSE(AgentRunResult::read(home.root() / "missing.json"));
  // A path that exists but is no regular file must also end in nothing, not in an exception.
  EXPECT_FALSE(AgentRunResult::read(home.root()));  // a folder
}

TEST(AgentRunResult, FileUrlKeepsTheIdAndRefusesIdsThatLeaveTheFolder) {
  testing::TemporaryHome home;
  // The mixed case of the id is kept in the file name.
  EXPECT_EQ(AgentRunResult::fileURL("AbC-123"), AgentPaths::agentResultsDirectory() / "AbC-123.json");
  EXPECT_EQ(AgentRunResult::fileURL(kEnvelopeRequestId).parent_path(), AgentPaths::agentResultsDirectory());
  // The last id needs its explicit length: built from the literal alone, the string would stop at
  // the NUL and become the acceptable id "a".
  for (const std::string& id : std::vector<std::string>{"../escape", "a/b", "/etc/passwd", "..", ".", "", "a\\b", std::string("a\0b", 3)}) {
    SCOPED_TRACE(id);
    EXPECT_THROW(AgentRunResult::fileURL(id), InvalidRequestIdError);
    auto fields = base(Status::cancelled);
    fields.requestId = id;
    // Writing has to refuse the id as well, since an envelope can be filled with an id that never
    // went through `fileURL`.
    EXPECT_THROW(AgentRunResult(std::move(fields)).write(), InvalidRequestIdError);
  }
  // This is where "../escape" would lead if it were simply joined to the results folder.
  EXPECT_FALSE(fs::exists(AgentPaths::applicationSupport() / "escape.json"));
  // The id is checked before the folder is made, so a refused write leaves no trace on disk.
  EXPECT_FALSE(fs::exists(AgentPaths::agentResultsDirectory()));
}

TEST(AgentRunResult, WriteCreatesTheFolderAndReplacesTheWholeFile) {
  testing::TemporaryHome home;
  // The results folder does not exist yet in the fresh home, so this first write has to create it.
  runningEnvelope().write();
  auto file = AgentRunResult::fileURL(kEnvelopeRequestId);
  EXPECT_EQ(base::readFile(file), testing::readSourceFile("core/testdata/envelope_running.json"));

  // A key the new version leaves out is gone: nothing of the previous version is merged in.
  minimalEnvelope().write();
  EXPECT_EQ(base::readFile(file), testing::readSourceFile("core/testdata/envelope_minimal.json"));
  // A single entry shows that both writes used one name and that the replace left no temporary
  // file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(AgentPaths::agentResultsDirectory()), fs::directory_iterator()), 1);
}

TEST(AgentRunResult, WriteFailuresAreThrownAndLeaveThePreviousVersion) {
  testing::TemporaryHome home;
  minimalEnvelope().write();
  // The JSON library by itself would print NaN and infinity as null, which would read back as "no
  // credits known"; encoding must throw instead.
  for (double credits : {std::nan(""), HUGE_VAL}) {
    auto fields = base(Status::passed);
    fields.creditsSpent = credits;
    EXPECT_THROW(AgentRunResult(std::move(fields)).write(), EncodingError);
  }
  auto fields = base(Status::passed);
  // The same rule has to hold for a double deep inside a nested record.
  fields.tests = std::vector<AgentRunResult::TestResult>{{"T", "N", "passed", std::nan(""), {}, std::nullopt}};
  EXPECT_THROW(AgentRunResult(std::move(fields)).write(), EncodingError);
  // All these envelopes share the minimal one's request id, so the failed writes aimed at this
  // very file. Encoding must finish before the file is touched for its content to survive.
  EXPECT_EQ(base::readFile(AgentRunResult::fileURL(kEnvelopeRequestId)),
            testing::readSourceFile("core/testdata/envelope_minimal.json"));
}

TEST(AgentRunResult, WriteFailsWhenTheFolderCannotBeMade) {
  testing::TemporaryHome home;
  // The parent must exist first, because opening an output stream creates a file but no folders.
  fs::create_directories(AgentPaths::applicationSupport());
  // A regular file now occupies the folder's path, so creating the folder fails whatever the
  // user's permissions are.
  std::ofstream(AgentPaths::agentResultsDirectory()) << "a file in the way";
  EXPECT_THROW(minimalEnvelope().write(), base::FileError);
}

TEST(AgentRunResult, RoundTripsARunOfManySteps) {
  std::vector<Step> steps;
  // Every seventh step fails, starting at 6, and every fifth is marked healed, starting at 0, so
  // step 20 is both. Durations are multiples of 0.25, exact in binary, and mix whole numbers with
  // fractions.
  for (std::int64_t i = 0; i < 200; ++i)
    steps.push_back(Step{i, "STEP " + std::to_string(i), "Tap \"Item " + std::to_string(i) + "\"",
                         i % 7 == 6 ? "failed" : "passed", i % 7 == 6 ? std::optional<std::string>("missed") : std::nullopt,
                         i % 5 == 0, 0.25 * static_cast<double>(i)});
  auto fields = base(Status::failed);
  fields.tests = std::vector<AgentRunResult::TestResult>{{"T", "Long", "failed", 123.0, steps, std::nullopt}};
  AgentRunResult envelope(std::move(fields));
  auto text = envelope.encode();
  auto back = AgentRunResult::decode(text);
  // Compares the decoded records and then the bytes, so neither a lost value nor an unstable
  // encoding goes unnoticed.
  EXPECT_EQ(back.tests(), envelope.tests());
  EXPECT_EQ(back.encode(), text);
}

}  // namespace
}  // namespace quarnel::core

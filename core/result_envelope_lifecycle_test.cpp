#include "core/result_envelope_lifecycle.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/result_envelope_texts.hpp"
#include "testing/dates.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using Status = AgentRunResult::Status;
using Step = AgentRunResult::Step;
using TestResult = AgentRunResult::TestResult;
using TraceInfo = AgentRunResult::TraceInfo;

using quarnel::testing::kFixtureMoment;

Step step(std::int64_t index, const char* status) { return Step{index, "S", "", status, std::nullopt, false, 1.0}; }

TEST(EnvelopeMessages, CountRunsAndTests) {
  EXPECT_EQ(queuedMessage(1), "Queued behind 1 run.");
  EXPECT_EQ(queuedMessage(3), "Queued behind 3 runs.");
  EXPECT_EQ(queuedMessage(0), "Queued behind 0 runs.");
  EXPECT_EQ(runCompletedMessage(1, 1), "1/1 test passed.");
  EXPECT_EQ(runCompletedMessage(0, 1), "0/1 test passed.");
  EXPECT_EQ(runCompletedMessage(2, 3), "2/3 tests passed.");
  EXPECT_EQ(buildingAppMessage(AgentTargetPlatform::android), "Building the Android app…");
  EXPECT_EQ(importBuildFailedMessage(AgentTargetPlatform::iOS, "Build failed: x"), "iOS build failed: Build failed: x");
}

TEST(EnvelopeState, SummarizesFinishedTestsBySumOfDurations) {
  std::vector<TestResult> tests{{"A", "A", "passed", 1.5, {}, std::nullopt},
                                {"B", "B", "failed", 2.0, {}, std::nullopt},
                                {"C", "C", "passed", 0.5, {}, std::nullopt}};
  EXPECT_EQ(summarize(tests), (AgentRunResult::Summary{3, 2, 4.0}));
  EXPECT_EQ(summarize({}), (AgentRunResult::Summary{0, 0, 0.0}));
}

TEST(EnvelopeState, TracePointsAtTheFirstFailureAndTheLastStepThatRan) {
  struct Case { const char* name; std::vector<Step> steps; std::optional<std::int64_t> failed, last; };
  for (const auto& c : std::vector<Case>{
           {"none", {}, std::nullopt, std::nullopt},
           {"all skipped", {step(0, "skipped"), step(1, "skipped")}, std::nullopt, std::nullopt},
           {"passed then skipped", {step(0, "passed"), step(1, "healed"), step(2, "skipped")}, std::nullopt, 1},
           {"two failures", {step(4, "passed"), step(5, "failed"), step(6, "failed"), step(7, "skipped")}, 5, 6}}) {
    SCOPED_TRACE(c.name);
    auto trace = traceFor("/captures/x", c.steps);
    EXPECT_EQ(trace.artifactsDir, "/captures/x");
    EXPECT_EQ(trace.failedStepIndex, c.failed);
    EXPECT_EQ(trace.lastStepIndex, c.last);
  }
}

TEST(EnvelopeState, AFailedTestsTraceIsNotReplacedByAPassingOne) {
  auto finished = [](const char* folder, const char* status, bool traced) {
    std::vector<Step> steps{step(0, "passed"), step(1, status)};
    return TestResult{folder, folder, status, 1.0, steps,
                      traced ? std::optional<TraceInfo>(traceFor(folder, steps)) : std::nullopt};
  };
  std::optional<TraceInfo> trace;
  struct Case { TestResult test; const char* want; };
  for (const auto& [test, want] : std::vector<Case>{{finished("/a", "passed", true), "/a"},
                                                    {finished("/b", "passed", true), "/b"},
                                                    {finished("/c", "failed", false), "/b"},
                                                    {finished("/d", "failed", true), "/d"},
                                                    {finished("/e", "passed", true), "/d"},
                                                    {finished("/f", "failed", true), "/f"}}) {
    trace = traceAfter(trace, test);
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->artifactsDir, want) << test.testId;
  }
  EXPECT_FALSE(traceAfter(std::nullopt, finished("/g", "passed", false)));
}

TEST(EnvelopeState, CreditsSpentIsNeverNegativeAndNeedsABaseline) {
  EXPECT_EQ(creditsSpent(std::nullopt, 10), std::nullopt);
  EXPECT_EQ(creditsSpent(10.0, 7.5), 2.5);
  EXPECT_EQ(creditsSpent(10.0, 12.0), 0.0);
}

TEST(CancelledBeforePickup, HoldsOnlyWhatTheServerKnows) {
  EXPECT_EQ(cancelledBeforePickup("3f2a9c1e-8d4b-4e6f-9a7c-1b2d3e4f5a6b", kFixtureMoment).encode(),
            R"({"message":"Cancelled by cancel_run before Quarnel picked the request up.",)"
            R"("requestId":"3f2a9c1e-8d4b-4e6f-9a7c-1b2d3e4f5a6b","schemaVersion":3,"source":"run_test",)"
            R"("status":"cancelled","terminal":true,"updatedAt":"2026-03-04T05:06:07Z"})");
}

class ResultsRecoveryTest : public ::testing::Test {
 protected:
  fs::path put(const std::string& name, const AgentRunResult& envelope, system_clock::duration age = 0s) {
    return putText(name, envelope.encode(), age);
  }
  fs::path putText(const std::string& name, const std::string& text, system_clock::duration age = 0s) {
    fs::create_directories(folder_);
    auto file = folder_ / name;
    std::ofstream(file, std::ios::binary) << text;
    fs::last_write_time(file, file_clock::from_sys(kFixtureMoment - age));
    return file;
  }
  static AgentRunResult envelope(const std::string& id, Status status) {
    return AgentRunResult({.requestId = id,
                           .source = "run_test",
                           .status = status,
                           .updatedAt = kFixtureMoment - 1h,
                           .projectName = "Shop",
                           .platform = "android",
                           .message = "Run in progress.",
                           .progress = AgentRunResult::Progress{2, 9, "TAP", "running"},
                           .queuePosition = 1,
                           .appUnderTest = AgentRunResult::AppIdentity{"com.example.shop"}});
  }

  testing::TemporaryHome home_;
  fs::path folder_ = AgentPaths::agentResultsDirectory();
};

TEST_F(ResultsRecoveryTest, ClosesUnfinishedEnvelopesInPlace) {
  auto running = put("R1.json", envelope("R1", Status::running));
  auto library = put("L1.json", AgentRunResult({.requestId = "L1", .source = "extract_udi", .status = Status::queued,
                                                .updatedAt = kFixtureMoment - 1h}));
  auto recovery = recoverResultsAfterRestart(kFixtureMoment);
  EXPECT_EQ(recovery.rewritten, (std::vector<fs::path>{library, running}));
  EXPECT_TRUE(recovery.deleted.empty());
  EXPECT_EQ(base::readFile(running),
            R"({"message":"Quarnel restarted while this run was in progress. Re-run with run_test.","platform":"android",)"
            R"("projectName":"Shop","requestId":"R1","schemaVersion":3,"source":"run_test","status":"error",)"
            R"("terminal":true,"updatedAt":"2026-03-04T05:06:07Z"})");
  auto closed = AgentRunResult::read(library);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->source(), "extract_udi");
  EXPECT_FALSE(closed->platform());
  // Closed envelopes are terminal: a second launch leaves them be.
  EXPECT_TRUE(recoverResultsAfterRestart(kFixtureMoment + 1h).rewritten.empty());
}

TEST_F(ResultsRecoveryTest, PrunesOnlyTerminalEnvelopesOlderThanSevenDays) {
  auto old = put("old.json", envelope("old", Status::passed), 604801s);
  auto edge = put("edge.json", envelope("edge", Status::failed), 604800s);
  // Half a second past the limit is "more than" seven days: the age is not rounded to seconds.
  auto justOver = put("justOver.json", envelope("justOver", Status::error), 604800s + 500ms);
  auto recent = put("recent.json", envelope("recent", Status::cancelled), 6 * 24h);
  auto stale = put("stale.json", envelope("stale", Status::running), 30 * 24h);
  // Terminal as stored, whatever the status says.
  auto flagged = putText("flagged.json",
                         R"({"schemaVersion":3,"requestId":"flagged","source":"run_test","status":"running",)"
                         R"("terminal":true,"updatedAt":"2026-01-01T00:00:00Z"})",
                         8 * 24h);
  auto recovery = recoverResultsAfterRestart(kFixtureMoment);
  EXPECT_EQ(recovery.deleted, (std::vector<fs::path>{flagged, justOver, old}));
  EXPECT_EQ(recovery.rewritten, (std::vector<fs::path>{stale}));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(edge));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(stale));
}

TEST_F(ResultsRecoveryTest, LeavesEverythingElseAlone) {
  const std::string running = envelope("X", Status::running).encode();
  struct Item { const char* name; std::string text; };
  const std::vector<Item> untouched{{"broken.json", "{\"schemaVersion\":"},
                                    {"fraction.json", R"({"schemaVersion":3,"requestId":"F","source":"run_test","status":"running","terminal":false,"updatedAt":"2026-03-04T05:06:07.5Z"})"},
                                    {"notes.txt", running},
                                    {"X.json.lock", running},
                                    {".X.json.1234.tmp", running}};
  for (const auto& item : untouched) putText(item.name, item.text, 30 * 24h);
  fs::create_directories(folder_ / "processed.json");
  auto recovery = recoverResultsAfterRestart(kFixtureMoment);
  EXPECT_TRUE(recovery.rewritten.empty());
  EXPECT_TRUE(recovery.deleted.empty());
  for (const auto& item : untouched) EXPECT_EQ(base::readFile(folder_ / item.name), item.text) << item.name;
}

TEST_F(ResultsRecoveryTest, AnIdInsideTheFileCannotSteerTheRewrite) {
  auto file = put("inside.json", envelope("../../escaped", Status::running));
  auto recovery = recoverResultsAfterRestart(kFixtureMoment);
  EXPECT_EQ(recovery.rewritten, (std::vector<fs::path>{file}));
  auto closed = AgentRunResult::read(file);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status(), "error");
  EXPECT_EQ(closed->requestId(), "../../escaped");
  EXPECT_FALSE(fs::exists(AgentPaths::applicationSupport() / ".." / "escaped.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(ResultsRecoveryTest, AMissingFolderIsNothingToDo) {
  auto recovery = recoverResultsAfterRestart(kFixtureMoment);
  EXPECT_TRUE(recovery.rewritten.empty());
  EXPECT_TRUE(recovery.deleted.empty());
  EXPECT_FALSE(fs::exists(folder_));
}

TEST(EnvelopeStatusView, JudgesTerminalByTheFlagOrElseByTheStatus) {
  struct Case { const char* text; std::optional<bool> terminal; };
  for (const auto& [text, terminal] : std::vector<Case>{
           {R"({"status":"passed","terminal":false})", false},
           {R"({"status":"running","terminal":true})", true},
           {R"({"status":"passed"})", true},
           {R"({"status":"buildFailed","terminal":"yes"})", true},
           {R"({"status":"running","terminal":1})", false},
           {R"({"status":"pending"})", false},
           {R"({"status":"Passed"})", false},
           {R"({"status":7,"terminal":true})", std::nullopt},
           {R"({"terminal":true})", std::nullopt},
           {R"(["status"])", std::nullopt},
           {R"({"status":"passed")", std::nullopt},
           {"", std::nullopt}}) {
    SCOPED_TRACE(text);
    auto view = EnvelopeStatusView::fromText(text);
    ASSERT_EQ(view.has_value(), terminal.has_value());
    if (view) {
      EXPECT_EQ(view->terminal, *terminal);
    }
  }
  auto view = EnvelopeStatusView::fromText(
      R"({"status":"queued","requestId":"R","source":"run_test","projectName":7,"schemaVersion":99})");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->status, "queued");
  EXPECT_EQ(view->requestId, "R");
  EXPECT_EQ(view->source, "run_test");
  EXPECT_FALSE(view->projectName);
}

}  // namespace
}  // namespace quarnel::core

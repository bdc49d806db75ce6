/*
 * Checks the user-facing message texts and the functions that derive totals, trace and credits
 * from a request's state. The functions are pure, so the tests need no files or fixtures and
 * compare returned values directly. The trace test with several finished tests is the exception in
 * style: it carries one value through a sequence, so the order of its cases matters.
 */
#include "core/result_envelope_lifecycle.hpp"

#include <gtest/gtest.h>

#include "core/result_envelope_texts.hpp"

namespace quarnel::core {
namespace {

using Step = AgentRunResult::Step;
using TestResult = AgentRunResult::TestResult;
using TraceInfo = AgentRunResult::TraceInfo;

// Fixes everything but index and status, the two fields that the trace functions read.
Step step(std::int64_t index, const char* status) { return Step{index, "S", "", status, std::nullopt, false, 1.0}; }

TEST(EnvelopeMessages, CountRunsAndTests) {
  EXPECT_EQ(queuedMessage(1), "Queued behind 1 run.");
  EXPECT_EQ(queuedMessage(3), "Queued behind 3 runs.");
  // Zero takes the plural form; only exactly 1 is singular.
  EXPECT_EQ(queuedMessage(0), "Queued behind 0 runs.");
  EXPECT_EQ(runCompletedMessage(1, 1), "1/1 test passed.");
  // The noun follows the total, not the number passed: 0 of 1 is still "test".
  EXPECT_EQ(runCompletedMessage(0, 1), "0/1 test passed.");
  EXPECT_EQ(runCompletedMessage(2, 3), "2/3 tests passed.");
  EXPECT_EQ(buildingAppMessage(AgentTargetPlatform::android), "Building the Android app…");
  EXPECT_EQ(importBuildFailedMessage(AgentTargetPlatform::iOS, "Build failed: x"), "iOS build failed: Build failed: x");
}

TEST(EnvelopeState, SummarizesFinishedTestsBySumOfDurations) {
  std::vector<TestResult> tests{{"A", "A", "passed", 1.5, {}, std::nullopt},
                                {"B", "B", "failed", 2.0, {}, std::nullopt},
                                {"C", "C", "passed", 0.5, {}, std::nullopt}};
  // Two of three passed, and 1.5 + 2.0 + 0.5 = 4.0. These values are exact in binary, so plain
  // equality works.
  EXPECT_EQ(summarize(tests), (AgentRunResult::Summary{3, 2, 4.0}));
  EXPECT_EQ(summarize({}), (AgentRunResult::Summary{0, 0, 0.0}));
}

TEST(EnvelopeState, TracePointsAtTheFirstFailureAndTheLastStepThatRan) {
  struct Case { const char* name; std::vector<Step> steps; std::optional<std::int64_t> failed, last; };
  // The last case starts at index 4 to tell a step's index from its position: the first failure is
  // 5, and the last step not skipped is 6, although step 7 follows it. A healed step counts as run
  // and not as failed.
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
  // The test's status and its second step's status are the same word, and the folder doubles as
  // test id, so a failed expectation names the case.
  auto finished = [](const char* folder, const char* status, bool traced) {
    std::vector<Step> steps{step(0, "passed"), step(1, status)};
    return TestResult{folder, folder, status, 1.0, steps,
                      traced ? std::optional<TraceInfo>(traceFor(folder, steps)) : std::nullopt};
  };
  std::optional<TraceInfo> trace;
  struct Case { TestResult test; const char* want; };
  // The trace moves from /a to /b, stays at /b because /c has no trace, goes to /d on the failure,
  // survives the passing /e, and yields to the newer failure /f.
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
  // With no trace on either side the result stays empty.
  EXPECT_FALSE(traceAfter(std::nullopt, finished("/g", "passed", false)));
}

TEST(EnvelopeState, CreditsSpentIsNeverNegativeAndNeedsABaseline) {
  EXPECT_EQ(creditsSpent(std::nullopt, 10), std::nullopt);
  EXPECT_EQ(creditsSpent(7.5, 10.0), 2.5);
  EXPECT_EQ(creditsSpent(12.0, 10.0), 0.0);  // a total that went back (a new account) spends nothing
}

}  // namespace
}  // namespace quarnel::core

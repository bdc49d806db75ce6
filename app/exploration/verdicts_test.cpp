/*
 * Applies one evaluator verdict at a time to a prepared round and checks what is left in the host
 * test, the runner and the world map. The fixture wires a real resolver and synopsis store to the
 * runner, and its `round` helper puts a resolved step and an evaluating tile in the host test as
 * if the action had just run. Each test adjusts the response or the action, calls applyVerdict,
 * and reads the outcome: no value means the loop goes on, a value closes the goal. The runner and
 * the store keep their state between rounds of one test, so tests reset what they compare.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "app/exploration/action_resolver.hpp"
#include "app/exploration/round_support.hpp"
#include "app/exploration/world_map.hpp"
#include "app/model/pointer_interactions.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::exploration {
namespace {

using nlohmann::json;
using inference::ProgressVerdict;

vision::Image solid(int grey) { return vision::Image::fromPixels(cv::Mat(16, 16, CV_8UC4, cv::Scalar(grey, grey, grey, 255))); }
// Half white and half black, so it differs from a solid image in structure and not just in
// brightness. The rounds use a solid image as the screen before the action and this one as the
// screen after it.
vision::Image split() {
  cv::Mat pixels(16, 16, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  pixels(cv::Rect(0, 0, 8, 16)).setTo(cv::Scalar(255, 255, 255, 255));
  return vision::Image::fromPixels(pixels);
}

// Declaration order matters: the temporary home exists before the store is built and outlasts it,
// and the clock comes before the store that is constructed with it. The runner is handed the
// addresses of the clock and the resolver, and is destroyed before both.
class Verdicts : public ::testing::Test {
 protected:
  Verdicts() {
    runner.hostTest = test;
    runner.synopsisStore = store;
    runner.clock = &clock;
    runner.resolver = &resolver;
  }
  // A round whose step (resolved from `name` and `params`) is in the host test with the
  // evaluating tile after it.
  ExplorationRoundRunner::EvaluatedRound round(ProgressVerdict verdict, const std::string& name, json params,
                                               bool failed = false) {
    ExplorationRoundRunner::EvaluatedRound r;
    r.response.verdict = verdict;
    r.response.reasoning = "the reasoning";
    r.response.completionPercent = 80;
    r.nextAction.actionName = name;
    r.nextAction.params = core::AnyCodable::fromJson(params);
    // The step goes through the same resolver that later handles a correction, so names and
    // parameters must be ones it accepts.
    r.tile = resolver.resolve(r.nextAction, {}, {}, core::TargetPlatform::iOS);
    r.evaluatingTile = ExplorationRoundRunner::insertEvaluatingTile();
    // This replaces the whole list, so a repeated call in one test starts again from exactly these
    // two items.
    test->setToolboxItems({r.tile, r.evaluatingTile});
    // The presence of an error text is what marks the step as failed; applyVerdict does not read
    // the wording.
    if (failed) r.executionError = "The element was not found";
    r.actionDescription = ExplorationRoundRunner::describeStep(*r.tile);
    r.beforeImage = solid(0);
    r.beforeKey = ExplorationRoundRunner::screenHash(r.beforeImage);
    r.afterImage = split();
    // recordRound passes this on with the transition, and the store keeps it as the summary of the
    // screen.
    r.observation = "Login screen";
    return r;
  }
  testing::TemporaryHome home;
  base::ManualClock clock{std::chrono::system_clock::now()};
  std::shared_ptr<ExplorationSynopsisStore> store = std::make_shared<ExplorationSynopsisStore>("com.example.app", 8, 8000, clock);
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Host", {}, 0);
  ExplorationActionResolver resolver;
  ExplorationRoundRunner runner;
};

TEST_F(Verdicts, WhatEachVerdictLeavesInTheTest) {
  struct Case {
    const char* name;
    ProgressVerdict verdict;
    bool failed;
    bool transient;
    std::size_t stepsLeft;     // the evaluating tile is always gone
    bool ends;
    std::int64_t streakAfter;  // when the loop goes on
  };
  // Each row starts with a streak of 2. A verdict that advances resets it to 0 and any other makes
  // it 3, but only when the loop goes on; a closed goal leaves the runner's streak alone. The
  // transient rows show that this flag is handled before the verdict: the step goes and the loop
  // continues even for a complete or stuck verdict.
  for (const auto& c : std::vector<Case>{
           {"keep-going, passed", ProgressVerdict::advancedKeepGoing, false, false, 1, false, 0},
           {"keep-going, failed, no correction", ProgressVerdict::advancedKeepGoing, true, false, 0, false, 0},
           {"no-progress, passed: parked", ProgressVerdict::noProgress, false, false, 1, false, 3},
           {"no-progress, failed", ProgressVerdict::noProgress, true, false, 0, false, 3},
           {"stuck, passed", ProgressVerdict::stuck, false, false, 1, true, 2},
           {"stuck, failed", ProgressVerdict::stuck, true, false, 0, true, 2},
           {"complete, failed", ProgressVerdict::advancedAndComplete, true, false, 0, true, 2},
           {"transient, complete", ProgressVerdict::advancedAndComplete, false, true, 0, false, 0},
           {"transient, stuck", ProgressVerdict::stuck, false, true, 0, false, 3}}) {
    SCOPED_TRACE(c.name);
    runner.noProgressStreak = 2;
    // A parked step from an earlier row would otherwise make the last check of this loop pass or
    // fail for the wrong reason.
    runner.pendingNoProgress.reset();
    auto r = round(c.verdict, "tap", {{"description", "Sign in"}}, c.failed);
    // Set after the step was resolved, so the flag affects only how the verdict is applied.
    r.nextAction.transient = c.transient;
    auto outcome = runner.applyVerdict(r);
    EXPECT_EQ(test->toolboxItems().size(), c.stepsLeft);
    EXPECT_EQ(outcome.has_value(), c.ends);
    if (!c.ends) EXPECT_EQ(runner.noProgressStreak, c.streakAfter);
    // Parking needs all three: no progress, a step that passed, and an action that is not
    // transient.
    EXPECT_EQ(runner.pendingNoProgress.has_value(), c.verdict == ProgressVerdict::noProgress && !c.failed && !c.transient);
  }
}

TEST_F(Verdicts, APassingClosingAssertionCompletesTheGoalAtFullScore) {
  // The mixed-case name shows that the action is matched without regard to case. The last argument
  // marks the assertion as failed, yet the complete verdict still closes the goal.
  auto r = round(ProgressVerdict::advancedAndComplete, "VisualAssert", {{"description", "Welcome, Ann"}}, true);
  auto outcome = runner.applyVerdict(r);
  ASSERT_TRUE(outcome);
  auto* complete = std::get_if<GoalComplete>(&*outcome);
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->terminalAssertText, "Welcome, Ann");
  // The response said 80, and an authored assertion that completes the goal raises it to at least
  // 100.
  EXPECT_EQ(complete->completionPercent, 100);
  EXPECT_EQ(test->toolboxItems().size(), 1u);  // a failing assertion is kept: it is the test doing its job
  const auto& observed = store->entries().back().observedActions.back();
  EXPECT_EQ(observed.outcome, "visualAssert authored (FAIL (will fail at runtime — that's the test doing its job)): the reasoning");
  EXPECT_EQ(runner.actionHistory.back().actualOutcome, "the reasoning");
  // The world map learnt the move and the screen's summary from the planner's observation.
  auto from = store->matchingEntryIndex(r.beforeKey);
  ASSERT_TRUE(from);
  EXPECT_EQ(store->entries()[*from].screenSummary, "Login screen");
  EXPECT_TRUE(store->entries()[*from].transitions.at(0).leadsToProgress);

  // Only the runner's handle is dropped; the fixture still owns the test and `round` can fill it.
  // With no test to hand over, the same verdict ends as a partial goal whose reason states how the
  // assertion fared.
  runner.hostTest.reset();
  auto orphan = runner.applyVerdict(round(ProgressVerdict::advancedAndComplete, "visualassert", {{"description", "x"}}));
  ASSERT_TRUE(orphan && std::holds_alternative<GoalPartial>(*orphan));
  EXPECT_EQ(std::get<GoalPartial>(*orphan).reason,
            "Goal reached and verified — closing visualAssert authored (passed against current state).");
}

TEST_F(Verdicts, CompletionAddsTheEvaluatorsClosingAssertion) {
  auto r = round(ProgressVerdict::advancedAndComplete, "tap", {{"description", "Sign in"}});
  // Unlike an authored assertion, this one comes from the evaluator's response and is appended as
  // a new step after the tap.
  r.response.closingAssert = "The inbox is shown";
  auto outcome = runner.applyVerdict(r);
  ASSERT_TRUE(outcome);
  auto& complete = std::get<GoalComplete>(*outcome);
  // The evaluator's own percentage is kept on this path, and no terminal text is reported because
  // the closing step was not the planner's action.
  EXPECT_EQ(complete.completionPercent, 80);
  EXPECT_FALSE(complete.terminalAssertText);
  ASSERT_EQ(test->toolboxItems().size(), 2u);
  EXPECT_EQ(test->toolboxItems()[1]->interaction()->prompt(), "The inbox is shown");
}

TEST_F(Verdicts, AFailedStepTakesAUsableCorrectionInPlace) {
  auto r = round(ProgressVerdict::advancedKeepGoing, "tap", {{"description", "Sign in"}, {"parameters", {{"tapCount", 1}}}}, true);
  r.response.targetExercised = true;
  runner.goalPlan = GoalPlan(std::nullopt, {});
  // The corrected description differs from the planner's and resolves, so the failed step is
  // rewritten instead of removed.
  r.response.correctedActionParams = core::AnyCodable::fromJson(json{{"description", "Log in"}});
  r.response.precedingWaitUntil = "Form ready";
  const auto id = r.tile->id();
  // No value is returned, because the run continues after a corrected step.
  EXPECT_FALSE(runner.applyVerdict(r));
  ASSERT_EQ(test->toolboxItems().size(), 2u);
  EXPECT_EQ(test->toolboxItems()[0]->title(), "WAIT UNTIL");
  // The tile keeps its identity through the correction. The requested wait is inserted before it,
  // which moves it from index 0 to 1.
  EXPECT_EQ(test->toolboxItems()[1]->id(), id);
  EXPECT_EQ(test->toolboxItems()[1]->interaction()->prompt(), "Log in");
  EXPECT_TRUE(runner.hasCommittedStep);
  // The response sets only targetExercised, and the plan is expected to count the target as
  // reached as well.
  EXPECT_TRUE(runner.goalPlan->hasReachedTarget() && runner.goalPlan->hasExercisedTarget());

  // The same parameters in another key order, or a correction the resolver refuses: removed.
  for (const json& correction : {json{{"parameters", {{"tapCount", 1}}}, {"description", "Sign in"}}, json{{"label", " "}}}) {
    auto again = round(ProgressVerdict::advancedKeepGoing, "tap", {{"description", "Sign in"}, {"parameters", {{"tapCount", 1}}}}, true);
    again.response.correctedActionParams = core::AnyCodable::fromJson(correction);
    runner.applyVerdict(again);
    EXPECT_TRUE(test->toolboxItems().empty()) << correction.dump();
  }
}

TEST_F(Verdicts, StuckReportsTheUserFacingReason) {
  auto r = round(ProgressVerdict::stuck, "tap", {{"description", "Sign in"}});
  // Blank text trims to nothing, so the reason falls back to the evaluator's reasoning.
  r.response.userFacingReason = "  ";
  auto outcome = runner.applyVerdict(r);
  EXPECT_EQ(std::get<GoalPartial>(*outcome).reason, "the reasoning");
  r = round(ProgressVerdict::stuck, "tap", {{"description", "Sign in"}});
  // The surrounding spaces are trimmed before this text replaces the reasoning.
  r.response.userFacingReason = " Needs a verified account ";
  EXPECT_EQ(std::get<GoalPartial>(*runner.applyVerdict(r)).reason, "Needs a verified account");
}

}  // namespace
}  // namespace quarnel::exploration

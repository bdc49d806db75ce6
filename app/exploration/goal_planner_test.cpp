/*
 * Checks how a round runner gets its roadmap and turns it into the goal prompt. The runner is used
 * alone, without coordinator, device or rounds: its public fields are set directly, ensureGoalPlan
 * talks to a scripted backend, and the request body and the resulting prompt are compared. The
 * cases cover a good answer, a failed request and a goal with blank fields.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/exploration/round_support.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "testing/capturing_log_sink.hpp"

namespace quarnel::exploration {
namespace {

using nlohmann::json;

// Name and statement are fixed; the three arguments are the parts that the prompt includes or
// leaves out.
ExplorationGoal goalWith(std::optional<std::string> target, std::vector<std::string> directives,
                         std::optional<std::string> description) {
  ExplorationGoal goal;
  goal.name = "Login";
  goal.statement = "Log in with the test account";
  goal.targetArtifact = std::move(target);
  goal.sessionDirectives = std::move(directives);
  goal.detailedDescription = std::move(description);
  return goal;
}

class GoalPlanner : public ::testing::Test {
 protected:
  GoalPlanner() {
    runner.inferenceClient = world.client;
    runner.originalUserPrompt = "test login";
    runner.bundleId = "com.example.app";
    runner.platform = core::TargetPlatform::android;
  }
  // Declared before the runner, which shares its client, so the backend is still there when the
  // runner is destroyed.
  inference::test::InferenceFixture world;
  ExplorationRoundRunner runner;
  vision::Image screenshot = inference::test::InferenceFixture::screenshot();
};

TEST_F(GoalPlanner, AsksOnceAndCarriesTheRoadmapIntoTheGoalPrompt) {
  runner.goal = goalWith("  Inbox ", {"Use staging"}, "  Sign in with the seeded user. ");
  world.stand.script("goalPlanner", {testing::InferenceBackend::answer(
                                        R"({"waypoints":[{"description":"Open sign-in"},{"description":"Inbox","kind":"target"}]})")});
  runner.ensureGoalPlan(screenshot, "HEADS-UP — text");
  // The different excerpt must not matter: the plan from the first call ends this one before a
  // request is built.
  runner.ensureGoalPlan(screenshot, std::nullopt);
  ASSERT_EQ(world.stand.functionRequests().size(), 1u);
  auto sent = json::parse(world.stand.functionRequests().back().body);
  EXPECT_EQ(sent["promptType"], "goalPlanner");
  EXPECT_EQ(sent["params"]["targetArtifact"], "Inbox");
  EXPECT_EQ(sent["params"]["sessionDirectives"], json::array({"Use staging"}));
  // Sent with its padding, unlike the target above; trimming the description is left to
  // goalPrompt, as the last line of the expected prompt shows.
  EXPECT_EQ(sent["params"]["goalDetailedDescription"], "  Sign in with the seeded user. ");
  EXPECT_EQ(sent["params"]["synopsisExcerpt"], "HEADS-UP — text");
  EXPECT_EQ(sent["params"]["platform"], "android");
  ASSERT_TRUE(runner.goalPlan);
  ASSERT_EQ(runner.goalPlan->waypoints().size(), 2u);
  // No committed steps yet, so the arrow stands on the first waypoint and the target is still
  // open.
  EXPECT_EQ(runner.goalPrompt(0),
            "ROADMAP (advisory — the expected journey toward \"Inbox\"):\n"
            "  -> 1. Open sign-in\n"
            "  [ ] 2. Inbox\n"
            "Follow it loosely and revise against the live screen. It's orientation, not a script — your judgment and the "
            "actual screen override it.\n\n"
            "GLOBAL DIRECTIVES (apply to every test):\n"
            "  • Use staging\n\n"
            "Sign in with the seeded user.");
}

TEST_F(GoalPlanner, AFailedRequestLeavesAPlanWithoutWaypointsAndIsNotRepeated) {
  runner.goal = goalWith("Inbox", {}, std::nullopt);
  world.stand.script("goalPlanner", {testing::InferenceBackend::reply(500, "down")});
  auto capture = std::make_shared<quarnel::testing::CapturingLogSink>();
  // The sink is global to the process, so the earlier one is put back right after the call being
  // observed.
  auto previous = base::setLogSink(capture);
  runner.ensureGoalPlan(screenshot, std::nullopt);
  base::setLogSink(previous);
  EXPECT_EQ(capture->lines().find("Goal planner"), std::string::npos) << "the failure is silent:\n" << capture->lines();
  // Counted after the first call instead of assumed to be one, so the check holds however many
  // attempts the client made.
  const auto requests = world.stand.functionRequests().size();
  runner.ensureGoalPlan(screenshot, std::nullopt);
  EXPECT_EQ(world.stand.functionRequests().size(), requests);
  ASSERT_TRUE(runner.goalPlan);
  EXPECT_TRUE(runner.goalPlan->waypoints().empty());
  // Without waypoints the prompt falls back to the sentence about the goal's target.
  EXPECT_EQ(runner.goalPrompt(0),
            "This goal centers on \"Inbox\" — reach and exercise it as part of the journey (an orienting hint, not the whole goal).");
}

TEST(GoalPrompt, LeavesOutBlankTargetsAndEmptyDirectives) {
  ExplorationRoundRunner runner;
  // Target and description hold nothing but white space, so no section is left and the prompt is
  // absent rather than empty.
  runner.goal = goalWith("   ", {}, " \n");
  EXPECT_EQ(runner.goalPrompt(0), std::nullopt);
  auto params = runner.goalPlannerParams(std::nullopt);
  EXPECT_FALSE(params.targetArtifact);
  EXPECT_FALSE(params.sessionDirectives);
  // The key itself must be missing, not present with an empty list.
  EXPECT_FALSE(ExplorationRoundRunner::encodeParams(params).contains("sessionDirectives"));
  runner.goalPlan = GoalPlan(std::nullopt, {GoalWaypoint{base::Uuid::random(), "Only", std::nullopt, std::nullopt}});
  // With three committed steps and a single waypoint the arrow stays on that waypoint instead of
  // running past the end. A plan without a target drops the toward part. Searching backwards from
  // position 0 compares just the start of the prompt.
  EXPECT_EQ(runner.goalPrompt(3)->rfind("ROADMAP (advisory — the expected journey):\n  -> 1. Only\n", 0), 0u);
}

}  // namespace
}  // namespace quarnel::exploration

/*
 * Checks goal plans, goal records and the reasons a session cannot start through their public
 * methods, each test building its own values. The position tests use plans whose waypoints are
 * named w1, w2 and so on, so the expected texts can be read off directly. Ids are random, so they
 * are compared with each other or through a round trip, not with fixed text.
 */
#include "app/exploration/goals.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/inference/planner_records.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::exploration {
namespace {

using nlohmann::json;

// Names start at 1 to match the roadmap's numbering; a count of 0 gives a plan without waypoints.
GoalPlan planOf(int count) {
  std::vector<GoalWaypoint> waypoints;
  for (int i = 1; i <= count; ++i) waypoints.push_back({base::Uuid::random(), "w" + std::to_string(i), std::nullopt, std::nullopt});
  return GoalPlan(std::nullopt, waypoints);
}

TEST(GoalPlan, CurrentWaypointFollowsCommittedStepsAndTheTargetFlags) {
  struct Case { int waypoints; std::int64_t committed; bool reached, exercised; std::optional<std::size_t> index; };
  // The later rows cover the limits: 9 commits on 3 waypoints stops at index 2, -4 counts as 0,
  // and on 4 waypoints the reached flag lifts 0 commits to index 2 but leaves 3 commits at 3.
  for (const auto& c : std::vector<Case>{
           {0, 0, false, false, std::nullopt},
           {1, 0, false, false, 0}, {1, 5, true, true, 0},
           {2, 0, true, false, 0},  // the second-to-last is the first
           {2, 0, true, true, 1},
           {3, 0, false, false, 0}, {3, 1, false, false, 1}, {3, 9, false, false, 2}, {3, -4, false, false, 0},
           {4, 0, true, false, 2}, {4, 3, true, false, 3}, {4, 0, false, true, 3}}) {
    // Identifies the row in a failure, since all rows share one expectation.
    SCOPED_TRACE(::testing::Message() << c.waypoints << " waypoints, " << c.committed << " committed");
    auto plan = planOf(c.waypoints);
    if (c.reached) plan.markReached();
    if (c.exercised) plan.markExercised();
    EXPECT_EQ(plan.currentWaypointIndex(c.committed), c.index);
  }
  EXPECT_TRUE(planOf(1).remainingWaypointDescriptions(0).empty());
  EXPECT_TRUE(planOf(3).remainingWaypointDescriptions(7).empty());
  EXPECT_EQ(planOf(2).remainingWaypointDescriptions(0), (std::vector<std::string>{"w2"}));
  EXPECT_EQ(planOf(0).roadmapText(0), "");
}

TEST(GoalPlan, RoadmapMarksDoneCurrentAndLaterWaypoints) {
  auto plan = planOf(3);
  EXPECT_EQ(plan.roadmapText(0), "  -> 1. w1\n  [ ] 2. w2\n  [ ] 3. w3");
  // Neither an absent answer nor a false one may set a flag.
  plan.update(std::nullopt, false);
  EXPECT_FALSE(plan.hasReachedTarget());
  plan.update(std::nullopt, true);
  EXPECT_TRUE(plan.hasReachedTarget());
  // Still 0 commits: the exercised flag alone moves the arrow to the last waypoint, so the two
  // before it show as done.
  EXPECT_EQ(plan.roadmapText(0), "  [x] 1. w1\n  [x] 2. w2\n  -> 3. w3");
}

TEST(GoalPlan, TakesTheTrimmedTargetAndFreshWaypointsFromTheAnswer) {
  ExplorationGoal goal;
  goal.targetArtifact = "  Settings screen\n";
  inference::GoalPlannerResponse response;
  response.waypoints = {{"Open menu", "menu visible", "nav"}, {"Tap settings", std::nullopt, std::nullopt}};
  auto plan = GoalPlan::fromResponse(goal, response);
  EXPECT_EQ(plan.targetArtifact(), "Settings screen");
  ASSERT_EQ(plan.waypoints().size(), 2u);
  EXPECT_EQ(plan.waypoints()[0].reachedWhen, "menu visible");
  EXPECT_NE(plan.waypoints()[0].id, plan.waypoints()[1].id);
  // Only a space and a tab, so the target must come out as absent and not as an empty string.
  goal.targetArtifact = " \t";
  EXPECT_EQ(GoalPlan::withoutWaypoints(goal).targetArtifact(), std::nullopt);
}

TEST(ExplorationGoal, CodesItsKeysAndRequiresTheFiveMandatoryOnes) {
  ExplorationGoal goal;
  goal.name = "Login";
  goal.statement = "Log in with the test account";
  goal.parentPromptHash = "abc";
  goal.sessionDirectives = {"Use staging"};
  goal.targetArtifact = "Home";
  auto encoded = goal.toJson();
  EXPECT_FALSE(encoded.contains("suiteName"));
  EXPECT_FALSE(encoded.contains("detailedDescription"));
  // Equality also compares the random id, so its text form must parse back to the same value.
  EXPECT_EQ(ExplorationGoal::fromJson(encoded), goal);
  for (const char* key : {"id", "name", "statement", "parentPromptHash", "sessionDirectives"}) {
    SCOPED_TRACE(key);
    // A fresh copy for each key, so the throw comes from that one missing key alone.
    auto missing = encoded;
    missing.erase(key);
    EXPECT_THROW(ExplorationGoal::fromJson(missing), core::DecodingError);
  }
  auto waypoint = GoalWaypoint{base::Uuid::random(), "Open menu", std::nullopt, "nav"};
  EXPECT_FALSE(waypoint.toJson().contains("reachedWhen"));
  EXPECT_EQ(GoalWaypoint::fromJson(waypoint.toJson()), waypoint);
  // The id is valid here, so the missing description is what throws.
  EXPECT_THROW(GoalWaypoint::fromJson(json{{"id", waypoint.id.string()}}), core::DecodingError);
}

TEST(AuthoringActionableFailure, NamesThePlatformsIdentifier) {
  auto android = AuthoringActionableFailure::missingAppIdentifier(core::TargetPlatform::android);
  auto ios = AuthoringActionableFailure::missingAppIdentifier(core::TargetPlatform::iOS);
  EXPECT_EQ(android.title(), "Set the Application ID first");
  EXPECT_EQ(ios.message(),
            "Quarnel Create needs this project's Bundle Identifier before it can build and launch the app. Set it in "
            "Project Settings, then start again.");
  EXPECT_EQ(ios.id(), "missing-app-identifier");
  // Both have the same case, so the platform alone makes them differ.
  EXPECT_NE(android, ios);
  EXPECT_EQ(android, AuthoringActionableFailure::missingAppIdentifier(core::TargetPlatform::android));
  auto none = AuthoringActionableFailure::noActiveProject();
  EXPECT_EQ(none.title(), "No project open");
  EXPECT_EQ(none.iconName(), "folder.badge.gearshape");
  EXPECT_FALSE(none.actionTitle());
}

}  // namespace
}  // namespace quarnel::exploration

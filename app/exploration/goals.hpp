// The value records that travel with one authoring session: its goals, the goal planner's
// advisory plan of waypoints, the outcome of exploring a goal, and the reasons a session
// cannot start that the tester can fix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/model/test.hpp"
#include "base/uuid.hpp"
#include "core/target_platform.hpp"

namespace quarnel::inference {
struct GoalPlannerResponse;
}

namespace quarnel::exploration {

struct ExplorationGoal {
  base::Uuid id = base::Uuid::random();
  std::string name;
  std::string statement;
  std::optional<std::string> suiteName;
  std::string parentPromptHash;
  std::optional<std::string> detailedDescription;
  std::optional<std::string> targetArtifact;
  std::vector<std::string> sessionDirectives;

  // Keys in field order, optional ones left out when absent.
  nlohmann::json toJson() const;
  // Throws core::DecodingError when a required key is missing or of the wrong kind.
  static ExplorationGoal fromJson(const nlohmann::json& json);
  bool operator==(const ExplorationGoal&) const = default;
};

struct GoalWaypoint {
  base::Uuid id = base::Uuid::random();
  std::string description;
  std::optional<std::string> reachedWhen;
  std::optional<std::string> kind;

  nlohmann::json toJson() const;
  static GoalWaypoint fromJson(const nlohmann::json& json);
  bool operator==(const GoalWaypoint&) const = default;
};

// Held in memory by the round runner only. The two flags only ever go from false to true, and
// exercising the target implies having reached it; markReached/markExercised keep that.
class GoalPlan {
 public:
  GoalPlan() = default;
  GoalPlan(std::optional<std::string> targetArtifact, std::vector<GoalWaypoint> waypoints);
  // A plan for `goal` from the goal planner's answer: fresh waypoint ids, flags false.
  static GoalPlan fromResponse(const ExplorationGoal& goal, const inference::GoalPlannerResponse& response);
  // The plan stored when the goal planner could not be asked or failed: no waypoints.
  static GoalPlan withoutWaypoints(const ExplorationGoal& goal);

  const std::optional<std::string>& targetArtifact() const { return targetArtifact_; }
  const std::vector<GoalWaypoint>& waypoints() const { return waypoints_; }
  bool hasReachedTarget() const { return hasReachedTarget_; }
  bool hasExercisedTarget() const { return hasExercisedTarget_; }
  void markReached() { hasReachedTarget_ = true; }
  void markExercised() { hasReachedTarget_ = hasExercisedTarget_ = true; }
  // The evaluator's answer: only a true changes anything.
  void update(std::optional<bool> targetReached, std::optional<bool> targetExercised);

  // Index of the current waypoint for `committedCount` steps committed so far; nothing when
  // the plan has no waypoints.
  std::optional<std::size_t> currentWaypointIndex(std::int64_t committedCount) const;
  std::optional<GoalWaypoint> currentWaypoint(std::int64_t committedCount) const;
  std::vector<std::string> remainingWaypointDescriptions(std::int64_t committedCount) const;
  // "  [x] 1. …" lines, "->" for the current waypoint, "[ ]" after it; empty without waypoints.
  std::string roadmapText(std::int64_t committedCount) const;

 private:
  std::optional<std::string> targetArtifact_;
  std::vector<GoalWaypoint> waypoints_;
  bool hasReachedTarget_ = false;
  bool hasExercisedTarget_ = false;
};

// The goal's target artifact trimmed of white space and line breaks; nothing when blank.
std::optional<std::string> trimmedTargetArtifact(const std::optional<std::string>& artifact);

class AuthoringActionableFailure {
 public:
  enum class Case { missingAppIdentifier, noActiveProject };
  static AuthoringActionableFailure missingAppIdentifier(core::TargetPlatform platform) {
    return AuthoringActionableFailure(Case::missingAppIdentifier, platform);
  }
  static AuthoringActionableFailure noActiveProject() { return AuthoringActionableFailure(Case::noActiveProject, {}); }

  Case failureCase() const { return case_; }
  std::optional<core::TargetPlatform> platform() const { return platform_; }
  // The identity of the blocker-sheet item that shows it.
  std::string_view id() const;
  std::string_view iconName() const;
  std::string title() const;
  std::string message() const;
  std::optional<std::string> actionTitle() const { return std::nullopt; }
  std::optional<std::string> actionLink() const { return std::nullopt; }
  bool operator==(const AuthoringActionableFailure&) const = default;

 private:
  AuthoringActionableFailure(Case c, std::optional<core::TargetPlatform> platform) : case_(c), platform_(platform) {}
  Case case_;
  std::optional<core::TargetPlatform> platform_;
};

struct GoalComplete {
  model::TestPtr test;
  std::optional<std::string> terminalAssertText;
  double completionPercent = 0;
};
struct GoalPartial {
  model::TestPtr test;  // may be null: nothing was committed
  std::string reason;
  double completionPercent = 0;
};
struct GoalBudgetExhausted {
  std::string reason;
};
using ExplorationGoalOutcome = std::variant<GoalComplete, GoalPartial, GoalBudgetExhausted, AuthoringActionableFailure>;

}  // namespace quarnel::exploration

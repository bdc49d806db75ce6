// Wire records of the planners other subsystems drive through the client's building blocks:
// the progress evaluator (read leniently: every member may be missing) and the self-healing
// planner. Requests are only written, answers only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/inference/prompt_records.hpp"
#include "core/any_codable.hpp"

namespace quarnel::inference {

// JSON values of any kind inside planner records (the planner's action parameters, the
// engine's parameter schemas) are core::AnyCodable.

struct SuiteContextDTO {
  std::string suiteName;
  std::vector<std::string> otherGoalsInSuite;
};
struct ActionDescriptorDTO {
  std::string name;
  std::string hint;
  core::AnyCodable paramsSchema;
};
struct LastActionOutcomeDTO {
  std::string action, expectedOutcome, actualOutcome, evaluatorVerdict;
};
struct CompletedGoalDTO {
  std::string goalName, goalStatement, outcome;
  double completionPercent = 0;
  std::vector<std::string> authoredStepBodies;
  std::optional<std::string> outcomeReason;
};

struct ExplorationPlannerParams {
  std::string originalUserPrompt;
  std::optional<SuiteContextDTO> suiteContext;
  std::string goalStatement;
  std::optional<std::string> goalDetailedDescription;
  std::string platform;
  std::string bundleId;
  std::vector<ActionDescriptorDTO> availableActions;
  std::optional<std::string> synopsisExcerpt;
  std::optional<std::vector<AuthoredStepDTO>> stepsCommittedSoFar;
  std::optional<std::vector<LastActionOutcomeDTO>> actionHistory;
  std::optional<std::vector<CompletedGoalDTO>> completedGoalsThisSession;
  std::optional<std::vector<std::string>> noGoActions;
  std::optional<std::vector<ExistingTestDTO>> existingTests;
  std::optional<std::vector<ExistingUDIDTO>> availableUDIs;
  std::string imageS3Key;
  std::optional<bool> closingAssertOnly, closingAssertPartialMode;
  // Throws core::EncodingError for a number that is not finite.
  nlohmann::json toJson() const;
};

struct NextActionDTO {
  std::string actionName;
  core::AnyCodable params;  // an object
  std::optional<std::string> target;
  std::optional<bool> transient;
  std::optional<std::vector<NextActionDTO>> children;
  std::optional<std::string> previousStepCondition;
  static NextActionDTO fromJson(const nlohmann::json& json);
};
struct AlternativeConsideredDTO {
  std::string action, whyNot;
};
struct TerminalAssertionDTO {
  std::string assertText, whyExternalBlocker;
};
struct AbandonGoalDTO {
  std::string whyUnreachable;
  double partialCompletionPercent = 0;
};
struct ExplorationPlannerResponse {
  std::optional<std::string> observation, goalProgress;
  std::optional<NextActionDTO> nextAction;
  std::optional<std::string> expectedOutcome, rationale;
  std::optional<std::vector<AlternativeConsideredDTO>> alternativesConsidered;
  std::optional<TerminalAssertionDTO> terminalAssertion;
  std::optional<AbandonGoalDTO> abandonGoal;
  static ExplorationPlannerResponse fromJson(const nlohmann::json& json);
};

struct GoalPlannerParams {
  std::string originalUserPrompt;
  std::string goalStatement;
  std::optional<std::string> goalDetailedDescription;
  std::optional<std::string> targetArtifact;
  std::optional<std::vector<std::string>> sessionDirectives;
  std::string platform;
  std::string bundleId;
  std::optional<std::string> synopsisExcerpt;
  std::string imageS3Key;
  nlohmann::json toJson() const;
};
struct GoalWaypointDTO {
  std::string description;
  std::optional<std::string> reachedWhen, kind;
};
struct GoalPlannerResponse {
  std::optional<std::string> observation, targetReasoning;
  std::vector<GoalWaypointDTO> waypoints;
  static GoalPlannerResponse fromJson(const nlohmann::json& json);
};

enum class ProgressVerdict { advancedKeepGoing, advancedAndComplete, noProgress, stuck };
std::string_view wireString(ProgressVerdict verdict);

struct ProgressEvaluationParams {
  std::string goalStatement;
  std::string platform;
  std::string actionDescription;
  std::string expectedOutcome;
  std::optional<std::vector<AuthoredStepDTO>> stepsCommittedSoFar;
  std::optional<std::string> targetArtifact;
  std::optional<std::string> currentWaypoint;
  std::optional<std::vector<std::string>> remainingWaypoints;
  std::optional<bool> targetExercisedSoFar;
  std::string imageS3Key;
  std::optional<std::string> executionError;
  std::optional<core::AnyCodable> originalActionParams;  // an object, written back unchanged
  std::optional<std::string> actionName;

  // Throws core::EncodingError for a number in originalActionParams that is not finite.
  nlohmann::json toJson() const;
};

struct ProgressEvaluationResponse {
  ProgressVerdict verdict = ProgressVerdict::advancedKeepGoing;
  double completionPercent = 0;
  std::optional<bool> targetReached, targetExercised;
  std::string reasoning;
  std::optional<std::string> learningNote, userFacingReason;
  std::optional<core::AnyCodable> correctedActionParams;
  std::optional<std::string> precedingWaitUntil, closingAssert;  // never blank

  // Fails only for a member of the wrong JSON kind.
  static ProgressEvaluationResponse fromJson(const nlohmann::json& json);
};

struct SelfHealingPlannerParams {
  std::string failedInteractionType;
  std::string failedPrompt;
  std::string errorDescription;
  std::string platform;
  std::string imageS3Key;
  std::string toolboxSpec;
  std::optional<std::int64_t> attemptNumber;
  std::optional<std::string> testName;
  std::optional<std::int64_t> failedStepPosition;
  std::optional<std::int64_t> totalStepsInTest;
  std::optional<std::vector<SurroundingStepDTO>> surroundingSteps;
  nlohmann::json toJson() const;
};

// One recovery step as the planner proposes it; self-healing runs it, keeps it in its incident
// records and replays it when a repair is promoted.
struct HealingStepDTO {
  std::string type, title, description;
  std::optional<std::string> command;
  std::optional<std::int64_t> tapCount;
  std::optional<double> seconds;
  std::optional<std::string> direction, until, regionOfInterest;
  bool operator==(const HealingStepDTO&) const = default;
  nlohmann::json toJson() const;  // the same form, for stored incident records
  // Throws core::DecodingError when a required key is missing or a key has the wrong kind.
  static HealingStepDTO fromJson(const nlohmann::json& json);
};

struct SelfHealingPlannerResponse {
  std::string reasoning;
  std::vector<HealingStepDTO> healingSteps;
  std::optional<bool> skipFailedStep;
  std::optional<std::string> userFacingReason;
  // Throws core::DecodingError without "reasoning" or "healingSteps", or for a step lacking a
  // required key.
  static SelfHealingPlannerResponse fromJson(const nlohmann::json& json);
};

}  // namespace quarnel::inference

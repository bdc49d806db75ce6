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

struct HealingStepDTO {
  std::string type, title, description;
  std::optional<std::string> command;
  std::optional<std::int64_t> tapCount;
  std::optional<double> seconds;
  std::optional<std::string> direction, until, regionOfInterest;
  nlohmann::json toJson() const;  // the same form, for stored incident records
  static HealingStepDTO fromJson(const nlohmann::json& json);
};

struct SelfHealingPlannerResponse {
  std::string reasoning;
  std::vector<HealingStepDTO> healingSteps;
  std::optional<bool> skipFailedStep;
  std::optional<std::string> userFacingReason;
  static SelfHealingPlannerResponse fromJson(const nlohmann::json& json);
};

}  // namespace quarnel::inference

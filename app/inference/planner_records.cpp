#include "app/inference/planner_records.hpp"

#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/inference/internal/json_reading.hpp"

namespace quarnel::inference {
using namespace internal;

namespace {
constexpr std::array<std::string_view, 4> kVerdicts{"advanced-keep-going", "advanced-and-complete", "no-progress", "stuck"};

void requireFinite(const json& value, const std::string& path) {
  if (value.is_number_float() && !std::isfinite(value.get<double>())) {
    throw core::EncodingError(path, "A number that is not finite cannot be written (\"" + path + "\").");
  }
  if (value.is_structured()) {
    for (const auto& [key, item] : value.items()) requireFinite(item, path + "." + key);
  }
}

std::optional<std::string> nonBlank(std::optional<std::string> text) {
  if (!text) return text;
  for (unsigned char c : *text) {
    if (!std::isspace(c)) return text;
  }
  return std::nullopt;
}

json objectMember(const json& value, const std::string& key) {
  if (!value.is_object()) fail(key, "it isn't an object");
  return value;
}
}  // namespace

std::string_view wireString(ProgressVerdict verdict) { return kVerdicts[static_cast<std::size_t>(verdict)]; }

json ProgressEvaluationParams::toJson() const {
  json out{{"goalStatement", goalStatement},
           {"platform", platform},
           {"actionDescription", actionDescription},
           {"expectedOutcome", expectedOutcome},
           {"imageS3Key", imageS3Key}};
  if (stepsCommittedSoFar) {
    out["stepsCommittedSoFar"] = json::array();
    for (const auto& step : *stepsCommittedSoFar) out["stepsCommittedSoFar"].push_back(inference::toJson(step));
  }
  putOptional(out, "targetArtifact", targetArtifact);
  putOptional(out, "currentWaypoint", currentWaypoint);
  putOptional(out, "remainingWaypoints", remainingWaypoints);
  putOptional(out, "targetExercisedSoFar", targetExercisedSoFar);
  putOptional(out, "executionError", executionError);
  if (originalActionParams) {
    json params = originalActionParams->toJson("originalActionParams");
    requireFinite(params, "originalActionParams");
    out["originalActionParams"] = std::move(params);
  }
  putOptional(out, "actionName", actionName);
  return out;
}

ProgressEvaluationResponse ProgressEvaluationResponse::fromJson(const json& value) {
  requireObject(value, "result");
  ProgressEvaluationResponse out;
  if (auto verdict = optString(value, "verdict")) {
    for (std::size_t i = 0; i < kVerdicts.size(); ++i) {
      if (kVerdicts[i] == *verdict) out.verdict = static_cast<ProgressVerdict>(i);
    }
  }
  out.completionPercent = optDouble(value, "completionPercent").value_or(0);
  out.targetReached = optBool(value, "targetReached");
  out.targetExercised = optBool(value, "targetExercised");
  out.learningNote = optString(value, "learningNote");
  out.userFacingReason = optString(value, "userFacingReason");
  auto reasoning = optString(value, "reasoning");
  out.reasoning = reasoning ? *reasoning : out.userFacingReason.value_or("(no reasoning provided)");
  if (const json* params = member(value, "correctedActionParams")) {
    out.correctedActionParams = core::AnyCodable::fromJson(objectMember(*params, "correctedActionParams"));
  }
  out.precedingWaitUntil = nonBlank(optString(value, "precedingWaitUntil"));
  out.closingAssert = nonBlank(optString(value, "closingAssert"));
  return out;
}

json SelfHealingPlannerParams::toJson() const {
  json out{{"failedInteractionType", failedInteractionType},
           {"failedPrompt", failedPrompt},
           {"errorDescription", errorDescription},
           {"platform", platform},
           {"imageS3Key", imageS3Key},
           {"toolboxSpec", toolboxSpec}};
  putOptional(out, "attemptNumber", attemptNumber);
  putOptional(out, "testName", testName);
  putOptional(out, "failedStepPosition", failedStepPosition);
  putOptional(out, "totalStepsInTest", totalStepsInTest);
  if (surroundingSteps) {
    out["surroundingSteps"] = json::array();
    for (const auto& step : *surroundingSteps) out["surroundingSteps"].push_back(inference::toJson(step));
  }
  return out;
}

json HealingStepDTO::toJson() const {
  json out{{"type", type}, {"title", title}, {"description", description}};
  putOptional(out, "command", command);
  putOptional(out, "tapCount", tapCount);
  putOptional(out, "seconds", seconds);
  putOptional(out, "direction", direction);
  putOptional(out, "until", until);
  putOptional(out, "regionOfInterest", regionOfInterest);
  return out;
}

HealingStepDTO HealingStepDTO::fromJson(const json& value) {
  requireObject(value, "healingSteps");
  HealingStepDTO step;
  step.type = reqString(value, "type");
  step.title = reqString(value, "title");
  step.description = reqString(value, "description");
  step.command = optString(value, "command");
  step.tapCount = optInt(value, "tapCount");
  step.seconds = optDouble(value, "seconds");
  step.direction = optString(value, "direction");
  step.until = optString(value, "until");
  step.regionOfInterest = optString(value, "regionOfInterest");
  return step;
}

SelfHealingPlannerResponse SelfHealingPlannerResponse::fromJson(const json& value) {
  requireObject(value, "result");
  SelfHealingPlannerResponse out;
  out.reasoning = reqString(value, "reasoning");
  const json& steps = requireMember(value, "healingSteps");
  if (!steps.is_array()) fail("healingSteps", "it isn't an array");
  for (const auto& step : steps) out.healingSteps.push_back(HealingStepDTO::fromJson(step));
  out.skipFailedStep = optBool(value, "skipFailedStep");
  out.userFacingReason = optString(value, "userFacingReason");
  return out;
}

}  // namespace quarnel::inference

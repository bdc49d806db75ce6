/*
 * Turns the parameters of the planner requests into JSON and the planners' answers back into
 * records. On the way out, required fields are set first and optional ones are added after them; a
 * list that is unset leaves its key out, while a list that is set but empty is written as []. On
 * the way in, each record is filled locally and returned only once all its fields have been read,
 * so a value of the wrong shape costs the whole answer and not just its field.
 */
#include "app/inference/planner_records.hpp"

#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/inference/internal/json_reading.hpp"
#include "base/text.hpp"

namespace quarnel::inference {
using namespace internal;

namespace {
// The position of a text here is the numeric value of its ProgressVerdict: wireString indexes the
// array with the enumerator, and the evaluation response casts the index back. "no-progress", for
// example, belongs to the value 2. Any change of order or length has to be made in the enum as
// well, since neither direction checks it.
constexpr std::array<std::string_view, 4> kVerdicts{"advanced-keep-going", "advanced-and-complete", "no-progress", "stuck"};

// The JSON library writes NaN and infinity as null without complaint, so they are looked for
// before anything is sent. The path grows on the way down, with array positions as keys: a bad
// number in the second action's schema is reported below "params.availableActions.1.paramsSchema".
void requireFinite(const json& value, const std::string& path) {
  if (value.is_number_float() && !std::isfinite(value.get<double>())) {
    throw core::EncodingError(path, "A number that is not finite cannot be written (\"" + path + "\").");
  }
  if (value.is_structured()) {
    for (const auto& [key, item] : value.items()) requireFinite(item, path + "." + key);
  }
}

// Blank text counts as no text, but other text is returned as it came, spaces included: "  " gives
// nothing, while " ok " stays " ok ".
std::optional<std::string> nonBlank(std::optional<std::string> text) {
  if (!text || !base::trimmed(*text).empty()) return text;
  return std::nullopt;
}

// Expects the member itself, not the object that holds it; `key` serves only to name the value in
// the error. The result is a copy.
json objectMember(const json& value, const std::string& key) {
  if (!value.is_object()) fail(key, "it isn't an object");
  return value;
}
}  // namespace

json ExplorationPlannerParams::toJson() const {
  json actions = json::array();
  for (const auto& action : availableActions) {
    actions.push_back(json{{"name", action.name}, {"hint", action.hint}, {"paramsSchema", action.paramsSchema.toJson("paramsSchema")}});
  }
  json out{{"originalUserPrompt", originalUserPrompt}, {"goalStatement", goalStatement}, {"platform", platform},
           {"bundleId", bundleId},                     {"availableActions", actions},    {"imageS3Key", imageS3Key}};
  if (suiteContext) {
    out["suiteContext"] = json{{"suiteName", suiteContext->suiteName}, {"otherGoalsInSuite", suiteContext->otherGoalsInSuite}};
  }
  putOptional(out, "goalDetailedDescription", goalDetailedDescription);
  putOptional(out, "synopsisExcerpt", synopsisExcerpt);
  // Set but empty is not the same as unset: the first sends [], the second sends no key. The other
  // optional lists below follow the same pattern.
  if (stepsCommittedSoFar) {
    out["stepsCommittedSoFar"] = json::array();
    // The qualification is needed: inside this method a plain `toJson` would find the member
    // function, which takes no argument.
    for (const auto& step : *stepsCommittedSoFar) out["stepsCommittedSoFar"].push_back(inference::toJson(step));
  }
  if (actionHistory) {
    out["actionHistory"] = json::array();
    for (const auto& a : *actionHistory) {
      out["actionHistory"].push_back(json{{"action", a.action}, {"expectedOutcome", a.expectedOutcome},
                                          {"actualOutcome", a.actualOutcome}, {"evaluatorVerdict", a.evaluatorVerdict}});
    }
  }
  if (completedGoalsThisSession) {
    out["completedGoalsThisSession"] = json::array();
    for (const auto& g : *completedGoalsThisSession) {
      json goal{{"goalName", g.goalName}, {"goalStatement", g.goalStatement}, {"outcome", g.outcome},
                {"completionPercent", g.completionPercent}, {"authoredStepBodies", g.authoredStepBodies}};
      // Added to the goal before the goal is moved into the list, because `goal` must not be used
      // after that.
      putOptional(goal, "outcomeReason", g.outcomeReason);
      out["completedGoalsThisSession"].push_back(std::move(goal));
    }
  }
  putOptional(out, "noGoActions", noGoActions);
  if (existingTests) {
    out["existingTests"] = json::array();
    for (const auto& test : *existingTests) out["existingTests"].push_back(inference::toJson(test));
  }
  if (availableUDIs) {
    out["availableUDIs"] = json::array();
    for (const auto& udi : *availableUDIs) out["availableUDIs"].push_back(inference::toJson(udi));
  }
  putOptional(out, "closingAssertOnly", closingAssertOnly);
  putOptional(out, "closingAssertPartialMode", closingAssertPartialMode);
  // Runs last so that it covers everything put into `out`. A field added after this call would
  // escape the check.
  requireFinite(out, "params");
  return out;
}

NextActionDTO NextActionDTO::fromJson(const json& value) {
  requireObject(value, "nextAction");
  NextActionDTO out;
  out.actionName = reqString(value, "actionName");
  // "params" is required even for an action that takes none, which then has to send an empty
  // object.
  out.params = core::AnyCodable::fromJson(objectMember(requireMember(value, "params"), "params"));
  out.target = optString(value, "target");
  out.transient = optBool(value, "transient");
  if (const json* children = member(value, "children")) {
    if (!children->is_array()) fail("children", "it isn't an array");
    std::vector<NextActionDTO> list;
    // Children are read by the same function, so they may nest further and have to meet the same
    // requirements as their parent. One unusable child rejects the whole action.
    for (const auto& child : *children) list.push_back(fromJson(child));
    out.children = std::move(list);
  }
  out.previousStepCondition = optString(value, "previousStepCondition");
  return out;
}

ExplorationPlannerResponse ExplorationPlannerResponse::fromJson(const json& value) {
  requireObject(value, "result");
  ExplorationPlannerResponse out;
  out.observation = optString(value, "observation");
  out.goalProgress = optString(value, "goalProgress");
  // The next action, the terminal assertion and the abandoned goal are read independently of one
  // another. Nothing here demands that exactly one is present, so the caller has to cope with none
  // or several.
  if (const json* next = member(value, "nextAction")) out.nextAction = NextActionDTO::fromJson(*next);
  out.expectedOutcome = optString(value, "expectedOutcome");
  out.rationale = optString(value, "rationale");
  if (const json* alternatives = member(value, "alternativesConsidered")) {
    if (!alternatives->is_array()) fail("alternativesConsidered", "it isn't an array");
    std::vector<AlternativeConsideredDTO> list;
    for (const auto& a : *alternatives) {
      // All entries share one path, so an error names the list but not the position of the entry
      // in it.
      requireObject(a, "alternativesConsidered");
      list.push_back({reqString(a, "action"), reqString(a, "whyNot")});
    }
    out.alternativesConsidered = std::move(list);
  }
  if (const json* terminal = member(value, "terminalAssertion")) {
    requireObject(*terminal, "terminalAssertion");
    out.terminalAssertion = TerminalAssertionDTO{reqString(*terminal, "assertText"), reqString(*terminal, "whyExternalBlocker")};
  }
  if (const json* abandon = member(value, "abandonGoal")) {
    requireObject(*abandon, "abandonGoal");
    // The percentage has to be present and a number, but its range is not checked here.
    out.abandonGoal = AbandonGoalDTO{reqString(*abandon, "whyUnreachable"), reqDouble(*abandon, "partialCompletionPercent")};
  }
  return out;
}

json GoalPlannerParams::toJson() const {
  json out{{"originalUserPrompt", originalUserPrompt}, {"goalStatement", goalStatement}, {"platform", platform},
           {"bundleId", bundleId}, {"imageS3Key", imageS3Key}};
  putOptional(out, "goalDetailedDescription", goalDetailedDescription);
  putOptional(out, "targetArtifact", targetArtifact);
  putOptional(out, "sessionDirectives", sessionDirectives);
  putOptional(out, "synopsisExcerpt", synopsisExcerpt);
  return out;
}

GoalPlannerResponse GoalPlannerResponse::fromJson(const json& value) {
  requireObject(value, "result");
  GoalPlannerResponse out;
  out.observation = optString(value, "observation");
  out.targetReasoning = optString(value, "targetReasoning");
  // Unlike the optional lists of the exploration answer, this key must be there. An empty array is
  // accepted and gives an answer without waypoints; otherwise their order is kept.
  const json& waypoints = requireMember(value, "waypoints");
  if (!waypoints.is_array()) fail("waypoints", "it isn't an array");
  for (const auto& w : waypoints) {
    requireObject(w, "waypoints");
    out.waypoints.push_back({reqString(w, "description"), optString(w, "reachedWhen"), optString(w, "kind")});
  }
  return out;
}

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
    // Checks the action's parameters alone and under their own name, so an error path starts with
    // "originalActionParams" and not with "params" as in the exploration request.
    requireFinite(params, "originalActionParams");
    out["originalActionParams"] = std::move(params);
  }
  putOptional(out, "actionName", actionName);
  return out;
}

ProgressEvaluationResponse ProgressEvaluationResponse::fromJson(const json& value) {
  requireObject(value, "result");
  ProgressEvaluationResponse out;
  // A verdict has to match a wire text exactly. A missing or unknown one raises no error and
  // leaves the record's initial value in place, so a new verdict from the service doesn't break
  // the reading.
  if (auto verdict = optString(value, "verdict")) {
    for (std::size_t i = 0; i < kVerdicts.size(); ++i) {
      if (kVerdicts[i] == *verdict) out.verdict = static_cast<ProgressVerdict>(i);
    }
  }
  // A missing percentage becomes 0, so the caller can't tell it from a reported 0.
  out.completionPercent = optDouble(value, "completionPercent").value_or(0);
  out.targetReached = optBool(value, "targetReached");
  out.targetExercised = optBool(value, "targetExercised");
  out.learningNote = optString(value, "learningNote");
  out.userFacingReason = optString(value, "userFacingReason");
  auto reasoning = optString(value, "reasoning");
  // Falls back in two steps, first to the reason meant for the user and then to a fixed text, so
  // `userFacingReason` has to be read before this line.
  out.reasoning = reasoning ? *reasoning : out.userFacingReason.value_or("(no reasoning provided)");
  // Correcting the parameters is optional, but when the key holds something other than an object
  // the whole evaluation fails.
  if (const json* params = member(value, "correctedActionParams")) {
    out.correctedActionParams = core::AnyCodable::fromJson(objectMember(*params, "correctedActionParams"));
  }
  // A blank condition is dropped here, and so is a blank assertion below, so callers need only
  // test whether a value is present.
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
  // The steps around the failed one are written in the order they are held, and the key is left
  // out when there are none to speak of, that is, when the list is unset.
  if (surroundingSteps) {
    out["surroundingSteps"] = json::array();
    for (const auto& step : *surroundingSteps) out["surroundingSteps"].push_back(inference::toJson(step));
  }
  return out;
}

// Writes the same keys that fromJson reads, so a step survives the way out and back. A new field
// has to be added to both.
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

// Only the type, the title and the description are required. Whether the other fields suit the
// type is not checked: a step may arrive without the command or the tap count its type calls for,
// and the code that uses it has to deal with that.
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
  // Required here, whereas the progress evaluation fills in a text when its reasoning is missing.
  out.reasoning = reqString(value, "reasoning");
  const json& steps = requireMember(value, "healingSteps");
  if (!steps.is_array()) fail("healingSteps", "it isn't an array");
  // A single unusable step throws out of the loop, so a healing plan is never returned with some
  // of its steps left out.
  for (const auto& step : steps) out.healingSteps.push_back(HealingStepDTO::fromJson(step));
  out.skipFailedStep = optBool(value, "skipFailedStep");
  out.userFacingReason = optString(value, "userFacingReason");
  return out;
}

}  // namespace quarnel::inference

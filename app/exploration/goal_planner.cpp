// The goal planner's roadmap, asked for once per goal run, and the goal prompt that carries
// it, the goal's directives and its description to the exploration planner in every round.
#include <nlohmann/json.hpp>

#include "app/exploration/round_support.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_envelope.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {

// Fills the request from the goal. The target goes out trimmed while the detailed description goes
// out as written. Directives are set just when there are some, so that an empty list is left out
// of the request.
inference::GoalPlannerParams ExplorationRoundRunner::goalPlannerParams(const std::optional<std::string>& synopsisExcerpt) const {
  inference::GoalPlannerParams params;
  params.originalUserPrompt = originalUserPrompt;
  params.goalStatement = goal.statement;
  params.goalDetailedDescription = goal.detailedDescription;
  params.targetArtifact = trimmedTargetArtifact(goal.targetArtifact);
  if (!goal.sessionDirectives.empty()) params.sessionDirectives = goal.sessionDirectives;
  params.platform = std::string(core::storedString(platform));
  params.bundleId = bundleId;
  params.synopsisExcerpt = synopsisExcerpt;
  // A placeholder: the builder in ensureGoalPlan puts the real key into its own copy.
  params.imageS3Key = "";
  return params;
}

void ExplorationRoundRunner::ensureGoalPlan(const vision::Image& screenshot, const std::optional<std::string>& synopsisExcerpt,
                                            const base::CancellationToken& token) {
  // Makes later calls in the same goal free of requests, even when they bring another screenshot
  // or excerpt.
  if (goalPlan) return;
  // Whatever happens below, the planner is not asked again for this goal.
  goalPlan = GoalPlan::withoutWaypoints(goal);
  if (!inferenceClient) return;
  const auto params = goalPlannerParams(synopsisExcerpt);
  // Works on a copy, so it can be called again with another key. It refers to the local params,
  // which live until the blocking call below returns.
  auto builder = [&params](const std::string& key) {
    auto copy = params;
    copy.imageS3Key = key;
    return ExplorationRoundRunner::encodeParams(copy);
  };
  const auto wirePlatform = platform == core::TargetPlatform::android ? inference::InferencePlatform::android
                                                                      : inference::InferencePlatform::iOS;
  try {
    auto result = inferenceClient->performPlannerPrompt(inference::PromptType::goalPlanner, wirePlatform, builder, screenshot, token);
    // The plan is replaced after both the request and the parsing have succeeded. An error in
    // either leaves the plan without waypoints from above in place.
    goalPlan = GoalPlan::fromResponse(goal, inference::GoalPlannerResponse::fromJson(result.toJson()));
  } catch (const std::exception&) {
    // An advisory roadmap: the goal is explored without one, silently (the request's own
    // analytics keep the error).
  }
}

// Joins up to three sections with blank lines, in the order roadmap or target, directives,
// description. Gives nothing when none applies, so callers can tell a missing prompt from an empty
// one.
std::optional<std::string> ExplorationRoundRunner::goalPrompt(std::int64_t committedStepCount) const {
  std::vector<std::string> sections;
  const auto target = trimmedTargetArtifact(goal.targetArtifact);
  // A plan with waypoints takes precedence over the goal's own target. The target sentence is the
  // fallback when planning failed or returned no waypoints.
  if (goalPlan && !goalPlan->waypoints().empty()) {
    std::string text = "ROADMAP (advisory — the expected journey";
    if (goalPlan->targetArtifact()) text += " toward \"" + *goalPlan->targetArtifact() + "\"";
    text += "):\n" + goalPlan->roadmapText(committedStepCount) +
            "\nFollow it loosely and revise against the live screen. It's orientation, not a script — your judgment and "
            "the actual screen override it.";
    sections.push_back(std::move(text));
  } else if (target) {
    sections.push_back("This goal centers on \"" + *target +
                       "\" — reach and exercise it as part of the journey (an orienting hint, not the whole goal).");
  }
  if (!goal.sessionDirectives.empty()) {
    std::string text = "GLOBAL DIRECTIVES (apply to every test):";
    for (const auto& directive : goal.sessionDirectives) text += "\n  • " + directive;
    sections.push_back(std::move(text));
  }
  if (goal.detailedDescription) {
    auto description = base::trimmed(*goal.detailedDescription);
    // A description of nothing but white space would otherwise add an empty section.
    if (!description.empty()) sections.push_back(std::string(description));
  }
  if (sections.empty()) return std::nullopt;
  std::string prompt = sections.front();
  // Starts at the second section, so there is no separator before the first or after the last.
  for (std::size_t i = 1; i < sections.size(); ++i) prompt += "\n\n" + sections[i];
  return prompt;
}

}  // namespace quarnel::exploration

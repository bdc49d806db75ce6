/*
 * Turns goals and waypoints into JSON and back, and works out which waypoint of a plan is current.
 * A plan is built from a goal, with the planner's waypoints or with none, and its methods then
 * change only the two flags. The number of committed steps is not stored: callers pass it with
 * each query, and the position, the remaining list and the roadmap all go through
 * currentWaypointIndex, so they agree for the same count. The rest picks the wording for a session
 * that cannot start.
 */
#include "app/exploration/goals.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/exploration/internal/json_readers.hpp"
#include "app/inference/planner_records.hpp"
#include "base/text.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::exploration {
namespace {

using Json = nlohmann::json;

using internal::optionalString;
using internal::requiredString;
using internal::requireObject;

// Two failures end in one error type: requiredString throws for a missing or non-string value, and
// text that does not parse throws here. The bare key serves as the coding path, which fits only
// members at the document's root.
base::Uuid requiredUuid(const Json& json, const char* key) {
  auto text = requiredString(json, key, "");
  auto id = base::Uuid::parse(text);
  if (!id) throw core::DecodingError(key, "Invalid UUID string: " + text);
  return *id;
}

}  // namespace

// sessionDirectives is written even when empty, because fromJson demands the key, while an unset
// optional leaves no key at all. targetArtifact goes out as stored; trimming happens when a plan
// is built.
Json ExplorationGoal::toJson() const {
  Json json = Json::object();
  json["id"] = id.string();
  json["name"] = name;
  json["statement"] = statement;
  if (suiteName) json["suiteName"] = *suiteName;
  json["parentPromptHash"] = parentPromptHash;
  if (detailedDescription) json["detailedDescription"] = *detailedDescription;
  if (targetArtifact) json["targetArtifact"] = *targetArtifact;
  json["sessionDirectives"] = sessionDirectives;
  return json;
}

ExplorationGoal ExplorationGoal::fromJson(const Json& json) {
  requireObject(json, "");  // a whole document: its fields' coding paths start at the root
  ExplorationGoal goal;
  goal.id = requiredUuid(json, "id");
  goal.name = requiredString(json, "name", "");
  goal.statement = requiredString(json, "statement", "");
  goal.suiteName = optionalString(json, "suiteName", "");
  goal.parentPromptHash = requiredString(json, "parentPromptHash", "");
  goal.detailedDescription = optionalString(json, "detailedDescription", "");
  goal.targetArtifact = optionalString(json, "targetArtifact", "");
  auto directives = json.find("sessionDirectives");
  if (directives == json.end()) throw core::DecodingError("sessionDirectives", "Missing key \"sessionDirectives\"");
  if (!directives->is_array()) throw core::DecodingError("sessionDirectives", "Expected an array for \"sessionDirectives\"");
  // The elements are checked too: ["a", 1] throws at the 1, while an empty array gives no
  // directives.
  for (const auto& directive : *directives) {
    if (!directive.is_string()) throw core::DecodingError("sessionDirectives", "Expected strings in \"sessionDirectives\"");
    goal.sessionDirectives.push_back(directive.get<std::string>());
  }
  return goal;
}

Json GoalWaypoint::toJson() const {
  Json json = Json::object();
  json["id"] = id.string();
  json["description"] = description;
  if (reachedWhen) json["reachedWhen"] = *reachedWhen;
  if (kind) json["kind"] = *kind;
  return json;
}

GoalWaypoint GoalWaypoint::fromJson(const Json& json) {
  requireObject(json, "");
  GoalWaypoint waypoint;
  waypoint.id = requiredUuid(json, "id");
  waypoint.description = requiredString(json, "description", "");
  waypoint.reachedWhen = optionalString(json, "reachedWhen", "");
  waypoint.kind = optionalString(json, "kind", "");
  return waypoint;
}

std::optional<std::string> trimmedTargetArtifact(const std::optional<std::string>& artifact) {
  if (!artifact) return std::nullopt;
  auto trimmed = base::trimmed(*artifact);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

GoalPlan::GoalPlan(std::optional<std::string> targetArtifact, std::vector<GoalWaypoint> waypoints)
    : targetArtifact_(std::move(targetArtifact)), waypoints_(std::move(waypoints)) {}

GoalPlan GoalPlan::fromResponse(const ExplorationGoal& goal, const inference::GoalPlannerResponse& response) {
  std::vector<GoalWaypoint> waypoints;
  // Keeps the planner's order, which matters because currentWaypointIndex treats position as
  // progress. The braces fill GoalWaypoint by field order, so reordering its fields would change
  // what lands where.
  for (const auto& dto : response.waypoints)
    waypoints.push_back(GoalWaypoint{base::Uuid::random(), dto.description, dto.reachedWhen, dto.kind});
  return GoalPlan(trimmedTargetArtifact(goal.targetArtifact), std::move(waypoints));
}

GoalPlan GoalPlan::withoutWaypoints(const ExplorationGoal& goal) {
  return GoalPlan(trimmedTargetArtifact(goal.targetArtifact), {});
}

void GoalPlan::update(std::optional<bool> targetReached, std::optional<bool> targetExercised) {
  if (targetReached.value_or(false)) markReached();
  if (targetExercised.value_or(false)) markExercised();
}

std::optional<std::size_t> GoalPlan::currentWaypointIndex(std::int64_t committedCount) const {
  const std::size_t n = waypoints_.size();
  if (n == 0) return std::nullopt;
  if (n == 1) return 0;
  // These subtractions are unsigned and would wrap around for short plans, so the returns for 0
  // and 1 waypoints must come first.
  const std::size_t last = n - 1;
  const std::size_t second = n - 2;
  // Negative counts are raised to 0 before the cast, since -4 as an unsigned number would be huge
  // and land on the last waypoint. Counts past the end stop there: with 3 waypoints, 9 gives index
  // 2.
  const std::size_t c = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(committedCount, 0)), last);
  // Tested before the reached flag, which is set as well whenever this one is. Reaching the target
  // sets a floor, not a fixed place: with 4 waypoints, 0 commits gives index 2 and 3 commits gives
  // 3.
  if (hasExercisedTarget_) return last;
  if (hasReachedTarget_) return std::max(c, second);
  return c;
}

std::optional<GoalWaypoint> GoalPlan::currentWaypoint(std::int64_t committedCount) const {
  auto index = currentWaypointIndex(committedCount);
  if (!index) return std::nullopt;
  return waypoints_[*index];
}

std::vector<std::string> GoalPlan::remainingWaypointDescriptions(std::int64_t committedCount) const {
  std::vector<std::string> remaining;
  auto index = currentWaypointIndex(committedCount);
  if (!index) return remaining;
  for (std::size_t i = *index + 1; i < waypoints_.size(); ++i) remaining.push_back(waypoints_[i].description);
  return remaining;
}

std::string GoalPlan::roadmapText(std::int64_t committedCount) const {
  // Empty only without waypoints, and then the loop below never runs, so it is dereferenced there
  // without a test. With 3 waypoints and 1 step the markers are [x], -> and [ ]. The index stops
  // at the last waypoint, so that one never gets [x].
  auto index = currentWaypointIndex(committedCount);
  std::string text;
  for (std::size_t k = 0; k < waypoints_.size(); ++k) {
    if (k > 0) text += '\n';
    const char* marker = k < *index ? "[x]" : k == *index ? "->" : "[ ]";
    text += "  ";
    text += marker;
    text += ' ';
    text += std::to_string(k + 1);
    text += ". ";
    text += waypoints_[k].description;
  }
  return text;
}

// Any case but missingAppIdentifier takes the second text here and in iconName, whereas title and
// message fall through to the identifier wording; a further Case needs a branch in all four.
std::string_view AuthoringActionableFailure::id() const {
  return case_ == Case::missingAppIdentifier ? "missing-app-identifier" : "no-active-project";
}

std::string_view AuthoringActionableFailure::iconName() const {
  return case_ == Case::missingAppIdentifier ? "gearshape.fill" : "folder.badge.gearshape";
}

namespace {
// An empty optional never equals android, so it gets "Bundle Identifier", as does every other
// platform.
std::string identifierName(std::optional<core::TargetPlatform> platform) {
  return platform == core::TargetPlatform::android ? "Application ID" : "Bundle Identifier";
}
}  // namespace

std::string AuthoringActionableFailure::title() const {
  if (case_ == Case::noActiveProject) return "No project open";
  return "Set the " + identifierName(platform_) + " first";
}

std::string AuthoringActionableFailure::message() const {
  if (case_ == Case::noActiveProject) return "Open a project before starting Quarnel Create.";
  return "Quarnel Create needs this project's " + identifierName(platform_) +
         " before it can build and launch the app. Set it in Project Settings, then start again.";
}

}  // namespace quarnel::exploration

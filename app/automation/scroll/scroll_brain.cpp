#include "app/automation/scroll/scroll_brain.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/automation/engine_context.hpp"
#include "app/inference/prompt_records.hpp"
#include "base/text.hpp"

namespace quarnel::automation::scroll {
namespace {

using json = nlohmann::json;
using core::ScrollSpeed;

std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : base::lowercased(base::trimmed(text))) {
    if (c != '-' && c != '_' && c != ' ') out += c;
  }
  return out;
}

bool blank(const std::optional<std::string>& text) { return !text || base::trimmed(*text).empty(); }

// Whole percent of a size; a size outside the screen (an answer or a stored record gone wrong)
// is held to it, so the request never carries a nonsense figure.
double wholePercent(double fraction) {
  if (!std::isfinite(fraction)) return 0;
  return std::trunc(std::clamp(fraction, 0.0, 1.0) * 100);
}

}  // namespace

double ScrollPlanGesture::distanceFor(ScrollSpeed speed) {
  switch (speed) {
    case ScrollSpeed::ultraFast: return 0.8;
    case ScrollSpeed::fast: return 0.6;
    case ScrollSpeed::slow: return 0.1;
    case ScrollSpeed::ultraSlow: return 0.06;
    case ScrollSpeed::normal:
    case ScrollSpeed::auto_: return 0.22;
  }
  return 0.22;
}

std::vector<std::string> ScrollPlanGesture::speedNames(const std::vector<ScrollPlanGesture>& plan) {
  std::vector<std::string> names;
  for (const auto& gesture : plan) names.emplace_back(core::rawValue(gesture.speed));
  return names;
}

std::vector<std::string> ScrollPlanGesture::summaries(const std::vector<ScrollPlanGesture>& plan) {
  std::vector<std::string> out;
  for (const auto& gesture : plan) {
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.2f", gesture.distanceFraction);
    out.push_back(std::string(core::rawValue(gesture.speed)) + "/" + distance);
  }
  return out;
}

std::vector<std::string> planSpeedNames(const std::vector<ScrollPlanGesture>& plan, std::size_t count) {
  auto names = ScrollPlanGesture::speedNames(plan);
  if (names.size() > count) names.resize(count);
  return names;
}

std::optional<core::ScrollDirection> AIAdaptiveScrollBrain::parseDirection(const std::string& text) {
  const std::string t = squeezed(text);
  if (t == "up") return core::ScrollDirection::up;
  if (t == "down") return core::ScrollDirection::down;
  if (t == "left") return core::ScrollDirection::left;
  if (t == "right") return core::ScrollDirection::right;
  return std::nullopt;
}

std::optional<ScrollSpeed> AIAdaptiveScrollBrain::parseSpeed(const std::string& text) {
  const std::string t = squeezed(text);
  if (t == "ultrafast" || t == "veryfast" || t == "superfast" || t == "fastest") return ScrollSpeed::ultraFast;
  if (t == "fast") return ScrollSpeed::fast;
  if (t == "normal") return ScrollSpeed::normal;
  if (t == "slow") return ScrollSpeed::slow;
  if (t == "ultraslow" || t == "veryslow" || t == "superslow" || t == "slowest") return ScrollSpeed::ultraSlow;
  return std::nullopt;
}

std::vector<ScrollPlanGesture> AIAdaptiveScrollBrain::applySpeedBudget(std::vector<ScrollPlanGesture> plan,
                                                                      int fastBudget, int normalBudget) {
  int fastUsed = 0, normalUsed = 0;
  bool ultraFastSeen = false;
  for (auto& gesture : plan) {
    ScrollSpeed speed = gesture.speed;
    if (speed == ScrollSpeed::ultraFast && !ultraFastSeen) {
      ultraFastSeen = true;
      ++fastUsed;
    } else {
      if (speed == ScrollSpeed::ultraFast) speed = ScrollSpeed::fast;
      if (speed == ScrollSpeed::fast) {
        if (fastUsed < fastBudget) {
          ++fastUsed;
        } else {
          speed = ScrollSpeed::normal;
        }
      }
      if (speed == ScrollSpeed::normal) {
        if (normalUsed < normalBudget) {
          ++normalUsed;
        } else {
          speed = ScrollSpeed::slow;
        }
      }
    }
    gesture = ScrollPlanGesture::of(speed);
  }
  return plan;
}

json AIAdaptiveScrollBrain::parameters(const ScrollBrainObservation& o, const std::string& imageKey) {
  json snippets = json::array();
  for (const auto& snippet : o.visibleOcrSnippets) {
    const std::string text(base::trimmed(snippet.text));
    if (text.empty()) continue;
    if (snippets.size() == kMaxSnippets) break;
    snippets.push_back({{"text", text},
                        {"x", snippet.bounds.minX()},
                        {"y", snippet.bounds.minY()},
                        {"width", snippet.bounds.width},
                        {"height", snippet.bounds.height}});
  }
  json params{{"listDescription", o.listDescription},
              {"until", o.until},
              {"regionOfInterest", std::string(core::rawValue(o.regionOfInterest))},
              {"iterationIndex", o.iterationIndex},
              {"ocrSnippets", std::move(snippets)},
              {"isInventoryBasedScroll", o.inventoryTargetCount.has_value()},
              {"imageS3Key", imageKey}};
  if (!blank(o.previousState)) params["previousState"] = *o.previousState;
  if (o.previousPlan && !o.previousPlan->empty()) params["previousPlan"] = *o.previousPlan;
  if (o.inventoryItemCount) params["inventoryItemCount"] = *o.inventoryItemCount;
  if (o.inventoryTargetCount) params["inventoryTargetCount"] = *o.inventoryTargetCount;
  if (o.listBounds) {
    params["listScreenWidthPercent"] = wholePercent(o.listBounds->width);
    params["listScreenHeightPercent"] = wholePercent(o.listBounds->height);
  }
  if (o.lastBatchMovementPercent) params["lastBatchMovementPercent"] = *o.lastBatchMovementPercent;
  if (o.consecutiveNoMovementCount > 0) params["consecutiveNoMovementCount"] = o.consecutiveNoMovementCount;
  if (o.previousDirection && !o.previousDirection->empty()) params["previousDirection"] = *o.previousDirection;
  if (!blank(o.previousValue)) params["previousValue"] = *o.previousValue;
  if (!o.exploredEdges.empty()) params["exploredEdges"] = o.exploredEdges;
  if (o.checkedScreenRevisits > 0) params["checkedScreenRevisits"] = o.checkedScreenRevisits;
  return params;
}

std::optional<ScrollBrainDecision> AIAdaptiveScrollBrain::decisionFrom(const inference::DirectionGuidanceResponse& a) {
  if (a.giveUp.value_or(false)) {
    return ScrollBrainDecision{core::ScrollDirection::up, {}, a.reasoning, a.currentStateDescription, a.currentValue,
                               true};
  }
  auto direction = parseDirection(a.direction);
  if (!direction) return std::nullopt;
  std::vector<ScrollPlanGesture> plan;
  for (const auto& entry : a.scrollPlan.value_or(std::vector<std::string>{})) {
    if (plan.size() == kMaxGestures) break;
    if (auto speed = parseSpeed(entry)) plan.push_back(ScrollPlanGesture::of(*speed));
  }
  if (plan.empty()) return std::nullopt;
  // A count that is not a number (or is infinite) says nothing about the distance.
  const bool far = a.rowsToTarget && std::isfinite(*a.rowsToTarget) && *a.rowsToTarget >= 100;
  plan = applySpeedBudget(std::move(plan), far ? 3 : 2, far ? 6 : 4);
  return ScrollBrainDecision{*direction, std::move(plan), a.reasoning, a.currentStateDescription, a.currentValue,
                             false};
}

std::optional<ScrollBrainDecision> AIAdaptiveScrollBrain::decide(const ScrollBrainObservation& observation,
                                                                const base::CancellationToken& token) {
  if (!observation.croppedListImage) {
    com_.update(&EngineStatus::lastAnalysisResult, "Error: no image of the list to send");
    return std::nullopt;
  }
  const std::string label = "scrollBrain iter " + std::to_string(observation.iterationIndex);
  auto answer = com_.aiRequests().requestScrollBrainGuidance(
      label, [&](const std::string& key) { return parameters(observation, key); }, *observation.croppedListImage,
      token);
  if (!answer) return std::nullopt;
  if (answer->giveUp.value_or(false)) {
    const std::string reason(base::trimmed(answer->userFacingReason.value_or("")));
    com_.setPendingStepFailure(!reason.empty() ? reason : answer->reasoning.value_or(""));
  }
  return decisionFrom(*answer);
}

}  // namespace quarnel::automation::scroll

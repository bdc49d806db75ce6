// Target resolution and the damped step decisions of the drag brain.
#include "app/automation/drag/drag_brain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/drag/drag_geometry.hpp"
#include "app/automation/engine_context.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_platform.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::automation {
namespace {

// Measured in normalised screen units, so a thousandth of the width or height. It serves both as
// the least movement that counts and as the least distance that still yields a direction.
constexpr double kStillThreshold = 0.001;

double clampedCoordinate(double value) { return std::clamp(value, DragGeometry::kClampLow, DragGeometry::kClampHigh); }

// Did the point stay put on an axis the direction moves along (so the handle is at an edge)?
bool stuckAtBounds(const base::NormalizedPoint& from, const base::NormalizedPoint& to, std::pair<double, double> d) {
  // One blocked axis is enough. A diagonal move that is held at the right edge counts as stuck
  // even if it could still go down. An axis the direction does not use is left out, or a purely
  // horizontal move would look stuck for its unchanged y.
  return (std::fabs(d.first) > kStillThreshold && std::fabs(to.x - from.x) < kStillThreshold) ||
         (std::fabs(d.second) > kStillThreshold && std::fabs(to.y - from.y) < kStillThreshold);
}

}  // namespace

AIAdaptiveDragBrain::AIAdaptiveDragBrain(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

// The three fields describe one drag and belong together. A leftover direction could count the
// first step of the next drag as a reversal, and a leftover step size would make it start too
// small.
void AIAdaptiveDragBrain::resetPendulum() {
  lastDirection.reset();
  currentStepSize = kInitialStepSize;
  reversalCount = 0;
}

// Tries geometry first, which needs neither an image nor a request. The AI is asked only when that
// gives no target, and its tile is turned into a point. An empty result covers a missing image or
// client, a failed request and an answer that matches no tile.
std::optional<DragTargetDecision> AIAdaptiveDragBrain::resolveTarget(const DragTargetObservation& observation,
                                                                     const base::CancellationToken& token) {
  if (auto geometric = DragGeometry::geometricTarget(observation.toDescription, observation.trackBounds, observation.from))
    return geometric;

  std::vector<std::int64_t> ids;
  if (observation.tiles)
    for (const auto& tile : *observation.tiles) ids.push_back(tile.id);
  // Sorted so that the request does not depend on the order in which the tiles were found.
  std::sort(ids.begin(), ids.end());
  if (!observation.compositeImage || !dependencies_.inference) return std::nullopt;

  std::optional<inference::Rect> track;
  if (observation.trackBounds) {
    const auto& t = *observation.trackBounds;
    track = inference::Rect{t.x, t.y, t.width, t.height};
  }
  inference::CandidateTilesResponse answer;
  try {
    answer = dependencies_.inference->dragBrainTargetResolution(
        observation.toDescription, ids, inference::Point{observation.from.x, observation.from.y}, track,
        *observation.compositeImage, inferencePlatform(dependencies_.currentPlatform), token);
  } catch (const std::exception&) {
    return std::nullopt;  // the drag step reports the unresolved target itself
  }
  if (answer.tileIds.empty() || !observation.tiles || observation.tiles->empty()) return std::nullopt;
  // Only the first tile of the answer is used. If its id is not among the observed tiles, the loop
  // ends without a match and the target stays unresolved; the next id is not tried.
  const auto wanted = answer.tileIds.front();
  for (const auto& tile : *observation.tiles) {
    if (tile.id != wanted) continue;
    const auto& box = tile.contour.boundingBox;
    return DragTargetDecision{{box.midX(), box.midY()},
                              DragTargetResolutionMethod::tileTarget,
                              "AI resolved to tile " + std::to_string(wanted) + ": " + answer.description};
  }
  return std::nullopt;
}

// Checks the condition before any movement, then asks for a direction and hands it to
// pendulumStep. A missing screenshot or client, a failed request or an unknown direction leads to
// geometricFallbackStep, so the caller gets a decision in each of these cases.
std::optional<DragStepDecision> AIAdaptiveDragBrain::decideStep(const DragStepObservation& observation,
                                                                const base::CancellationToken& token) {
  // Iterations count from 1, and the first one clears what an earlier drag left. A drag that began
  // with another number would go on with the old step size and reversal count.
  if (observation.iterationIndex == 1) resetPendulum();

  // Without a checker the outcome is unavailable. Only passed ends the drag here: failed and
  // unavailable both go on to the next step, so a check that could not be made does not stop it.
  const auto outcome = dependencies_.checkCondition ? dependencies_.checkCondition(observation.until, token)
                                                    : ConditionCheckOutcome::unavailable;
  if (outcome == ConditionCheckOutcome::passed) {
    resetPendulum();
    DragStepDecision met;
    met.conditionMet = true;
    met.duration = kStopDuration;
    met.currentStateDescription = "UNTIL condition met";
    met.reasoning = "Condition '" + observation.until + "' evaluated to true";
    return met;
  }
  if (!observation.screenshot || !dependencies_.inference) return geometricFallbackStep(observation);

  std::vector<std::map<std::string, std::string>> history;
  for (const auto& entry : observation.dragHistory)
    history.push_back({{"currentValue", entry.currentValue}, {"stateDescription", entry.stateDescription}});
  inference::DirectionGuidanceResponse answer;
  try {
    answer = dependencies_.inference->dragBrainDirectionGuidance(
        observation.until, observation.whatDescription,
        inference::Point{observation.currentPosition.x, observation.currentPosition.y}, history, *observation.screenshot,
        inferencePlatform(dependencies_.currentPlatform), token);
  } catch (const std::exception&) {
    return geometricFallbackStep(observation);
  }
  const auto direction = DragGeometry::direction(answer.direction);
  if (!direction) return geometricFallbackStep(observation);
  return pendulumStep(observation, *direction, answer.currentStateDescription, answer.currentValue);
}

// Moves by the current step and halts when the direction has flipped too often. Each flip means
// that the handle passed its goal, so the step shrinks and the swings close in on it.
DragStepDecision AIAdaptiveDragBrain::pendulumStep(const DragStepObservation& observation,
                                                   std::pair<double, double> d,
                                                   const std::optional<std::string>& stateDescription,
                                                   const std::optional<std::string>& currentValue) {
  // A negative dot product means a turn of more than 90 degrees. Right then left gives 1 * -1 = -1
  // and counts; right then down gives 0 and does not. The lower limit keeps the step from
  // shrinking to nothing.
  if (lastDirection && lastDirection->first * d.first + lastDirection->second * d.second < 0) {
    ++reversalCount;
    currentStepSize = std::max(currentStepSize * kShrinkFactor, kMinStepSize);
  }
  lastDirection = d;

  DragStepDecision decision;
  decision.currentValue = currentValue;
  decision.duration = kStopDuration;
  // Tested after the count is raised, so the flip that reaches the limit no longer moves the
  // handle. The decision returned here sets no next target.
  if (reversalCount >= kMaxReversals) {
    decision.currentStateDescription = "Cannot converge after " + std::to_string(reversalCount) + " reversals";
    decision.reasoning = "Pendulum did not settle on target value";
    return decision;
  }
  const auto& p = observation.currentPosition;
  // From x = 0.5 with a step of 0.12, a move to the right aims at 0.62. Clamping keeps the point
  // within the permitted range near the edges.
  const base::NormalizedPoint q{clampedCoordinate(p.x + currentStepSize * d.first),
                                clampedCoordinate(p.y + currentStepSize * d.second)};
  // Compares the clamped point, because it is the clamping that swallows the movement at an edge.
  if (stuckAtBounds(p, q, d)) {
    decision.currentStateDescription = "Reached bounds";
    decision.reasoning = "Cannot continue, screen bounds reached";
    return decision;
  }
  decision.nextTarget = q;
  decision.duration = kMoveDuration;
  decision.currentStateDescription = stateDescription ? *stateDescription : stepLabel(observation.iterationIndex, d);
  decision.reasoning = "GPT-guided direction";
  return decision;
}

// Heads straight for the known target with the current step size. Being const, it leaves the last
// direction and the reversal count alone, so a failed query is not taken for a swing.
DragStepDecision AIAdaptiveDragBrain::geometricFallbackStep(const DragStepObservation& observation) const {
  const auto& p = observation.currentPosition;
  std::pair<double, double> v{observation.targetDirection.x - p.x, observation.targetDirection.y - p.y};
  const double length = std::hypot(v.first, v.second);
  // A target that is not a number must not steer the handle off the screen.
  if (std::isfinite(length) && length > kStillThreshold) {
    // Scaled to length 1, so the step size alone sets the distance. From (0.2, 0.5) to (0.5, 0.9)
    // the difference is (0.3, 0.4) with length 0.5, which gives (0.6, 0.8). With a step of 0.12
    // the next point is (0.272, 0.596).
    v = {v.first / length, v.second / length};
  } else {
    // Also reached when the handle is practically on the target: dividing by a length near zero
    // would give no usable direction, so the step goes right.
    v = {1, 0};
  }
  const base::NormalizedPoint q{clampedCoordinate(p.x + currentStepSize * v.first),
                                clampedCoordinate(p.y + currentStepSize * v.second)};
  DragStepDecision decision;
  if (stuckAtBounds(p, q, v)) {
    decision.duration = kStopDuration;
    decision.currentStateDescription = "Reached bounds";
    decision.reasoning = "Cannot continue, screen bounds reached";
    return decision;
  }
  decision.nextTarget = q;
  decision.duration = kMoveDuration;
  decision.currentStateDescription = stepLabel(observation.iterationIndex, v);
  decision.reasoning = "GPT direction query failed, using geometric fallback";
  return decision;
}

std::string AIAdaptiveDragBrain::stepLabel(int iteration, std::pair<double, double> d) const {
  // The horizontal part decides whenever it is not zero, so a diagonal such as (0.6, 0.8) is shown
  // as a right arrow.
  const char* arrow = d.first > 0 ? "\u2192" : d.first < 0 ? "\u2190" : d.second > 0 ? "\u2193" : "\u2191";
  char percent[64];
  // A step of 0.12 is shown as 12%. In a pendulum step this is the size after any shrinking, the
  // one actually used.
  std::snprintf(percent, sizeof percent, "%.0f", currentStepSize * 100);
  return "Step " + std::to_string(iteration) + ": " + arrow + " (" + percent + "%)";
}

// The platform is asked for at each request, so a change of target takes effect at the next one.
// Without a function, iOS is assumed.
inference::InferencePlatform inferencePlatform(const std::function<core::TargetPlatform()>& current) {
  return inference::inferencePlatformOf(current ? current() : core::TargetPlatform::iOS);
}

ConditionCheck visualCheckCondition(EngineContext& engine) {
  // The check keeps a reference to the engine, not a copy, so the engine must outlive each holder
  // of the returned function.
  return [&engine](const std::string& condition, const base::CancellationToken& token) {
    // As scroll-until judges its UNTIL condition: no memory, a fresh capture after the
    // post-tap pause, and a true that confirms the taps replayed on the way.
    const auto outcome = engine.evaluateVisualCheck(condition, /*memoryEnabled=*/false, /*isOracle=*/true,
                                                    /*acceptRememberedFailure=*/true, /*screenshot=*/nullptr,
                                                    /*recollectionStepIndex=*/std::nullopt, token);
    switch (outcome.kind) {
      case VisualCheckOutcome::Kind::passed:
        return ConditionCheckOutcome::passed;
      case VisualCheckOutcome::Kind::failed:
        return ConditionCheckOutcome::failed;
      case VisualCheckOutcome::Kind::unavailable:
        break;
    }
    return ConditionCheckOutcome::unavailable;
  };
}

}  // namespace quarnel::automation

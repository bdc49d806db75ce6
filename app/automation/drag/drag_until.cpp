// The drag-until loop: small movements chosen by the drag brain until the UNTIL condition
// holds, with re-anchoring when the value read off the screen stops changing.
#include <chrono>

#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/engine_context.hpp"

namespace quarnel::automation {
namespace {

constexpr auto kPauseAfterMovement = std::chrono::milliseconds(300);

std::string notMetText(int reanchors) {
  return "Drag UNTIL condition NOT met after 15 iterations (re-anchored " + std::to_string(reanchors) + " times)";
}

}  // namespace

std::optional<base::NormalizedPoint> DragEngine::findReanchorPoint(const std::vector<DragHistoryEntry>& history,
                                                                   int window) {
  const auto needed = static_cast<std::size_t>(window) + 1;
  if (window < 1 || history.size() < needed) return std::nullopt;
  const auto& newest = history.back();
  if (newest.currentValue.empty()) return std::nullopt;
  const auto& older = history[history.size() - needed];
  for (auto i = history.size() - needed; i < history.size(); ++i)
    if (history[i].currentValue != newest.currentValue) return std::nullopt;
  return older.from;
}

bool DragEngine::dragUntil(const std::string& until, const std::string& what, core::RegionOfInterest region,
                           const base::NormalizedPoint& handle, const base::NormalizedPoint& target,
                           const base::CancellationToken& token) {
  base::NormalizedPoint position = handle;
  int reanchors = 0;
  std::vector<DragHistoryEntry> history;
  for (int iteration = 1;; ++iteration) {
    if (stopRequested(token)) return false;
    engine_.update(&EngineStatus::currentAction,
                   "Drag iteration " + std::to_string(iteration) + ": checking '" + until + "'");
    DragStepObservation observation;
    observation.currentPosition = position;
    observation.targetDirection = target;
    observation.until = until;
    observation.whatDescription = what;
    observation.iterationIndex = iteration;
    observation.dragHistory = history;
    observation.screenshot = engine_.screen().captureScreenshot(token);
    observation.regionOfInterest = region;
    const auto decision = engine_.dragBrain().decideStep(observation, token);
    if (!decision) {
      engine_.update(&EngineStatus::currentAction, "Brain failed to decide next step");
      engine_.update(&EngineStatus::lastAnalysisResult, "Drag UNTIL failed: brain returned nil");
      return false;
    }
    if (decision->conditionMet) {
      engine_.update(&EngineStatus::currentAction, "UNTIL condition met: '" + until + "'");
      engine_.update(&EngineStatus::lastAnalysisResult,
                     "Drag UNTIL condition met after " + std::to_string(iteration) + " iterations");
      return true;
    }
    if (!decision->nextTarget) {
      engine_.update(&EngineStatus::currentAction, decision->currentStateDescription.value_or("Cannot continue drag"));
      engine_.update(&EngineStatus::lastAnalysisResult,
                     "Drag UNTIL failed: " + decision->reasoning.value_or("no target"));
      return false;
    }
    const auto next = *decision->nextTarget;
    inject(position, next, decision->duration);
    history.push_back({iteration, position, next, decision->currentStateDescription.value_or(""),
                       decision->currentValue.value_or("")});

    const auto anchor = findReanchorPoint(history);
    if (anchor && reanchors < kMaxReanchors) {
      const int attempt = reanchors + 1;
      engine_.update(&EngineStatus::currentAction, "Re-anchoring (attempt " + std::to_string(attempt) + "/3)...");
      history.resize(1);
      (void)engine_.clock().sleepFor(kPauseAfterMovement, token);
      if (iteration == kMaxIterations) {
        engine_.update(&EngineStatus::lastAnalysisResult, notMetText(attempt));
        return false;
      }
      if (token.isCancelled()) return false;
      reanchors = attempt;
      position = *anchor;
      continue;
    }
    if (history.size() > kMaxHistory) history.erase(history.begin());
    (void)engine_.clock().sleepFor(kPauseAfterMovement, token);
    if (iteration == kMaxIterations) {
      engine_.update(&EngineStatus::lastAnalysisResult, notMetText(reanchors));
      return false;
    }
    if (token.isCancelled()) return false;
    position = next;
  }
}

}  // namespace quarnel::automation

// The tap step's memory road: a remembered point that still fits the screen is tapped without
// text recognition, contours or any AI request.
#include <cmath>

#include "app/automation/engine_context.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/vision/image.hpp"
#include "base/text.hpp"

namespace quarnel::automation {

std::optional<base::NormalizedPoint> TapRoad::recallTapMemory(const std::string& key, const std::string& prompt,
                                                              const base::CancellationToken& token) {
  const auto resolution = engine_.activeRun().currentResolution;
  if (!with_.memory.actionFileURL(key, VisualBrainService::aspectBucket(resolution.width, resolution.height))) {
    return std::nullopt;
  }
  // A record that cannot be read is a miss that leaves the file for a later look.
  const auto memory = with_.memory.loadAction(key, resolution.width, resolution.height);
  if (!memory) return std::nullopt;
  // The screen the step before just saw settle (or the run's first look) is this moment's
  // screen when nothing was injected since: matching against it costs the device no second
  // screenshot of the same moment.
  const auto screenshot = [&] {
    const CaptureCauseScope cause(CaptureCause::recall);
    return engine_.screen().screenshotOfThisMoment(token);
  }();
  std::optional<base::NormalizedPoint> point;
  if (screenshot) point = with_.memory.matchAction(*memory, *screenshot);
  // A stored point is data: one that is no position on the screen is no match.
  if (point && (!std::isfinite(point->x) || !std::isfinite(point->y))) point.reset();
  if (!point) {
    with_.memory.forgetAction(key, resolution.width, resolution.height);
    return std::nullopt;
  }
  // One re-check of a memory at a time: a replay while the last one still runs asks for none.
  if (memory->validated != true && !with_.recheck.isValidating(key)) {
    engine_.scheduleTapMemoryValidation(key, prompt, screenshot, *point);
  }
  return point;
}

bool TapRoad::tapFromMemory(const std::string& prompt, int tapCount, const base::CancellationToken& token) {
  const std::string label(base::firstGraphemes(prompt, 25));
  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, prompt);
  const auto point = recallTapMemory(key, prompt, token);
  if (!point) {
    engine_.update(&EngineStatus::currentAction, "Memory miss: '" + label + "' \u2014 running fresh detection");
    return false;
  }
  engine_.update(&EngineStatus::currentAction, "Memory hit: '" + label + "' \u2014 using saved position (" +
                                                   internal::percent(point->x) + ", " + internal::percent(point->y) +
                                                   ")");
  engine_.update(&ActiveRun::memoryReplayOccurredThisRun, true);
  with_.recorder.noteMemoryReplay(key);
  tapAtPoint(*point, tapCount, token);
  return true;
}

void TapRoad::tapAtPoint(const base::NormalizedPoint& point, int count, const base::CancellationToken& token) {
  const base::NormalizedRect square{point.x - 0.01, point.y - 0.01, 0.02, 0.02};
  engine_.reportTap(square);
  for (int sent = 0; sent < count; ++sent) {
    auto injector = engine_.eventInjector();
    if (auto* coordinator = engine_.activeTargetCoordinator()) coordinator->validateActiveInjector(*injector, false);
    injector->tap(square);
    if (with_.noteDirectInput) with_.noteDirectInput(with_.clock.now());
  }
  engine_.screen().waitForStableScreen({0, 0, 1, 1}, EngineContext::kDispatchSettleTimeout, token);
}

}  // namespace quarnel::automation

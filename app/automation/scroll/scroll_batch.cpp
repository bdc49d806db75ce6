#include "app/automation/scroll/scroll_batch.hpp"

#include <algorithm>
#include <chrono>

#include "app/automation/engine_context.hpp"
#include "app/automation/scroll/scroll_road.hpp"
#include "app/platform/delay_configuration.hpp"

namespace quarnel::automation::scroll {
namespace {

using core::ScrollDirection;
using core::ScrollSpeed;

constexpr double kUsableAxisFactor = 0.8;
constexpr double kSettleTimeout = 1.8;

double extraPause(ScrollSpeed speed) {
  if (speed == ScrollSpeed::fast) return 0.3;
  if (speed == ScrollSpeed::ultraFast) return 0.5;
  return 0;
}

ScrollDirection indicatorDirection(ScrollDirection direction) {
  return direction == ScrollDirection::auto_ ? ScrollDirection::down : direction;
}

std::chrono::nanoseconds seconds(double value) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

}  // namespace

double minimumSwipeFraction(ScrollSpeed speed) {
  switch (speed) {
    case ScrollSpeed::slow: return 0.09;
    case ScrollSpeed::normal: return 0.11;
    default: return 0.05;
  }
}

double correctedSwipeFraction(double fraction, ScrollSpeed speed, double axisLength) {
  if (!(axisLength > 0)) return fraction;
  const double usable = axisLength * kUsableAxisFactor;
  const double minimum = minimumSwipeFraction(speed);
  if (fraction * usable < minimum) return std::min(minimum / usable, 1.0);
  return fraction;
}

std::vector<ScrollPlanGesture> fixedModePlan(ScrollSpeed speed) { return {ScrollPlanGesture{speed, 1.0}}; }

BatchOutcome executeScrollBatch(EngineContext& engine, ScrollRoad& road, const ScrollBatch& batch, ScrollRunState& run,
                                const platform::DelayConfiguration& delays, const base::CancellationToken& token) {
  const bool horizontal = batch.direction == ScrollDirection::left || batch.direction == ScrollDirection::right;
  const double axisLength = horizontal ? batch.gestureRect.width : batch.gestureRect.height;
  for (const auto& gesture : batch.plan) {
    if (token.isCancelled()) return BatchOutcome::stopped;
    if (run.stopKeyHeld && run.stopKeyHeld()) return BatchOutcome::stopped;
    engine.inbox().drain();  // a rejection of the remembered bounds may have arrived meanwhile
    if (run.memoryKey && engine.activeRun().invalidatedScrollMemoryKeys.contains(*run.memoryKey)) {
      auto keys = engine.activeRun().invalidatedScrollMemoryKeys;
      keys.erase(*run.memoryKey);
      engine.update(&ActiveRun::invalidatedScrollMemoryKeys, std::move(keys));
      engine.update(&EngineStatus::lastAnalysisResult, kMidBatchMemoryRejection);
      return BatchOutcome::boundsRejected;
    }
    const double distance = correctedSwipeFraction(gesture.distanceFraction, gesture.speed, axisLength);
    const auto shown = indicatorDirection(batch.direction);
    engine.captureHooks().addScrollIndicator(shown, batch.gestureRect);
    engine.touchIndicators().showScroll(shown, batch.gestureRect.midX(), batch.gestureRect.midY());
    road.performScrollGesture(batch.gestureRect, batch.direction, gesture.speed, distance, batch.isExplicit);
    (void)engine.clock().sleepFor(seconds(delays.scrollUntilPostScrollDelay + extraPause(gesture.speed)), token);
  }
  engine.screen().waitForStableScreen(batch.gestureRect, kSettleTimeout, token);
  run.previousListHash = batch.iterationListHash;
  run.remainingBudget -= static_cast<int>(batch.plan.size());
  if (batch.decision) {
    run.previousState = batch.decision->currentStateDescription;
    run.previousPlan = ScrollPlanGesture::speedNames(batch.plan);
    run.previousDirection = batch.decision->direction;
    run.previousValue = batch.decision->currentValue;
    run.lastBatchDirectionName = std::string(core::rawValue(batch.decision->direction));
  }
  return BatchOutcome::nextIteration;
}

}  // namespace quarnel::automation::scroll

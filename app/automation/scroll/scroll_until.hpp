// Scroll-until, the executor of every scroll step: it scrolls a described list on the device
// until a described condition holds (an item shows, a count of items has been seen, named items
// have all been seen), or gives up within its budget. Brain mode (direction or speed `auto`)
// asks the scroll brain for every batch; fixed mode swipes the step's direction at its speed.
// It finds the list once per run (or takes it from visual memory), walks several scroll
// surfaces one after the other, measures progress from perceptual hashes of the list, and feeds
// the collection inventory for count and item-scan goals.
// The scroll road (scroll_road.hpp) runs it; the function below hands over to the engine's road
// with the given services.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/automation/scroll/scroll_brain.hpp"
#include "base/cancellation.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::platform {
struct DelayConfiguration;
}

namespace quarnel::automation {
class EngineContext;
}

namespace quarnel::automation::scroll {

// The step's condition, and a surface's sub-target, are judged by the engine's visual check
// (EngineContext::evaluateVisualCheck): no memory, a remembered failure accepted, a
// fresh capture after the post-tap delay.
struct ScrollUntilServices {
  // Makes the brain of a brain-mode run; the AI scroll brain when empty.
  std::function<std::unique_ptr<ScrollBrain>(EngineContext&)> makeBrain;
  const platform::DelayConfiguration* delays = nullptr;  // balanced when empty
  std::function<bool()> stopKeyHeld;                     // never when empty
};

// Per-surface budgets; a run over several surfaces gets one per surface.
constexpr int kBrainModeBudget = 50;
constexpr int kFixedModeBudget = 15;

constexpr const char* kScrollBudgetReason =
    "The scroll budget was consumed by capture/analysis failures before the condition could be evaluated.";
constexpr const char* kListDetectionFailed =
    "listBoundingBoxV2 failed (returned nil). Aborting scroll-until (no V1 fallback).";
constexpr const char* kValidatorRejection =
    "Scroll memory validator rejected the recorded list bounds \u2014 aborting to stop credit waste. Next run will "
    "re-detect.";
// The step's reason when the re-check rejected the bounds the run was using: the condition was
// never looked for on the right list, so "never met" would blame the app.
constexpr const char* kBoundsRejectedReason =
    "The remembered list bounds no longer fit this screen, so the scroll stopped before its UNTIL condition could be "
    "checked. Run the step again: it finds the list afresh.";

}  // namespace quarnel::automation::scroll

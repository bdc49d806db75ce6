// One batch of scroll gestures on the list a scroll-until iteration found: each gesture's length
// corrected to a usable minimum, the checks before every gesture, the indicators, the pause
// after it and the settle wait that closes the batch, and what the batch hands to the next
// iteration. Fixed, inventory and brain batches all run through here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/scroll/scroll_brain.hpp"
#include "base/cancellation.hpp"
#include "base/geometry.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::platform {
struct DelayConfiguration;
}

namespace quarnel::automation::scroll {

// The run-wide values a batch reads and leaves for the next iteration.
struct ScrollRunState {
  std::optional<std::string> memoryKey;
  int remainingBudget = 0;
  std::optional<std::string> previousState;
  std::optional<std::vector<std::string>> previousPlan;
  std::optional<core::ScrollDirection> previousDirection;
  std::optional<std::string> previousValue;
  std::optional<std::string> lastBatchDirectionName;
  std::optional<std::uint64_t> previousListHash;
  // Whether the user holds the stop key; never when empty.
  std::function<bool()> stopKeyHeld;
};

struct ScrollBatch {
  base::NormalizedRect gestureRect;
  core::ScrollDirection direction = core::ScrollDirection::down;
  std::vector<ScrollPlanGesture> plan;
  bool isExplicit = false;
  // The brain's decision the plan came from, if any.
  const ScrollBrainDecision* decision = nullptr;
  // The list region's hash taken at the start of the iteration.
  std::optional<std::uint64_t> iterationListHash;
};

enum class BatchOutcome {
  nextIteration,   // the budget was charged; the loop goes on
  stopped,         // cancelled or the stop key: scroll-until is false
  boundsRejected,  // the validator rejected the bounds the batch swipes in: scroll-until is false
};

constexpr const char* kMidBatchMemoryRejection =
    "Scroll memory validator rejected the recorded list bounds \u2014 aborting mid-batch to stop credit waste. Next "
    "run will re-detect.";

// The shortest gesture a speed may make, as a fraction of the screen along the axis.
double minimumSwipeFraction(core::ScrollSpeed speed);
// The fraction stretched so that it covers the speed's minimum on 80 % of the axis (at most the
// whole axis); unchanged on an axis of no length or when it already covers it.
double correctedSwipeFraction(double fraction, core::ScrollSpeed speed, double axisLength);
// The fixed-mode plan: one gesture of the step's speed over the whole usable axis.
std::vector<ScrollPlanGesture> fixedModePlan(core::ScrollSpeed speed);

// Runs the batch, each gesture through the road. Errors of a gesture pass through, uncharged.
BatchOutcome executeScrollBatch(EngineContext& engine, ScrollRoad& road, const ScrollBatch& batch, ScrollRunState& run,
                                const platform::DelayConfiguration& delays, const base::CancellationToken& token = {});

}  // namespace quarnel::automation::scroll

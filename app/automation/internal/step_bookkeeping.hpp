// What the engine's roads share about the step in flight, beside the engine's observed fields:
// why the AI service could not help, why a tap found no single element, the step being
// executed and the replayed taps whose background re-check rejected them. The tap, scroll,
// drag and check roads and the re-check scheduling write it; the run road starts each step
// with it and takes the rejected taps between steps. It stays with the engine, not the run
// road, because its writers are the engine's own roads and AI calls. Engine strand only;
// reached through `bookkeepingOf`, inside this library only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/automation/failure_classification.hpp"

namespace quarnel::model {
class ToolboxItem;
}  // namespace quarnel::model

namespace quarnel::automation {

class EngineContext;

// A remembered tap whose background re-check rejected it, waiting for the next step.
struct PendingTapInvalidation {
  std::string key;
  std::int64_t sequence = 0;
  // Marks the step that replayed the tap as failed, unless it is gone or still running.
  std::function<void()> confirmFailure;
};

struct StepBookkeeping {
  std::vector<PendingTapInvalidation> pendingTapInvalidations;
  // The replayed taps their re-check rejected, taken out of the pending list; those the validator
  // has confirmed (sequence up to `confirmed`) are simply dropped.
  std::vector<PendingTapInvalidation> takeRejectedTaps(std::int64_t confirmed) {
    std::erase_if(pendingTapInvalidations, [confirmed](const auto& entry) { return entry.sequence <= confirmed; });
    return std::exchange(pendingTapInvalidations, {});
  }
  // Why the AI service could not be asked during the current step (not signed in, unreachable,
  // refused): a step the AI could not help ends as an infrastructure failure with this reason,
  // never as a verdict about the screen. Emptied when a step starts.
  std::optional<std::string> aiUnavailableReason;
  // Set by the tap road's text match when several elements carry the target's text and none
  // alone is it; emptied when a tap starts.
  std::optional<std::string> tapAmbiguity;
  // How the last AI request that failed for good ended (see describeAIFailure); emptied when
  // a step starts.
  std::optional<AIFailure> lastAIFailure;
  // What the AI service answered the requests of the tap in flight, in order, each in words
  // for the step's failure ("touch-target triangulation found no consensus"); `reached` is
  // false for a request that never got to the service. Emptied when a tap starts.
  struct AIAnswer {
    std::string said;
    bool reached = true;
    bool failed = false;  // the request failed for good: no answer at all
  };
  std::vector<AIAnswer> tapAIAnswers;
  // The step being executed, for the re-check of a tap it replays; never keeps the step alive.
  std::weak_ptr<model::ToolboxItem> currentExecutingStepItem;
};

// The engine's bookkeeping (defined with the engine).
StepBookkeeping& bookkeepingOf(EngineContext& engine);

}  // namespace quarnel::automation

// What one run keeps between its steps beside the engine's observed fields. Test execution
// writes it as the run goes (the step being executed, the run's healing coordinator, the replayed
// taps awaiting their re-check); the tap, check and re-check roads read it. Engine strand only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::model {
class Test;
class ToolboxItem;
}  // namespace quarnel::model

namespace quarnel::automation {

class SelfHealingCoordinator;

// A remembered tap whose background re-check rejected it, waiting for the next step.
struct PendingTapInvalidation {
  std::string key;
  std::int64_t sequence = 0;
  // Marks the step that replayed the tap as failed, unless it is gone or still running.
  std::function<void()> confirmFailure;
};

struct RunState {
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
  // Never keeps the step alive.
  std::weak_ptr<model::ToolboxItem> currentExecutingStepItem;
  std::shared_ptr<SelfHealingCoordinator> selfHealingCoordinator;
  std::function<void(const std::vector<std::shared_ptr<model::Test>>&)> onExecutionStackChanged;
  std::function<void(const std::shared_ptr<model::Test>&)> onHealingTestChanged;
};

}  // namespace quarnel::automation

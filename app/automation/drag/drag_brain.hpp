// The decision maker behind described drags. It places a drag target by the words of the step
// when it can and by the AI service's choice of a tile otherwise, and steers a drag-until loop:
// it checks the UNTIL condition, asks the service for a direction and turns it into the next
// point with a damped step, halving the step on every reversal so that the handle settles
// around the wanted value like a pendulum. A failed request degrades to a geometric step
// toward the target; the brain never reports an error.
//
// Runs on the engine's strand; the pendulum state is touched only there. One brain serves one
// drag-until loop at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/automation/engine_hooks.hpp"
#include "core/target_platform.hpp"

namespace quarnel::inference {
class InferenceClient;
}

namespace quarnel::automation {

class EngineContext;

enum class ConditionCheckOutcome { passed, failed, unavailable };
// Whether a plain-words condition holds on the device screen now.
using ConditionCheck = std::function<ConditionCheckOutcome(const std::string& condition, const base::CancellationToken&)>;

class AIAdaptiveDragBrain final : public DragBrain {
 public:
  struct Dependencies {
    std::shared_ptr<inference::InferenceClient> inference;  // none: every request counts as failed
    std::function<core::TargetPlatform()> currentPlatform;  // iOS when empty
    ConditionCheck checkCondition;                          // none: never met
  };

  explicit AIAdaptiveDragBrain(Dependencies dependencies);

  // Geometry first; then the AI's choice among the observation's tiles (needs a composite
  // image). Nothing when neither places the target.
  std::optional<DragTargetDecision> resolveTarget(const DragTargetObservation& observation,
                                                  const base::CancellationToken& token = {}) override;
  // Always a decision: met, the next point, or a stop without a next point.
  std::optional<DragStepDecision> decideStep(const DragStepObservation& observation,
                                             const base::CancellationToken& token = {}) override;

  static constexpr double kShrinkFactor = 0.5;
  static constexpr double kMinStepSize = 0.02;
  static constexpr int kMaxReversals = 8;
  static constexpr double kMoveDuration = 0.3;
  static constexpr double kStopDuration = 0.5;

 private:
  void resetPendulum();
  DragStepDecision pendulumStep(const DragStepObservation& observation, std::pair<double, double> direction,
                                const std::optional<std::string>& stateDescription,
                                const std::optional<std::string>& currentValue);
  DragStepDecision geometricFallbackStep(const DragStepObservation& observation) const;
  std::string stepLabel(int iteration, std::pair<double, double> direction) const;

  Dependencies dependencies_;
};

// The condition check over the engine's visual check, with scroll-until's options for its UNTIL
// condition: passed only on a verdict of true, unavailable when no verdict could be had.
ConditionCheck visualCheckCondition(EngineContext& engine);

}  // namespace quarnel::automation

// What the engine asks of the subsystems built on it. Those above this library (self-healing,
// capture sessions, run history, cost accounting, the live preview) implement the interfaces
// and the composition root hands them in; the later step engines of this library (dragging,
// collection inventory) replace the defaults. Each default does nothing, so an engine without
// them runs its steps with no indicators, no recordings and no healing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/automation/drag_records.hpp"
#include "base/cancellation.hpp"
#include "base/geometry.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::vision {
struct Image;
}

namespace quarnel::automation {

// Recovery of failed steps. The engine only keeps the coordinator that test execution gives it.
class SelfHealingCoordinator {
 public:
  virtual ~SelfHealingCoordinator() = default;
};

// The capture session of the running test: indicators drawn into its captured frames.
class CaptureHooks {
 public:
  virtual ~CaptureHooks() = default;
  // The tap rectangle drawn on the next captured frame.
  virtual void recordTouchIndicator(const base::NormalizedRect&) {}
  // A scroll indicator at the rectangle's centre.
  virtual void addScrollIndicator(core::ScrollDirection, const base::NormalizedRect&) {}
  // A drag from the first point to the second.
  virtual void addDragIndicator(const base::NormalizedPoint& /*from*/, const base::NormalizedPoint& /*to*/) {}
};

// The live indicators over the device preview.
class TouchIndicators {
 public:
  virtual ~TouchIndicators() = default;
  virtual void showScroll(core::ScrollDirection, double /*x*/, double /*y*/) {}
  virtual void showDrag(const base::NormalizedPoint& /*from*/, const base::NormalizedPoint& /*to*/) {}
};

// The record of the running test kept by the run history.
class RunRecorder {
 public:
  virtual ~RunRecorder() = default;
  // A step resolved from visual memory instead of asking the AI service.
  virtual void noteMemoryReplay(const std::string& /*memoryKey*/) {}
};

// The background re-check of a remembered tap, queued after every dispatched tap.
class TapMemoryValidation {
 public:
  virtual ~TapMemoryValidation() = default;
  virtual void scheduleTapMemoryValidation(const std::string& /*memoryKey*/, const std::string& /*target*/,
                                           const std::shared_ptr<const vision::Image>& /*screenshot*/,
                                           const base::NormalizedPoint& /*tapPoint*/) {}
};

// Which step the AI usage of the moment is booked to.
class CostScopes {
 public:
  virtual ~CostScopes() = default;
  virtual void beginStep(const std::string& /*stepId*/) {}
  virtual void endStep() {}
};

// The decision maker behind described drags and its damped-step state; a target switch starts
// it afresh. The default places no target and decides no step, so a drag that needs it fails
// with its own text; the drag engine's AI brain (drag_brain.hpp) is the real one.
class DragBrain {
 public:
  static constexpr double kInitialStepSize = 0.12;
  virtual ~DragBrain() = default;
  virtual std::optional<DragTargetDecision> resolveTarget(const DragTargetObservation&,
                                                          const base::CancellationToken& = {}) {
    return std::nullopt;
  }
  virtual std::optional<DragStepDecision> decideStep(const DragStepObservation&, const base::CancellationToken& = {}) {
    return std::nullopt;
  }
  // The unit direction of the previous AI-guided step.
  std::optional<std::pair<double, double>> lastDirection;
  double currentStepSize = kInitialStepSize;
  int reversalCount = 0;
};

// The list inventory behind ordinal targets ("the third item"); enabled from creation.
class CollectionInventory {
 public:
  virtual ~CollectionInventory() = default;
  bool isEnabled = true;
};

}  // namespace quarnel::automation

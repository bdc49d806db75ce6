// What the engine asks of the subsystems built on it. Those above this library (self-healing,
// capture sessions, run history, cost accounting, the live preview) implement the interfaces
// and the composition root hands them in; the later step engines of this library (dragging,
// collection inventory) replace the defaults. Each default does nothing, so an engine without
// them runs its steps with no indicators, no recordings and no healing.
#pragma once

#include <memory>
#include <optional>
#include <string>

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
};

// The live indicators over the device preview.
class TouchIndicators {
 public:
  virtual ~TouchIndicators() = default;
  virtual void showScroll(core::ScrollDirection, double /*x*/, double /*y*/) {}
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

// The adaptive drag planner's state; the drag engine plans from it and a target switch
// starts it afresh.
class DragBrain {
 public:
  static constexpr double kInitialStepSize = 0.12;
  virtual ~DragBrain() = default;
  std::optional<std::string> lastDirection;
  double currentStepSize = kInitialStepSize;
  int reversalCount = 0;
};

// The list inventory behind ordinal targets ("the third item"); enabled from creation.
class CollectionInventory {
 public:
  virtual ~CollectionInventory() = default;
  bool isEnabled = true;
  // The screen box of the item an ordinal prompt names ("the 3rd item", "the last entry"):
  // when the inventory is empty and `mayLookAtScreen`, it is filled from the current screen
  // first. Nothing when disabled, when the prompt names no item or the item is not found.
  virtual std::optional<base::NormalizedRect> ordinalItemBounds(const std::string& /*prompt*/, bool /*mayLookAtScreen*/,
                                                                const base::CancellationToken& /*token*/) {
    return std::nullopt;
  }
  // Whether the prompt names an item by its place ("the 3rd item") rather than by its text.
  virtual bool hasOrdinalTarget(const std::string& /*prompt*/) const { return false; }
  // Forgets every item and stops the extractions still running (the end of a run).
  virtual void reset() {}
};

}  // namespace quarnel::automation

// What the engine asks of the subsystems built on it. Those above this library (self-healing,
// capture sessions, run history, cost accounting, the live preview) implement the interfaces
// and the composition root hands them in; the later step engines of this library (dragging,
// collection inventory) replace the defaults. Each default does nothing, so an engine without
// them runs its steps with no indicators, no recordings and no healing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/geometry.hpp"
#include "core/step_vocabulary.hpp"
#include "core/target_platform.hpp"

namespace quarnel::vision {
struct Image;
}

namespace quarnel::automation {

class VisualBrainService;
struct DeviceSize;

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

enum class MemoryValidationVerdict { valid, invalid, skipped };

// The background re-check of remembered taps and scroll-list bounds, by an AI visual check of an
// annotated screenshot; it marks a confirmed record validated and forgets a rejected one. It
// calls `started` with the annotated image when a check really begins and `finished` once with
// the verdict and its reason, from any thread. The default checks nothing and never calls back.
class TapMemoryValidation {
 public:
  using Started = std::function<void(std::shared_ptr<const vision::Image>)>;
  using Finished = std::function<void(MemoryValidationVerdict, const std::string& reason)>;
  virtual ~TapMemoryValidation() = default;
  virtual void validateTapMemory(const std::string& /*memoryKey*/, const std::string& /*description*/,
                                 const std::shared_ptr<const vision::Image>& /*screenshot*/,
                                 VisualBrainService& /*store*/, const base::NormalizedPoint& /*tapPoint*/,
                                 const DeviceSize& /*resolution*/, core::TargetPlatform /*platform*/,
                                 Started /*started*/, Finished /*finished*/) {}
  virtual void validateScrollListMemory(const std::string& /*listKey*/, const std::string& /*description*/,
                                        const std::shared_ptr<const vision::Image>& /*screenshot*/,
                                        VisualBrainService& /*store*/, const base::NormalizedRect& /*listBounds*/,
                                        const DeviceSize& /*resolution*/, core::TargetPlatform /*platform*/,
                                        Started /*started*/, Finished /*finished*/) {}
  // Whether a check of the key is still running.
  virtual bool isValidating(const std::string& /*key*/) const { return false; }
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
};

}  // namespace quarnel::automation

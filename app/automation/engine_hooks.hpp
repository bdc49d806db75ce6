// What the engine asks of the subsystems built on it. Those above this library (self-healing,
// capture sessions, run history, cost accounting, the live preview) implement the interfaces
// and the composition root hands them in; the later step engines of this library (dragging,
// collection inventory) replace the defaults. Each default does nothing, so an engine without
// them runs its steps with no indicators, no recordings and no healing.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/drag_records.hpp"
#include "base/cancellation.hpp"
#include "base/geometry.hpp"
#include "base/uuid.hpp"
#include "core/step_vocabulary.hpp"
#include "core/target_platform.hpp"

namespace quarnel::vision {
struct Image;
}
namespace quarnel::model {
class Test;
class ToolboxItem;
}  // namespace quarnel::model

namespace quarnel::automation {

class VisualBrainService;
struct DeviceSize;

// Recovery of failed steps. The engine only keeps the coordinator that test execution gives it.
class SelfHealingCoordinator {
 public:
  virtual ~SelfHealingCoordinator() = default;
  // Tries to recover the failed step (its index in the run's numbering, the error it failed
  // with, its test); true when it was healed. May throw: an infrastructure error or runAborted
  // then becomes the step's failure. The run's token stops a heal in progress. The default
  // heals nothing.
  virtual bool heal(model::ToolboxItem& /*step*/, std::int64_t /*stepIndex*/, const std::exception& /*error*/,
                    model::Test& /*test*/, const base::CancellationToken& /*token*/) {
    return false;
  }
};

// The capture session of the running test: its start, nested sessions and end, the step frames
// taken before and after each step, and the touch indicators drawn into its captured frames.
class CaptureHooks {
 public:
  virtual ~CaptureHooks() = default;
  // The tap rectangle drawn on the next captured frame.
  virtual void recordTouchIndicator(const base::NormalizedRect&) {}
  // A scroll indicator at the rectangle's centre.
  virtual void addScrollIndicator(core::ScrollDirection, const base::NormalizedRect&) {}

  using ScreenshotSource = std::function<std::shared_ptr<const vision::Image>()>;
  enum class RunEnd { completed, failed, cancelled };

  // A top-level test starts; without a project folder nothing is recorded. `latestScreenshot`
  // (the engine's newest device frame) becomes the source of the continuous video.
  virtual void startCaptureSession(const base::Uuid& /*testId*/, const std::string& /*testName*/,
                                   const std::optional<std::filesystem::path>& /*project*/,
                                   ScreenshotSource /*latestScreenshot*/) {}
  // A running test runs another test.
  virtual void beginNestedCaptureSession(const base::Uuid& /*testId*/, const std::string& /*testName*/,
                                         const std::optional<std::filesystem::path>& /*project*/) {}
  // Step frames, called on the engine's worker with the engine's `latestScreenshot` action as it
  // is then (empty when there is none). The hooks call it only when the session records this
  // kind of frame, and at once, so a before frame shows the screen before the step acts however
  // late the recorder gets to it.
  virtual void captureBeforeStep(std::int64_t /*stepIndex*/, const std::string& /*title*/, const std::string& /*prompt*/,
                                 ScreenshotSource /*latestScreenshot*/) {}
  virtual void captureAfterStep(std::int64_t /*stepIndex*/, const std::string& /*title*/, const std::string& /*prompt*/,
                                ScreenshotSource /*latestScreenshot*/) {}
  virtual void captureOnFailure(std::int64_t /*stepIndex*/, const std::string& /*title*/, const std::string& /*prompt*/,
                                ScreenshotSource /*latestScreenshot*/) {}
  // The ends of a nested and of the top-level session.
  virtual void endNestedCaptureSession(RunEnd /*status*/) {}
  virtual void finishCaptureSession(RunEnd /*status*/) {}
  // The frames recorded so far in the running session, in capture order; the image files lie
  // in the session's folder. None without a session.
  struct RecordedFrame {
    std::int64_t stepIndex = 0;
    bool beforeStep = false;  // taken before its step acted
    std::filesystem::path imageFile;
    bool onFailure = false;  // taken when its step failed
  };
  virtual std::vector<RecordedFrame> recordedFrames() const { return {}; }
  // A drag from the first point to the second.
  virtual void addDragIndicator(const base::NormalizedPoint& /*from*/, const base::NormalizedPoint& /*to*/) {}
};

// The live indicators over the device preview.
// Whether a session writing tests with AI is under way in this instance; read from the engine's
// thread. A test that another runs heals in full while one is (the session learns from every
// failure). The exploration's session tracker implements it; it has no do-nothing default.
class AuthoringActivity {
 public:
  virtual ~AuthoringActivity() = default;
  virtual bool isAuthoring() const = 0;
};

class TouchIndicators {
 public:
  virtual ~TouchIndicators() = default;
  // A tap at the normalised point (the centre of the tapped rectangle).
  virtual void showTap(double /*x*/, double /*y*/) {}
  virtual void showScroll(core::ScrollDirection, double /*x*/, double /*y*/) {}
  virtual void showDrag(const base::NormalizedPoint& /*from*/, const base::NormalizedPoint& /*to*/) {}
  // Takes every indicator down (the end of a run).
  virtual void clear() {}
};

// The record of the running test kept by the run history.
class RunRecorder {
 public:
  virtual ~RunRecorder() = default;
  // A step resolved from visual memory instead of asking the AI service.
  virtual void noteMemoryReplay(const std::string& /*memoryKey*/) {}
  // A run of `test` is over, however it ended: its record joins the test's history in the
  // project folder (none: nothing is recorded). Called once per run, top-level or nested.
  virtual void recordTestRun(const model::Test& /*test*/, const std::optional<std::filesystem::path>& /*projectFolder*/,
                             const std::optional<base::Uuid>& /*captureSessionId*/) {}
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
  // Whether a check of a remembered tap is still running.
  virtual bool hasTapValidationsInFlight() const { return false; }
};

// Which run, step and self-healing attempt the AI usage of the moment is booked to. Test
// execution calls, in this order: beginRun; per step beginStep and endStep whatever the outcome;
// for a failed step that heals, beginHealing after its endStep and endHealing when the attempt
// returns; around a user-defined step's children suspendStep and resumeStep; around a RunTest
// step suspendRun, beginRun of the referenced test (nested), finishRun, resumeRun, then
// rollUpNestedRun with the nested total when it is above 0; finishRun at the run's end when
// the project folder is known.
class CostScopes {
 public:
  // A scope set aside while nested steps or a nested run are tracked; only the implementation
  // reads it. Null when there was nothing to set aside.
  class Suspended {
   public:
    virtual ~Suspended() = default;
  };
  using SuspendedScope = std::unique_ptr<Suspended>;

  virtual ~CostScopes() = default;
  virtual void beginRun(const model::Test& /*test*/, const base::Uuid& /*runId*/, bool /*isNested*/) {}
  virtual void beginStep(const model::ToolboxItem& /*step*/) {}
  virtual void endStep(const base::Uuid& /*stepId*/) {}
  // `stepIndex`: the 0-based index of the failed step.
  virtual void beginHealing(const model::ToolboxItem& /*failedStep*/, std::int64_t /*stepIndex*/) {}
  virtual void endHealing() {}
  virtual SuspendedScope suspendStep() { return nullptr; }
  virtual void resumeStep(SuspendedScope /*step*/) {}
  virtual SuspendedScope suspendRun() { return nullptr; }
  virtual void resumeRun(SuspendedScope /*run*/) {}
  // Stores the run's cost record in the project and gives its total credits; nothing when no
  // run was tracked.
  virtual std::optional<double> finishRun(const std::filesystem::path& /*projectFolder*/) { return std::nullopt; }
  virtual void rollUpNestedRun(double /*credits*/) {}
};

// The decision maker behind described drags and its damped-step state; a target switch starts
// it afresh. The default places no target and decides no step, so a drag that needs it fails
// with its own text; the drag engine's AI brain (drag/drag_brain.hpp) is the real one.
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
  // The item an ordinal prompt names ("the 3rd item", "the last entry"), as the tap step taps it
  // and the visual check describes it to the AI: when the inventory is empty it is filled from
  // the current screen first. Nothing when disabled, when the prompt names no item or the item
  // is not found.
  struct OrdinalItem {
    std::int64_t index = 0;
    std::optional<std::string> primaryText, secondaryText, itemType;
    base::NormalizedRect bounds;
  };
  virtual std::optional<OrdinalItem> ordinalItem(const std::string& /*prompt*/, const base::CancellationToken& /*token*/) {
    return std::nullopt;
  }
  // Whether the prompt names an item by its place ("the 3rd item") rather than by its text.
  virtual bool hasOrdinalTarget(const std::string& /*prompt*/) const { return false; }
  // Forgets every item and stops the extractions still running (the end of a run).
  virtual void reset() {}
};

}  // namespace quarnel::automation

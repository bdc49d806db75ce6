// What the engine's roads work through: the engine's own services (the vision and
// segmentation services, visual memory, the AI call wrappers), the screen road's screenshots and
// regions, the injector of the active target, the inbox, the clock, the debug state the device
// preview's analysis panel shows, and the few operations every road shares (a step's failure
// reason, a tap's indicator, the visual check). The command center is one: it adds the roads
// themselves, the app under test and the active target's binding. A road holds this context,
// never the command center, so the roads build below it.
//
// Concurrency: the context's state lives on the engine's strand (the worker a test run, an
// exploration or a healing round runs on); every member is called there unless it says
// otherwise. The state is a few groups (engine_state.hpp); each group the views observe is
// mirrored whole to the main executor, posted after each write that changes it (a group that
// holds images or grids notifies on every write). Completions from other threads go to
// `inbox()` and are drained where the engine may change its state. The injector and the
// screenshot sources are set from the main executor and read by the engine, so they sit behind
// the screen road's small lock, which also guards its newest capture and the count of injector
// hand-outs (each hand-out counts as an action, so a capture from before it is never taken for
// after it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/automation/ai_requests.hpp"
#include "app/automation/engine_hooks.hpp"
#include "app/automation/engine_inbox.hpp"
#include "app/automation/engine_state.hpp"
#include "app/automation/failure_classification.hpp"
#include "app/automation/mirrored.hpp"
#include "app/automation/screen/capture_causes.hpp"
#include "app/automation/screen/screen_road.hpp"
#include "app/automation/visual_check.hpp"
#include "app/automation/visual_memory_records.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/injection/active_target_coordination.hpp"
#include "app/injection/active_target_host.hpp"
#include "app/injection/event_injector.hpp"
#include "app/model/model_enums.hpp"
#include "app/vision/segmentation_provider.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/geometry.hpp"
#include "base/lifetime.hpp"
#include "base/uuid.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::inference {
class InferenceClient;
class InferenceMetaTracker;
class SegmentationClient;
}  // namespace quarnel::inference
namespace quarnel::model {
class Interaction;
class Test;
class ToolboxItem;
}  // namespace quarnel::model
namespace quarnel::platform {
class PlatformCommandRouter;
class ProcessRunner;
struct BuildPipelineResult;
struct DelayConfiguration;
}  // namespace quarnel::platform
namespace quarnel::projects {
class ProjectFileManager;
class ProjectSettingsStorage;
}  // namespace quarnel::projects
// The image and segmentation types are only referred to here: this header is included widely
// and keeps the image library out; the roads that work with pixels include what they use.
namespace quarnel::vision {
class AISegmentationExtractor;
struct ColorRegion;
struct GridTile;
struct Image;
class OCRContourFilter;
struct OCRResult;
struct SegmentationResult;
class TextRecognizer;
class VisionService;
}  // namespace quarnel::vision

namespace quarnel::automation {

class AutomationCommandCenter;
struct StepBookkeeping;  // internal/step_bookkeeping.hpp
// The maker of the active-target coordinator, given the command center it binds.
using CoordinatorMaker =
    std::function<std::unique_ptr<injection::ActiveTargetCoordination>(injection::ActiveTargetCommandCenter&)>;

// What the engine is made with. Required: the main executor, the clock, the project file
// manager and the backing scale factor; every other member may stay empty.
struct EngineDependencies {
  std::shared_ptr<base::Executor> mainExecutor;               // the views' loop; required
  base::Clock* clock = nullptr;                               // every engine wait; required
  const projects::ProjectFileManager* fileManager = nullptr;  // visual memory writes; required
  std::shared_ptr<inference::InferenceClient> inference;      // the AI call wrappers
  std::shared_ptr<inference::InferenceMetaTracker> metaTracker;
  // Text recognition for the vision service and visual memory; Tesseract when empty.
  std::shared_ptr<vision::TextRecognizer> recognizer;
  // Makes the active-target coordinator on first use; without it the engine has none.
  CoordinatorMaker makeActiveTargetCoordinator;
  std::shared_ptr<CaptureHooks> captureHooks;  // defaults do nothing
  std::shared_ptr<TouchIndicators> touchIndicators;
  std::shared_ptr<RunRecorder> runRecorder;
  std::shared_ptr<CostScopes> costScopes;
  std::shared_ptr<TapMemoryValidation> tapMemoryValidation;
  // Runs a task on the engine's strand when it is next free (the application's engine queue), so
  // that work handed to the engine from other threads (a re-check's verdict) is applied between
  // runs too; empty: it waits in the inbox for the next run's drain. The strand must stop before
  // the engine goes.
  std::function<void(std::function<void()>)> wakeStrand;
  // Told the time of every dispatched tap while the frame stream is bound to the target
  // directly; nothing to tell when empty.
  std::function<void(base::Date)> noteDirectInput;
  // Makes the drag brain on first use and after every target switch; the inert default
  // brain when empty.
  std::function<std::unique_ptr<DragBrain>(AutomationCommandCenter&)> makeDragBrain;

  // Where the app under test is found; a source left empty is skipped.
  std::function<std::optional<platform::BuildPipelineResult>()> lastBuildResult;
  const projects::ProjectSettingsStorage* settingsStorage = nullptr;
  platform::PlatformCommandRouter* router = nullptr;
  std::function<core::TargetPlatform()> currentPlatform;  // iOS when empty
  std::function<std::optional<std::string>()> resolvedSimulatorUDID;
  const platform::ProcessRunner* runner = nullptr;  // simctl on the simulator in use
  // The pauses the tap path reads (the one before a sub-region request); balanced when empty.
  const platform::DelayConfiguration* delays = nullptr;
  // Whether the user holds the stop key this moment: every road looks at it at each of its
  // check points (step starts, repeat rounds, waits, scroll and drag loops); never when empty.
  std::function<bool()> stopKeyHeld;
  // The backend's screen segmentation for the screen map; no map is made without it.
  std::shared_ptr<inference::SegmentationClient> segmentation;
  // Pixels a point of the tile grids' cards: the primary screen's device pixel ratio, or
  // vision::ImageUtils::kNoScreenBackingScaleFactor where the process has no screen; required.
  std::optional<double> backingScaleFactor;
};

class EngineContext {
  // Declared first: the mirrored groups below are made with it.
  std::shared_ptr<base::Executor> mainExecutor_;

 public:
  using ScreenshotSource = ScreenRoad::ScreenshotSource;
  using StallAgeSource = ScreenRoad::StallAgeSource;
  using Dependencies = EngineDependencies;

  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  // --- Services ----------------------------------------------------------------------------
  vision::VisionService& visionService() { return *visionService_; }
  // Pixels a point of every tile grid the engine composes (EngineDependencies).
  double backingScaleFactor() const { return *dependencies_.backingScaleFactor; }
  vision::AISegmentationExtractor& segmentationService() { return *segmentationService_; }
  VisualBrainService& visualBrain() { return *visualBrain_; }
  const vision::OCRContourFilter& ocrContourFilter() const { return *ocrContourFilter_; }
  // The scroll road's inventory and the drag road's brain, which the command center makes.
  virtual CollectionInventory& collectionInventoryService() = 0;  // made on first use
  // Whether the inventory was made: clearing one that never was would make it for nothing.
  virtual bool hasCollectionInventoryService() const = 0;
  virtual DragBrain& dragBrain() = 0;                             // made on first use, afresh on a target switch
  // Made on first use through the dependency; nothing when the engine was given no maker.
  virtual injection::ActiveTargetCoordination* activeTargetCoordinator() = 0;
  CaptureHooks& captureHooks() { return *captureHooks_; }
  TouchIndicators& touchIndicators() { return *touchIndicators_; }
  RunRecorder& runRecorder() { return *runRecorder_; }
  CostScopes& costScopes() { return *costScopes_; }
  TapMemoryValidation& tapMemoryValidation() { return *tapMemoryValidation_; }
  EngineInbox& inbox() { return inbox_; }
  base::Clock& clock() { return *clock_; }
  // The pauses the engine was given: null when none.
  const platform::DelayConfiguration* delayConfiguration() const { return dependencies_.delays; }
  const Dependencies& dependencies() const { return dependencies_; }

  // --- State (engine strand; the mirrored groups' observables on the main executor) ---------
  // The groups of engine_state.hpp, read on the engine's strand.
  const EngineStatus& status() const { return status_.get(); }
  const ScreenAnalysis& analysis() const { return analysis_.get(); }
  const TapDebug& tapDebug() const { return tapDebug_.get(); }
  const ScrollDebug& scrollDebug() const { return scrollDebug_.get(); }
  const DragDebug& dragDebug() const { return dragDebug_.get(); }
  const ActiveRun& activeRun() const { return activeRun_.get(); }
  // Writes one field of a group (`update(&EngineStatus::currentAction, "Tapping")`); a
  // mirrored group then tells the views.
  template <class Group, class Field>
  void update(Field Group::*field, std::type_identity_t<Field> value) {
    group(std::type_identity<Group>{}).set(field, std::move(value));
  }
  // Several fields of one group, told to the views as one write.
  template <class Group, class Edit>
  void edit(Edit&& edit) {
    group(std::type_identity<Group>{}).edit(std::forward<Edit>(edit));
  }
  // Main executor only.
  base::Observable<EngineStatus>& statusObservable() { return status_.observable(); }
  // Calls `told` with one status field each time a change of the status changes that field.
  template <class Field>
  [[nodiscard]] base::Subscription watchStatus(Field EngineStatus::*field,
                                               std::type_identity_t<std::function<void(const Field&)>> told) {
    return status_.observable().subscribe(
        [field, told = std::move(told), last = status_.observable().value().*field](const EngineStatus& now) mutable {
          if (now.*field == last) return;
          last = now.*field;
          told(last);
        });
  }
  base::Observable<Stamped<ScreenAnalysis>>& analysisObservable() { return analysis_.observable(); }
  base::Observable<Stamped<TapDebug>>& tapDebugObservable() { return tapDebug_.observable(); }
  base::Observable<Stamped<ScrollDebug>>& scrollDebugObservable() { return scrollDebug_.observable(); }
  base::Observable<Stamped<DragDebug>>& dragDebugObservable() { return dragDebug_.observable(); }

  // --- Untracked step state (engine strand) ---------------------------------------------------
  // What the roads share about the step in flight (why the AI could not help, the replayed taps
  // awaiting their re-check) is private to this library: internal/step_bookkeeping.hpp.
  // Keeps the reason of an AI request that failed for good (see
  // StepBookkeeping::aiUnavailableReason).
  void noteAIUnavailable(const std::exception& error);

  // --- Installed sources and the injector (any thread) -------------------------------------------
  // The preview's newest frame, and how long its stream has been stalled (nothing while healthy).
  void setLatestScreenshot(ScreenshotSource source);
  void setCaptureStreamStallAge(StallAgeSource source);
  // What those sources give now: nothing without a source.
  ImagePtr latestScreenshot() const;
  std::optional<double> captureStreamStallAge() const;
  // The active target's injector; every hand-out counts as an action (see ScreenRoad).
  std::shared_ptr<injection::EventInjector> eventInjector() const;
  void setEventInjector(std::shared_ptr<injection::EventInjector> injector);

  // --- Small operations ----------------------------------------------------------------------
  // Tells the direct frame stream (when one is bound) that input was just injected.
  void noteInjectedInput();
  // A tap about to be dispatched: drawn on the next captured frame and on the live preview.
  void reportTap(const base::NormalizedRect& rect);
  // The same touch indicator, with the preview's focus left where it is: for a tap no target
  // was resolved for (a built-in step's), which has nothing to frame.
  void reportTouchOnly(const base::NormalizedRect& rect);
  // Trimmed of spaces, tabs and line breaks; a blank reason keeps the earlier one.
  void setPendingStepFailure(const std::string& reason);
  // The segmentation model that answered last. The analysis group tells its views of every
  // write, so the same provider again is not written: the views hear of a change only.
  void updateLastSegmentationProvider(vision::AISegmentationProvider provider);
  // The one rule for a check that could not be evaluated (no screen, the AI service not signed
  // in, unreachable or refusing): the step fails as infrastructure, retriable, with a reason
  // that names why and says it is no verdict about the screen. `subject` names the check
  // ("The assertion", "The launch check").
  [[noreturn]] void failUnevaluated(const std::string& subject, const std::string& reason);
  // Empties the debug groups (the segmentation provider stays), the vision service's contours
  // and the segmentation service's remembered masks.
  void clearDebugImages();
  // The segmentation cache, visual memory and the current project all point at `folder`.
  void configureProjectDirectory(const std::filesystem::path& folder);

  // --- The screen road (screen/screen_road.hpp): screenshots, regions, settling ---------------
  ScreenRoad& screen() { return screenRoad_; }
  // The installed injector's device screen in pixels, when it knows it; reading it is no action.
  std::optional<platform::PixelSize> deviceScreenSize() const;
  // Publishes the region of a tap, scroll or drag step for the focus veil; empty otherwise.
  void updateFocusRegion(const model::Interaction* interaction);

  // --- Dispatch -------------------------------------------------------------------------------
  static constexpr double kDispatchSettleTimeout = 1.8;

  // Below this similarity the tile under a resolved tap has changed since the analysis (the tap
  // road's dispatch).
  static constexpr double kStalenessSimilarity = 0.9;

  // --- Tap target resolution: the engine's part ------------------------------------------------
  // The tile grid of the stored segmentation's regions in the step's region, with the text
  // lines and detected pictures merged in; nothing when the image does not decode.
  std::optional<TileMap> buildSegmentationGrid(std::string_view imageData,
                                               const std::vector<vision::ColorRegion>& regions,
                                               const std::vector<vision::OCRResult>& texts,
                                               core::RegionOfInterest regionOfInterest);
  // Whether the current target is an Android one (iOS when no platform source was given).
  bool targetIsAndroid() const;

  // --- Screen map -------------------------------------------------------------------------------
  // Divides the screen into coloured regions with the segmentation service and publishes them in
  // the analysis' lastSegmentationResult and lastSegmentationMask, storing the map under the key in the
  // segmentation cache; with `auto_` the key's cached map is reused while the screen still looks
  // the same. The previous map is cleared first and every failure leaves none. Never throws.
  void generateScreenMap(const std::string& key, model::AISegmentationMode mode,
                         const base::CancellationToken& token = {});
  // The map's cache folder: text-masked screenshot, mask and the record under its lock. Nothing
  // without a project folder; throws base::FileError when the folder cannot be written.
  void storeScreenMap(const vision::SegmentationResult& result, const vision::Image& image, const vision::Image& mask);

  // --- Visual checks ---------------------------------------------------------------------------
  // Whether the condition holds on the screen: the given screenshot, or one captured after the
  // post-tap pause. With `memoryEnabled` a remembered verdict that still matches the screen
  // answers without the AI (not while an oracle's replayed taps await their re-check, and a
  // remembered false only with `acceptRememberedFailure`), and the AI's verdict is remembered.
  // With a recollection step index the AI judges a timeline of earlier screens and the current
  // one. An ordinal condition is sent with the inventory item it names. An AI true of an oracle
  // confirms the replayed taps. Never throws: a check that cannot be made is `unavailable`.
  VisualCheckOutcome evaluateVisualCheck(const std::string& condition, bool memoryEnabled, bool isOracle,
                                         bool acceptRememberedFailure, ImagePtr screenshot = nullptr,
                                         std::optional<std::int64_t> recollectionStepIndex = std::nullopt,
                                         const base::CancellationToken& token = {});
  // The status texts of a remembered verdict.
  void cachedVisualCheckResult(bool result, const std::string& condition);
  // The screenshot's text lines; none when recognition fails.
  std::vector<vision::OCRResult> recognizedTexts(const vision::Image& screenshot);
  // The timeline of up to three earlier before-step frames of the run and the current screen;
  // nothing when the capture session has none.
  ImagePtr recollectionTimeline(const ImagePtr& current, std::int64_t stepIndex);
  static constexpr double kTimelinePanelWidth = 320;

  // --- AI call wrappers (ai_requests.hpp) ------------------------------------------------------
  AIRequests& aiRequests() { return *ai_; }
  // For work beside the engine's strand (background extractions), which must not write the
  // engine's fields: the client; may be empty.
  std::shared_ptr<inference::InferenceClient> inferenceClient() const { return dependencies_.inference; }

  // --- Re-check bookkeeping ----------------------------------------------------------------------
  // Hands a tap that memory holds (just stored, or replayed before it was confirmed) to the
  // background re-check; the verdict reaches the debug state and, for the run it was scheduled
  // in, the sequence bookkeeping through the inbox.
  void scheduleTapMemoryValidation(const std::string& key, const std::string& description, const ImagePtr& screenshot,
                                   const base::NormalizedPoint& tapPoint);
  // Counts every tap re-check queued so far as confirmed.
  void settleTapValidationSequence();
  // The same for remembered scroll-list bounds (the scroll road's; see there).

 protected:
  // Throws quarnel::Error naming the first missing required dependency.
  explicit EngineContext(Dependencies dependencies);
  virtual ~EngineContext();

  // Ends the lifetime the re-check callbacks reach the engine through: a late verdict is then
  // dropped instead of touching a destroyed engine. The command center calls it first thing
  // in its destructor.
  void endLifetime() { lifetime_.end(); }
  // A callback for other threads that runs `task` on the engine's strand at its next drain.
  std::function<void(std::function<void(EngineContext&)>)> postToEngine();

 private:
  // Steps of evaluateVisualCheck.
  ImagePtr settledCheckScreenshot(const base::CancellationToken& token);
  std::optional<bool> rememberedVisualCheck(const std::string& condition, const std::string& key, bool isOracle,
                                            bool acceptRememberedFailure, const vision::Image& raw,
                                            const vision::Image& work);
  std::optional<std::string> visualCheckContext(const std::string& condition, const base::CancellationToken& token);
  std::optional<inference::VisualCheckResponse> askVisualCheck(const std::string& assertion,
                                                               const std::optional<std::string>& context,
                                                               const vision::Image& image,
                                                               const base::CancellationToken& token,
                                                               VisualCheckOutcome& unavailable);
  void reportVisualCheckVerdict(const std::string& condition, const inference::VisualCheckResponse& response,
                                bool isOracle);

  base::Clock* clock_;
  Dependencies dependencies_;
  std::unique_ptr<vision::VisionService> visionService_;
  std::unique_ptr<vision::AISegmentationExtractor> segmentationService_;
  std::unique_ptr<VisualBrainService> visualBrain_;
  std::unique_ptr<vision::OCRContourFilter> ocrContourFilter_;
  std::shared_ptr<CaptureHooks> captureHooks_;
  std::shared_ptr<TouchIndicators> touchIndicators_;
  std::shared_ptr<RunRecorder> runRecorder_;
  std::shared_ptr<CostScopes> costScopes_;
  std::shared_ptr<TapMemoryValidation> tapMemoryValidation_;
  EngineInbox inbox_;
  // The injector, the screenshot sources and the captures (made with the clock above).
  ScreenRoad screenRoad_;
  std::unique_ptr<StepBookkeeping> bookkeeping_;
  std::unique_ptr<AIRequests> ai_;  // writes the bookkeeping above
  friend StepBookkeeping& bookkeepingOf(EngineContext& engine);
  base::Lifetime lifetime_;

  Mirrored<EngineStatus> status_{mainExecutor_, {}};
  Mirrored<ScreenAnalysis, true> analysis_{mainExecutor_, {}};
  Mirrored<TapDebug, true> tapDebug_{mainExecutor_, {}};
  Mirrored<ScrollDebug, true> scrollDebug_{mainExecutor_, {}};
  Mirrored<DragDebug, true> dragDebug_{mainExecutor_, {}};
  Unmirrored<ActiveRun> activeRun_;
  auto& group(std::type_identity<EngineStatus>) { return status_; }
  auto& group(std::type_identity<ScreenAnalysis>) { return analysis_; }
  auto& group(std::type_identity<TapDebug>) { return tapDebug_; }
  auto& group(std::type_identity<ScrollDebug>) { return scrollDebug_; }
  auto& group(std::type_identity<DragDebug>) { return dragDebug_; }
  auto& group(std::type_identity<ActiveRun>) { return activeRun_; }
};

}  // namespace quarnel::automation

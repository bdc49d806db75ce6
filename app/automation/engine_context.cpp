/*
 * Builds the engine's shared services from the given dependencies and carries out the small
 * operations the roads have in common. Construction checks the required dependencies before
 * anything uses them, replaces empty hooks with default objects and routes visual memory's
 * background verdicts through the inbox. Afterwards state changes go through `update` and `edit`,
 * which write one state group at a time, while screenshots and the injector are left to the screen
 * road. The lifetime object decides whether a late callback may still reach the engine.
 */
#include "app/automation/engine_context.hpp"

#include "app/automation/focus_rect.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/ocr_contour_filter.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/vision_records.hpp"
#include "app/vision/vision_service.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

// Runs in the first member initializer, so a missing dependency throws before the later
// initializers dereference the clock and the file manager. The checks stop at the first one
// missing.
const std::shared_ptr<base::Executor>& requireMain(const EngineDependencies& dependencies) {
  if (!dependencies.mainExecutor) throw Error("AutomationCommandCenter needs a main executor");
  if (!dependencies.clock) throw Error("AutomationCommandCenter needs a clock");
  if (!dependencies.fileManager) throw Error("AutomationCommandCenter needs the project file manager");
  // Written as not greater than zero, so NaN is refused along with zero and negative factors.
  if (!dependencies.backingScaleFactor || !(*dependencies.backingScaleFactor > 0))
    throw Error("AutomationCommandCenter needs the screen's backing scale factor");
  return dependencies.mainExecutor;
}

// The segmentation cache lives inside the project folder, so its folders go the way every
// project item goes: through the project file manager, which never deletes through a link
// that leads out of the projects folder.
class ProjectFileRemover final : public vision::ProjectItemRemover {
 public:
  explicit ProjectFileRemover(const projects::ProjectFileManager& files) : files_(files) {}
  void removeItem(const std::filesystem::path& item) override { files_.removeItem(item); }

 private:
  // Not owned: the file manager must outlive the segmentation service that holds this remover.
  const projects::ProjectFileManager& files_;
};

// Lets the accessors dereference the hooks without a null check. The argument is a copy, so
// `dependencies_` keeps what was given: `dependencies().captureHooks` can be null while
// `captureHooks()` still returns an object.
template <class T>
std::shared_ptr<T> orDefault(std::shared_ptr<T> given) {
  return given ? std::move(given) : std::make_shared<T>();
}

}  // namespace

// Members are initialized in the order the class declares them. The executor and the clock are
// read from the parameter before it is moved from; everything after the move must read
// `dependencies_`. Without a given recognizer, the vision service and visual memory each get a
// Tesseract recognizer of their own. The account callback handed to `ai_` writes the status group,
// which is constructed later than `ai_`, so it must not be called during construction.
EngineContext::EngineContext(Dependencies dependencies)
    : mainExecutor_(requireMain(dependencies)),
      clock_(dependencies.clock),
      dependencies_(std::move(dependencies)),
      visionService_(std::make_unique<vision::VisionService>(
          dependencies_.recognizer ? dependencies_.recognizer : vision::makeTesseractRecognizer())),
      segmentationService_(std::make_unique<vision::AISegmentationExtractor>(
          std::make_shared<ProjectFileRemover>(*dependencies_.fileManager))),
      visualBrain_(std::make_unique<VisualBrainService>(
          *dependencies_.fileManager, *clock_,
          dependencies_.recognizer ? dependencies_.recognizer : vision::makeTesseractRecognizer())),
      ocrContourFilter_(std::make_unique<vision::OCRContourFilter>()),
      captureHooks_(orDefault(dependencies_.captureHooks)),
      touchIndicators_(orDefault(dependencies_.touchIndicators)),
      runRecorder_(orDefault(dependencies_.runRecorder)),
      costScopes_(orDefault(dependencies_.costScopes)),
      tapMemoryValidation_(orDefault(dependencies_.tapMemoryValidation)),
      screenRoad_(ScreenRoad::Collaborators{*clock_}),
      bookkeeping_(std::make_unique<StepBookkeeping>()),
      ai_(std::make_unique<AIRequests>(AIRequests::Collaborators{
          dependencies_.inference, dependencies_.metaTracker, *clock_, dependencies_.currentPlatform,
          [this](std::string account) { update(&EngineStatus::lastAnalysisResult, std::move(account)); },
          *bookkeeping_})) {
  // Verdicts of background re-checks reach visual memory on this strand only, through the inbox;
  // once the engine's lifetime has ended none is taken.
  visualBrain_->setStrandPost([this, alive = lifetime_.watch()](VisualBrainService::Task task) {
    // The posting thread may outlive the engine, so `this` is touched only inside the lifetime's
    // guard.
    return alive.runIfAlive([&] {
      // Posted before the strand is woken, so the drain that follows finds the task.
      inbox_.post([this, task = std::move(task)] { task(*visualBrain_); });
      // The engine can end between this request and the moment the strand runs it, so the inner
      // task tests the lifetime again.
      if (dependencies_.wakeStrand) dependencies_.wakeStrand([this, alive] {
          if (alive) inbox_.drain();
        });
    });
  });
}

// The body runs before any member is destroyed, so a verdict that arrives while the services are
// being torn down is dropped.
EngineContext::~EngineContext() { lifetime_.end(); }

// A friend, so that the library's roads reach the private bookkeeping without an accessor in the
// public interface. The reference is valid as long as the engine.
StepBookkeeping& bookkeepingOf(EngineContext& engine) { return *engine.bookkeeping_; }

void EngineContext::noteInjectedInput() {
  if (dependencies_.noteDirectInput) dependencies_.noteDirectInput(clock_->now());
}

void EngineContext::reportTap(const base::NormalizedRect& rect) {
  // The preview frames the tapped target, widened so that a small one still catches the eye.
  std::optional<std::pair<double, double>> screenSize;
  // The padding is worked out from the newest preview frame's size in pixels; without a frame the
  // size stays empty.
  if (auto frame = latestScreenshot()) screenSize = std::pair{double(frame->pixelWidth()), double(frame->pixelHeight())};
  const auto focus = paddedTargetRect(screenSize, rect, {0, 0, 1, 1});
  if (status().currentFocusROI != focus) update(&EngineStatus::currentFocusROI, focus);
  reportTouchOnly(rect);
}

void EngineContext::reportTouchOnly(const base::NormalizedRect& rect) {
  captureHooks_->recordTouchIndicator(rect);
  // The live indicator gets only the middle: a target spanning x 0.2 to 0.4 is shown at 0.3.
  touchIndicators_->showTap(rect.midX(), rect.midY());
}

// --- Installed sources -------------------------------------------------------------------------

// The injector and the screenshot sources are the screen road's, which counts the hand-outs.
void EngineContext::setLatestScreenshot(ScreenshotSource source) { screenRoad_.setLatestScreenshot(std::move(source)); }
void EngineContext::setCaptureStreamStallAge(StallAgeSource source) {
  screenRoad_.setCaptureStreamStallAge(std::move(source));
}
ImagePtr EngineContext::latestScreenshot() const { return screenRoad_.latestScreenshot(); }
std::optional<double> EngineContext::captureStreamStallAge() const { return screenRoad_.captureStreamStallAge(); }
// Ask for it only when input is to be sent: the hand-out itself makes earlier captures count as
// outdated.
std::shared_ptr<injection::EventInjector> EngineContext::eventInjector() const { return screenRoad_.handOutInjector(); }
void EngineContext::setEventInjector(std::shared_ptr<injection::EventInjector> injector) {
  screenRoad_.setEventInjector(std::move(injector));
}

// --- Small operations --------------------------------------------------------------------------

void EngineContext::noteAIUnavailable(const std::exception& error) { ai_->noteUnavailable(error); }

void EngineContext::setPendingStepFailure(const std::string& reason) {
  // A view into `reason`; text is copied only once it is known not to be blank.
  std::string_view rest = base::trimmed(reason);
  if (rest.empty()) return;
  update(&EngineStatus::pendingStepFailureReason, std::string(rest));
}

void EngineContext::updateLastSegmentationProvider(vision::AISegmentationProvider provider) {
  if (analysis().lastSegmentationProvider == provider) return;
  update(&ScreenAnalysis::lastSegmentationProvider, provider);
}

// A null interaction fails all three casts and so clears the focus, as does a step of another
// kind. The list bounds are cleared in every case, since they belong to the step before.
void EngineContext::updateFocusRegion(const model::Interaction* interaction) {
  update(&EngineStatus::currentFocusListBounds, std::nullopt);
  std::optional<core::RegionOfInterest> region;
  if (const auto* tap = dynamic_cast<const model::TapInteraction*>(interaction)) region = tap->regionOfInterest();
  if (const auto* scroll = dynamic_cast<const model::ScrollInteraction*>(interaction))
    region = scroll->regionOfInterest();
  if (const auto* drag = dynamic_cast<const model::DragInteraction*>(interaction)) region = drag->regionOfInterest();
  update(&EngineStatus::currentFocusROI, region ? std::optional(core::normalizedBounds(*region)) : std::nullopt);
}

// One write per group: each debug view hears of the clearing once. The segmentation provider
// stays: it names where the next map comes from, not an image of the last one.
void EngineContext::clearDebugImages() {
  edit<ScreenAnalysis>([](ScreenAnalysis& analysis) {
    // The new group is built from the old provider before the assignment replaces the old value.
    analysis = ScreenAnalysis{.lastSegmentationProvider = analysis.lastSegmentationProvider};
  });
  edit<TapDebug>([](TapDebug& debug) { debug = TapDebug{}; });
  edit<ScrollDebug>([](ScrollDebug& debug) { debug = ScrollDebug{}; });
  edit<DragDebug>([](DragDebug& debug) { debug = DragDebug{}; });
  // The contours and the masks below are held by the services, not by the state groups, so the
  // group resets above do not reach them.
  visionService_->detectContoursObservations.set({});
  segmentationService_->lastGeneratedMask.reset();
  segmentationService_->lastEdgesImage.reset();
  segmentationService_->lastSmoothedMask.reset();
}

// The three locations must change together; otherwise maps or remembered verdicts of one project
// would end up in the folder of another.
void EngineContext::configureProjectDirectory(const std::filesystem::path& folder) {
  segmentationService_->cacheBaseURL = folder;
  visualBrain_->setMemoryBaseURL(folder);
  update(&ActiveRun::currentProjectPath, folder);
}

bool EngineContext::targetIsAndroid() const { return ai_->targetIsAndroid(); }

// Reads the installed injector and not `eventInjector()`, whose hand-out would count as an action.
// The cast yields null both for an injector of another kind and when none is installed.
std::optional<platform::PixelSize> EngineContext::deviceScreenSize() const {
  // Android's injector learns it from adb; the others report none.
  const auto adb = std::dynamic_pointer_cast<injection::ADBBackedInjector>(screenRoad_.installedInjector());
  return adb ? adb->deviceScreenSize() : std::nullopt;
}

}  // namespace quarnel::automation

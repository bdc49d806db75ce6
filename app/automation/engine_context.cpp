#include "app/automation/engine_context.hpp"

#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"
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

const std::shared_ptr<base::Executor>& requireMain(const EngineDependencies& dependencies) {
  if (!dependencies.mainExecutor) throw Error("AutomationCommandCenter needs a main executor");
  if (!dependencies.clock) throw Error("AutomationCommandCenter needs a clock");
  if (!dependencies.fileManager) throw Error("AutomationCommandCenter needs the project file manager");
  return dependencies.mainExecutor;
}

template <class T>
std::shared_ptr<T> orDefault(std::shared_ptr<T> given) {
  return given ? std::move(given) : std::make_shared<T>();
}

}  // namespace

EngineContext::EngineContext(Dependencies dependencies)
    : mainExecutor_(requireMain(dependencies)),
      clock_(dependencies.clock),
      dependencies_(std::move(dependencies)),
      visionService_(std::make_unique<vision::VisionService>(
          dependencies_.recognizer ? dependencies_.recognizer : vision::makeTesseractRecognizer())),
      segmentationService_(std::make_unique<vision::AISegmentationExtractor>()),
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
          dependencies_.inference, dependencies_.metaTracker, mainExecutor_, *clock_, dependencies_.currentPlatform,
          [this](std::string account) { setLastAnalysisResult(std::move(account)); }, *bookkeeping_})) {}

EngineContext::~EngineContext() { lifetime_.end(); }

StepBookkeeping& bookkeepingOf(EngineContext& engine) { return *engine.bookkeeping_; }

void EngineContext::noteInjectedInput() {
  if (dependencies_.noteDirectInput) dependencies_.noteDirectInput(clock_->now());
}

void EngineContext::reportTap(const base::NormalizedRect& rect) {
  captureHooks_->recordTouchIndicator(rect);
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
std::shared_ptr<injection::EventInjector> EngineContext::eventInjector() const { return screenRoad_.handOutInjector(); }
void EngineContext::setEventInjector(std::shared_ptr<injection::EventInjector> injector) {
  screenRoad_.setEventInjector(std::move(injector));
}

// --- Small operations --------------------------------------------------------------------------

void EngineContext::noteAIUnavailable(const std::exception& error) { ai_->noteUnavailable(error); }

void EngineContext::setPendingStepFailure(const std::string& reason) {
  std::string_view rest = base::trimmedBytes(reason, " \t\n\r");
  if (rest.empty()) return;
  setPendingStepFailureReason(std::string(rest));
}

void EngineContext::updateFocusRegion(const model::Interaction* interaction) {
  setCurrentFocusListBounds(std::nullopt);
  std::optional<core::RegionOfInterest> region;
  if (const auto* tap = dynamic_cast<const model::TapInteraction*>(interaction)) region = tap->regionOfInterest();
  if (const auto* scroll = dynamic_cast<const model::ScrollInteraction*>(interaction)) region = scroll->regionOfInterest();
  if (const auto* drag = dynamic_cast<const model::DragInteraction*>(interaction)) region = drag->regionOfInterest();
  setCurrentFocusROI(region ? std::optional(core::normalizedBounds(*region)) : std::nullopt);
}


void EngineContext::clearDebugImages() {
  auto clearImage = [](auto& field, auto setter) {
    if (field) setter(nullptr);
  };
  clearImage(lastAnnotatedImage(), [this](ImagePtr v) { setLastAnnotatedImage(v); });
  clearImage(lastContourImage(), [this](ImagePtr v) { setLastContourImage(v); });
  clearImage(lastFinalContoursDebugImage(), [this](ImagePtr v) { setLastFinalContoursDebugImage(v); });
  clearImage(lastListDetectionImage(), [this](ImagePtr v) { setLastListDetectionImage(v); });
  clearImage(lastEmbeddedImageDetectionImage(), [this](ImagePtr v) { setLastEmbeddedImageDetectionImage(v); });
  clearImage(lastSegmentationMask(), [this](ImagePtr v) { setLastSegmentationMask(v); });
  clearImage(lastSegmentationEdges(), [this](ImagePtr v) { setLastSegmentationEdges(v); });
  setLastSegmentationResult(nullptr);
  setLastVisionMap(std::nullopt);
  clearImage(lastSecondaryGridImage(), [this](ImagePtr v) { setLastSecondaryGridImage(v); });
  clearImage(tapAnalysisScreenshot(), [this](ImagePtr v) { setTapAnalysisScreenshot(v); });
  setLastInferenceGrid(std::nullopt);
  clearImage(tournamentCandidatesImage(), [this](ImagePtr v) { setTournamentCandidatesImage(v); });
  setTournamentMatchImages({});
  setTournamentDebugText(std::nullopt);
  clearImage(lastTapValidationImage(), [this](ImagePtr v) { setLastTapValidationImage(v); });
  setLastTapValidationStatus(MemoryValidationDebugStatus::none);
  setLastTapValidationReason(std::nullopt);
  setLastTapValidationActionKey(std::nullopt);
  clearImage(lastScrollListMemoryValidationImage(), [this](ImagePtr v) { setLastScrollListMemoryValidationImage(v); });
  setLastScrollListMemoryValidationStatus(MemoryValidationDebugStatus::none);
  setLastScrollListMemoryValidationReason(std::nullopt);
  setLastScrollListMemoryValidationActionKey(std::nullopt);
  visionService_->detectContoursObservations.set({});
  segmentationService_->lastGeneratedMask.reset();
  segmentationService_->lastEdgesImage.reset();
  segmentationService_->lastSmoothedMask.reset();
}

void EngineContext::configureProjectDirectory(const std::filesystem::path& folder) {
  segmentationService_->cacheBaseURL = folder;
  visualBrain_->setMemoryBaseURL(folder);
  setCurrentProjectPath(folder);
}

// --- The AI call wrappers' names --------------------------------------------------------------

std::optional<inference::CandidateTilesResponse> EngineContext::requestItemIdentificationMultiTile(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return ai_->requestItemIdentificationMultiTile(label, description, image, isAndroid, token);
}
std::optional<inference::CandidateTilesResponse> EngineContext::requestItemIdentificationSingleTile(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return ai_->requestItemIdentificationSingleTile(label, description, image, isAndroid, token);
}
std::optional<inference::CandidateTilesResponse> EngineContext::requestSubTileIdentification(
    const std::string& label, const std::string& target, const vision::GridTile& parent, const vision::Image& grid,
    bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestSubTileIdentification(label, target, parent, grid, isAndroid, token);
}
bool EngineContext::targetIsAndroid() const { return ai_->targetIsAndroid(); }
std::optional<inference::CandidateTilesResponse> EngineContext::requestScrollSelection(
    const std::string& label, const std::string& listDescription, const std::string& direction,
    const std::string& until, const std::vector<std::int64_t>& availableTileIds, const inference::Rect& hint,
    const std::string& tileMetadata, const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestScrollSelection(label, listDescription, direction, until, availableTileIds, hint, tileMetadata,
                                     image, isAndroid, token);
}
std::optional<inference::VisualCheckResponse> EngineContext::requestVisualCheck(
    const std::string& label, const std::string& assertion, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return ai_->requestVisualCheck(label, assertion, image, isAndroid, token);
}
std::optional<inference::TouchTargetTriangulationResponse> EngineContext::requestTouchTargetTriangulation(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return ai_->requestTouchTargetTriangulation(label, description, image, isAndroid, token);
}
std::optional<std::pair<std::vector<inference::AIExtractedItem>, std::optional<std::string>>>
EngineContext::requestCollectionItemExtraction(const std::string& label, const std::string& listDescription,
                                                         const std::vector<std::int64_t>& availableTileIds,
                                                         const std::string& tileMetadata, const vision::Image& image,
                                                         bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestCollectionItemExtraction(label, listDescription, availableTileIds, tileMetadata, image, isAndroid,
                                              token);
}
std::optional<inference::RegionOfInterestSelectionResponse> EngineContext::requestRegionOfInterestSelection(
    const std::string& label, const std::string& description, core::RegionOfInterest currentRegion,
    const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestRegionOfInterestSelection(label, description, currentRegion, image, isAndroid, token);
}
std::optional<inference::CandidateTilesResponse> EngineContext::requestCollectionDetection(
    const std::string& label, const std::string& reference, const std::vector<std::int64_t>& availableTileIds,
    const std::string& tileMetadata, const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestCollectionDetection(label, reference, availableTileIds, tileMetadata, image, isAndroid, token);
}
std::optional<inference::DirectionGuidanceResponse> EngineContext::requestScrollBrainGuidance(
    const std::string& label, const std::function<nlohmann::json(const std::string& imageKey)>& params,
    const vision::Image& listImage, const base::CancellationToken& token) {
  return ai_->requestScrollBrainGuidance(label, params, listImage, token);
}

// --- The screen road's entry points ------------------------------------------------------------

ImagePtr EngineContext::captureScreenshot(const base::CancellationToken& token) {
  return screenRoad_.captureScreenshot(token);
}
ImagePtr EngineContext::screenshotOfThisMoment(const base::CancellationToken& token) {
  return screenRoad_.screenshotOfThisMoment(token);
}
ImagePtr EngineContext::latestDeviceFrame() { return screenRoad_.latestDeviceFrame(); }
std::optional<platform::PixelSize> EngineContext::deviceScreenSize() const {
  // Android's injector learns it from adb; the others report none.
  const auto adb = std::dynamic_pointer_cast<injection::ADBBackedInjector>(screenRoad_.installedInjector());
  return adb ? adb->deviceScreenSize() : std::nullopt;
}
ImagePtr EngineContext::fallbackScreenshotWithRetry(const base::CancellationToken& token) {
  return screenRoad_.fallbackScreenshotWithRetry(token);
}
base::NormalizedRect EngineContext::regionRect(core::RegionOfInterest region) {
  return screenRoad_.regionRect(region);
}
ImagePtr EngineContext::maskToRegion(const ImagePtr& image, core::RegionOfInterest region) const {
  return ScreenRoad::maskToRegion(image, region);
}
ImagePtr EngineContext::captureRegionScreenshot(ImagePtr screenshot, core::RegionOfInterest region,
                                                          const base::CancellationToken& token) {
  return screenRoad_.captureRegionScreenshot(std::move(screenshot), region, token);
}
void EngineContext::waitForStableScreen(const base::NormalizedRect& region, double timeout,
                                                  const base::CancellationToken& token) {
  screenRoad_.waitForStableScreen(region, timeout, token);
}

}  // namespace quarnel::automation

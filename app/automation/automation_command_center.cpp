#include "app/automation/automation_command_center.hpp"

#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/scroll/collection_inventory_service.hpp"
#include "app/automation/scroll/scroll_road.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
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

const std::shared_ptr<base::Executor>& requireMain(const AutomationCommandCenter::Dependencies& dependencies) {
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

AutomationCommandCenter::AutomationCommandCenter(Dependencies dependencies)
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
          [this](std::string account) { setLastAnalysisResult(std::move(account)); }, *bookkeeping_})),
      tapRoad_(std::make_unique<TapRoad>(
          *this, TapRoad::Collaborators{*ai_, *visualBrain_, *tapMemoryValidation_, *visionService_,
                                        *ocrContourFilter_, *runRecorder_, inbox_, *clock_,
                                        dependencies_.noteDirectInput, dependencies_.delays,
                                        dependencies_.stopKeyHeld})) {
  // Made in the body, once the lifetime its re-check verdicts come back through exists.
  scrollRoad_ = std::make_unique<ScrollRoad>(
      *this, ScrollRoad::Collaborators{*visualBrain_, *tapMemoryValidation_, inbox_, *clock_,
                                       dependencies_.noteDirectInput, dependencies_.delays,
                                       dependencies_.stopKeyHeld, postToEngine(), dependencies_.currentPlatform});
}

StepBookkeeping& bookkeepingOf(AutomationCommandCenter& engine) { return *engine.bookkeeping_; }

// The inventory's background extractions post into the inbox and read the engine's services:
// they end before anything else goes. A re-check verdict that arrives later finds no engine.
AutomationCommandCenter::~AutomationCommandCenter() {
  collectionInventory_.reset();
  lifetime_.end();
}

CollectionInventory& AutomationCommandCenter::collectionInventoryService() {
  if (!collectionInventory_) collectionInventory_ = std::make_unique<scroll::CollectionInventoryService>(*this);
  return *collectionInventory_;
}

std::unique_ptr<DragBrain> AutomationCommandCenter::makeDragBrain() {
  if (dependencies_.makeDragBrain) {
    if (auto made = dependencies_.makeDragBrain(*this)) return made;
  }
  return std::make_unique<DragBrain>();
}

void AutomationCommandCenter::noteInjectedInput() {
  if (dependencies_.noteDirectInput) dependencies_.noteDirectInput(clock_->now());
}

void AutomationCommandCenter::reportTap(const base::NormalizedRect& rect) {
  captureHooks_->recordTouchIndicator(rect);
  touchIndicators_->showTap(rect.midX(), rect.midY());
}

DragBrain& AutomationCommandCenter::dragBrain() {
  if (!dragBrain_) dragBrain_ = makeDragBrain();
  return *dragBrain_;
}

injection::ActiveTargetCoordination* AutomationCommandCenter::activeTargetCoordinator() {
  if (!activeTargetCoordinator_ && dependencies_.makeActiveTargetCoordinator) {
    activeTargetCoordinator_ = dependencies_.makeActiveTargetCoordinator(*this);
  }
  return activeTargetCoordinator_.get();
}

// --- Installed sources -------------------------------------------------------------------------

// The injector and the screenshot sources are the screen road's, which counts the hand-outs.
void AutomationCommandCenter::setLatestScreenshot(ScreenshotSource source) {
  screenRoad_.setLatestScreenshot(std::move(source));
}
void AutomationCommandCenter::setCaptureStreamStallAge(StallAgeSource source) {
  screenRoad_.setCaptureStreamStallAge(std::move(source));
}
ImagePtr AutomationCommandCenter::latestScreenshot() const { return screenRoad_.latestScreenshot(); }
std::optional<double> AutomationCommandCenter::captureStreamStallAge() const {
  return screenRoad_.captureStreamStallAge();
}
std::shared_ptr<injection::EventInjector> AutomationCommandCenter::eventInjector() const {
  return screenRoad_.handOutInjector();
}
void AutomationCommandCenter::setEventInjector(std::shared_ptr<injection::EventInjector> injector) {
  screenRoad_.setEventInjector(std::move(injector));
}
std::shared_ptr<agent_device::AgentLifecycleService> AutomationCommandCenter::agentLifecycleService() const {
  std::lock_guard lock(installedMutex_);
  return agentLifecycleService_;
}
void AutomationCommandCenter::setAgentLifecycleService(std::shared_ptr<agent_device::AgentLifecycleService> service) {
  std::lock_guard lock(installedMutex_);
  agentLifecycleService_ = std::move(service);
}
void AutomationCommandCenter::setRequestFreshScreenshot(injection::ScreenImageSource source) {
  screenRoad_.setRequestFreshScreenshot(std::move(source));
}
void AutomationCommandCenter::setStreamOutageFallbackScreenshot(injection::ScreenImageSource source) {
  screenRoad_.setStreamOutageFallbackScreenshot(std::move(source));
}
std::optional<std::string> AutomationCommandCenter::lastSentBundleID() const {
  std::lock_guard lock(installedMutex_);
  return lastSentBundleID_;
}
void AutomationCommandCenter::setLastSentBundleID(std::optional<std::string> bundleID) {
  std::lock_guard lock(installedMutex_);
  lastSentBundleID_ = std::move(bundleID);
}

void AutomationCommandCenter::resetForTargetSwitch() {
  screenRoad_.forgetTargetSources();
  {
    std::lock_guard lock(installedMutex_);
    lastSentBundleID_.reset();
  }
  dragBrain_ = makeDragBrain();
}

// --- Small operations --------------------------------------------------------------------------

void AutomationCommandCenter::noteAIUnavailable(const std::exception& error) { ai_->noteUnavailable(error); }

void AutomationCommandCenter::setOnExecutionStackChanged(ExecutionStackListener listener) {
  onExecutionStackChanged_ = std::move(listener);
}

void AutomationCommandCenter::setOnHealingTestChanged(HealingTestListener listener) {
  onHealingTestChanged_ = std::move(listener);
}

void AutomationCommandCenter::notifyExecutionStackChanged(const std::vector<std::shared_ptr<model::Test>>& stack) {
  if (onExecutionStackChanged_) onExecutionStackChanged_(stack);
}

void AutomationCommandCenter::notifyHealingTestChanged(const std::shared_ptr<model::Test>& shown) {
  if (onHealingTestChanged_) onHealingTestChanged_(shown);
}

void AutomationCommandCenter::setPendingStepFailure(const std::string& reason) {
  std::string_view rest = base::trimmedBytes(reason, " \t\n\r");
  if (rest.empty()) return;
  setPendingStepFailureReason(std::string(rest));
}

void AutomationCommandCenter::updateFocusRegion(const model::Interaction* interaction) {
  setCurrentFocusListBounds(std::nullopt);
  std::optional<core::RegionOfInterest> region;
  if (const auto* tap = dynamic_cast<const model::TapInteraction*>(interaction)) region = tap->regionOfInterest();
  if (const auto* scroll = dynamic_cast<const model::ScrollInteraction*>(interaction)) region = scroll->regionOfInterest();
  if (const auto* drag = dynamic_cast<const model::DragInteraction*>(interaction)) region = drag->regionOfInterest();
  setCurrentFocusROI(region ? std::optional(core::normalizedBounds(*region)) : std::nullopt);
}


void AutomationCommandCenter::clearDebugImages() {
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

void AutomationCommandCenter::configureProjectDirectory(const std::filesystem::path& folder) {
  segmentationService_->cacheBaseURL = folder;
  visualBrain_->setMemoryBaseURL(folder);
  setCurrentProjectPath(folder);
}

// --- The scroll road's entry points ------------------------------------------------------------

void AutomationCommandCenter::performScrollGesture(const base::NormalizedRect& rect, core::ScrollDirection direction,
                                                   core::ScrollSpeed speed, double distance, bool isExplicit) {
  scrollRoad_->performScrollGesture(rect, direction, speed, distance, isExplicit);
}
void AutomationCommandCenter::injectScrollGesture(const base::NormalizedRect& region, core::ScrollDirection direction,
                                                  core::ScrollSpeed speed, double distance, bool useSpeedProfile) {
  scrollRoad_->injectScrollGesture(region, direction, speed, distance, useSpeedProfile);
}
void AutomationCommandCenter::scheduleScrollListMemoryValidation(const std::string& key,
                                                                 const std::string& description,
                                                                 const ImagePtr& screenshot,
                                                                 const base::NormalizedRect& listBounds) {
  scrollRoad_->scheduleScrollListMemoryValidation(key, description, screenshot, listBounds);
}
std::string AutomationCommandCenter::scrollListMemoryKey(std::string_view prompt, std::string_view until,
                                                         core::RegionOfInterest region) {
  return ScrollRoad::scrollListMemoryKey(prompt, until, region);
}

// --- The AI call wrappers' names --------------------------------------------------------------

std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestItemIdentificationMultiTile(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return ai_->requestItemIdentificationMultiTile(label, description, image, isAndroid, token);
}
std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestItemIdentificationSingleTile(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return ai_->requestItemIdentificationSingleTile(label, description, image, isAndroid, token);
}
std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestSubTileIdentification(
    const std::string& label, const std::string& target, const vision::GridTile& parent, const vision::Image& grid,
    bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestSubTileIdentification(label, target, parent, grid, isAndroid, token);
}
bool AutomationCommandCenter::targetIsAndroid() const { return ai_->targetIsAndroid(); }
std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestScrollSelection(
    const std::string& label, const std::string& listDescription, const std::string& direction,
    const std::string& until, const std::vector<std::int64_t>& availableTileIds, const inference::Rect& hint,
    const std::string& tileMetadata, const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestScrollSelection(label, listDescription, direction, until, availableTileIds, hint, tileMetadata,
                                     image, isAndroid, token);
}
std::optional<inference::VisualCheckResponse> AutomationCommandCenter::requestVisualCheck(
    const std::string& label, const std::string& assertion, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return ai_->requestVisualCheck(label, assertion, image, isAndroid, token);
}
std::optional<inference::TouchTargetTriangulationResponse> AutomationCommandCenter::requestTouchTargetTriangulation(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return ai_->requestTouchTargetTriangulation(label, description, image, isAndroid, token);
}
std::optional<std::pair<std::vector<inference::AIExtractedItem>, std::optional<std::string>>>
AutomationCommandCenter::requestCollectionItemExtraction(const std::string& label, const std::string& listDescription,
                                                         const std::vector<std::int64_t>& availableTileIds,
                                                         const std::string& tileMetadata, const vision::Image& image,
                                                         bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestCollectionItemExtraction(label, listDescription, availableTileIds, tileMetadata, image, isAndroid,
                                              token);
}
std::optional<inference::RegionOfInterestSelectionResponse> AutomationCommandCenter::requestRegionOfInterestSelection(
    const std::string& label, const std::string& description, core::RegionOfInterest currentRegion,
    const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestRegionOfInterestSelection(label, description, currentRegion, image, isAndroid, token);
}
std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestCollectionDetection(
    const std::string& label, const std::string& reference, const std::vector<std::int64_t>& availableTileIds,
    const std::string& tileMetadata, const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return ai_->requestCollectionDetection(label, reference, availableTileIds, tileMetadata, image, isAndroid, token);
}
std::optional<inference::DirectionGuidanceResponse> AutomationCommandCenter::requestScrollBrainGuidance(
    const std::string& label, const std::function<nlohmann::json(const std::string& imageKey)>& params,
    const vision::Image& listImage, const base::CancellationToken& token) {
  return ai_->requestScrollBrainGuidance(label, params, listImage, token);
}

// --- The screen road's entry points ------------------------------------------------------------

ImagePtr AutomationCommandCenter::captureScreenshot(const base::CancellationToken& token) {
  return screenRoad_.captureScreenshot(token);
}
ImagePtr AutomationCommandCenter::screenshotOfThisMoment(const base::CancellationToken& token) {
  return screenRoad_.screenshotOfThisMoment(token);
}
ImagePtr AutomationCommandCenter::latestDeviceFrame() { return screenRoad_.latestDeviceFrame(); }
std::optional<platform::PixelSize> AutomationCommandCenter::deviceScreenSize() const {
  // Android's injector learns it from adb; the others report none.
  const auto adb = std::dynamic_pointer_cast<injection::ADBBackedInjector>(screenRoad_.installedInjector());
  return adb ? adb->deviceScreenSize() : std::nullopt;
}
ImagePtr AutomationCommandCenter::fallbackScreenshotWithRetry(const base::CancellationToken& token) {
  return screenRoad_.fallbackScreenshotWithRetry(token);
}
base::NormalizedRect AutomationCommandCenter::regionRect(core::RegionOfInterest region) {
  return screenRoad_.regionRect(region);
}
ImagePtr AutomationCommandCenter::maskToRegion(const ImagePtr& image, core::RegionOfInterest region) const {
  return ScreenRoad::maskToRegion(image, region);
}
ImagePtr AutomationCommandCenter::captureRegionScreenshot(ImagePtr screenshot, core::RegionOfInterest region,
                                                          const base::CancellationToken& token) {
  return screenRoad_.captureRegionScreenshot(std::move(screenshot), region, token);
}
void AutomationCommandCenter::waitForStableScreen(const base::NormalizedRect& region, double timeout,
                                                  const base::CancellationToken& token) {
  screenRoad_.waitForStableScreen(region, timeout, token);
}

// --- The tap road's entry points ---------------------------------------------------------------

bool AutomationCommandCenter::analyzeTapTarget(const std::string& target, core::RegionOfInterest regionOfInterest,
                                               int tapCount, bool recordToMemory, bool useSegmentation,
                                               const base::CancellationToken& token) {
  return tapRoad_->analyzeTapTarget(target, regionOfInterest, tapCount, recordToMemory, useSegmentation, token);
}

bool AutomationCommandCenter::resolveTapTarget(const std::string& target, int tapCount, bool recordToMemory,
                                               core::RegionOfInterest regionOfInterest, const ImagePtr& screenshot,
                                               const ImagePtr& analysisImage, const base::CancellationToken& token) {
  return tapRoad_->resolveTapTarget(target, tapCount, recordToMemory, regionOfInterest, screenshot, analysisImage,
                                    token);
}

void AutomationCommandCenter::applyAutoRegionOfInterest(const std::string& target,
                                                        core::RegionOfInterest regionOfInterest,
                                                        const ImagePtr& screenshot,
                                                        const base::CancellationToken& token) {
  tapRoad_->applyAutoRegionOfInterest(target, regionOfInterest, screenshot, token);
}

TriangulationOutcome AutomationCommandCenter::triangulateTouchTarget(const std::string& prompt,
                                                                     const vision::Image& screenshot,
                                                                     const base::NormalizedRect& focus,
                                                                     const base::CancellationToken& token) {
  return tapRoad_->triangulateTouchTarget(prompt, screenshot, focus, token);
}

void AutomationCommandCenter::clearTriangulationHint() { tapRoad_->clearTriangulationHint(); }

std::pair<vision::GridTile, std::optional<base::NormalizedPoint>> AutomationCommandCenter::verifyTileWithTriangulation(
    const vision::GridTile& tile, std::optional<base::NormalizedPoint> offset) {
  return tapRoad_->verifyTileWithTriangulation(tile, offset);
}

std::optional<vision::GridTile> AutomationCommandCenter::triangulationFallbackTile(const vision::GridTile* source) {
  return tapRoad_->triangulationFallbackTile(source);
}

void AutomationCommandCenter::reportUnmatchedTileIds(const std::string& pass, const std::vector<std::int64_t>& returned,
                                                     const std::vector<std::int64_t>& candidates) {
  tapRoad_->reportUnmatchedTileIds(pass, returned, candidates);
}

bool AutomationCommandCenter::refineAndTapRegion(const vision::GridTile& tile,
                                                 const std::vector<vision::GridTile>& universe,
                                                 const std::string& target, int tapCount, bool recordToMemory,
                                                 std::optional<base::NormalizedPoint> offset,
                                                 const ImagePtr& screenshot, const base::CancellationToken& token) {
  return tapRoad_->refineAndTapRegion(tile, universe, target, tapCount, recordToMemory, offset, screenshot, token);
}

bool AutomationCommandCenter::tapInTile(const vision::GridTile& tile, const std::string& target, int tapCount,
                                        bool recordToMemory, std::optional<base::NormalizedPoint> offset,
                                        const base::CancellationToken& token) {
  return tapRoad_->tapInTile(tile, target, tapCount, recordToMemory, offset, token);
}

std::optional<vision::ColorRegion> AutomationCommandCenter::segmentationRegionForTile(
    const vision::GridTile& tile) const {
  return tapRoad_->segmentationRegionForTile(tile);
}

std::optional<base::NormalizedPoint> AutomationCommandCenter::recallTapMemory(const std::string& key,
                                                                              const std::string& prompt,
                                                                              const base::CancellationToken& token) {
  return tapRoad_->recallTapMemory(key, prompt, token);
}

bool AutomationCommandCenter::repeatTapUntil(const std::string& until, const std::function<bool()>& tapStep,
                                             const base::CancellationToken& token) {
  return tapRoad_->repeatTapUntil(until, tapStep, token);
}

inference::VisualCheckResponse AutomationCommandCenter::evaluateRepeatUntilCondition(
    const std::string& until, const base::CancellationToken& token) {
  return tapRoad_->evaluateRepeatUntilCondition(until, token);
}

void AutomationCommandCenter::settleTapValidationSequence() { tapRoad_->settleTapValidationSequence(); }

}  // namespace quarnel::automation

#include "app/automation/automation_command_center.hpp"

#include <cmath>
#include <future>
#include <nlohmann/json.hpp>

#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/scroll/collection_inventory_service.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/ocr_contour_filter.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/vision_records.hpp"
#include "app/vision/vision_service.hpp"
#include "base/error.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

using internal::optionalText;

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

ImagePtr decoded(const std::optional<injection::ScreenImage>& bytes) {
  if (!bytes || bytes->empty()) return nullptr;
  auto image = vision::ImageUtils::imageFromData(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return image ? std::make_shared<const vision::Image>(std::move(*image)) : nullptr;
}

inference::InferencePlatform platformOf(bool isAndroid) {
  return isAndroid ? inference::InferencePlatform::android : inference::InferencePlatform::iOS;
}

// The shortest text that reads back as the same double, always with a digit after the point.
std::string decimalText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string text = base::formatJsonDouble(value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string optionalNumber(const std::optional<double>& value) { return value ? decimalText(*value) : "nil"; }
std::string rectText(const std::optional<inference::Rect>& rect) {
  if (!rect) return "nil";
  return "(x: " + decimalText(rect->x) + ", y: " + decimalText(rect->y) + ", width: " + decimalText(rect->width) +
         ", height: " + decimalText(rect->height) + ")";
}
std::string stringsText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
  return out + "]";
}

std::string renderVote(const inference::TouchTargetPerModelResult& vote) {
  return "TouchTargetPerModelResult(label: \"" + vote.label + "\", ok: " + (vote.ok ? "true" : "false") +
         ", found: " + (vote.found ? (*vote.found ? "true" : "false") : "nil") + ", bbox: " + rectText(vote.bbox) +
         ", confidence: " + optionalNumber(vote.confidence) + ", reasoning: " + optionalText(vote.reasoning) +
         ", error: " + optionalText(vote.error) + ")";
}

std::string render(const inference::TouchTargetTriangulationResponse& answer) {
  std::string votes = "[";
  for (std::size_t i = 0; i < answer.perModelResults.size(); ++i) {
    votes += (i ? ", " : "") + renderVote(answer.perModelResults[i]);
  }
  votes += "]";
  return "TouchTargetTriangulationResponse(consensusBbox: " + rectText(answer.consensusBbox) +
         ", mode: " + optionalText(answer.mode) + ", agreementScore: " + decimalText(answer.agreementScore) +
         ", modelsResponding: " + std::to_string(answer.modelsResponding) +
         ", contributingModels: " + stringsText(answer.contributingModels) + ", perModelResults: " + votes +
         ", noConsensusReason: " + optionalText(answer.noConsensusReason) +
         ", reasoning: " + optionalText(answer.reasoning) + ")";
}

std::string render(const inference::RegionOfInterestSelectionResponse& answer) {
  return "RegionOfInterestSelectionResponse(roi: " + answer.roi + ", confidence: " + decimalText(answer.confidence) +
         ", reasoning: " + optionalText(answer.reasoning) +
         ", userFacingReason: " + optionalText(answer.userFacingReason) + ")";
}

std::string tilesText(const std::string& head, const inference::CandidateTilesResponse& answer) {
  std::string ids = "[";
  for (std::size_t i = 0; i < answer.tileIds.size(); ++i) ids += (i ? ", " : "") + std::to_string(answer.tileIds[i]);
  ids += "]";
  return head + "Description: " + answer.description + ", Tiles: " + ids +
         AutomationCommandCenter::suggestedTouchOffsetText(answer) +
         ", Thought process: " + answer.thoughtProcess.value_or("N/A");
}

// The band kept by a region's mask: its vertical part, then its horizontal suffix.
struct Band {
  vision::ImageUtils::VerticalAnchor vertical;
  double heightFraction;
  vision::ImageUtils::HorizontalAnchor horizontal;
  double widthFraction;
};

Band bandOf(core::RegionOfInterest region) {
  using V = vision::ImageUtils::VerticalAnchor;
  using H = vision::ImageUtils::HorizontalAnchor;
  const std::string name(core::rawValue(region));
  Band band{V::full, 1, H::full, 1};
  if (name.starts_with("content")) band.vertical = V::middle, band.heightFraction = 0.75;
  else if (name.starts_with("top20")) band.vertical = V::top, band.heightFraction = 0.2;
  else if (name.starts_with("bottom15")) band.vertical = V::bottom, band.heightFraction = 0.15;
  else if (name.starts_with("top33")) band.vertical = V::top, band.heightFraction = 0.33;
  else if (name.starts_with("bottom33")) band.vertical = V::bottom, band.heightFraction = 0.33;
  if (name.ends_with("Leading50")) band.horizontal = H::left, band.widthFraction = 0.5;
  else if (name.ends_with("Trailing50")) band.horizontal = H::right, band.widthFraction = 0.5;
  else if (name.ends_with("Center33")) band.horizontal = H::center, band.widthFraction = 0.33;
  return band;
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
      eventInjector_(std::make_shared<injection::NoOpEventInjector>()),
      tapRoad_(std::make_unique<TapRoad>(
          *this, TapRoad::Collaborators{*visualBrain_, *tapMemoryValidation_, *visionService_, *ocrContourFilter_,
                                        *runRecorder_, inbox_, *clock_, dependencies_.noteDirectInput,
                                        dependencies_.delays, dependencies_.stopKeyHeld})),
      bookkeeping_(std::make_unique<StepBookkeeping>()),
      callbackLink_(std::make_shared<CallbackLink>()) {
  callbackLink_->engine = this;
}

StepBookkeeping& bookkeepingOf(AutomationCommandCenter& engine) { return *engine.bookkeeping_; }

// The inventory's background extractions post into the inbox and read the engine's services:
// they end before anything else goes. A re-check verdict that arrives later finds no engine.
AutomationCommandCenter::~AutomationCommandCenter() {
  collectionInventory_.reset();
  std::lock_guard lock(callbackLink_->mutex);
  callbackLink_->engine = nullptr;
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

void AutomationCommandCenter::setLatestScreenshot(ScreenshotSource source) {
  std::lock_guard lock(installedMutex_);
  latestScreenshot_ = std::move(source);
}
void AutomationCommandCenter::setCaptureStreamStallAge(StallAgeSource source) {
  std::lock_guard lock(installedMutex_);
  captureStreamStallAge_ = std::move(source);
}
std::shared_ptr<injection::EventInjector> AutomationCommandCenter::eventInjector() const {
  std::lock_guard lock(installedMutex_);
  ++injectorHandOuts_;
  return eventInjector_;
}
std::shared_ptr<injection::EventInjector> AutomationCommandCenter::installedInjector() const {
  std::lock_guard lock(installedMutex_);
  return eventInjector_;
}
void AutomationCommandCenter::setEventInjector(std::shared_ptr<injection::EventInjector> injector) {
  std::lock_guard lock(installedMutex_);
  eventInjector_ = injector ? std::move(injector) : std::make_shared<injection::NoOpEventInjector>();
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
  std::lock_guard lock(installedMutex_);
  requestFreshScreenshot_ = std::move(source);
}
void AutomationCommandCenter::setStreamOutageFallbackScreenshot(injection::ScreenImageSource source) {
  std::lock_guard lock(installedMutex_);
  streamOutageFallbackScreenshot_ = std::move(source);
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
  {
    std::lock_guard lock(installedMutex_);
    requestFreshScreenshot_ = nullptr;
    streamOutageFallbackScreenshot_ = nullptr;
    lastSentBundleID_.reset();
  }
  dragBrain_ = makeDragBrain();
}

// --- Small operations --------------------------------------------------------------------------

void AutomationCommandCenter::noteAIUnavailable(const std::exception& error) {
  bookkeeping_->aiUnavailableReason = automation::aiUnavailableReason(error);
  base::log(base::LogLevel::info, base::LogTag::Automation, *bookkeeping_->aiUnavailableReason);
}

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

std::string AutomationCommandCenter::scrollListMemoryKey(std::string_view prompt, std::string_view until,
                                                         core::RegionOfInterest region) {
  return automation::scrollListMemoryKey(prompt, until, core::rawValue(region));
}

// --- Screenshots and regions -------------------------------------------------------------------

ImagePtr AutomationCommandCenter::captureScreenshot(const base::CancellationToken& token) {
  std::uint64_t inputs = 0;
  injection::ScreenImageSource fresh;
  StallAgeSource stall;
  ScreenshotSource latest;
  {
    std::lock_guard lock(installedMutex_);
    // Counted before the capture: an action injected while it runs makes it older, never newer.
    inputs = injectorHandOuts_;
    fresh = requestFreshScreenshot_;
    stall = captureStreamStallAge_;
    latest = latestScreenshot_;
  }
  ImagePtr image;
  if (fresh) {
    deviceCaptures_.count(CaptureCauseScope::current());
    image = decoded(fresh());
  } else if (stall && stall()) {
    image = fallbackScreenshotWithRetry(token);
  } else {
    image = latest ? latest() : nullptr;
  }
  if (image) {
    const auto at = clock_->now();
    std::lock_guard lock(installedMutex_);
    newestCapture_ = {image, at, inputs};
  }
  return image;
}

ImagePtr AutomationCommandCenter::screenshotOfThisMoment(const base::CancellationToken& token) {
  const auto now = clock_->now();
  {
    std::lock_guard lock(installedMutex_);
    const auto& newest = newestCapture_;
    if (newest.image && newest.inputs == injectorHandOuts_ && newest.at <= now &&
        std::chrono::duration<double>(now - newest.at).count() <= kSameMomentSeconds) {
      return newest.image;
    }
  }
  return captureScreenshot(token);
}

ImagePtr AutomationCommandCenter::latestDeviceFrame() {
  bool fresh = false;
  ScreenshotSource stream;
  {
    std::lock_guard lock(installedMutex_);
    fresh = static_cast<bool>(requestFreshScreenshot_);
    if (fresh && newestCapture_.image) return newestCapture_.image;
    stream = latestScreenshot_;
  }
  // Without a fresh source a capture is the stream's frame and costs the device nothing.
  if (!fresh) {
    const CaptureCauseScope cause(CaptureCause::captureSession);
    return captureScreenshot();
  }
  // Before the engine's first look: the preview's frame.
  return stream ? stream() : nullptr;
}

ImagePtr AutomationCommandCenter::fallbackScreenshotWithRetry(const base::CancellationToken& token) {
  injection::ScreenImageSource fallback;
  {
    std::lock_guard lock(installedMutex_);
    fallback = streamOutageFallbackScreenshot_;
  }
  if (!fallback) return nullptr;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    deviceCaptures_.count(CaptureCauseScope::current());
    if (auto image = decoded(fallback())) return image;
    if (token.isCancelled()) return nullptr;
    // A pause cut short by cancellation counts as done; the check above ends the loop next.
    (void)clock_->sleepFor(std::chrono::seconds(1), token);
  }
  return nullptr;
}

base::NormalizedRect AutomationCommandCenter::regionRect(core::RegionOfInterest region) {
  const auto insets = installedInjector()->normalizedSafeAreaInsets();
  const base::NormalizedRect usable{insets.left, insets.top, std::max(0.0, 1 - insets.left - insets.right),
                                    std::max(0.0, 1 - insets.top - insets.bottom)};
  // Regions that do not meet the usable area leave nothing to act on.
  return core::normalizedBounds(region).intersection(usable).value_or(base::NormalizedRect{});
}

ImagePtr AutomationCommandCenter::maskToRegion(const ImagePtr& image, core::RegionOfInterest region) const {
  if (!image || region == core::RegionOfInterest::all) return image;
  const Band band = bandOf(region);
  auto masked =
      vision::ImageUtils::highlightRegion(*image, band.vertical, band.horizontal, band.heightFraction, band.widthFraction);
  return masked ? std::make_shared<const vision::Image>(std::move(*masked)) : nullptr;
}

ImagePtr AutomationCommandCenter::captureRegionScreenshot(ImagePtr screenshot, core::RegionOfInterest region,
                                                          const base::CancellationToken& token) {
  if (!screenshot) screenshot = captureScreenshot(token);
  if (!screenshot) return nullptr;
  ImagePtr masked = maskToRegion(screenshot, region);
  if (!masked) return nullptr;
  const auto insets = installedInjector()->normalizedSafeAreaInsets();
  if (insets == injection::SafeAreaInsets{}) return masked;
  auto safe = vision::ImageUtils::clearMargins(*masked, insets.top, insets.bottom, insets.left, insets.right);
  return safe ? std::make_shared<const vision::Image>(std::move(*safe)) : masked;
}

void AutomationCommandCenter::updateFocusRegion(const model::Interaction* interaction) {
  setCurrentFocusListBounds(std::nullopt);
  std::optional<core::RegionOfInterest> region;
  if (const auto* tap = dynamic_cast<const model::TapInteraction*>(interaction)) region = tap->regionOfInterest();
  if (const auto* scroll = dynamic_cast<const model::ScrollInteraction*>(interaction)) region = scroll->regionOfInterest();
  if (const auto* drag = dynamic_cast<const model::DragInteraction*>(interaction)) region = drag->regionOfInterest();
  setCurrentFocusROI(region ? std::optional(core::normalizedBounds(*region)) : std::nullopt);
}

// --- AI call wrappers --------------------------------------------------------------------------

std::string AutomationCommandCenter::suggestedTouchOffsetText(const inference::CandidateTilesResponse& response) {
  if (!response.suggestedTouchOffset) return "";
  return ", suggestedTouchOffset: (" + decimalText(response.suggestedTouchOffset->x) + ", " +
         decimalText(response.suggestedTouchOffset->y) + ")";
}

std::string AutomationCommandCenter::sourceTag() const {
  auto tracker = dependencies_.metaTracker;
  if (!tracker) return "AI";
  // The tracker lives on the main executor and records each answer there by posting; a read
  // posted after the answer came back runs after that record, so it sees this request's entry.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto future = promise->get_future();
  mainExecutor_->post([tracker, promise] {
    auto newest = tracker->latest();
    promise->set_value(newest ? base::uppercased(newest->provider) : "AI");
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return "AI";  // the main loop ended before it ran the read
  }
}

template <class Answer>
std::optional<Answer> AutomationCommandCenter::withRetries(const std::function<Answer()>& call,
                                                           const base::CancellationToken& token,
                                                           const std::function<std::string(const Answer&)>& describe,
                                                           const std::string& label) {
  if (!dependencies_.inference) {
    setLastAnalysisResult("Error: no inference client");
    bookkeeping_->aiUnavailableReason = "The AI service could not be asked: no AI service is configured.";
    return std::nullopt;
  }
  for (int attempt = 0;; ++attempt) {
    try {
      Answer answer = call();
      setLastAnalysisResult("[" + sourceTag() + "] " + label + "\n" + describe(answer));
      return answer;
    } catch (const std::exception& error) {
      if (isTransientNetworkError(error) && attempt + 1 < kMaxAIAttempts) {
        base::log(base::LogLevel::info, base::LogTag::Automation,
                  label + ": transient failure, retrying: " + error.what());
        // A pause cut short by cancellation ends quietly; the next attempt then fails for good.
        (void)clock_->sleepFor(std::chrono::seconds(attempt + 1), token);
        continue;
      }
      setLastAnalysisResult(std::string("Error: ") + error.what());
      if (!token.isCancelled()) noteAIUnavailable(error);
      return std::nullopt;
    }
  }
}

std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestItemIdentificationMultiTile(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] { return dependencies_.inference->itemIdentification(description, "multiTile", std::nullopt, &image,
                                                                platformOf(isAndroid), token); },
      token, [](const auto& answer) { return tilesText("", answer); }, label);
}

std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestItemIdentificationSingleTile(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] { return dependencies_.inference->itemIdentification(description, "singleTile", std::nullopt, &image,
                                                                platformOf(isAndroid), token); },
      token, [](const auto& answer) { return tilesText("", answer); }, label);
}

std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestSubTileIdentification(
    const std::string& label, const std::string& target, const vision::GridTile& parent, const vision::Image& grid,
    bool isAndroid, const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] { return dependencies_.inference->itemIdentification(target, "subTile", parent.id, &grid,
                                                                platformOf(isAndroid), token); },
      token, [](const auto& answer) { return tilesText("", answer); }, label);
}

bool AutomationCommandCenter::targetIsAndroid() const {
  return dependencies_.currentPlatform && dependencies_.currentPlatform() == core::TargetPlatform::android;
}

std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestScrollSelection(
    const std::string& label, const std::string& listDescription, const std::string& direction,
    const std::string& until, const std::vector<std::int64_t>& availableTileIds, const inference::Rect& hint,
    const std::string& tileMetadata, const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] {
        return dependencies_.inference->listIdentificationV2ScrollSelection(
            listDescription, direction, until, availableTileIds, hint, tileMetadata, &image, platformOf(isAndroid), token);
      },
      token, [](const auto& answer) { return tilesText("", answer); }, label);
}

std::optional<inference::VisualCheckResponse> AutomationCommandCenter::requestVisualCheck(
    const std::string& label, const std::string& assertion, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return withRetries<inference::VisualCheckResponse>(
      [&] {
        return dependencies_.inference->visualCheck(assertion, std::nullopt, &image, platformOf(isAndroid),
                                                    /*reportValue=*/true, /*allowInconclusive=*/false, token);
      },
      token,
      [](const auto& answer) {
        return std::string("Visual Assertion: ") + (answer.boolValue ? "true" : "false") +
               "\nReasoning: " + answer.reasoning.value_or("N/A");
      },
      label);
}

std::optional<inference::TouchTargetTriangulationResponse> AutomationCommandCenter::requestTouchTargetTriangulation(
    const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
    const base::CancellationToken& token) {
  return withRetries<inference::TouchTargetTriangulationResponse>(
      [&] { return dependencies_.inference->touchTargetTriangulation(description, image, platformOf(isAndroid), token); },
      token, [](const auto& answer) { return render(answer); }, label);
}

std::optional<std::pair<std::vector<inference::AIExtractedItem>, std::optional<std::string>>>
AutomationCommandCenter::requestCollectionItemExtraction(const std::string& label, const std::string& listDescription,
                                                         const std::vector<std::int64_t>& availableTileIds,
                                                         const std::string& tileMetadata, const vision::Image& image,
                                                         bool isAndroid, const base::CancellationToken& token) {
  auto answer = withRetries<inference::AIExtractionResponse>(
      [&] {
        return dependencies_.inference->collectionItemExtraction(listDescription, availableTileIds, tileMetadata,
                                                                 &image, platformOf(isAndroid), token);
      },
      token,
      [](const auto& answer) {
        return "Extraction: " + std::to_string(answer.items.size()) +
               " items, reasoning=" + answer.reasoning.value_or("N/A");
      },
      label);
  if (!answer) return std::nullopt;
  return std::pair{std::move(answer->items), std::move(answer->reasoning)};
}

std::optional<inference::RegionOfInterestSelectionResponse> AutomationCommandCenter::requestRegionOfInterestSelection(
    const std::string& label, const std::string& description, core::RegionOfInterest currentRegion,
    const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return withRetries<inference::RegionOfInterestSelectionResponse>(
      [&] {
        return dependencies_.inference->regionOfInterestSelection(description, image, platformOf(isAndroid),
                                                                  currentRegion, token);
      },
      token, [](const auto& answer) { return render(answer); }, label);
}

std::optional<inference::CandidateTilesResponse> AutomationCommandCenter::requestCollectionDetection(
    const std::string& label, const std::string& reference, const std::vector<std::int64_t>& availableTileIds,
    const std::string& tileMetadata, const vision::Image& image, bool isAndroid, const base::CancellationToken& token) {
  return withRetries<inference::CandidateTilesResponse>(
      [&] {
        return dependencies_.inference->listIdentificationV2CollectionDetection(reference, availableTileIds, tileMetadata,
                                                                                &image, platformOf(isAndroid), token);
      },
      token, [](const auto& answer) { return tilesText("", answer); }, label);
}

std::optional<inference::DirectionGuidanceResponse> AutomationCommandCenter::requestScrollBrainGuidance(
    const std::string& label, const std::function<nlohmann::json(const std::string& imageKey)>& params,
    const vision::Image& listImage, const base::CancellationToken& token) {
  const bool isAndroid = targetIsAndroid();
  return withRetries<inference::DirectionGuidanceResponse>(
      [&] {
        auto result = dependencies_.inference->performTypedPrompt(inference::PromptType::scrollBrain,
                                                                  platformOf(isAndroid), params, &listImage,
                                                                  "No result in response", token);
        return inference::DirectionGuidanceResponse::fromJson(result.toJson("result"));
      },
      token,
      [](const inference::DirectionGuidanceResponse& answer) {
        std::string plan = "scrollPlan=nil";
        if (answer.scrollPlan) {
          plan = "scrollPlan=[";
          for (std::size_t i = 0; i < answer.scrollPlan->size(); ++i) plan += (i ? "," : "") + (*answer.scrollPlan)[i];
          plan += "]";
        }
        return "DirectionGuidance: direction=" + answer.direction + ", " + plan +
               ", reasoning=" + answer.reasoning.value_or("N/A");
      },
      label);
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

// --- Re-check bookkeeping ------------------------------------------------------------------------

void AutomationCommandCenter::applyPendingTapInvalidations() {
  auto rejected = bookkeeping_->takeRejectedTaps(highestValidatedTapSequence());
  if (rejected.empty()) return;
  std::string keys;
  for (const auto& entry : rejected) {
    if (entry.confirmFailure) entry.confirmFailure();
    keys += (keys.empty() ? "" : ", ") + entry.key;
  }
  setLastAnalysisResult("Run aborted: a replayed tap was rejected by its background re-check (" + keys + ")");
  throw AutomationError::runAborted();
}

}  // namespace quarnel::automation

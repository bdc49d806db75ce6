// The spine of tap target resolution: capture, the tile grid, the automatic region of
// interest, the on-device text match on the grid it leaves, triangulation, AI identification,
// refinement and dispatch.
#include <algorithm>
#include <cmath>

#include "app/automation/engine_context.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_text_match.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

// A failure that stops the run (the engine's infrastructure, a cancellation, an aborted run)
// reaches the caller; every other failure is "not tapped".
bool passesThrough(const AutomationError& error) { return error.traits().haltsRun; }

// Moves the pixels into shared constant storage, so the engine's state and the stage that made the
// image can hold it without a second copy.
ImagePtr shared(vision::Image image) { return std::make_shared<const vision::Image>(std::move(image)); }

}  // namespace

// The hint is allocated once and lives as long as the road. Clearing it assigns through the
// pointer without a null check, so the pointer must stay set.
TapRoad::TapRoad(EngineContext& engine, Collaborators collaborators)
    : engine_(engine), with_(std::move(collaborators)), triangulationHint_(std::make_unique<TriangulationHint>()) {}

// Defined here because destroying the unique_ptr needs TriangulationHint as a complete type, which
// this file has.
TapRoad::~TapRoad() = default;

void TapRoad::clearTriangulationHint() { *triangulationHint_ = {}; }

// An optional narrowing of the grid: each early return leaves the published map untouched, and the
// text match then reads the whole grid. The AI is asked only for the broad regions, all and
// content, since a caller who named a smaller one has already narrowed the search.
void TapRoad::applyAutoRegionOfInterest(const std::string& target, core::RegionOfInterest regionOfInterest,
                                        const ImagePtr& screenshot, const base::CancellationToken& token) {
  using core::RegionOfInterest;
  if (regionOfInterest != RegionOfInterest::all && regionOfInterest != RegionOfInterest::content) return;
  // A copy, not a reference: it keeps the old tile list alive while the published map is replaced
  // below.
  const auto map = engine_.analysis().lastVisionMap;
  // The limit itself does not count as crowded: a grid of exactly kAutoRegionMinimumTiles sends no
  // request.
  if (!map || !map->tiles || map->tiles->size() <= TapRoad::kAutoRegionMinimumTiles || !screenshot) return;
  const auto answer =
      with_.ai.requestRegionOfInterestSelection("autoROI: '" + std::string(base::firstGraphemes(target, 40)) + "'", target, regionOfInterest,
                                                 *screenshot, with_.ai.targetIsAndroid(), token);
  if (!answer) return;
  const auto answered = core::fromRawValue<RegionOfInterest>(answer->roi);
  // The negated comparison also turns away a NaN confidence, which `confidence < 0.7` would let
  // through; 0.7 itself is accepted.
  if (!answered || *answered == RegionOfInterest::all || *answered == regionOfInterest ||
      !(answer->confidence >= 0.7)) {
    return;
  }
  const auto base = core::normalizedBounds(regionOfInterest);
  const auto wanted = core::normalizedBounds(*answered);
  // Only a region that lies wholly within the asked one and differs from it can narrow the grid.
  if (wanted == base || !base.contains(wanted)) return;

  const double width = screenshot->pixelWidth(), height = screenshot->pixelHeight();
  const double larger = std::max(width, height);
  // The margin is the same number of pixels on both axes, 5% of the longer side. On a 1080 x 2400
  // screen that is 120 pixels, so padX is about 0.111 and padY is 0.05.
  const double padX = width > 0 && height > 0 ? 0.05 * larger / width : 0.05;
  const double padY = width > 0 && height > 0 ? 0.05 * larger / height : 0.05;
  const base::NormalizedRect padded{wanted.x - padX, wanted.y - padY, wanted.width + 2 * padX, wanted.height + 2 * padY};
  // The margin may not reach outside the region the caller asked for.
  const auto clamped = padded.intersection(base).value_or(wanted);
  const auto focus = paddedTargetRect(std::nullopt, clamped, base);

  std::vector<vision::GridTile> kept;
  for (const auto& tile : *map->tiles) {
    const auto& box = tile.contour.boundingBox;
    // A tile belongs to the focus by its centre, so one that straddles the edge is kept or dropped
    // whole.
    if (pointInRect({box.midX(), box.midY()}, focus)) kept.push_back(tile);
  }
  const auto before = map->tiles->size();
  // An answer that leaves too few tiles is ignored as too narrow. At least a fifth of the grid,
  // rounded down, and never fewer than three must remain: of 31 tiles, 6 are enough.
  const auto minimum = std::max<std::size_t>(3, static_cast<std::size_t>(std::floor(0.2 * static_cast<double>(before))));
  if (kept.size() < minimum) return;
  auto image = vision::ImageUtils::makeGridImage(kept, 1000, 35, engine_.backingScaleFactor());
  if (!image) return;
  // Counted before the vector is moved away below, for the status text.
  const auto keptCount = kept.size();
  // Image and tiles are replaced in one update, so the picture shown to later stages is drawn from
  // the same list they search.
  engine_.update(
      &ScreenAnalysis::lastVisionMap,
      TileMap{shared(std::move(*image)), std::make_shared<const std::vector<vision::GridTile>>(std::move(kept))});
  if (engine_.status().currentFocusROI != focus) engine_.update(&EngineStatus::currentFocusROI, focus);
  engine_.update(&EngineStatus::lastAnalysisResult, "[AutoROI] " + std::string(core::rawValue(regionOfInterest)) +
                                                        " \u2192 " + answer->roi + " (" + std::to_string(before) +
                                                        " \u2192 " + std::to_string(keptCount) +
                                                        " tiles, conf=" + formatFixed(answer->confidence, 2) + ")");
}

// Builds a fresh grid for the target and hands it to resolveTapTarget. Cancellation and a failed
// first capture throw before the try block, so they always reach the caller; inside it, only
// errors that halt the run do, and the rest become false.
bool TapRoad::analyzeTapTarget(const std::string& target, core::RegionOfInterest regionOfInterest, int tapCount,
                               bool recordToMemory, bool useSegmentation, const base::CancellationToken& token) {
  if (token.isCancelled()) throw AutomationError::cancelled();
  engine_.update(&EngineStatus::currentAction,
                 (recordToMemory ? "[Recording] " : "") + std::string("Tapping: '") + target + "'");
  auto screenshot = engine_.screen().captureScreenshot(token);
  if (!screenshot) throw AutomationError::evaluationUnavailable("The device screen could not be captured for tap analysis.");
  try {
    engine_.update(&TapDebug::tapAnalysisScreenshot, screenshot);
    if (engine_.analysis().lastAnnotatedImage) engine_.update(&ScreenAnalysis::lastAnnotatedImage, nullptr);
    if (engine_.analysis().lastContourImage) engine_.update(&ScreenAnalysis::lastContourImage, nullptr);
    if (engine_.analysis().lastFinalContoursDebugImage)
      engine_.update(&ScreenAnalysis::lastFinalContoursDebugImage, nullptr);
    // Cleared before the new analysis, so an early return leaves no grid of an earlier screen
    // behind.
    engine_.update(&ScreenAnalysis::lastVisionMap, std::nullopt);
    if (engine_.analysis().lastSecondaryGridImage) engine_.update(&ScreenAnalysis::lastSecondaryGridImage, nullptr);
    engine_.update(&TapDebug::lastInferenceGrid, std::nullopt);

    auto analysis = engine_.screen().captureRegionScreenshot(screenshot, regionOfInterest, token);
    if (!analysis) return false;
    // Read from its pixels: a PNG of them would only be decoded again.
    if (analysis->empty()) return false;
    with_.vision.detectEmbeddedImages(*analysis);
    auto [annotated, lines] = with_.vision.recognizeText(*analysis);
    const auto annotatedImage = shared(std::move(annotated));
    engine_.update(&ScreenAnalysis::lastAnnotatedImage, annotatedImage);

    const auto& segmentation = engine_.analysis().lastSegmentationResult;
    // Asking for segmentation is not enough: without a stored result that has regions, the contour
    // path below is taken.
    if (useSegmentation && segmentation && !segmentation->regions.empty()) {
      const auto fullPng = vision::ImageUtils::pngData(*screenshot);
      if (!fullPng) return false;
      // The grid comes from the regions here, so contours of an earlier analysis are emptied
      // rather than left beside it.
      with_.vision.detectContoursObservations.set({});
      auto grid = engine_.buildSegmentationGrid(*fullPng, segmentation->regions, lines, regionOfInterest);
      engine_.update(&ScreenAnalysis::lastVisionMap, grid ? std::optional<TileMap>(*grid) : std::nullopt);
    } else {
      if (engine_.analysis().lastSegmentationMask) engine_.update(&ScreenAnalysis::lastSegmentationMask, nullptr);
      if (engine_.analysis().lastSegmentationEdges) engine_.update(&ScreenAnalysis::lastSegmentationEdges, nullptr);
      // Contours are sought on the annotated image, but the grid below is made from the capture
      // without annotations.
      with_.vision.detectContours(*annotatedImage, lines, engine_.screen().regionRect(regionOfInterest));
      auto [image, tiles] =
          vision::ImageUtils::makeGridImageAsync(*analysis, with_.vision.detectContoursObservations.value(), 1000,
                                                 engine_.backingScaleFactor());
      TileMap map;
      if (image) map.image = shared(std::move(*image));
      if (tiles) map.tiles = std::make_shared<const std::vector<vision::GridTile>>(std::move(*tiles));
      engine_.update(&ScreenAnalysis::lastVisionMap, map);
      if (map.image && map.tiles) filterContainersOfVisionMap();
    }
    // The capture is moved, not copied, so that resolveTapTarget can let go of it before the tap.
    return resolveTapTarget(target, tapCount, recordToMemory, regionOfInterest, screenshot, std::move(analysis), token);
  } catch (const AutomationError& error) {
    if (passesThrough(error)) throw;
    return false;
  } catch (const std::exception&) {
    return false;  // a vision failure or another stage's error: nothing was tapped
  }
}

// Goes from the cheapest evidence to the dearest: an exact text match ends the search, and only
// without one are the models asked to triangulate and identify.
bool TapRoad::resolveTapTarget(const std::string& target, int tapCount, bool recordToMemory,
                               core::RegionOfInterest regionOfInterest, const ImagePtr& screenshot,
                               ImagePtr analysisImage, const base::CancellationToken& token) {
  const auto& map = engine_.analysis().lastVisionMap;
  if (!map || !map->tiles || map->tiles->empty()) return false;
  // Reads the map when called, not when defined, so refinement gets the grid as the region step
  // left it.
  const auto universe = [this] {
    const auto& current = engine_.analysis().lastVisionMap;
    return current && current->tiles ? *current->tiles : std::vector<vision::GridTile>{};
  };

  // The region first, then the text match on whatever grid it leaves: a label that stands
  // once in the answered region is tapped there, and one outside it is no longer a candidate.
  applyAutoRegionOfInterest(target, regionOfInterest, screenshot, token);
  // Checked again because the map may have been replaced, and now the image is required as well as
  // the tiles.
  const auto& narrowed = engine_.analysis().lastVisionMap;
  if (!narrowed || !narrowed->image || !narrowed->tiles) return false;

  auto match = matchTapTargetText(target);
  // A target the grid found is tapped without the masked capture, a screen's worth of pixels
  // held through the tap and the settling after it for nothing.
  if (match.exact) analysisImage.reset();
  // A match on a line is tapped within its tile directly, skipping the refinement that other exact
  // matches go through.
  if (match.exact && match.onLine) {
    engine_.update(&EngineStatus::currentAction, "Tapping the line of region " + std::to_string(match.exact->id));
    return tapInTile(*match.exact, target, tapCount, recordToMemory, std::nullopt, token);
  }
  if (match.exact) {
    return refineAndTapRegion(*match.exact, universe(), target, tapCount, recordToMemory, std::nullopt, screenshot, token);
  }
  // When the text match leaves no usable shortlist, the whole current grid stands in for it.
  if (!match.candidates.image || !match.candidates.tiles) match.candidates = *engine_.analysis().lastVisionMap;
  const auto outcome = triangulateTouchTarget(target, analysisImage ? *analysisImage : *screenshot,
                                              engine_.screen().regionRect(regionOfInterest), token);
  // The triangulation outcome goes along with the candidates: boxes that agree on one tile can
  // settle the tap without an identification request.
  return identifyAndTapTile(outcome, match.candidates, target, tapCount, recordToMemory, screenshot, token);
}

}  // namespace quarnel::automation

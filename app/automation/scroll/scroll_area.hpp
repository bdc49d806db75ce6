// Where the list a scroll step names lies on the screen: a fresh look at the screen (region
// screenshot, recognised text, numbered tile grid), the tile descriptions sent with the
// "listIdentificationV2" selection, the clean-up of the AI's pick, and the selection itself -
// one area, the whole page, a container drilled into, or several scroll surfaces located in
// parallel. Nothing here falls back to another detection method: no usable answer is no area.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/automation/failure_classification.hpp"
#include "app/automation/scroll/scroll_helpers.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/vision/vision_records.hpp"
#include "base/cancellation.hpp"
#include "base/geometry.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::automation {
class EngineContext;
}

namespace quarnel::automation::scroll {

// --- Tile descriptions on the wire ------------------------------------------------------------
// Reading requires every key that is not optional (core::DecodingError otherwise); a missing
// optional key is absent and unknown keys are ignored. Writing leaves absent optionals out.

struct TileBBox {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TileBBox&) const = default;
};

// What the scroll selection is told about one tile.
struct TileContourMetadata {
  std::int64_t tileId = 0;
  TileBBox bbox;
  std::int64_t mergedContourCount = 1;
  bool isComposedOnlyOfOCRContours = false;
  bool hasOCR = false;
  std::optional<std::string> ocrText;
  std::optional<std::string> keywords;
  bool operator==(const TileContourMetadata&) const = default;

  static TileContourMetadata of(const vision::GridTile& tile);
  static TileContourMetadata fromJson(const nlohmann::json& json);
};
void to_json(nlohmann::ordered_json& json, const TileContourMetadata& tile);

// The lighter description of the collection detection.
struct TileInfo {
  std::int64_t id = 0;
  double x = 0, y = 0, width = 0, height = 0;
  std::optional<std::string> ocr;
  bool operator==(const TileInfo&) const = default;

  static TileInfo of(const vision::GridTile& tile);
  static TileInfo fromJson(const nlohmann::json& json);
};
void to_json(nlohmann::ordered_json& json, const TileInfo& tile);

// The compact JSON array of one description per tile, in grid order; nothing when a box holds
// a number that is not finite.
std::optional<std::string> scrollTileMetadataJSON(const std::vector<vision::GridTile>& tiles);

// --- Results ------------------------------------------------------------------------------------

struct ResolvedScrollSurface {
  base::NormalizedRect bounds;
  std::string subTarget;
  bool operator==(const ResolvedScrollSurface&) const = default;
};

struct ListBoundingBoxV2Result {
  base::NormalizedRect bounds;
  bool isFullPageScroll = false;
  core::ScrollSearchType searchType = core::ScrollSearchType::general;
  std::vector<std::string> searchTargets;
  // Never empty: the area itself with an empty sub-target, or one entry per located surface.
  std::vector<ResolvedScrollSurface> surfaces;
};

// --- Screen analysis ------------------------------------------------------------------------------

struct ScrollScreenAnalysis {
  std::shared_ptr<const vision::Image> focusImage;        // the screenshot cut to the region
  std::shared_ptr<const vision::Image> regionScreenshot;  // masked to the region; recognition ran on it
  std::vector<vision::OCRResult> ocrResults;              // empty when recognition failed
  std::shared_ptr<const vision::Image> gridImage;
  std::vector<vision::GridTile> tiles;  // never empty
};

// Region screenshot, text and tile grid of one screenshot; publishes lastAnnotatedImage and
// lastVisionMap. Nothing when any image is missing or the grid has no tile; never throws.
std::optional<ScrollScreenAnalysis> analyzeScrollScreen(EngineContext& engine,
                                                        const std::shared_ptr<const vision::Image>& screenshot,
                                                        core::RegionOfInterest region, const std::string& screenshotPNG,
                                                        const base::CancellationToken& token = {});
using GridParts = std::pair<std::shared_ptr<const vision::Image>, std::shared_ptr<const std::vector<vision::GridTile>>>;
// From the engine's segmentation when it holds regions (the contours are emptied), otherwise
// from contour detection of `image` (the image recognition returned) in the region.
GridParts buildScrollGrid(EngineContext& engine, const std::string& screenshotPNG,
                          const std::vector<vision::OCRResult>& ocrResults, core::RegionOfInterest region,
                          const vision::Image& image);
// The same over the content region, leaving the contours alone on the segmentation branch.
GridParts buildContentScrollGrid(EngineContext& engine, const std::string& screenshotPNG,
                                 const std::vector<vision::OCRResult>& ocrResults, const vision::Image& image);
// The recognised texts meeting the rectangle (clamped into the screen), in order.
std::vector<OcrItemWithPosition> ocrItemsIntersecting(const std::vector<vision::OCRResult>& ocrResults,
                                                      const base::NormalizedRect& rect);

// --- Selection ---------------------------------------------------------------------------------------

// One group of adjacent tiles out of a pick: tiles linked when their gap is at most 0.05 (scaled
// by the screenshot's shape without keywords), the clusters ranked by the words of the answer's
// reasoning found in their texts (with keywords), then size, then area.
std::vector<vision::GridTile> refineScrollSelection(const std::vector<vision::GridTile>& tiles, double screenWidth,
                                                    double screenHeight, bool useKeywords,
                                                    const inference::CandidateTilesResponse& answer);

// The answer's surfaces with a label and a sub-target, when more than one remains and the area
// is not the whole page, in answer order: every surface the answer names is looked in.
std::optional<std::vector<inference::ScrollSurfaceGroup>> validScrollSurfaces(
    bool isFullPage, const inference::CandidateTilesResponse& answer);

// What every request of one selection shares.
struct ScrollAreaQuery {
  std::string listDescription;
  core::ScrollDirection direction = core::ScrollDirection::auto_;
  std::string until;
  std::shared_ptr<const vision::Image> screenshot;  // only its size is read
  std::shared_ptr<const vision::Image> regionScreenshot;
  std::shared_ptr<const vision::Image> gridImage;
  std::vector<vision::GridTile> tiles;  // grid order
  base::NormalizedRect hintBBox;
  // The surfaces of a multi-surface answer are asked for all at once; one after the other only
  // to measure what that saves.
  bool parallelSurfaces = true;
};

// The scroll area of the described list; nothing (with the diagnostics in lastAnalysisResult)
// when the AI gives no usable answer. Never throws.
std::optional<ListBoundingBoxV2Result> findScrollArea(EngineContext& engine, const ScrollAreaQuery& query,
                                                      const base::CancellationToken& token = {});

// Locates one surface of a multi-surface answer. askForScrollSurface runs beside the engine's
// strand and only asks the AI; resolveScrollSurface reads its answer on the strand and reports
// it in lastAnalysisResult as any scroll-selection request does ("Error: " and why when the
// request failed).
struct SurfaceLookup {
  std::size_t index = 0;
  std::optional<inference::CandidateTilesResponse> answer;  // nothing after the retries
  std::string failure;                                      // the last error then
  // Why the AI could not be asked, as every other request of the engine keeps it; written on
  // the engine's strand when the answer is read. Nothing for a cancelled request.
  std::optional<std::string> unavailable;
  std::optional<AIFailure> unavailableFailure;
};
SurfaceLookup askForScrollSurface(EngineContext& engine, std::size_t index,
                                  const inference::ScrollSurfaceGroup& surface, const ScrollAreaQuery& query,
                                  const std::string& tileMetadata, const vision::Image& requestImage,
                                  const base::CancellationToken& token);
std::optional<ResolvedScrollSurface> resolveScrollSurface(EngineContext& engine,
                                                          const inference::ScrollSurfaceGroup& surface,
                                                          const SurfaceLookup& lookup, const ScrollAreaQuery& query);

}  // namespace quarnel::automation::scroll

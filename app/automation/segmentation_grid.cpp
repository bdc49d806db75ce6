// The tile grid built from a stored AI segmentation: the colour regions of the step's region,
// the text lines and the detected pictures merged, text-less elements given their row's words.
#include "app/automation/engine_context.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/contour_utils.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"

namespace quarnel::automation {

// Returns nothing only when the image cannot be decoded. If drawing yields no grid or no tiles, a
// map still comes back without that part, so callers must check both.
std::optional<TileMap> EngineContext::buildSegmentationGrid(std::string_view imageData,
                                                            const std::vector<vision::ColorRegion>& regions,
                                                            const std::vector<vision::OCRResult>& texts,
                                                            core::RegionOfInterest regionOfInterest) {
  const auto image = vision::ImageUtils::imageFromData(imageData);
  if (!image) return std::nullopt;
  const auto band = core::normalizedBounds(regionOfInterest);
  std::vector<vision::Contour> regionContours;
  for (const auto& region : regions) {
    if (regionOfInterest != core::RegionOfInterest::all) {
      const double area = region.boundingBox.area();
      const auto inside = region.boundingBox.intersection(band);
      // Keeps a region with at least half its area in the band: 0.1 of a height of 0.4 gives 0.25
      // and is dropped, 0.2 gives 0.5 and stays. The area test comes before the division and also
      // turns away NaN.
      if (!inside || !(area > 0) || inside->area() / area < 0.5) continue;
    }
    vision::Contour contour;
    contour.boundingBox = region.boundingBox;
    regionContours.push_back(std::move(contour));
  }
  std::vector<vision::Contour> textContours;
  // Text lines are not filtered by the band here; the region's rectangle goes to processContours
  // along with them.
  for (const auto& line : texts) {
    vision::Contour contour;
    contour.boundingBox = line.rect;
    contour.ocrResult = line;
    textContours.push_back(std::move(contour));
  }
  auto config = vision::VisionService::contourProcessingConfig();
  // config is a local copy, so switching merging off affects this call alone.
  config.proximalMergingEnabled = false;  // the regions are already whole elements
  auto merged = vision::ContourUtils::processContours(
      regionContours, textContours, visionService_->detectedEmbeddedImages.value(), config, image->pixelWidth(),
      image->pixelHeight(), screenRoad_.regionRect(regionOfInterest));
  // Works on the merged contours in place, so it has to come after merging and before the grid is
  // drawn from them.
  vision::VisionService::applyRowKeywords(merged);
  auto [grid, tiles] = vision::ImageUtils::makeGridImageAsync(imageData, merged, 1000, backingScaleFactor());
  TileMap map;
  if (grid) map.image = std::make_shared<const vision::Image>(std::move(*grid));
  if (tiles) map.tiles = std::make_shared<const std::vector<vision::GridTile>>(std::move(*tiles));
  return map;
}

}  // namespace quarnel::automation

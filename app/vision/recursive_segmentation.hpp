// Splits a chosen tile that covers several controls one level into numbered child tiles, which
// the caller can offer to the AI in a further request; stops after three levels.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/vision/image.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::vision {

class VisionService;

class RecursiveSegmentationService {
 public:
  // Set by the caller; the operations do not consult it.
  std::weak_ptr<VisionService> visionService;

  static bool shouldRecurse(const GridTile& tile, const std::vector<GridTile>& allTiles);
  static bool isShortMultiWordLabel(const GridTile& tile);
  // Child tiles numbered parent id × 10 + k; empty when the split finds nothing new.
  std::vector<GridTile> refineTile(const GridTile& tile, const std::vector<GridTile>& allTiles,
                                   const std::optional<Image>& fullScreenshot) const;
  std::vector<GridTile> deduplicateTiles(const std::vector<GridTile>& tiles) const;
  static const GridTile& preferredTile(const GridTile& existing, const GridTile& candidate);
  static Image cropToContour(const Contour& contour, const Image& image);
  static Image cropWithinParent(const NormalizedRect& parentBox, const Contour& contour, const Image& parentImage);
};

}  // namespace quarnel::vision

// Where inside a chosen tile a tap lands, and how a set of tiles gathered from several parents
// gets numbers that name one tile each. Pure functions of their arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/vision/ai_segmentation.hpp"
#include "app/vision/vision_records.hpp"
#include "base/geometry.hpp"

namespace quarnel::automation {

struct NearestPoint {
  enum class Kind { within, tooFar, tie, noPoints };
  Kind kind = Kind::noPoints;
  std::size_t index = 0;       // within, tooFar: the nearest point
  double distanceSquared = 0;  // the smallest squared distance
  double secondSquared = 0;    // tie: the second smallest
};
// The unique nearest point, `within` when it lies within a quarter of the rectangle's larger
// side of the target; a second point within 1e-9 of the same distance is a tie.
NearestPoint nearestPoint(const std::vector<base::NormalizedPoint>& points, const base::NormalizedPoint& target,
                          const base::NormalizedRect& rect);

// The region covering most of the rectangle (at least 0.3 of it), no more than three times its
// area; the earlier one on equal coverage.
std::pair<std::optional<vision::ColorRegion>, double> bestColorRegion(const std::vector<vision::ColorRegion>& regions,
                                                                      const base::NormalizedRect& rect);

// The span of the target's quoted part inside the tile's recognised line when the line holds
// it among other text (ignoring case); nothing for a line that is just the target.
std::optional<base::NormalizedRect> ocrSubstringRect(const vision::GridTile& tile, std::string_view target);

// The narrowed set of a multi-tile answer: the collapsed sub-regions, then the kept tiles
// re-identified one level down (id × 10, parent the old id). Sub-regions are numbered parent ×
// 10 + index, so a parent with ten or more of them reaches into its neighbours' numbers; when
// any id would name two tiles, the whole set is numbered 1, 2, ... in its order instead.
std::vector<vision::GridTile> numberNarrowedTiles(std::vector<vision::GridTile> subRegions,
                                                  const std::vector<vision::GridTile>& keptTiles);

// A point normalised to a tile from data (an AI answer): nothing when either coordinate is not
// a finite number.
std::optional<base::NormalizedPoint> finiteOffset(std::optional<base::NormalizedPoint> offset);

}  // namespace quarnel::automation

// What the scroll road's requests share when they show the model a screen beside its tile
// grid: the colour between the two halves and the tile ids on offer, in order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/vision/image_utils.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::automation::internal {

inline const vision::RgbaColor kBlack{0, 0, 0, 1};

inline std::vector<std::int64_t> sortedIds(const std::vector<vision::GridTile>& tiles) {
  std::vector<std::int64_t> ids;
  for (const auto& tile : tiles) ids.push_back(tile.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace quarnel::automation::internal

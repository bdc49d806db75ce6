// The cheap, on-device shaping of a tap's tile grid before any AI request: dropping the frames
// that enclose most other tiles (a card or a screen-sized background would otherwise win every
// selection), and the text a target is matched by on the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/automation/automation_command_center.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::automation {

// What the on-device text match made of a tap's grid: the tile to tap without asking the AI,
// or the candidate set (a grid image and its tiles) the AI stages choose from.
struct TapTextMatch {
  std::optional<vision::GridTile> exact;
  TileMap candidates;
};

struct ContainerFilterResult {
  std::vector<vision::GridTile> kept;  // in grid order
  std::vector<std::int64_t> removedIds;
};

// A tile is a container when the share of the other tiles lying wholly inside its box (edges
// touching count as inside) is at least `threshold`. Grids of fewer than 4 tiles, and grids
// where every tile is a container, come back unchanged with nothing removed.
ContainerFilterResult filterContainerTiles(const std::vector<vision::GridTile>& tiles, double threshold);
inline constexpr double kContainerThreshold = 0.7;

// Typographic quotes made plain; the first single-quoted part whose quotes do not touch a
// letter or digit on their outer sides (so an apostrophe never opens one), else the first
// double-quoted part, else the whole text.
std::string tapMatchText(std::string_view target);

}  // namespace quarnel::automation

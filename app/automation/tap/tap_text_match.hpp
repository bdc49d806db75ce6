// The cheap, on-device shaping of a tap's tile grid before any AI request: dropping the frames
// that enclose most other tiles (a card or a screen-sized background would otherwise win every
// selection), and the text a target is matched by on the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/automation/engine_context.hpp"
#include "app/automation/tap/tap_line_match.hpp"
#include "app/vision/ocr_contour_filter.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::automation {

// What the on-device text match made of a tap's grid: the tile to tap without asking the AI,
// or the candidate set (a grid image and its tiles) the AI stages choose from.
struct TapTextMatch {
  std::optional<vision::GridTile> exact;
  TileMap candidates;
  // The exact tile is one line of a larger element, narrowed to it: it is tapped where the line
  // stands, never split into that element's sub-regions.
  bool onLine = false;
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

// Whether a recognised label is the target's whole label: equal but for letter case (in every
// script), the spaces, tabs and line ends at either end and the width of the spaces inside. A
// label that merely holds the target's words ("Bluetooth settings" for "Bluetooth") is not.
bool isWholeLabel(std::string_view label, std::string_view target);

// The text filter's answer held to the whole-label rule, so that text alone decides a tap only
// when exactly one element on the screen is labelled with the target: a label that only holds
// the target's words, and one of several elements labelled alike, stay candidates for the AI.
// `finding` says what was seen when text alone could not decide ("no element labelled ...;
// ... contains it", or the several elements of that label), for a failure without the AI.
struct WholeLabelOutcome {
  std::optional<vision::GridTile> exact;
  std::vector<vision::GridTile> candidates;  // in the filter's order; empty when it kept none
  std::optional<std::string> finding;
};
WholeLabelOutcome decideByWholeLabel(vision::OCRFilterResult found, const std::string& text);

// The same rule over the lines of the screen (wholeLabelLines): a label that stands once, whole,
// on a line of its own inside a larger element decides where no tile's whole text is the label,
// and a label on several lines is the AI's choice even when one tile's whole text is the label
// (a tile of the label whose words wrap onto two rows counts as one more place).
// `onLine` tells when the exact tile is such a line.
void decideByWholeLabelLines(WholeLabelOutcome& outcome, const std::vector<LabelLine>& lines, const std::string& text,
                             bool& onLine);

// What text alone makes of a tap's target on a grid: the filter's answer held to the whole-label
// rule over tiles, then over lines. `target` is the step's target as written; `onLine` tells
// when the exact tile is a line of a larger element.
WholeLabelOutcome decideTapByText(const std::vector<vision::GridTile>& tiles, const std::string& target,
                                  const vision::OCRContourFilter& filter, bool& onLine);

// The quoted passage of the target, read as every quoted literal is (typographic quotes and
// backticks made plain; a single-quoted part whose quotes touch no letter or digit outside,
// else a double-quoted one), else the whole target.
std::string tapMatchText(std::string_view target);

}  // namespace quarnel::automation

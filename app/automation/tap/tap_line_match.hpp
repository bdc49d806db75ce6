// Where the target's whole label stands as a line of its own inside a larger element: an
// operation's summary under its path in one card, a button beside a heading on one row. The
// grid gives such an element one text, all its lines joined, so the label is never a tile's
// whole text there; its words and their boxes still say which words stand on one line.
#pragma once

#include <string>
#include <vector>

#include "app/vision/vision_records.hpp"

namespace quarnel::automation {

struct LabelLine {
  // The innermost tile that carries the line, as the grid has it.
  vision::GridTile tile;
  // That tile narrowed to the line: its box and its text are the line's words alone.
  vision::GridTile line;
  // Whether the tile's whole text is the line: then the tile itself is the element.
  bool wholeTile = false;
};

// Every place on the screen where a line of recognised words is the target's whole label (but
// for letter case and spacing). A tile's words make a line when they stand on one row without a
// gap wider than a few letters between them: a heading and a button far to its right are two
// lines. A line that several nested tiles carry (a control and its own text tile, a card and
// the heading inside it) is one place, kept from the innermost tile.
std::vector<LabelLine> wholeLabelLines(const std::vector<vision::GridTile>& tiles, const std::string& target);

}  // namespace quarnel::automation

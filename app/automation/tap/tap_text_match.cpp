#include "app/automation/tap/tap_text_match.hpp"

#include <algorithm>
#include <optional>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/ocr_contour_filter.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

bool contains(const base::NormalizedRect& outer, const base::NormalizedRect& inner) {
  return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
         inner.maxY() <= outer.maxY();
}

// ASCII letters and digits only, in every locale (the window sets the locale from the
// environment, and a byte of a UTF-8 letter is no character of its own).
bool wordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A label as the whole-label rule compares it: lowered from A to Z only, without the spaces,
// tabs and line ends at either end.
std::string folded(std::string_view text) { return std::string(base::trimmedBytes(base::lowercasedAscii(text), " \t\r\n")); }

// The grid keeps a control's text both on the control and as a tile of its own inside it, so
// one label can match twice. Tiles that all carry the target's text and nest inside one another
// are one element: the innermost stands for it.
std::optional<vision::GridTile> oneNestedElement(const std::vector<vision::GridTile>& tiles, const std::string& text) {
  if (tiles.size() < 2) return std::nullopt;
  const auto wanted = folded(text);
  const vision::GridTile* inner = nullptr;
  for (const auto& tile : tiles) {
    if (!tile.contour.ocrResult || folded(tile.contour.ocrResult->text) != wanted) return std::nullopt;
    if (!inner || tile.contour.boundingBox.area() < inner->contour.boundingBox.area()) inner = &tile;
  }
  for (const auto& tile : tiles) {
    if (!contains(tile.contour.boundingBox, inner->contour.boundingBox)) return std::nullopt;
  }
  return *inner;
}

// Of the tiles the text filter left, the one whose whole label, on one line, is the target: a
// header or a sentence that merely contains the word ("Account settings", "SETTINGS & PRIVACY")
// is not the control named "Settings". Labels equal but for case are told apart by the case
// the step was written in. Nothing when no such tile, or more than one element, remains.
std::optional<vision::GridTile> wholeLabelElement(const std::vector<vision::GridTile>& tiles, const std::string& text) {
  const auto wanted = folded(text);
  if (wanted.empty()) return std::nullopt;
  std::vector<vision::GridTile> whole;
  for (const auto& tile : tiles) {
    if (!tile.contour.ocrResult) continue;
    const auto& label = tile.contour.ocrResult->text;
    if (label.find('\n') != std::string::npos || folded(label) != wanted) continue;
    whole.push_back(tile);
  }
  const auto single = [&](const std::vector<vision::GridTile>& list) -> std::optional<vision::GridTile> {
    if (list.size() == 1) return list.front();
    return oneNestedElement(list, text);
  };
  if (auto one = single(whole)) return one;
  if (whole.size() < 2) return std::nullopt;
  std::vector<vision::GridTile> sameCase;
  const auto written = base::trimmed(text);
  for (const auto& tile : whole) {
    if (base::trimmed(tile.contour.ocrResult->text) == written) sameCase.push_back(tile);
  }
  return single(sameCase);
}

std::string plainQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto rest = text.substr(i);
    if (rest.starts_with("\u2018") || rest.starts_with("\u2019")) {
      out += '\'';
      i += 3;
    } else if (rest.starts_with("\u201C") || rest.starts_with("\u201D")) {
      out += '"';
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::optional<std::string> singleQuoted(const std::string& text) {
  for (std::size_t open = 0; open < text.size(); ++open) {
    if (text[open] != '\'' || (open > 0 && wordCharacter(text[open - 1]))) continue;
    for (std::size_t close = open + 2; close < text.size(); ++close) {
      if (text[close] == '\'' && (close + 1 == text.size() || !wordCharacter(text[close + 1]))) {
        return text.substr(open + 1, close - open - 1);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> doubleQuoted(const std::string& text) {
  const auto open = text.find('"');
  if (open == std::string::npos) return std::nullopt;
  const auto close = text.find('"', open + 1);
  if (close == std::string::npos || close == open + 1) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

}  // namespace

ContainerFilterResult filterContainerTiles(const std::vector<vision::GridTile>& tiles, double threshold) {
  if (tiles.size() < 4) return {tiles, {}};
  const double others = static_cast<double>(tiles.size() - 1);
  ContainerFilterResult result;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    int inside = 0;
    for (std::size_t j = 0; j < tiles.size(); ++j) {
      if (i != j && contains(tiles[i].contour.boundingBox, tiles[j].contour.boundingBox)) ++inside;
    }
    if (inside / others >= threshold) {
      result.removedIds.push_back(tiles[i].id);
    } else {
      result.kept.push_back(tiles[i]);
    }
  }
  if (result.removedIds.empty() || result.kept.empty()) return {tiles, {}};
  return result;
}

std::string tapMatchText(std::string_view target) {
  const auto text = plainQuotes(target);
  if (auto part = singleQuoted(text)) return *part;
  if (auto part = doubleQuoted(text)) return *part;
  return text;
}

void TapRoad::filterContainersOfVisionMap() {
  const auto& map = engine_.lastVisionMap();
  if (!map || !map->image || !map->tiles) return;
  auto filtered = filterContainerTiles(*map->tiles, kContainerThreshold);
  if (filtered.removedIds.empty()) return;
  auto image = vision::ImageUtils::makeGridImage(filtered.kept, 1000, 35);
  if (!image) return;  // the unfiltered grid serves
  const auto before = map->tiles->size();
  const auto kept = filtered.kept.size();
  engine_.setLastVisionMap(TileMap{std::make_shared<const vision::Image>(std::move(*image)),
                                   std::make_shared<const std::vector<vision::GridTile>>(std::move(filtered.kept))});
  engine_.setCurrentAction("Filtered grid: removed " + std::to_string(filtered.removedIds.size()) +
                           " container regions (kept " + std::to_string(kept) + " of " + std::to_string(before) + ")");
}

TapTextMatch TapRoad::matchTapTargetText(const std::string& target) {
  const auto map = engine_.lastVisionMap();
  if (!map || !map->tiles) return {};
  // The filter always sees a quoted text, so a whole target is matched as one phrase too.
  const auto text = tapMatchText(target);
  auto found = with_.textFilter.filter(*map->tiles, "'" + text + "'");
  using Kind = vision::OCRFilterResult::Kind;
  if (found.kind == Kind::filteredCandidates) {
    if (auto one = oneNestedElement(found.tiles, text)) {
      found = vision::OCRFilterResult::exactMatch(std::move(*one));
    } else if (auto whole = wholeLabelElement(found.tiles, text)) {
      found = vision::OCRFilterResult::exactMatch(std::move(*whole));
    }
  }
  if (found.kind == Kind::filteredCandidates && found.tiles.size() >= 2) {
    // Kept for the step's failure: a person reading it learns the label was not unique. A
    // control and the text tile inside it are one element: only the innermost tiles count.
    std::vector<const vision::GridTile*> elements;
    for (const auto& tile : found.tiles) {
      const bool holdsAnother = std::any_of(found.tiles.begin(), found.tiles.end(), [&](const auto& other) {
        return other.id != tile.id && contains(tile.contour.boundingBox, other.contour.boundingBox) &&
               !contains(other.contour.boundingBox, tile.contour.boundingBox);
      });
      if (!holdsAnother) elements.push_back(&tile);
    }
    if (elements.size() >= 2) {
      std::string labels;
      for (const auto* tile : elements) {
        if (!tile->contour.ocrResult) continue;
        if (!labels.empty()) labels += ", ";
        labels += "\"" + std::string(base::firstGraphemes(tile->contour.ocrResult->text, 40)) + "\"";
      }
      bookkeepingOf(engine_).tapAmbiguity = std::to_string(elements.size()) + " elements on the screen match \"" +
                                            text + "\"" + (labels.empty() ? "" : " (" + labels + ")") +
                                            " and none of them stands alone";
    }
  }
  if (found.kind == Kind::exactMatch && !found.tiles.empty()) {
    const auto& tile = found.tiles.front();
    engine_.setLastAnalysisResult("[OCRFilter] Exact match: tile " + std::to_string(tile.id) + " ('" +
                                  (tile.contour.ocrResult ? tile.contour.ocrResult->text : std::string("unknown")) +
                                  "')");
    return {tile, *map};
  }
  if (found.kind == Kind::filteredCandidates && !found.tiles.empty()) {
    if (auto image = vision::ImageUtils::makeGridImage(found.tiles, 1000, 35)) {
      return {std::nullopt, TileMap{std::make_shared<const vision::Image>(std::move(*image)),
                                    std::make_shared<const std::vector<vision::GridTile>>(std::move(found.tiles))}};
    }
  }
  return {std::nullopt, *map};
}

}  // namespace quarnel::automation

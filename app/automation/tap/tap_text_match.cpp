#include "app/automation/tap/tap_text_match.hpp"

#include <algorithm>
#include <optional>

#include "app/automation/engine_context.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/ocr_contour_filter.hpp"
#include "base/text.hpp"
#include "core/string_processor.hpp"

namespace quarnel::automation {
namespace {

bool contains(const base::NormalizedRect& outer, const base::NormalizedRect& inner) {
  return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
         inner.maxY() <= outer.maxY();
}

// A label as the whole-label rule compares it: lowered in every script, without the spaces,
// tabs and line ends at either end, each run of spaces and tabs inside made one space.
std::string folded(std::string_view text) {
  const auto lowered = base::lowercased(text);
  const auto trimmed = base::trimmedBytes(lowered, " \t\r\n");
  std::string out;
  out.reserve(trimmed.size());
  for (const char c : trimmed) {
    const bool space = c == ' ' || c == '\t';
    if (space && !out.empty() && out.back() == ' ') continue;
    out += space ? ' ' : c;
  }
  return out;
}

const std::string* labelOf(const vision::GridTile& tile) {
  return tile.contour.ocrResult ? &tile.contour.ocrResult->text : nullptr;
}

// The grid keeps a control's text both on the control and as a tile of its own inside it, so
// one label can match twice. Tiles that all carry the target's whole label and nest inside one
// another are one element: the innermost stands for it.
std::optional<vision::GridTile> oneNestedElement(const std::vector<vision::GridTile>& tiles, const std::string& text) {
  if (tiles.empty()) return std::nullopt;
  const vision::GridTile* inner = nullptr;
  for (const auto& tile : tiles) {
    if (!labelOf(tile) || !isWholeLabel(*labelOf(tile), text)) return std::nullopt;
    if (!inner || tile.contour.boundingBox.area() < inner->contour.boundingBox.area()) inner = &tile;
  }
  for (const auto& tile : tiles) {
    if (!contains(tile.contour.boundingBox, inner->contour.boundingBox)) return std::nullopt;
  }
  return *inner;
}

// The tiles that hold no other tile of the list: a control and the text tile inside it are one
// element, which the innermost stands for.
std::vector<vision::GridTile> innermost(const std::vector<vision::GridTile>& tiles) {
  std::vector<vision::GridTile> out;
  for (const auto& tile : tiles) {
    const bool holdsAnother = std::any_of(tiles.begin(), tiles.end(), [&](const auto& other) {
      return other.id != tile.id && contains(tile.contour.boundingBox, other.contour.boundingBox) &&
             !contains(other.contour.boundingBox, tile.contour.boundingBox);
    });
    if (!holdsAnother) out.push_back(tile);
  }
  return out;
}

// Where on the screen an element is, in the words a person would use to name it.
std::string placeOf(const vision::GridTile& tile) {
  const double y = tile.contour.boundingBox.midY();
  return y < 1.0 / 3 ? "near the top" : y < 2.0 / 3 ? "in the middle" : "near the bottom";
}

std::string placesOf(const std::vector<vision::GridTile>& tiles) {
  std::string places;
  for (const auto& tile : tiles) places += (places.empty() ? "" : ", ") + placeOf(tile);
  return places;
}

std::string quotedLabels(const std::vector<vision::GridTile>& tiles) {
  std::string labels;
  for (const auto& tile : tiles) {
    if (!labelOf(tile)) continue;
    if (!labels.empty()) labels += ", ";
    labels += "\"" + std::string(base::firstGraphemes(base::trimmed(*labelOf(tile)), 40)) + "\"";
  }
  return labels;
}

}  // namespace

bool isWholeLabel(std::string_view label, std::string_view target) {
  const auto wanted = folded(target);
  return !wanted.empty() && folded(label) == wanted;
}

WholeLabelOutcome decideByWholeLabel(vision::OCRFilterResult found, const std::string& text) {
  using Kind = vision::OCRFilterResult::Kind;
  if (found.kind == Kind::noFiltering || found.tiles.empty()) return {};
  WholeLabelOutcome outcome;
  std::vector<vision::GridTile> whole;
  for (const auto& tile : found.tiles) {
    if (labelOf(tile) && isWholeLabel(*labelOf(tile), text)) whole.push_back(tile);
  }
  if (auto one = oneNestedElement(whole, text)) {
    outcome.exact = std::move(*one);
    return outcome;
  }
  outcome.candidates = std::move(found.tiles);
  const auto quotedTarget = "\"" + std::string(base::trimmed(text)) + "\"";
  if (!whole.empty()) {
    // Several elements of the one label: which is meant is the AI's choice, never the first.
    const auto elements = innermost(whole);
    outcome.finding = std::to_string(elements.size()) + " elements on the screen are labelled " + quotedTarget + " (" +
                      placesOf(elements) + ")";
    return outcome;
  }
  // Only the labels that hold the target's text are named; the filter may add tiles that merely
  // share key words with them.
  std::vector<vision::GridTile> holding;
  for (const auto& tile : outcome.candidates) {
    if (labelOf(tile) && folded(*labelOf(tile)).find(folded(text)) != std::string::npos) holding.push_back(tile);
  }
  const auto near = innermost(holding);
  const auto labels = quotedLabels(near);
  if (labels.empty()) return outcome;
  outcome.finding = "no element is labelled " + quotedTarget + "; " + labels + (near.size() == 1 ? " contains it" : " contain it");
  return outcome;
}

void decideByWholeLabelLines(WholeLabelOutcome& outcome, const std::vector<LabelLine>& lines, const std::string& text,
                             bool& onLine) {
  onLine = false;
  if (lines.empty()) return;
  // A tile of the whole label whose words stand on two rows (a wrapped button) is no line, and is
  // an element of its own beside the lines elsewhere.
  const bool exactApart = outcome.exact && std::none_of(lines.begin(), lines.end(), [&](const LabelLine& place) {
    const auto& line = place.line.contour.boundingBox;
    const auto& tile = outcome.exact->contour.boundingBox;
    return line.midX() >= tile.minX() && line.midX() <= tile.maxX() && line.midY() >= tile.minY() &&
           line.midY() <= tile.maxY();
  });
  if (lines.size() == 1 && !exactApart) {
    if (outcome.exact) return;
    // Several tiles of the whole label that do not nest are several elements already.
    const bool wholeTile = std::any_of(outcome.candidates.begin(), outcome.candidates.end(), [&](const auto& tile) {
      return labelOf(tile) && isWholeLabel(*labelOf(tile), text);
    });
    if (wholeTile) return;
    const auto& place = lines.front();
    outcome.exact = place.wholeTile ? place.tile : place.line;
    onLine = !place.wholeTile;
    outcome.candidates.clear();
    outcome.finding.reset();
    return;
  }
  // Several lines of the label: which is meant is the AI's choice among them and the filter's
  // candidates.
  if (outcome.exact) outcome.candidates.insert(outcome.candidates.begin(), *outcome.exact);
  outcome.exact.reset();
  std::vector<vision::GridTile> placed;
  if (exactApart) placed.push_back(outcome.candidates.front());
  for (const auto& place : lines) {
    placed.push_back(place.line);
    const bool listed = std::any_of(outcome.candidates.begin(), outcome.candidates.end(),
                                    [&](const auto& tile) { return tile.id == place.tile.id; });
    if (!listed) outcome.candidates.push_back(place.tile);
  }
  // Named from the top down, as a person reads the screen.
  std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    return a.contour.boundingBox.midY() < b.contour.boundingBox.midY();
  });
  outcome.finding = std::to_string(placed.size()) + " elements on the screen are labelled \"" +
                    std::string(base::trimmed(text)) + "\" (" + placesOf(placed) + ")";
}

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
  return core::StringProcessor::extractQuotedText(target).value_or(std::string(target));
}

void TapRoad::filterContainersOfVisionMap() {
  const auto& map = engine_.analysis().lastVisionMap;
  if (!map || !map->image || !map->tiles) return;
  auto filtered = filterContainerTiles(*map->tiles, kContainerThreshold);
  if (filtered.removedIds.empty()) return;
  auto image = vision::ImageUtils::makeGridImage(filtered.kept, 1000, 35, engine_.backingScaleFactor());
  if (!image) return;  // the unfiltered grid serves
  const auto before = map->tiles->size();
  const auto kept = filtered.kept.size();
  engine_.update(&ScreenAnalysis::lastVisionMap,
                 TileMap{std::make_shared<const vision::Image>(std::move(*image)),
                         std::make_shared<const std::vector<vision::GridTile>>(std::move(filtered.kept))});
  engine_.update(&EngineStatus::currentAction, "Filtered grid: removed " + std::to_string(filtered.removedIds.size()) +
                                                   " container regions (kept " + std::to_string(kept) + " of " +
                                                   std::to_string(before) + ")");
}

WholeLabelOutcome decideTapByText(const std::vector<vision::GridTile>& tiles, const std::string& target,
                                  const vision::OCRContourFilter& filter, bool& onLine) {
  // The filter always sees a quoted text, so a whole target is matched as one phrase too.
  const auto text = tapMatchText(target);
  auto decided = decideByWholeLabel(filter.filter(tiles, "'" + text + "'"), text);
  decideByWholeLabelLines(decided, wholeLabelLines(tiles, text), text, onLine);
  return decided;
}

TapTextMatch TapRoad::matchTapTargetText(const std::string& target) {
  const auto map = engine_.analysis().lastVisionMap;
  if (!map || !map->tiles) return {};
  bool onLine = false;
  auto decided = decideTapByText(*map->tiles, target, with_.textFilter, onLine);
  // Kept for the step's failure: a person reading it learns what the screen shows instead.
  if (decided.finding) bookkeepingOf(engine_).tapAmbiguity = decided.finding;
  if (decided.exact) {
    const auto& tile = *decided.exact;
    engine_.update(&EngineStatus::lastAnalysisResult,
                   "[OCRFilter] Exact match: tile " + std::to_string(tile.id) + " ('" +
                       (tile.contour.ocrResult ? tile.contour.ocrResult->text : std::string("unknown")) + "')");
    return {tile, *map, onLine};
  }
  if (!decided.candidates.empty()) {
    if (auto image = vision::ImageUtils::makeGridImage(decided.candidates, 1000, 35, engine_.backingScaleFactor())) {
      return {std::nullopt, TileMap{std::make_shared<const vision::Image>(std::move(*image)),
                                    std::make_shared<const std::vector<vision::GridTile>>(std::move(decided.candidates))}};
    }
  }
  return {std::nullopt, *map};
}

}  // namespace quarnel::automation

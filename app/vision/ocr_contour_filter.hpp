// Settles the target of a step from the recognised text of the tiles when it can: one tile, a
// short list of candidates, or no help, before the AI service is asked.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/vision/vision_records.hpp"

namespace quarnel::vision {

struct OCRFilterResult {
  enum class Kind { exactMatch, filteredCandidates, noFiltering };
  Kind kind = Kind::noFiltering;
  std::vector<GridTile> tiles;  // one tile for an exact match, the candidates in order otherwise

  static OCRFilterResult exactMatch(GridTile tile) { return {Kind::exactMatch, {std::move(tile)}}; }
  static OCRFilterResult filteredCandidates(std::vector<GridTile> tiles) { return {Kind::filteredCandidates, std::move(tiles)}; }
  static OCRFilterResult noFiltering() { return {}; }
};

class OCRContourFilter {
 public:
  OCRFilterResult filter(const std::vector<GridTile>& tiles, std::string_view targetText) const;

  struct Fragment {
    const GridTile* tile;
    std::size_t start, end;
  };

  static OCRFilterResult resolveOutcome(const std::vector<GridTile>& exactMatches, const std::vector<GridTile>& candidates,
                                        const std::vector<GridTile>& tiles, const std::string& targetText);
  static bool prefixEndsAtWordBoundary(const std::string& text, const std::string& prefix);
  static std::vector<GridTile> relatedTiles(const std::string& text, const GridTile& of, const std::vector<GridTile>& in);
  static std::vector<GridTile> expandWithRelatedTiles(const std::vector<GridTile>& list, const std::vector<GridTile>& in,
                                                      const std::string& targetText);
  static std::vector<std::string> words(std::string_view text);
  static std::optional<std::vector<GridTile>> matchFragments(const std::string& targetText, const std::vector<GridTile>& tiles);
  static bool isInReadingOrder(const std::vector<GridTile>& tiles);
};

}  // namespace quarnel::vision

/*
 * Compares the quoted part of a step with each tile's recognised text, both lower-cased and
 * trimmed, and sorts the matching tiles into exact matches and weaker candidates. The sizes of the
 * two lists then decide the outcome: a single tile, a list widened by tiles whose keywords cover
 * the text, several tiles that spell the target together, or no filtering. Nothing is kept between
 * calls, and the results hold copies of the tiles.
 */
#include "app/vision/ocr_contour_filter.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "base/text.hpp"
#include "core/string_processor.hpp"
#include "app/vision/text_utils.hpp"

namespace quarnel::vision {
namespace {

std::string normalForm(std::string_view text) { return std::string(base::trimmed(base::lowercased(text), base::TrimSet::whitespace)); }

// Null means the tile has no recognised text. The pointer reaches into the tile's own result, so
// it must not outlive the tile.
const std::string* textOf(const GridTile& tile) {
  return tile.contour.ocrResult ? &tile.contour.ocrResult->text : nullptr;
}

// Letters in the Unicode sense and every kind of number: decimal digits, letter-like numbers
// ("Ⅻ") and the others ("²", "½", "①").
bool isLetterOrNumber(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The string must not be empty, as U8_PREV steps back from its end without checking;
// prefixEndsAtWordBoundary returns early for an empty prefix.
UChar32 lastScalar(const std::string& s) {
  int32_t i = static_cast<int32_t>(s.size());
  UChar32 c;
  U8_PREV(s.data(), 0, i, c);
  return c;
}

// Word characters in the sense of a regular expression's \b: letters, digits, marks and the
// connector punctuation.
bool isWordCharacter(UChar32 c) {
  return u_isalnum(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_charType(c) == U_CONNECTOR_PUNCTUATION ||
         u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY_MASK) & U_GC_M_MASK;
}

bool wordCharBefore(const std::string& s, std::size_t at) {
  if (at == 0) return false;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c;
  U8_PREV(s.data(), 0, i, c);
  return c >= 0 && isWordCharacter(c);
}

bool wordCharAt(const std::string& s, std::size_t at) {
  if (at >= s.size()) return false;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c;
  U8_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
  return c >= 0 && isWordCharacter(c);
}

// A boundary needs a word character on exactly one side. After the "!" in "next! now" there is
// none, since neither "!" nor the space is one.
bool isBoundary(const std::string& s, std::size_t at) { return wordCharBefore(s, at) != wordCharAt(s, at); }

// The literal target between two word boundaries, anywhere in the text.
bool containsAsWord(const std::string& text, const std::string& target) {
  // The search resumes one byte further on, so a hit inside a longer word does not hide a later
  // one: in "mysettings settings" the first fails at its start and the second counts.
  for (std::size_t at = text.find(target); at != std::string::npos; at = text.find(target, at + 1))
    if (isBoundary(text, at) && isBoundary(text, at + target.size())) return true;
  return false;
}

std::set<std::string> keyWordsOf(const std::string& text) {
  auto words = OCRUtils::lemmatize(text, 4);
  return std::set<std::string>(words.begin(), words.end());
}

}  // namespace

std::vector<std::string> OCRContourFilter::words(std::string_view text) {
  const std::string lower = base::lowercased(text);
  std::vector<std::string> out;
  std::string current;
  for (int32_t i = 0; i < static_cast<int32_t>(lower.size());) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(lower.data(), i, static_cast<int32_t>(lower.size()), c);
    if (c >= 0 && (u_isUWhiteSpace(c) || c == '\n' || c == '\r')) {
      // The clear that follows gives the moved-from string a known empty state before the next
      // word is built in it.
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current.append(lower, start, i - start);
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// The caller must know that the text begins with the prefix; it is not checked here. After
// "settings", "settings >" ends the word, while "settingsx" and "settings2" go on with it. A
// prefix that ends in punctuation, such as "next:", is a boundary whatever follows.
bool OCRContourFilter::prefixEndsAtWordBoundary(const std::string& text, const std::string& prefix) {
  if (prefix.empty()) return true;
  if (!isLetterOrNumber(lastScalar(prefix))) return true;
  // Stepping past as many characters as the prefix has lands on the same byte: the text begins
  // with the prefix.
  if (prefix.size() >= text.size()) return true;
  int32_t i = static_cast<int32_t>(prefix.size());
  UChar32 c;
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  return !isLetterOrNumber(c);
}

// A tile is related when its keywords hold every key word of the text; extra keywords do no harm.
// The result follows the order of the tiles searched and leaves out the tile asked about, by its
// id.
std::vector<GridTile> OCRContourFilter::relatedTiles(const std::string& text, const GridTile& of,
                                                     const std::vector<GridTile>& in) {
  const std::set<std::string> key = keyWordsOf(text);
  // An empty set is included in any other, so without this return every tile with keywords would
  // count as related.
  if (key.empty()) return {};
  std::vector<GridTile> out;
  for (const auto& tile : in) {
    if (tile.id == of.id || !tile.contour.keywords || tile.contour.keywords->empty()) continue;
    std::set<std::string> tileWords;
    for (const auto& w : words(*tile.contour.keywords)) {
      std::string t(base::trimmed(w));
      if (!t.empty()) tileWords.insert(t);
    }
    // std::includes needs both ranges sorted, which std::set provides.
    if (std::includes(tileWords.begin(), tileWords.end(), key.begin(), key.end())) out.push_back(tile);
  }
  return out;
}

std::vector<GridTile> OCRContourFilter::expandWithRelatedTiles(const std::vector<GridTile>& list,
                                                               const std::vector<GridTile>& in,
                                                               const std::string& targetText) {
  std::vector<GridTile> out = list;
  std::set<std::int64_t> seen;
  // Ids of the whole list go in first, so a listed tile is not added again as a relative of
  // another. Related tiles follow the originals, each once.
  for (const auto& t : list) seen.insert(t.id);
  for (const auto& tile : list) {
    const std::string* text = textOf(tile);
    for (auto& related : relatedTiles(text ? *text : targetText, tile, in))
      if (seen.insert(related.id).second) out.push_back(std::move(related));
  }
  return out;
}

// Exact matches win: once there is one, the candidates are not looked at. Fragments are tried when
// no tile matched, or when the only candidate rests on a target of one character, which is too
// weak to settle on a tile.
OCRFilterResult OCRContourFilter::resolveOutcome(const std::vector<GridTile>& exact, const std::vector<GridTile>& candidates,
                                                 const std::vector<GridTile>& tiles, const std::string& q) {
  auto single = [&](const GridTile& tile) {
    const std::string* text = textOf(tile);
    auto related = relatedTiles(text ? *text : q, tile, tiles);
    if (related.empty()) return OCRFilterResult::exactMatch(tile);
    std::vector<GridTile> list{tile};
    list.insert(list.end(), related.begin(), related.end());
    return OCRFilterResult::filteredCandidates(std::move(list));
  };
  auto fragments = [&] {
    auto list = matchFragments(q, tiles);
    return list ? OCRFilterResult::filteredCandidates(std::move(*list)) : OCRFilterResult::noFiltering();
  };
  if (exact.size() == 1) return single(exact.front());
  if (exact.size() >= 2) return OCRFilterResult::filteredCandidates(expandWithRelatedTiles(exact, tiles, q));
  if (candidates.empty()) return fragments();
  if (candidates.size() == 1) return base::graphemeCount(q) < 2 ? fragments() : single(candidates.front());
  // A target found in most tiles tells little: 7 candidates of 10 tiles give 0.7 and no filtering,
  // 6 of 10 give a list. The total cannot be zero here, as the candidates come from the tiles.
  if (static_cast<double>(candidates.size()) / static_cast<double>(tiles.size()) >= 0.7) return OCRFilterResult::noFiltering();
  return OCRFilterResult::filteredCandidates(expandWithRelatedTiles(candidates, tiles, q));
}

// Covers the target's words with tiles whose whole text is a run of those words. For "terms of
// service", the tiles "terms of" and "of service" become the word ranges [0, 2) and [1, 3); ranges
// may overlap.
std::optional<std::vector<GridTile>> OCRContourFilter::matchFragments(const std::string& q, const std::vector<GridTile>& tiles) {
  const std::vector<std::string> target = words(q);
  if (target.size() < 2) return std::nullopt;
  std::vector<Fragment> fragments;
  for (const auto& tile : tiles) {
    const std::string* text = textOf(tile);
    if (!text) continue;
    const std::vector<std::string> w = words(*text);
    // A tile without words would match at every position with an empty range, and one with more
    // words than the target cannot fit in it.
    if (w.empty() || w.size() > target.size()) continue;
    for (std::size_t s = 0; s + w.size() <= target.size(); ++s)
      if (std::equal(w.begin(), w.end(), target.begin() + static_cast<std::ptrdiff_t>(s)))
        fragments.push_back(Fragment{&tile, s, s + w.size()});
  }
  if (fragments.empty()) return std::nullopt;

  std::vector<GridTile> chosen;
  std::set<std::int64_t> seen;
  // Takes the fragment that covers the position and reaches furthest; on a tie the earlier one
  // stays. Its end lies past the position, so each round moves forward, and a word that no
  // fragment covers ends the attempt.
  for (std::size_t position = 0; position < target.size();) {
    const Fragment* best = nullptr;
    for (const auto& f : fragments)
      if (f.start <= position && position < f.end && (!best || f.end > best->end)) best = &f;
    if (!best) return std::nullopt;
    if (seen.insert(best->tile->id).second) chosen.push_back(*best->tile);
    position = best->end;
  }
  // One tile can fill several places but is chosen once: a lone "go" for "go go" leaves one tile,
  // which is not a join.
  if (chosen.size() < 2 || !isInReadingOrder(chosen)) return std::nullopt;
  return chosen;
}

bool OCRContourFilter::isInReadingOrder(const std::vector<GridTile>& tiles) {
  for (std::size_t i = 0; i + 1 < tiles.size(); ++i) {
    const NormalizedRect& a = tiles[i].contour.boundingBox;
    const NormalizedRect& b = tiles[i + 1].contour.boundingBox;
    const double h = std::max(a.height, b.height) / 2;
    // Two boxes share a row when their middles differ by at most half the taller height, 0.02 for
    // boxes 0.04 high. In a row the left edges must not go back, beyond a tiny rounding margin;
    // otherwise the next box must lie lower, y growing downwards.
    if (std::abs(a.midY() - b.midY()) <= h) {
      if (a.minX() > b.minX() + 0.000001) return false;
    } else if (a.midY() > b.midY() + h) {
      return false;
    }
  }
  return true;
}

OCRFilterResult OCRContourFilter::filter(const std::vector<GridTile>& tiles, std::string_view targetText) const {
  auto quoted = core::StringProcessor::extractQuotedText(targetText);
  if (!quoted) return OCRFilterResult::noFiltering();
  const std::string target = normalForm(*quoted);
  if (target.empty()) return OCRFilterResult::noFiltering();
  std::vector<GridTile> exact, candidates;
  for (const auto& tile : tiles) {
    const std::string* text = textOf(tile);
    if (!text) continue;
    const std::string t = normalForm(*text);
    if (t == target) {
      exact.push_back(tile);
    } else if (t.starts_with(target)) {
      (prefixEndsAtWordBoundary(t, target) ? exact : candidates).push_back(tile);
    } else if (containsAsWord(t, target)) {
      candidates.push_back(tile);
    }
  }
  return resolveOutcome(exact, candidates, tiles, *quoted);
}

}  // namespace quarnel::vision

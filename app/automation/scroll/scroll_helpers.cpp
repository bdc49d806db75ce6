/*
 * Reads a wanted number out of a scroll condition's text and decides the geometry and stopping
 * questions around a scrolled list. The functions do not call each other and keep nothing between
 * calls, apart from the pattern table, which is built at its first use and then just read.
 * Rectangles are fractions of the screen, so 0.1 is a tenth of its width or height.
 */
#include "app/automation/scroll/scroll_helpers.hpp"

#include <algorithm>

#include "app/automation/scroll/unicode_pattern.hpp"
#include "base/text.hpp"

namespace quarnel::automation::scroll {
namespace {

constexpr const char* kCountNouns =
    R"((?:item|message|entry|entries|comment|post|photo|picture|image|video|story|stories|result|row|card|contact|tile|cell|chat|thread|notification|email|file|folder|document|response|reply|reaction|favorite|product|order|user|profile|article|note|task|event|option|choice|tag|label|element|object|record|song|track|album|episode|recipe|alert|reminder|transaction|payment|invoice|receipt|account|review|rating)s?\b)";

// Compiled once; each search makes a matcher of its own, so any thread may use them.
const std::vector<UnicodePattern>& countPatterns() {
  static const std::vector<UnicodePattern> patterns = [] {
    const std::string nouns = kCountNouns;
    // The order is a priority: the first pattern that yields a number wins, wherever it stands in
    // the text. "go to #2 then the 5th one" gives 5, because ordinals are tried before "#".
    const std::vector<std::string> sources{R"((\d+)(?:st|nd|rd|th)\b)",
                                           R"(#(\d+)\b)",
                                           R"(at\s+least\s+(\d+)\s+(?:\w+\s+){0,3})" + nouns,
                                           R"((\d+)\s+or\s+more\s+(?:\w+\s+){0,3})" + nouns,
                                           R"(see\s+(\d+)\s+(?:\w+\s+){0,3})" + nouns,
                                           R"((\d+)\s+(?:\w+\s+){0,3})" + nouns};
    std::vector<UnicodePattern> compiled;
    for (const auto& source : sources) compiled.emplace_back(source);
    return compiled;
  }();
  return patterns;
}

}  // namespace

std::optional<std::int64_t> parseOrdinalOrCountTarget(std::string_view until) {
  const std::string text = base::lowercased(until);
  for (const auto& pattern : countPatterns()) {
    auto match = pattern.firstMatch(text);
    if (!match) continue;
    // When the digits give no value, the search goes on with the next pattern, so "the
    // 99999999999999999999th row or #7" gives 7.
    if (auto value = readDecimal((*match)[1])) return value;
  }
  return std::nullopt;
}

std::optional<base::NormalizedRect> widenThinListBounds(bool vertical, const base::NormalizedRect& given) {
  base::NormalizedRect list = given;  // a box given with a negative size is the same box
  // The braces read the old width before the assignment replaces it: x 0.5 with width -0.2 becomes
  // x 0.3 with width 0.2.
  if (list.width < 0) list = {list.x + list.width, list.y, -list.width, list.height};
  if (list.height < 0) list = {list.x, list.y + list.height, list.width, -list.height};
  if (vertical && list.height < 0.1) {
    // The band is centred on the list and cut at the screen's edges: y 0.5, height 0.04 gives y
    // 0.445, height 0.15, while y 0.95, height 0.05 gives y 0.9 and the remaining height of 0.1.
    const double y = std::max(0.0, list.midY() - 0.075);
    return base::NormalizedRect{list.x, y, list.width, std::min(0.15, 1 - y)};
  }
  if (!vertical && list.width < 0.1) {
    const double x = std::max(0.0, list.midX() - 0.075);
    return base::NormalizedRect{x, list.y, std::min(0.15, 1 - x), list.height};
  }
  return std::nullopt;
}

bool isListExhausted(const std::set<std::string>& exploredEdges, int revisitCount) {
  const bool vertical = exploredEdges.contains("up") && exploredEdges.contains("down");
  const bool horizontal = exploredEdges.contains("left") && exploredEdges.contains("right");
  if ((vertical || horizontal) && revisitCount >= 1) return true;
  // With one known edge it takes three revisits, and with no edge no number of revisits is enough.
  return revisitCount >= 3 && !exploredEdges.empty();
}

std::vector<OcrItemWithPosition> ocrSnippets(const base::NormalizedRect& list,
                                             const std::vector<vision::TextObservation>& texts) {
  base::NormalizedRect clamped;
  clamped.x = std::clamp(list.x, 0.0, 1.0);
  clamped.y = std::clamp(list.y, 0.0, 1.0);
  clamped.width = std::clamp(list.width, 0.0, 1 - clamped.x);
  clamped.height = std::clamp(list.height, 0.0, 1 - clamped.y);
  std::vector<OcrItemWithPosition> out;
  for (const auto& text : texts) {
    if (text.box.intersects(clamped)) out.push_back({text.text, text.box});
  }
  return out;
}

}  // namespace quarnel::automation::scroll

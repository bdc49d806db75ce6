// Small rules of the scroll engine that the loop, the area selection and the brain share.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/vision/recognition.hpp"
#include "base/geometry.hpp"

namespace quarnel::automation::scroll {

// The count a condition asks for: "the 12th", "#4", "at least 5 photos", "3 or more results",
// "see 20 rows", "7 messages"; nothing when it names none.
std::optional<std::int64_t> parseOrdinalOrCountTarget(std::string_view until);

// A band 0.15 across around a list thinner than 0.1 in the scroll direction (a chip row, a
// one-line ticker), so that a swipe has room; nothing for a list thick enough.
std::optional<base::NormalizedRect> widenThinListBounds(bool vertical, const base::NormalizedRect& list);

// Both ends of one axis explored and the screen seen again, or seen again three times.
bool isListExhausted(const std::set<std::string>& exploredEdges, int revisitCount);

struct OcrItemWithPosition {
  std::string text;
  base::NormalizedRect bounds;
};
// The recognised texts whose boxes meet the list (clamped into the screen), in recognition order.
std::vector<OcrItemWithPosition> ocrSnippets(const base::NormalizedRect& list,
                                             const std::vector<vision::TextObservation>& texts);

}  // namespace quarnel::automation::scroll

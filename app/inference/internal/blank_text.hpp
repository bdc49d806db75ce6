// Whether a text holds nothing but white space and line breaks, in the Unicode sense: the
// planners and the scroll engine's conditions come from people and models, who also type
// no-break and ideographic spaces.
#pragma once

#include <string_view>

#include "base/utf8.hpp"

namespace quarnel::inference::internal {

// A byte sequence that is not UTF-8 counts as text, so it is never dropped as blank.
constexpr bool isBlankText(std::string_view text) { return base::trimmedWhitespace(text).empty(); }

}  // namespace quarnel::inference::internal

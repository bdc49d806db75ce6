// Whether a text holds nothing but white space and line breaks, in the Unicode sense: the
// planners and the scroll engine's conditions come from people and models, who also type
// no-break and ideographic spaces.
#pragma once

#include <string_view>

#include "base/utf8.hpp"

namespace quarnel::inference::internal {

constexpr bool isWhiteSpaceOrLineBreak(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A byte sequence that is not UTF-8 counts as text, so it is never dropped as blank.
constexpr bool isBlankText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto scalar = base::decodeUtf8(text, at);
    if (scalar.length == 0 || !isWhiteSpaceOrLineBreak(scalar.scalar)) return false;
    at += scalar.length;
  }
  return true;
}

}  // namespace quarnel::inference::internal

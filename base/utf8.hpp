// Decoding UTF-8 strictly: the writer repairs what does not decode, the text rules judge
// white space by what does, and readers of outside bytes check them whole.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarnel::base {

struct Utf8Scalar {
  char32_t scalar = 0;
  std::size_t length = 0;  // 0: not a well-formed sequence
};

// The scalar whose sequence starts at text[at]. A stray continuation byte, an overlong form,
// a surrogate, a value beyond U+10FFFF or a sequence cut short yields length 0.
constexpr Utf8Scalar decodeUtf8(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  if (byte(at + 1) < low || byte(at + 1) > high) return {};
  char32_t scalar = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    scalar = (scalar << 6) | (byte(at + i) & 0x3F);
  }
  return {scalar, length};
}

// True when every byte of `text` belongs to a well-formed scalar.
constexpr bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto decoded = decodeUtf8(text, at);
    if (decoded.length == 0) return false;
    at += decoded.length;
  }
  return true;
}

// White space and line breaks in the Unicode sense: the separators (Zs, Zl, Zp), the
// controls tab to carriage return, and NEL. A non-breaking space is white space too.
constexpr bool isWhitespaceOrNewline(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// `text` without the scalars `drop` accepts at either end. Bytes that do not decode are never
// dropped, so they stay.
template <class Predicate>
constexpr std::string_view trimmedWhere(std::string_view text, Predicate drop) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decodeUtf8(text, begin);
    if (decoded.length == 0 || !drop(decoded.scalar)) break;
    begin += decoded.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto decoded = decodeUtf8(text, start);
    if (decoded.length != end - start || !drop(decoded.scalar)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// `text` without white space and line breaks at either end.
constexpr std::string_view trimmedWhitespace(std::string_view text) {
  return trimmedWhere(text, [](char32_t scalar) { return isWhitespaceOrNewline(scalar); });
}

}  // namespace quarnel::base

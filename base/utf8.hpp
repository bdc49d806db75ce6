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

}  // namespace quarnel::base

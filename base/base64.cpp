/*
 * Turns bytes into Base64 text and back. Both encoders share one routine and differ in the
 * alphabet and padding they pass; both decoders end in decodeDigits, which gets the text once up
 * to two trailing "=" are stripped. The URL decoder first rewrites its text into the standard form
 * and hands it to decodeBase64. Nothing is kept between calls, and refused text yields nullopt,
 * not a partial result.
 */
#include "base/base64.hpp"

#include <cstdint>

namespace quarnel::base {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Through unsigned char first, so a byte such as 0xFB does not sign-extend over its neighbours
  // in the group.
  auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs under two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int shift : {18, 12, 6, 0}) out += alphabet[(group >> shift) & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // One or two bytes remain, and the missing low bits are zero: "f" (0x66) gives the values 25 and
  // 32, so "Zg", then 3 - 1 = 2 "=".
  std::uint32_t group = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
  out += alphabet[(group >> 18) & 63];
  out += alphabet[(group >> 12) & 63];
  if (rest == 2) out += alphabet[(group >> 6) & 63];
  if (pad) out.append(3 - rest, '=');
  return out;
}

int valueOf(char c, bool urlSafe) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || (urlSafe && c == '-')) return 62;
  if (c == '/' || (urlSafe && c == '_')) return 63;
  return -1;
}

// Decodes characters of the alphabet only (no padding); a final group of one character
// cannot stand for any byte and refuses the text.
std::optional<std::string> decodeDigits(std::string_view digits, bool urlSafe) {
  if (digits.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(digits.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : digits) {
    int value = valueOf(c, urlSafe);
    if (value < 0) return std::nullopt;
    // At most 6 bits are pending before a digit and 12 after it, so older bits shifted out of the
    // 32 were already emitted.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

std::string encodeBase64(std::string_view bytes) { return encode(bytes, kStandard, true); }

std::string encodeBase64Url(std::string_view bytes) { return encode(bytes, kUrlSafe, false); }

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Stops at two, so a third "=" stays among the digits and is refused there.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return decodeDigits(text.substr(0, text.size() - padding), false);
}

std::optional<std::string> decodeBase64Url(std::string_view text) {
  // The URL alphabet mapped onto the standard one, padded with "=" to whole groups, then read
  // strictly: text that already carries some of its padding is completed, not refused.
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (standard.size() % 4 != 0) standard.push_back('=');
  return decodeBase64(standard);
}

}  // namespace quarnel::base

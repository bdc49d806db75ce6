// Text helpers shared by the test validator's rule files: white-space trimming as agents'
// text is judged ("blank"), the lists of valid names its messages show, and issue building.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "core/any_codable.hpp"
#include "core/enum_cases.hpp"
#include "core/validation_issue.hpp"

namespace quarnel::core::validator {

// White space and line breaks in the Unicode sense: the separators (Zs, Zl, Zp), the
// controls tab to carriage return, and NEL. A non-breaking space is white space too, so a
// description of only U+00A0 is as blank as one of only spaces.
constexpr bool isWhitespaceOrNewline(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 scalar that starts at `text[at]`; {scalar, length}. A malformed
// sequence yields length 0, which the trimmers treat as "not white space".
inline std::pair<char32_t, std::size_t> decodeScalar(std::string_view text, std::size_t at) {
  auto decoded = base::decodeUtf8(text, at);
  return {decoded.scalar, decoded.length};
}

// `text` without white space and line breaks at either end.
inline std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [scalar, length] = decodeScalar(text, begin);
    if (length == 0 || !isWhitespaceOrNewline(scalar)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto [scalar, length] = decodeScalar(text, start);
    if (length != end - start || !isWhitespaceOrNewline(scalar)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Absent or without characters; nothing is trimmed.
inline bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }
// Absent, or nothing left once white space and line breaks are trimmed from both ends.
inline bool isBlank(std::string_view text) { return trimmed(text).empty(); }
inline bool isAbsentOrBlank(const std::optional<std::string>& text) { return !text || isBlank(*text); }

inline std::string joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

// The raw names of E in case order, joined with ", ".
template <class E>
std::string joinedRawNames() {
  return core::joinedRawNames<E>(", ");
}

inline ValidationIssue error(ValidationIssue::Code code, std::string path, std::string message,
                             std::optional<AnyCodable> suggestion = std::nullopt) {
  return ValidationIssue(ValidationIssue::Severity::error, code, std::move(path), std::move(message),
                         std::move(suggestion));
}

inline ValidationIssue warning(ValidationIssue::Code code, std::string path, std::string message,
                               std::optional<AnyCodable> suggestion = std::nullopt) {
  return ValidationIssue(ValidationIssue::Severity::warning, code, std::move(path), std::move(message),
                         std::move(suggestion));
}

inline AnyCodable stringSuggestion(std::string text) { return AnyCodable(std::move(text)); }

}  // namespace quarnel::core::validator

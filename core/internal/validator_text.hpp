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

#include "base/text.hpp"
#include "core/any_codable.hpp"
#include "core/enum_cases.hpp"
#include "core/validation_issue.hpp"

namespace quarnel::core::validator {

// Absent or without characters; nothing is trimmed.
inline bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }
// Absent, or nothing left once white space and line breaks are trimmed from both ends.
inline bool isBlank(std::string_view text) { return base::trimmed(text).empty(); }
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

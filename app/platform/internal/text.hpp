// Splitting tools' output into words, shared by the device services (lines: base/lines.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::platform::internal {

// Splits at runs of spaces and tabs, dropping empty pieces.
inline std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    auto start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    auto end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}


}  // namespace quarnel::platform::internal

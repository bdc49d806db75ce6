// Cutting text into lines at line feeds, for every module that reads a tool's output or a
// text file line by line. A carriage return before a line feed stays with its line, for the
// caller to trim or keep.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::base {

// The pieces between line feeds: n line feeds give n + 1 pieces, so a final line feed leaves
// an empty last piece and an empty text is one empty piece.
inline std::vector<std::string> linePieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The lines of a text: its pieces without the empty one after a final line feed, so an empty
// text has no lines and "a\n" is the one line "a".
inline std::vector<std::string> splitLines(std::string_view text) {
  auto lines = linePieces(text);
  if (text.empty() || text.back() == '\n') lines.pop_back();
  return lines;
}

}  // namespace quarnel::base

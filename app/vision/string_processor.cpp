#include "app/vision/string_processor.hpp"

namespace quarnel::vision {
namespace {

bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string straightened(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("\u2018") || rest.starts_with("\u2019")) {
      out += '\'';
      i += 2;
    } else if (rest.starts_with("\u201C") || rest.starts_with("\u201D")) {
      out += '"';
      i += 2;
    } else if (text[i] == '`') {
      out += '\'';
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> StringProcessor::normalizeQuotes(std::string_view input) {
  const std::string text = straightened(input);
  const std::size_t n = text.size();
  // Single quotes: leftmost opening quote first, then the nearest closing quote after at least
  // one character, never across a line break.
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] != '\'' || (i > 0 && isAsciiAlnum(text[i - 1]))) continue;
    for (std::size_t j = i + 2; j < n; ++j) {
      if (text[j - 1] == '\n') break;
      if (text[j] == '\'' && (j + 1 == n || !isAsciiAlnum(text[j + 1]))) return text.substr(i + 1, j - i - 1);
    }
  }
  const std::size_t open = text.find('"');
  for (std::size_t start = open; start != std::string::npos; start = text.find('"', start + 1)) {
    const std::size_t close = text.find('"', start + 1);
    if (close == std::string::npos) break;
    if (close > start + 1) return text.substr(start + 1, close - start - 1);
  }
  return std::nullopt;
}

}  // namespace quarnel::vision

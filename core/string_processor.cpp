#include "core/string_processor.hpp"

#include <random>
#include <regex>

namespace quarnel::core {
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

std::string StringProcessor::expandPlaceholders(const std::string& text) {
  static const std::regex placeholder(R"(\[\[(random|randomDigits)\((\d+)\)\]\])");
  static constexpr std::string_view alphanumerics = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static constexpr std::string_view digits = "0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string result;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    const auto& match = *it;
    result.append(last, match[0].first);
    auto alphabet = match[1] == "random" ? alphanumerics : digits;
    // A count too large for memory is not a placeholder anyone means; it stays as written.
    std::size_t count = 0;
    try {
      count = std::stoul(match[2].str());
    } catch (const std::exception&) {
      result.append(match[0].first, match[0].second);
      last = match[0].second;
      continue;
    }
    if (count > 100000) {
      result.append(match[0].first, match[0].second);
    } else {
      std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
      for (std::size_t i = 0; i < count; ++i) result += alphabet[pick(generator)];
    }
    last = match[0].second;
  }
  result.append(last, text.cend());
  return result;
}

}  // namespace quarnel::core

#include "core/string_processor.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <random>
#include <regex>

namespace quarnel::core {
namespace {

constexpr std::string_view kAlphanumerics = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kDigits = "0123456789";

bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The line ends a regular expression's dot does not match: LF, VT, FF, CR, NEL, LS and PS.
std::size_t lineEndLength(std::string_view text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c >= 0x0A && c <= 0x0D) return 1;
  std::string_view rest = text.substr(at);
  if (rest.starts_with("\u0085")) return 2;
  if (rest.starts_with("\u2028") || rest.starts_with("\u2029")) return 3;
  return 0;
}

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

void fillSecureRandom(unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t got = ::getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // No getrandom (very old kernels): the standard device reads the same kernel source.
      std::random_device device("/dev/urandom");
      for (; size > 0; --size) *bytes++ = static_cast<unsigned char>(device());
      return;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
}

// Rejection sampling: bytes at or above the largest multiple of the alphabet's size are drawn
// again, so every character is equally likely.
std::string randomFrom(std::string_view alphabet, std::size_t count) {
  const unsigned limit = 256 - 256 % alphabet.size();
  std::string out;
  out.reserve(count);
  std::array<unsigned char, 256> pool{};
  std::size_t used = pool.size();
  while (out.size() < count) {
    if (used == pool.size()) {
      fillSecureRandom(pool.data(), pool.size());
      used = 0;
    }
    unsigned byte = pool[used++];
    if (byte < limit) out += alphabet[byte % alphabet.size()];
  }
  return out;
}

// A decimal count of ASCII digits within the signed 64-bit range; nothing otherwise.
std::optional<unsigned long long> parseCount(const std::string& digits) {
  if (digits.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (9223372036854775807ULL - static_cast<unsigned>(c - '0')) / 10) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::string> StringProcessor::extractQuotedText(std::string_view input) {
  const std::string text = straightened(input);
  const std::size_t n = text.size();
  // Single quotes: leftmost opening quote first, then the nearest closing quote after at least
  // one character, never across a line end.
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] != '\'' || (i > 0 && isAsciiAlnum(text[i - 1]))) continue;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (lineEndLength(text, j) > 0) break;
      if (j > i + 1 && text[j] == '\'' && (j + 1 == n || !isAsciiAlnum(text[j + 1]))) {
        return text.substr(i + 1, j - i - 1);
      }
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

std::string StringProcessor::randomAlphanumeric(std::size_t count) { return randomFrom(kAlphanumerics, count); }

std::string StringProcessor::randomDigits(std::size_t count) { return randomFrom(kDigits, count); }

std::string StringProcessor::expandPlaceholders(const std::string& text) {
  static const std::regex placeholder(R"(\[\[(random|randomDigits)\((\d+)\)\]\])");
  std::string result;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    const auto& match = *it;
    result.append(last, match[0].first);
    last = match[0].second;
    auto count = parseCount(match[2].str());
    if (!count || *count > kMaxPlaceholderCount) {
      result.append(match[0].first, match[0].second);
      continue;
    }
    result += match[1] == "random" ? randomAlphanumeric(*count) : randomDigits(*count);
  }
  result.append(last, text.cend());
  return result;
}

}  // namespace quarnel::core

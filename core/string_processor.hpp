// The texts of a step description: the passage it quotes, and the random placeholders of text
// to type ("[[random(n)]]" becomes n random letters and digits, "[[randomDigits(n)]]" n random
// digits; everything else stays as written). Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::core {

class StringProcessor {
 public:
  // Typographic quotes and the backtick made straight, then the shortest non-empty run
  // between two single quotes that touch no ASCII letter or digit on their outer sides and
  // cross no line end, else the first non-empty run between two double quotes; nothing when
  // the text quotes nothing.
  static std::optional<std::string> extractQuotedText(std::string_view text);
  // Every well-formed marker replaced by fresh random characters; a marker whose count is
  // malformed, beyond the 64-bit range or above kMaxPlaceholderCount stays as written.
  static std::string expandPlaceholders(const std::string& text);
  // `count` characters drawn uniformly from the operating system's secure random source.
  static std::string randomAlphanumeric(std::size_t count);
  static std::string randomDigits(std::size_t count);

  // No one types a longer random text on purpose; a larger count would only exhaust memory.
  static constexpr std::size_t kMaxPlaceholderCount = 100000;
};

}  // namespace quarnel::core

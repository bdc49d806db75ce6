// The texts of a step description: the passage it quotes, and the random placeholders of text
// to type ("[[random(n)]]" becomes n random letters and digits, "[[randomDigits(n)]]" n random
// digits; everything else stays as written).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::core {

class StringProcessor {
 public:
  // Typographic quotes made straight, then the shortest non-empty run between two single quotes
  // that touch no letter or digit on their outer sides, else a run between two double quotes;
  // nothing when the text quotes nothing.
  static std::optional<std::string> normalizeQuotes(std::string_view text);
  static std::string expandPlaceholders(const std::string& text);
};

}  // namespace quarnel::core

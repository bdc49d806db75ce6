// The quoted passage of a step description: the text a step names between quotes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::vision {

class StringProcessor {
 public:
  // Typographic quotes made straight, then the shortest non-empty run between two single quotes
  // that touch no letter or digit on their outer sides, else a run between two double quotes;
  // nothing when the text quotes nothing.
  static std::optional<std::string> normalizeQuotes(std::string_view text);
};

}  // namespace quarnel::vision

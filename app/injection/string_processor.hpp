// Expands the random placeholders of typed text: "[[random(n)]]" becomes n random letters and
// digits, "[[randomDigits(n)]]" n random digits; everything else stays as written.
#pragma once

#include <string>

namespace quarnel::injection {

struct StringProcessor {
  static std::string expandPlaceholders(const std::string& text);
};

}  // namespace quarnel::injection

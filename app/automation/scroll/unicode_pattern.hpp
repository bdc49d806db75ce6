// Regular expressions over what people type in any script: \d is any decimal digit, \w any
// letter, mark, digit or connector, \s any white space (a no-break space too), \b the boundary
// of such words, and case is ignored for every letter. The standard library's expressions know
// only ASCII there, so a step written in another script would be read wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::automation::scroll {

class UnicodePattern {
 public:
  // Case-insensitive. A pattern that does not compile matches nothing.
  explicit UnicodePattern(const std::string& pattern);
  ~UnicodePattern();
  UnicodePattern(UnicodePattern&&) noexcept;
  UnicodePattern& operator=(UnicodePattern&&) noexcept;

  // The groups of the first match in UTF-8, the whole match first; a group that took no part is
  // empty. Nothing without a match.
  std::optional<std::vector<std::string>> firstMatch(std::string_view text) const;

 private:
  struct Compiled;  // ICU's pattern, shared by every search
  std::unique_ptr<Compiled> compiled_;
};

// The groups of the first match of `pattern` (compiled for this one search) in `text`.
std::optional<std::vector<std::string>> firstUnicodeMatch(std::string_view text, const std::string& pattern);

// Decimal digits of any script ("42", "٤٢", "४२") as their number; nothing for anything else,
// an empty text, or a value past a signed 64-bit integer.
std::optional<std::int64_t> readDecimal(std::string_view digits);

}  // namespace quarnel::automation::scroll

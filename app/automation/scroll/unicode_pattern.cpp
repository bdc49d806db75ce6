/*
 * Runs ICU regular expressions over UTF-8 text and turns digits of any script into a signed 64-bit
 * number. Construction compiles the expression once; each search then builds its own matcher over
 * a UTF-16 copy of the text, so searching leaves the object unchanged. A failed compile leaves a
 * null pointer, which a search reports just like a text without a match.
 */
#include "app/automation/scroll/unicode_pattern.hpp"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <limits>

namespace quarnel::automation::scroll {

struct UnicodePattern::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
};

UnicodePattern::UnicodePattern(const std::string& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, where, status));
  if (U_SUCCESS(status) && compiled) compiled_ = std::make_unique<Compiled>(Compiled{std::move(compiled)});
}

// Defaulted here, where Compiled is complete, since unique_ptr cannot destroy an incomplete type.
// A moved-from object holds null and matches nothing.
UnicodePattern::~UnicodePattern() = default;
UnicodePattern::UnicodePattern(UnicodePattern&&) noexcept = default;
UnicodePattern& UnicodePattern::operator=(UnicodePattern&&) noexcept = default;

std::optional<std::vector<std::string>> UnicodePattern::firstMatch(std::string_view text) const {
  if (!compiled_) return std::nullopt;
  // A named variable, because the matcher refers to this string instead of copying it; a temporary
  // would be gone before find runs.
  const auto subject = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::string> groups;
  // groupCount leaves out the whole match, hence <=: a pattern with two groups gives three
  // entries.
  for (int32_t i = 0; i <= matcher->groupCount(); ++i) {
    std::string group;
    matcher->group(i, status).toUTF8String(group);
    if (U_FAILURE(status)) return std::nullopt;
    groups.push_back(std::move(group));
  }
  return groups;
}

std::optional<std::vector<std::string>> firstUnicodeMatch(std::string_view text, const std::string& pattern) {
  return UnicodePattern(pattern).firstMatch(text);
}

std::optional<std::int64_t> readDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  const auto length = static_cast<int32_t>(digits.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(digits.data(), i, length, c);
    // U8_NEXT yields a negative value for malformed UTF-8, so broken bytes end the reading here.
    if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
    const int digit = u_charDigitValue(c);
    // Tested before multiplying, so nothing overflows: at 922337203685477580 a further 7 still
    // fits, giving the maximum, while an 8 is refused.
    if (digit < 0 || value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace quarnel::automation::scroll

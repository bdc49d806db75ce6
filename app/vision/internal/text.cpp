/*
 * Handles UTF-8 text through ICU as code points or grapheme clusters rather than bytes. Case and
 * cluster rules come from the root locale, so the same input gives the same result whatever the
 * user's language. The functions share no state.
 */
#include "app/vision/internal/text.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace quarnel::vision::internal {

// Full case mapping can change the length, so byte offsets into the input do not hold in the
// result: "İ" becomes "i" and a combining dot.
std::string lowercased(std::string_view text) {
  auto value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  value.toLower(icu::Locale::getRoot());
  std::string out;
  value.toUTF8String(out);
  return out;
}

std::size_t characterCount(std::string_view text) {
  auto value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator the count falls back to code points: "e" with a combining accent then
  // gives 2, not 1.
  if (U_FAILURE(status)) return static_cast<std::size_t>(value.countChar32());
  it->setText(value);
  std::size_t count = 0;
  it->first();
  while (it->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

std::string trimmed(std::string_view text, bool includingNewlines) {
  auto isTrimmed = [&](UChar32 c) {
    bool newline = c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0x0B || c == 0x0C;
    if (newline) return includingNewlines;
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
  };
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    int32_t i = static_cast<int32_t>(begin);
    UChar32 c;
    U8_NEXT(text.data(), i, static_cast<int32_t>(end), c);
    // An ill-formed byte gives a negative value and ends the trimming, so it stays in the result.
    if (c < 0 || !isTrimmed(c)) break;
    begin = static_cast<std::size_t>(i);
  }
  while (end > begin) {
    int32_t i = static_cast<int32_t>(end);
    UChar32 c;
    U8_PREV(text.data(), static_cast<int32_t>(begin), i, c);
    if (c < 0 || !isTrimmed(c)) break;
    end = static_cast<std::size_t>(i);
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace quarnel::vision::internal

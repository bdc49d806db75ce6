#include "app/model/internal/text.hpp"

#include <cmath>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/json_text.hpp"
#include "base/utf8.hpp"

namespace quarnel::model::text {
namespace {

icu::UnicodeString unicode(std::string_view value) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<std::int32_t>(value.size())));
}

bool isAlphanumeric(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// User-perceived characters: a letter with its combining marks counts once. Falls back to the
// scalar count should the break rules be unavailable.
std::size_t graphemeCount(std::string_view value, std::size_t scalars) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) return scalars;
  icu::UnicodeString text = unicode(value);
  breaks->setText(text);
  std::size_t count = 0;
  breaks->first();
  while (breaks->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

}  // namespace

std::string_view trimmedToAlphanumerics(std::string_view value, std::size_t& characters) {
  std::size_t begin = 0, end = 0;  // the kept range: first to last alphanumeric scalar
  bool found = false;
  characters = 0;
  std::size_t keptScalars = 0, scalarsSoFar = 0, scalarsAtBegin = 0;
  for (std::size_t at = 0; at < value.size();) {
    auto scalar = base::decodeUtf8(value, at);
    std::size_t length = scalar.length == 0 ? 1 : scalar.length;  // a stray byte counts as one character
    ++scalarsSoFar;
    if (scalar.length != 0 && isAlphanumeric(scalar.scalar)) {
      if (!found) {
        begin = at;
        scalarsAtBegin = scalarsSoFar - 1;
        found = true;
      }
      end = at + length;
      keptScalars = scalarsSoFar - scalarsAtBegin;
    }
    at += length;
  }
  if (!found) return value.substr(0, 0);
  std::string_view kept = value.substr(begin, end - begin);
  characters = graphemeCount(kept, keptScalars);
  return kept;
}

std::string_view trimmed(std::string_view value) { return base::trimmedWhitespace(value); }

std::string doubleDescription(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = base::formatJsonDouble(value);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

std::string uppercased(std::string_view value) {
  std::string out;
  unicode(value).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string lowercased(std::string_view value) {
  std::string out;
  unicode(value).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace quarnel::model::text

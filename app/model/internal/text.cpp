/*
 * Trims text by Unicode category, decoding UTF-8 one scalar at a time, and prints doubles so that
 * they still read as fractional numbers.
 */
#include "app/model/internal/text.hpp"

#include <cmath>

#include <unicode/uchar.h>

#include "base/json_text.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::model::text {
namespace {

bool isAlphanumeric(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    // Marks count too, so a combining accent after the last letter is kept.
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view trimmedToAlphanumerics(std::string_view value, std::size_t& characters) {
  std::size_t begin = 0, end = 0;  // the kept range: first to last alphanumeric scalar
  bool found = false;
  characters = 0;
  for (std::size_t at = 0; at < value.size();) {
    auto scalar = base::decodeUtf8(value, at);
    // Without the minimum of 1 a stray byte would leave the loop stuck in place.
    std::size_t length = scalar.length == 0 ? 1 : scalar.length;  // a stray byte counts as one character
    if (scalar.length != 0 && isAlphanumeric(scalar.scalar)) {
      if (!found) {
        begin = at;
        found = true;
      }
      end = at + length;
    }
    at += length;
  }
  if (!found) return value.substr(0, 0);
  std::string_view kept = value.substr(begin, end - begin);
  // Counts graphemes, so a letter with a combining accent is one character.
  characters = base::graphemeCount(kept);
  return kept;
}

std::string doubleDescription(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = base::formatJsonDouble(value);
  // A bare "2" becomes "2.0", while "0.5" and "1e-05" already have a point or exponent.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace quarnel::model::text

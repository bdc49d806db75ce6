// Text rules the step model shares: trimming, the platform's way of printing a double, and
// locale-independent Unicode case handling.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::model::text {

// `value` without Unicode white space and line breaks at either end.
std::string_view trimmed(std::string_view value);

// `value` without the characters at either end that are neither letters, marks nor digits
// (in the Unicode sense), and how many user-perceived characters (graphemes) remain.
std::string_view trimmedToAlphanumerics(std::string_view value, std::size_t& characters);

// The shortest text that reads back as the same double, always with a fraction or an
// exponent ("2.0", "0.5", "1e-05", "1e+16"); "nan", "inf" and "-inf" for the others.
std::string doubleDescription(double value);

// Full Unicode upper-casing (ß becomes SS), the same in every locale.
std::string uppercased(std::string_view value);

// Full Unicode lower-casing, the same in every locale.
std::string lowercased(std::string_view value);

// Whether two texts are equal when letter case is ignored (full case folding).
bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace quarnel::model::text

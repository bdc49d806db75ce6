// Text rules of the step model beyond base/text.hpp: trimming to letters and digits, and the
// platform's way of printing a double.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::model::text {

// `value` without the characters at either end that are neither letters, marks nor digits
// (in the Unicode sense), and how many user-perceived characters (graphemes) remain.
std::string_view trimmedToAlphanumerics(std::string_view value, std::size_t& characters);

// The shortest text that reads back as the same double, always with a fraction or an
// exponent ("2.0", "0.5", "1e-05", "1e+16"); "nan", "inf" and "-inf" for the others.
std::string doubleDescription(double value);

}  // namespace quarnel::model::text

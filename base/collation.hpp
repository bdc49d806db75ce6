// The order of names a person reads in a list, by the collation of the user's locale (ICU's
// default locale, taken from the environment). Unlike the text rules of base/text.hpp, which
// are the same in every locale, this one follows the user's language. ICU stays out of this
// header.
#pragma once

#include <string_view>

namespace quarnel::base {

// Whether `a` sorts before `b`, letter case ignored and accents counted ("Émile" between
// "apple" and "zebra"). Names equal but for case are neither before the other.
bool localizedCaseInsensitiveLess(std::string_view a, std::string_view b);

}  // namespace quarnel::base

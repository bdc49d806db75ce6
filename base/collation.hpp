// The order of names a person reads in a list, by the collation of the user's locale (ICU's
// default locale, taken from the environment). Unlike the text rules of base/text.hpp, which
// are the same in every locale, this one follows the user's language. ICU stays out of this
// header.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::base {

// Whether `a` sorts before `b`, letter case ignored and accents counted ("Émile" between
// "apple" and "zebra"). Names equal but for case are neither before the other.
bool localizedCaseInsensitiveLess(std::string_view a, std::string_view b);

// The language of the user's locale ("tr", "en", …), as ICU reads it from the environment;
// "" when none is set.
std::string userLocaleLanguage();

// Whether two names are the same once composed alike (NFC) and letter case is ignored as the
// locale of `language` has it: in Turkish and Azeri "I" pairs with "ı" and "İ" with "i".
// Names from file systems often come with an accent as its own combining character.
bool sameNameInLocale(std::string_view a, std::string_view b, std::string_view language);

// The same, in the user's own locale: how a name a person typed is matched against names on
// disk or in a list.
bool localizedCaseInsensitiveEqual(std::string_view a, std::string_view b);

}  // namespace quarnel::base

// What a newly chosen password must satisfy: the one list the sign-up form, the reset form and
// the checklist under their password fields all read, so the rows shown and the rule that
// enables the button never disagree. Signing in with an existing password does not use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::ui::account {

namespace password_policy {

struct Requirement {
  std::string id;     // stable key of the checklist row
  std::string label;  // the text shown
  bool (*isMet)(std::string_view password);
};

// At least 8 user-perceived characters (grapheme clusters), not bytes or code points.
bool hasMinimumLength(std::string_view password);
// A character that is one ASCII scalar "0"…"9"; other scripts' digits never count.
bool hasDigit(std::string_view password);
// A character that is one ASCII scalar "a"…"z"; accented and non-Latin letters never count.
bool hasLowercase(std::string_view password);

// "length", "digit", "lowercase", in that order.
const std::vector<Requirement>& requirements();
// Every requirement in list order; the first one missed stops the test.
bool isSatisfied(std::string_view password);

}  // namespace password_policy

// The address rule of the sign-in and sign-up forms: a case-sensitive search for the pattern
// "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64}" anywhere in the untrimmed text, so a text
// that merely contains an address passes.
bool containsEmailAddress(std::string_view text);

}  // namespace quarnel::ui::account

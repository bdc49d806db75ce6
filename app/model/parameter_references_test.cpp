/*
 * Checks both functions with tables of texts: which names are found, and what a text becomes once
 * values are put in.
 */
#include "app/model/parameter_references.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::model {
namespace {

using Names = std::vector<std::string>;

TEST(ParameterNames, FindsEachNameOnceInOrder) {
  struct Case {
    const char* text;
    Names names;
  };
  // A byte outside ASCII ends a name, so the row with an accented letter after "$na" expects just
  // na. "$$$" is one pair and a lone dollar sign, which names nothing.
  for (const auto& [text, names] : std::vector<Case>{
           {"Log in as $user with $pass, then $user again", {"pass", "user"}},
           {"costs $$5 and $$x", {}},
           {"$1abc", {}},
           {"$$$x", {"x"}},
           {"$$$$y", {}},
           {"no dollar", {}},
           {"$_a1-$B", {"B", "_a1"}},
           {"end $", {}},
           {"caf\u00E9 $na\u00EFve", {"na"}},
           {"$a$b", {"a", "b"}},
           {"ends with $last", {"last"}},
           {"pay $$", {}},
           {"$$$", {}},
           {"$a$$b", {"a"}},
       }) {
    // Puts the row's text into the failure message, since all rows share the same expectation
    // line.
    SCOPED_TRACE(text);
    EXPECT_EQ(parameterNames(text), names);
  }
}

TEST(SubstituteParameters, ReplacesKnownNamesAndUnescapesDollars) {
  struct Case {
    const char* text;
    ParameterValues values;
    const char* want;
  };
  // The row where a has the value "$b" also gives b a value: "never" would show up if inserted
  // text were scanned again. "$username" with only user known expects "uname", the rest of the
  // word being kept.
  for (const auto& [text, values, want] : std::vector<Case>{
           {"Hello $name, pay $$10", {{"name", "Ann"}}, "Hello Ann, pay $10"},
           {"no dollar", {{"name", "Ann"}}, "no dollar"},
           {"$missing costs $$3", {{"name", "Ann"}}, "$missing costs $3"},
           {"$$name", {{"name", "Ann"}}, "$name"},
           {"$user and $username", {{"user", "u"}, {"username", "un"}}, "u and un"},
           {"$user and $username", {{"user", "u"}}, "u and uname"},
           {"$a", {{"a", "$b"}, {"b", "never"}}, "$b"},
           {"$a", {{"", "empty"}}, "$a"},
           {"$a$b", {{"a", "1"}, {"b", "2"}}, "12"},
           {"$$$x and $$$$x", {{"x", "1"}}, "$1 and $$x"},
           {"pay $$", {}, "pay $"},
           {"ends with $", {{"x", "1"}}, "ends with $"},
           {"ends with $x", {{"x", "1"}}, "ends with 1"},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(substituteParameters(text, values), want);
  }
}

}  // namespace
}  // namespace quarnel::model

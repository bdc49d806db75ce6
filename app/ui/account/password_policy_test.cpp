// The rules of the account forms as tables: the password policy, the address rule and the
// sentences failures become.
#include "app/ui/account/password_policy.hpp"

#include <gtest/gtest.h>

#include "app/environment/authentication_error.hpp"
#include "app/environment/http_transport.hpp"
#include "app/environment/network_client.hpp"
#include "app/ui/account/login_view_model.hpp"

namespace quarnel::ui::account {
namespace {

TEST(PasswordPolicy, EachRequirementCountsCharactersTheWayAPersonDoes) {
  struct Case {
    const char* name;
    std::string password;
    bool length, digit, lowercase;
  } cases[] = {
      {"empty", "", false, false, false},
      {"seven letters and a digit", "abcdefg1", true, true, true},
      {"eight letters", "abcdefgh", true, false, true},
      {"seven capitals and a digit", "ABCDEFG1", true, true, false},
      {"three letters and a digit", "abc1", false, true, true},
      {"Arabic-Indic digit", "abcdefg\u0663", true, false, true},
      {"full-width digit", "abcdefg\uFF11", true, false, true},
      {"superscript digit", "abcdefg\u00B2", true, false, true},
      {"accented, sharp s and Greek letters only", "\u00E9\u00DF\u03B1\u03B2\u03B3\u03B4\u03B5" "1", true, true, false},
      {"two letters, a digit and five emoji", "ab1\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", true, true, true},
      {"family emoji count once", "ab1\U0001F468\u200D\U0001F469\u200D\U0001F467", false, true, true},
      {"a letter with a combining accent is one character", "abcdefe\u0301", false, false, true},
      {"a digit with a combining mark is no digit", "abcdefgh1\u0301", true, false, true},
      {"spaces count as characters", "a1      ", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(password_policy::hasMinimumLength(c.password), c.length);
    EXPECT_EQ(password_policy::hasDigit(c.password), c.digit);
    EXPECT_EQ(password_policy::hasLowercase(c.password), c.lowercase);
    // isSatisfied has to be the conjunction of the three checks: "abcdefgh" meets length and
    // lowercase but has no digit, so the whole password is refused.
    EXPECT_EQ(password_policy::isSatisfied(c.password), c.length && c.digit && c.lowercase);
  }
}

TEST(PasswordPolicy, ListsThreeRowsInOrderAndIsSatisfiedUsesTheSameChecks) {
  const auto& list = password_policy::requirements();
  // ASSERT leaves the test on a wrong size, so the indexing below can't run past the end.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "length");
  EXPECT_EQ(list[0].label, "At least 8 characters");
  EXPECT_EQ(list[1].id, "digit");
  EXPECT_EQ(list[1].label, "At least one number");
  EXPECT_EQ(list[2].id, "lowercase");
  EXPECT_EQ(list[2].label, "At least one lowercase letter");
  // Compares function addresses, not results: each row must hold the very function tested above. A
  // wrapper or a copy of a check would fail here even if it gave the same answers, and could later
  // drift from isSatisfied.
  EXPECT_EQ(list[0].isMet, &password_policy::hasMinimumLength);
  EXPECT_EQ(list[1].isMet, &password_policy::hasDigit);
  EXPECT_EQ(list[2].isMet, &password_policy::hasLowercase);
}

TEST(EmailRule, IsAnUnanchoredCaseSensitiveSearch) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"ada@example.com", true},
      {" ada@example.com ", true},  // untrimmed, still found
      {"write to ada@example.com today", true},
      {"ada@example.c", false},  // a one-letter top-level domain
      {"ada@example.co", true},
      {"ada@example." + std::string(70, 'x'), true},  // the first 64 letters match
      {"ada@example.c0m", false},
      {"ada@.com", false},  // no domain character before the dot
      {"@example.com", false},
      {"ada@@example.com", false},
      {"a@b@example.com", true},  // "b@example.com" is found
      {"ADA+tag@Sub.Example.ORG", true},
      {"ad\u00E1@example.com", false},  // the character just before the "@" is not ASCII
      {"\u00E1a@example.com", true},
      {"ada@ex\u00E4mple.com", false},
      {"ada@example.com.", true},
      {"ada example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(containsEmailAddress(c.text), c.valid) << c.text;
  // A long pasted text costs one pass and no recursion.
  EXPECT_FALSE(containsEmailAddress(std::string(1 << 20, 'a') + "@" + std::string(1 << 20, 'b')));
}

// Both forms give the same sentence for the rows down to the HTTP 503. They part in the last two:
// for a transport error and an unknown exception the sign-up text is the exception's what(), while
// the login text is a fixed sentence.
TEST(FailureTexts, TheFormsShowTheServicesSentencesNeverTheRawText) {
  using environment::QuarnelAuthenticationError;
  using Kind = QuarnelAuthenticationError::Kind;
  // Taking the error by value with auto keeps its concrete type inside the exception_ptr, so code
  // that rethrows it can still catch it as that type.
  auto error = [](auto e) { return std::make_exception_ptr(e); };
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string login, signUp;
  } cases[] = {
      {"session ended", error(QuarnelAuthenticationError::of(Kind::noRefreshToken)),
       "Your session has ended. Please sign in again.", "Your session has ended. Please sign in again."},
      {"wrong password", error(QuarnelAuthenticationError::of(Kind::invalidCredentials)), "Incorrect email or password.",
       "Incorrect email or password."},
      {"unconfirmed", error(QuarnelAuthenticationError::of(Kind::userNotConfirmed)),
       "Please verify your email before signing in. Check your inbox for a confirmation code.",
       "Please verify your email before signing in. Check your inbox for a confirmation code."},
      {"no account", error(QuarnelAuthenticationError::of(Kind::userNotFound)), "We couldn't find an account for that email.",
       "We couldn't find an account for that email."},
      {"no configuration", error(QuarnelAuthenticationError::of(Kind::bootstrapNotConfigured)),
       "Quarnel couldn't reach its servers. Please check your connection and relaunch the app.",
       "Quarnel couldn't reach its servers. Please check your connection and relaunch the app."},
      {"service: incorrect", error(QuarnelAuthenticationError::cognitoError("Incorrect username or password.", 400)),
       "Incorrect email or password.", "Incorrect email or password."},
      {"service: exists", error(QuarnelAuthenticationError::cognitoError("UsernameExistsException: taken", 400)),
       "An account with that email already exists. Try signing in instead.",
       "An account with that email already exists. Try signing in instead."},
      {"network", error(environment::QuarnelNetworkError::httpError(503, "")),
       "Quarnel is having trouble right now. Please try again in a moment.",
       "Quarnel is having trouble right now. Please try again in a moment."},
      {"transport", error(environment::UrlError(environment::UrlErrorCode::cannotConnectToHost)),
       "We couldn't reach Quarnel's servers. Please check your connection and try again.",
       environment::UrlError(environment::UrlErrorCode::cannotConnectToHost).what()},
      {"anything else", error(std::runtime_error("std::bad_weak_ptr in frame 7")),
       std::string(LoginViewModel::kFallbackMessage), "std::bad_weak_ptr in frame 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoginViewModel::message(c.error, "Login"), c.login);
    EXPECT_EQ(signUpFailureText(c.error), c.signUp);
  }
  // Counts bytes. The last row compares with the constant itself and so would pass with whatever
  // wording it held; this line notices a change of length.
  EXPECT_EQ(LoginViewModel::kFallbackMessage.size(), 104u);
}

}  // namespace
}  // namespace quarnel::ui::account

/*
 * Builds authentication errors and turns each into a sentence for the user. One factory keeps the
 * text and status of a failed service call, the other fills in fixed developer texts for the
 * remaining kinds. The user's sentence is worked out on demand: by kind for the fixed ones, by
 * searching the stored text for known exception names for the service ones.
 */
#include "app/environment/authentication_error.hpp"

#include <algorithm>
#include <cctype>

#include "base/text.hpp"

namespace quarnel::environment {
namespace {

// Plain substring search, so case matters: callers pass lowercased text and the needles must be
// lowercase too. An empty needle would match every text.
bool containsAny(const std::string& text, std::initializer_list<std::string_view> needles) {
  return std::ranges::any_of(needles, [&](std::string_view needle) { return text.find(needle) != std::string::npos; });
}

constexpr std::string_view kSessionEnded = "Your session has ended. Please sign in again.";
// This sentence and the two below serve both the fixed kinds and the matching service exceptions,
// so the user reads the same wording either way.
constexpr std::string_view kIncorrect = "Incorrect email or password.";
constexpr std::string_view kVerifyFirst =
    "Please verify your email before signing in. Check your inbox for a confirmation code.";
constexpr std::string_view kNoAccount = "We couldn't find an account for that email.";

}  // namespace

QuarnelAuthenticationError QuarnelAuthenticationError::cognitoError(std::string message, std::int64_t statusCode) {
  // Built before message is moved from in the return. Status 400 with text "X" gives
  // "Authentication error (400): X".
  auto description = "Authentication error (" + std::to_string(statusCode) + "): " + message;
  return QuarnelAuthenticationError(Kind::cognitoError, std::move(message), statusCode, description);
}

QuarnelAuthenticationError QuarnelAuthenticationError::of(Kind kind) {
  switch (kind) {
    case Kind::noRefreshToken: return {kind, "", 0, "No refresh token available"};
    case Kind::invalidCredentials: return {kind, "", 0, "Invalid email or password"};
    case Kind::userNotConfirmed: return {kind, "", 0, "Please confirm your email address"};
    case Kind::userNotFound: return {kind, "", 0, "User not found"};
    case Kind::bootstrapNotConfigured:
      return {kind, "", 0,
              "Bootstrap config not loaded \u2014 QuarnelConfig still holds UPDATE_AFTER_DEPLOY placeholders. Check "
              "network and relaunch."};
    case Kind::cognitoError: break;
  }
  // Reached for Kind::cognitoError, which has no text of its own here. The empty message matches
  // no row later, so userMessage() gives the general "couldn't sign you in" sentence.
  return cognitoError("", -1);
}

std::string QuarnelAuthenticationError::userMessage() const {
  switch (kind_) {
    case Kind::cognitoError: return userMessageForCognitoException(message_);
    case Kind::noRefreshToken: return std::string(kSessionEnded);
    case Kind::invalidCredentials: return std::string(kIncorrect);
    case Kind::userNotConfirmed: return std::string(kVerifyFirst);
    case Kind::userNotFound: return std::string(kNoAccount);
    case Kind::bootstrapNotConfigured:
      return "Quarnel couldn't reach its servers. Please check your connection and relaunch the app.";
  }
  return {};
}

bool QuarnelAuthenticationError::isUserNotConfirmed() const {
  if (kind_ == Kind::userNotConfirmed) return true;
  if (kind_ != Kind::cognitoError) return false;
  // The same two needles pick the verify-first sentence in userMessageForCognitoException; change
  // both together, or this flag and the sentence drift apart.
  return containsAny(base::lowercasedAscii(message_), {"usernotconfirmedexception", "user is not confirmed"});
}

std::string QuarnelAuthenticationError::userMessageForCognitoException(std::string_view errorText) {
  auto text = base::lowercasedAscii(errorText);
  if (containsAny(text, {"notauthorizedexception", "incorrect username or password"})) return std::string(kIncorrect);
  if (containsAny(text, {"usernotfoundexception"})) return std::string(kNoAccount);
  if (containsAny(text, {"usernotconfirmedexception", "user is not confirmed"})) return std::string(kVerifyFirst);
  if (containsAny(text, {"passwordresetrequiredexception"}))
    return "You need to reset your password before signing in. Use \"Forgot Password\" to continue.";
  if (containsAny(text, {"toomanyrequestsexception", "limitexceededexception", "toomanyfailedattemptsexception"}))
    return "Too many sign-in attempts. Please wait a minute and try again.";
  if (containsAny(text, {"codemismatchexception"})) return "That code doesn't match. Please double-check and try again.";
  if (containsAny(text, {"expiredcodeexception"})) return "That code has expired. Please request a new one.";
  if (containsAny(text, {"invalidparameterexception", "invalidpasswordexception"}))
    return "That email or password isn't in a valid format.";
  if (containsAny(text, {"usernameexistsexception"})) return "An account with that email already exists. Try signing in instead.";
  constexpr std::string_view kPreSignUp = "PreSignUp failed with error ";
  // Tested on the original text, not the lowercased copy, so the reason reaches the user with its
  // capitals intact. The prefix must open the text exactly as written. A blank reason falls
  // through to the rows below.
  if (errorText.starts_with(kPreSignUp)) {
    auto reason = base::trimmed(errorText.substr(kPreSignUp.size()));
    if (!reason.empty()) return std::string(reason);
  }
  if (containsAny(text, {"userlambdavalidationexception"})) return "Sign-up from your location is restricted.";
  return "We couldn't sign you in right now. Please try again. If this keeps happening, contact support.";
}

}  // namespace quarnel::environment

/*
 * Turns changes of the auth manager's signed-in state into what the interface and the user-bound
 * services need: the address label, the storage root, and the identity given to analytics and the
 * crash reporter. State arrives through a subscription and one posted first delivery, and both end
 * in applyAuthenticationState. The rest moves the user between the two forms, carrying the address
 * across and using verifyingFromLogin_ to remember that a code step began with a refused sign-in.
 */
#include "app/ui/account/account_view_model.hpp"

#include <nlohmann/json.hpp>

#include "app/environment/environment.hpp"
#include "app/ui/account/internal/account_flow.hpp"
#include "base/base64.hpp"
#include "base/log.hpp"

namespace quarnel::ui::account {
namespace {

using internal::diagnostic;

}  // namespace

// Splits the token at its dots and decodes the second non-empty piece as JSON. Empty pieces are
// dropped, so "a..b" yields "a" and "b", and "b" is taken as the payload. Fewer than two pieces,
// bad base64, a payload that is not an object, or an email that is not a string all give nullopt.
std::optional<std::string> AccountViewModel::emailOfToken(const std::string& idToken) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= idToken.size()) {
    auto dot = idToken.find('.', start);
    auto piece = idToken.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (pieces.size() < 2) return std::nullopt;
  std::string payload = pieces[1];
  // Tokens use the URL-safe base64 alphabet without padding. The two differing characters are
  // mapped back and "=" is added up to a multiple of four: a payload of 6 characters gets two.
  for (auto& c : payload) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (payload.size() % 4 != 0) payload += '=';
  auto bytes = base::decodeBase64(payload);
  if (!bytes) return std::nullopt;
  // With exceptions turned off, a parse failure gives a discarded value, which the is_object test
  // below rejects.
  auto claims = nlohmann::json::parse(*bytes, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  auto email = claims.find("email");
  if (email == claims.end() || !email->is_string()) return std::nullopt;
  return email->get<std::string>();
}

// Both form models copy the services before services_ takes them by move; this relies on services_
// being declared after them in the class.
AccountViewModel::AccountViewModel(AccountServices services)
    : loginViewModel(services),
      signUpViewModel(services),
      services_(std::move(services)) {
  auto& published = services_.auth->isAuthenticatedObservable();
  // Set before the first delivery is posted, so a session restored at start reaches
  // applyAuthenticationState with the previous state already true and is not counted as a new
  // login.
  isAuthenticated.set(published.value());
  // The observable hands out no current value on subscription; the first delivery is posted,
  // as a subscription on the main queue would deliver it.
  const auto alive = lifetime_.watch();
  subscriptions_.push_back(published.subscribe([this, alive](bool value) {
    if (alive) applyAuthenticationState(value);
  }));
  services_.main->post([this, alive, auth = services_.auth] {
    if (alive) applyAuthenticationState(auth->isAuthenticatedObservable().value());
  });
  // No subscription is kept for this observer; the watch alone stops a late call from reaching a
  // destroyed model.
  services_.auth->addAuthenticationRequiredObserver([this, alive] {
    if (alive) {
      returnToLogin();
      diagnostic("Authentication required; back to the sign-in form");
    }
  });
  // A restored session gets its label and storage before the constructor returns, without waiting
  // for the posted delivery.
  if (isAuthenticated.value()) {
    refreshUserEmail();
    activateUserScopedStorage();
  }
  diagnostic(std::string("AccountViewModel initialized, isAuthenticated: ") + (isAuthenticated.value() ? "true" : "false"));
}

// Ends the lifetime before any member is destroyed, so callbacks still queued find the watch
// expired.
AccountViewModel::~AccountViewModel() { lifetime_.end(); }

// The old state is read before it is overwritten, because some effects belong to the change and
// not to the state. Going from false to true counts a login, while true to true only refreshes
// label, storage and identity.
void AccountViewModel::applyAuthenticationState(bool authenticated) {
  bool previous = isAuthenticated.value();
  isAuthenticated.set(authenticated);
  if (authenticated) {
    refreshUserEmail();
    activateUserScopedStorage();
    if (auto subject = services_.auth->storedUserId()) {
      if (services_.crashReporter) services_.crashReporter->setUserId(*subject);
      if (services_.analytics) services_.analytics->identify(*subject);
      // Sent after identify, so the event comes once analytics knows the user.
      if (!previous) services_.track(environment::AnalyticsEvent::loginSucceeded);
    } else {
      diagnostic("Signed in, but the ID token names no user; analytics not identified");
    }
  } else {
    userEmail.set(std::nullopt);
    environment::setCurrentUserId(std::nullopt);
    // Starting up signed out passes through here with previous false, and then there is no
    // identity to drop.
    if (previous) {
      if (services_.crashReporter) services_.crashReporter->setUserId("");
      if (services_.analytics) services_.analytics->reset();
    }
  }
  diagnostic(std::string("Authentication state: ") + (authenticated ? "signed in" : "signed out"));
}

void AccountViewModel::refreshUserEmail() {
  auto token = services_.auth->storedIdToken();
  userEmail.set(token ? emailOfToken(*token) : std::nullopt);
}

// The user id must be set first: neither of the two calls after it is given the user. Without an
// id in the token nothing is changed.
void AccountViewModel::activateUserScopedStorage() {
  auto subject = services_.auth->storedUserId();
  if (!subject) {
    diagnostic("No user in the stored ID token; storage stays where it is");
    return;
  }
  environment::setCurrentUserId(*subject);
  environment::ensureDataDirectories();
  environment::migrateSharedDataToUserRoot();
  diagnostic("User-scoped storage active for user: " + *subject);
}

void AccountViewModel::returnToLogin() {
  verifyingFromLogin_ = false;
  currentAuthScreen.set(AuthScreen::login);
  loginViewModel.email.set("");
  loginViewModel.password.set("");
  loginViewModel.isLoading.set(false);
  loginViewModel.isLoginSuccessful.set(false);
  loginViewModel.needsEmailVerification.set(false);
  loginViewModel.clearError();
  resetSignUpForm();
}

// Acts only while the login form's flag is up and lowers it, so a second call does nothing. The
// typed password stays in the login form, where handleSignUpComplete needs it.
void AccountViewModel::routeToEmailVerification() {
  if (!loginViewModel.needsEmailVerification.value()) return;
  verifyingFromLogin_ = true;
  signUpViewModel.email.set(loginViewModel.email.value());
  signUpViewModel.confirmationCode.set("");
  signUpViewModel.isSignUpComplete.set(false);
  signUpViewModel.needsConfirmation.set(true);
  signUpViewModel.clearError();
  currentAuthScreen.set(AuthScreen::signUp);
  loginViewModel.needsEmailVerification.set(false);
  loginViewModel.clearError();
  diagnostic("Routing to email verification for an unconfirmed sign-in");
  const auto alive = lifetime_.watch();
  services_.main->post([this, alive] {
    if (alive) signUpViewModel.resendConfirmationCode();
  });
}

void AccountViewModel::handleSignUpComplete() {
  // Copied first, since resetSignUpForm clears the field on both paths below.
  std::string address = signUpViewModel.email.value();
  currentAuthScreen.set(AuthScreen::login);
  loginViewModel.email.set(address);
  if (verifyingFromLogin_) {
    // Lowered before the new attempt, so a later ordinary sign-up does not trigger an automatic
    // sign-in.
    verifyingFromLogin_ = false;
    resetSignUpForm();
    diagnostic("Address confirmed; signing in again with the kept password");
    const auto alive = lifetime_.watch();
    services_.main->post([this, alive] {
      if (alive) loginViewModel.login();
    });
    return;
  }
  loginViewModel.password.set("");
  diagnostic("Account confirmed; sign in to continue");
  resetSignUpForm();
}

// Touches the form only; the current screen and verifyingFromLogin_ are left to the callers.
void AccountViewModel::resetSignUpForm() {
  signUpViewModel.displayName.set("");
  signUpViewModel.email.set("");
  signUpViewModel.password.set("");
  signUpViewModel.confirmPassword.set("");
  signUpViewModel.confirmationCode.set("");
  signUpViewModel.isLoading.set(false);
  signUpViewModel.needsConfirmation.set(false);
  signUpViewModel.isSignUpComplete.set(false);
  signUpViewModel.clearError();
}

void AccountViewModel::showSignUp() {
  currentAuthScreen.set(AuthScreen::signUp);
  loginViewModel.clearError();
}

void AccountViewModel::showLogin() {
  currentAuthScreen.set(AuthScreen::login);
  signUpViewModel.clearError();
}

}  // namespace quarnel::ui::account

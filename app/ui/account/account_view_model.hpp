// The interface's model of the account: mirrors the auth manager's signed-in state, labels the
// account with its address, points user-scoped storage at the signed-in user (and back at the
// environment root on sign-out), identifies the user to analytics and the crash reporter, and
// routes between the sign-in and sign-up forms. Main executor only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/account/account_services.hpp"
#include "app/ui/account/login_view_model.hpp"
#include "app/ui/account/sign_up_view_model.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::account {

enum class AuthScreen { login, signUp };

class AccountViewModel {
 public:
  explicit AccountViewModel(AccountServices services);
  ~AccountViewModel();
  AccountViewModel(const AccountViewModel&) = delete;
  AccountViewModel& operator=(const AccountViewModel&) = delete;

  base::Observable<bool> isAuthenticated{false};
  base::Observable<AuthScreen> currentAuthScreen{AuthScreen::login};
  base::Observable<std::optional<std::string>> userEmail;
  LoginViewModel loginViewModel;
  SignUpViewModel signUpViewModel;

  bool verifyingFromLogin() const { return verifyingFromLogin_; }

  void refreshUserEmail();
  void activateUserScopedStorage();
  // Back to an empty sign-in form: after signing out, or when the session is lost.
  void returnToLogin();
  // A sign-in refused for an unconfirmed address goes to the sign-up form's code step, and a
  // fresh code is sent.
  void routeToEmailVerification();
  // A confirmed code: back to signing in, at once when the code step came from a refused
  // sign-in (with the password still typed there).
  void handleSignUpComplete();
  void resetSignUpForm();
  // The two links of the panel.
  void showSignUp();
  void showLogin();

  // The "email" claim of an ID token's payload; none for anything unreadable.
  static std::optional<std::string> emailOfToken(const std::string& idToken);

 private:
  void applyAuthenticationState(bool authenticated);

  AccountServices services_;
  bool verifyingFromLogin_ = false;
  std::vector<base::Subscription> subscriptions_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::ui::account

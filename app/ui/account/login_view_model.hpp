// The sign-in form and the forgotten-password flow: their fields, what enables their buttons,
// the three calls into the auth manager, and the translation of a failure into the sentence
// the screen shows. Main executor only; no operation lets an error out.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/account/account_services.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::account {

class LoginViewModel {
 public:
  explicit LoginViewModel(AccountServices services);

  base::Observable<std::string> email, password, resetCode, newPassword, confirmNewPassword;
  base::Observable<bool> isLoading{false};
  base::Observable<std::optional<std::string>> errorMessage;
  base::Observable<bool> isLoginSuccessful{false}, needsEmailVerification{false};
  base::Observable<bool> showForgotPassword{false}, needsResetCode{false}, isPasswordResetComplete{false};

  bool isEmailValid() const;
  bool isPasswordValid() const;  // at least 8 characters; the policy is for new passwords only
  bool canSubmitLogin() const;
  bool canRequestReset() const;
  bool isNewPasswordValid() const;
  bool newPasswordsMatch() const;  // two empty fields match
  bool canConfirmReset() const;

  // Each starts only when its button would be enabled; `done` runs on the main executor when
  // the attempt has ended (also when it did not start).
  void login(std::function<void()> done = {});
  void startPasswordReset(std::function<void()> done = {});
  void confirmPasswordReset(std::function<void()> done = {});
  void resetForgotPasswordState();
  void clearError() { errorMessage.set(std::nullopt); }

  // The sentence for a failed `action` ("Login", "Password reset request", …); writes a
  // diagnostic with the error's own text, which never reaches the screen.
  static std::string message(std::exception_ptr error, std::string_view action);
  static constexpr std::string_view kFallbackMessage =
      "We couldn't complete that request right now. Please try again. If this keeps happening, contact support.";

 private:
  AccountServices services_;
  base::Lifetime lifetime_;
};

// The sign-up form's translation: the authentication and network errors' own sentences, else
// the error's own text unchanged.
std::string signUpFailureText(std::exception_ptr error);
// The error's own text for the diagnostics ("unknown" when it has none).
std::string describe(std::exception_ptr error);

}  // namespace quarnel::ui::account

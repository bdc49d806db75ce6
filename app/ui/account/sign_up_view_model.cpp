/*
 * Checks the sign-up and confirmation forms and runs their calls to the auth manager. The three
 * operations share one shape: set isLoading, clear the last error, copy the needed fields, hand
 * the blocking call to services_.run, then publish the outcome and report the end through
 * finishWith. A successful signUp sets needsConfirmation, which asks for the code step; a
 * successful confirmSignUp sets isSignUpComplete. The operations share isLoading, and canSubmit
 * and canConfirm are false while it is true.
 */
#include "app/ui/account/sign_up_view_model.hpp"

#include "app/ui/account/internal/account_flow.hpp"
#include "app/ui/account/login_view_model.hpp"
#include "app/ui/account/password_policy.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::ui::account {
namespace {

using internal::diagnostic;
using internal::finishWith;

using environment::AnalyticsEvent;

// Failure events carry this fixed reason; the described error goes to diagnostic instead.
const environment::AnalyticsProperties kGeneric{{"reason", "generic"}};

}  // namespace

SignUpViewModel::SignUpViewModel(AccountServices services) : services_(std::move(services)) {}

bool SignUpViewModel::isDisplayNameValid() const {
  // Counting stops at two, which is enough to decide: " A " trims to one character and fails, " Gr
  // " passes.
  return base::graphemeCountUpTo(base::trimmed(displayName.value()), 2) >= 2;
}
bool SignUpViewModel::isEmailValid() const { return containsEmailAddress(email.value()); }
bool SignUpViewModel::isPasswordValid() const { return password_policy::isSatisfied(password.value()); }
bool SignUpViewModel::passwordsMatch() const {
  return !password.value().empty() && password.value() == confirmPassword.value();
}
bool SignUpViewModel::canSubmit() const {
  return isDisplayNameValid() && isEmailValid() && isPasswordValid() && passwordsMatch() && !isLoading.value();
}
bool SignUpViewModel::canConfirm() const {
  // The limit is one above the wanted six, so a seven-character code counts as 7 and is refused
  // instead of looking like 6.
  return base::graphemeCountUpTo(confirmationCode.value(), 7) == 6 && !isLoading.value();
}

void SignUpViewModel::signUp(std::function<void()> done) {
  if (!canSubmit()) return finishWith(done);
  isLoading.set(true);
  errorMessage.set(std::nullopt);
  services_.track(AnalyticsEvent::signupStarted);
  auto auth = services_.auth;
  // Copies, so that the work doesn't read the observables off the main executor while the user may
  // go on typing.
  std::string address = email.value(), secret = password.value(), name = displayName.value();
  services_.run(
      lifetime_.watch(), [auth, address, secret, name] { auth->signUp(address, secret, name); },
      [this, done](std::exception_ptr failure) {
        if (failure) {
          errorMessage.set(signUpFailureText(failure));
          diagnostic("Sign up failed: " + describe(failure));
          services_.track(AnalyticsEvent::signupFailed, kGeneric);
        } else {
          needsConfirmation.set(true);
        }
        // Cleared before done runs, so done can start the next operation without being refused.
        isLoading.set(false);
        finishWith(done);
      });
}

void SignUpViewModel::confirmSignUp(std::function<void()> done) {
  if (!canConfirm()) return finishWith(done);
  isLoading.set(true);
  errorMessage.set(std::nullopt);
  auto auth = services_.auth;
  std::string address = email.value(), code = confirmationCode.value();
  services_.run(
      lifetime_.watch(), [auth, address, code] { auth->confirmSignUp(address, code); },
      [this, done](std::exception_ptr failure) {
        if (failure) {
          errorMessage.set(signUpFailureText(failure));
          diagnostic("Confirmation failed: " + describe(failure));
          services_.track(AnalyticsEvent::signupConfirmationFailed, kGeneric);
        } else {
          isSignUpComplete.set(true);
          services_.track(AnalyticsEvent::signupCompleted);
        }
        isLoading.set(false);
        finishWith(done);
      });
}

void SignUpViewModel::resendConfirmationCode(std::function<void()> done) {
  isLoading.set(true);
  errorMessage.set(std::nullopt);
  // Tracked before the outcome is known, so a failed resend counts too; the failure itself sends
  // no event.
  services_.track(AnalyticsEvent::signupConfirmationResent);
  auto auth = services_.auth;
  std::string address = email.value();
  services_.run(
      lifetime_.watch(), [auth, address] { auth->resendConfirmationCode(address); },
      [this, done](std::exception_ptr failure) {
        if (failure) {
          errorMessage.set(signUpFailureText(failure));
          diagnostic("Resend failed: " + describe(failure));
        }
        isLoading.set(false);
        finishWith(done);
      });
}

}  // namespace quarnel::ui::account

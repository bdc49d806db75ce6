/*
 * Runs the sign-in and password-reset calls and turns their failures into text. The three
 * operations share one course: check the button's condition, raise isLoading, copy the fields,
 * hand the blocking call to AccountServices::run, then publish the result, lower isLoading and
 * call `done`. The free functions translate an exception pointer either for the log or for the
 * screen, and the sign-up form has its own variant.
 */
#include "app/ui/account/login_view_model.hpp"

#include "app/environment/authentication_error.hpp"
#include "app/environment/http_transport.hpp"
#include "app/environment/network_client.hpp"
#include "app/ui/account/internal/account_flow.hpp"
#include "app/ui/account/password_policy.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::ui::account {
namespace {

using internal::diagnostic;
using internal::finishWith;

using environment::AnalyticsEvent;

// The authentication or network error's own sentence, when the error is one of those.
std::optional<std::string> serviceSentence(const std::exception& error) {
  if (auto* auth = dynamic_cast<const environment::QuarnelAuthenticationError*>(&error)) return auth->userMessage();
  if (auto* network = dynamic_cast<const environment::QuarnelNetworkError*>(&error)) return network->userMessage();
  return std::nullopt;
}

}  // namespace

// Rethrowing is the only way to look inside an exception pointer. A null pointer, an empty what()
// and a thrown object that is no std::exception all end as "unknown".
std::string describe(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return *e.what() ? e.what() : "unknown";
  } catch (...) {
  }
  return "unknown";
}

// Has no general fallback sentence, unlike LoginViewModel::message: an unrecognised std::exception
// shows its what() as it is.
std::string signUpFailureText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    if (auto sentence = serviceSentence(e)) return *sentence;
    return e.what();
  } catch (...) {
  }
  return "unknown";
}

// Handlers are tried in order, so a UrlError gets its network sentence before the general handler
// sees it. A std::runtime_error("x") during "Login" is logged with "x", while the screen gets
// kFallbackMessage.
std::string LoginViewModel::message(std::exception_ptr error, std::string_view action) {
  diagnostic("\u274C " + std::string(action) + " failed: " + describe(error));
  try {
    if (error) std::rethrow_exception(error);
  } catch (const environment::UrlError& e) {
    return environment::QuarnelNetworkError::userMessageFor(e);
  } catch (const std::exception& e) {
    if (auto sentence = serviceSentence(e)) return *sentence;
  } catch (...) {
  }
  return std::string(kFallbackMessage);
}

LoginViewModel::LoginViewModel(AccountServices services) : services_(std::move(services)) {}

bool LoginViewModel::isEmailValid() const { return containsEmailAddress(email.value()); }
bool LoginViewModel::isPasswordValid() const { return password_policy::hasMinimumLength(password.value()); }
// Including isLoading here is what keeps a second click from starting a parallel attempt.
bool LoginViewModel::canSubmitLogin() const { return isEmailValid() && isPasswordValid() && !isLoading.value(); }
bool LoginViewModel::canRequestReset() const { return isEmailValid() && !isLoading.value(); }
bool LoginViewModel::isNewPasswordValid() const { return password_policy::isSatisfied(newPassword.value()); }
bool LoginViewModel::newPasswordsMatch() const { return newPassword.value() == confirmNewPassword.value(); }
bool LoginViewModel::canConfirmReset() const {
  // Counting stops at 6, which is enough to decide: five characters fail, six or more pass.
  return base::graphemeCountUpTo(resetCode.value(), 6) >= 6 && isNewPasswordValid() && newPasswordsMatch() &&
         !isLoading.value();
}

// If this object is destroyed while the call runs, run() skips the completion, and `done` is then
// not called either.
void LoginViewModel::login(std::function<void()> done) {
  if (!canSubmitLogin()) return finishWith(done);
  isLoading.set(true);
  errorMessage.set(std::nullopt);
  needsEmailVerification.set(false);
  auto auth = services_.auth;
  // The worker gets copies, because the observables belong to the main executor and may be edited
  // during the call. The copied `auth` pointer keeps the manager alive until the call returns.
  std::string address = email.value(), secret = password.value();
  services_.run(
      lifetime_.watch(), [auth, address, secret] { auth->signIn(address, secret); },
      [this, done](std::exception_ptr failure) {
        if (!failure) {
          // The successful login is not counted here; AccountViewModel does that when the
          // signed-in state changes.
          isLoginSuccessful.set(true);
          isLoading.set(false);
          return finishWith(done);
        }
        bool unconfirmed = false;
        try {
          // The pointer is not null here, since success returned above; rethrowing a null one
          // would be undefined. Only an authentication error can mean an unconfirmed address, and
          // any other type leaves the flag false.
          std::rethrow_exception(failure);
        } catch (const environment::QuarnelAuthenticationError& e) {
          unconfirmed = e.isUserNotConfirmed();
        } catch (...) {
        }
        if (unconfirmed) {
          diagnostic("Login blocked \u2014 email not verified; routing to verification: " + describe(failure));
          // No error message is set on this path, because the user is sent on to the code step
          // instead of being shown a failure.
          needsEmailVerification.set(true);
          services_.track(AnalyticsEvent::loginFailed, environment::AnalyticsProperties{{"reason", "unverified"}});
        } else {
          errorMessage.set(message(failure, "Login"));
          services_.track(AnalyticsEvent::loginFailed, environment::AnalyticsProperties{{"reason", "generic"}});
        }
        // Lowered after the outcome is published and before `done`, so `done` can start another
        // attempt straight away.
        isLoading.set(false);
        finishWith(done);
      });
}

void LoginViewModel::startPasswordReset(std::function<void()> done) {
  if (!canRequestReset()) return finishWith(done);
  isLoading.set(true);
  errorMessage.set(std::nullopt);
  // Counted before the call, so requests that fail are included; the completed event below is sent
  // on success only.
  services_.track(AnalyticsEvent::forgotPasswordStarted);
  auto auth = services_.auth;
  std::string address = email.value();
  services_.run(
      lifetime_.watch(), [auth, address] { auth->forgotPassword(address); },
      [this, done](std::exception_ptr failure) {
        if (failure) {
          errorMessage.set(message(failure, "Password reset request"));
        } else {
          // Opens the code step; the address stays in `email`, from where confirmPasswordReset
          // reads it again.
          needsResetCode.set(true);
        }
        isLoading.set(false);
        finishWith(done);
      });
}

// The address is sent along with the code and the new password, so `email` must still hold the one
// the code was requested for.
void LoginViewModel::confirmPasswordReset(std::function<void()> done) {
  if (!canConfirmReset()) return finishWith(done);
  isLoading.set(true);
  errorMessage.set(std::nullopt);
  auto auth = services_.auth;
  std::string address = email.value(), code = resetCode.value(), chosen = newPassword.value();
  services_.run(
      lifetime_.watch(), [auth, address, code, chosen] { auth->confirmForgotPassword(address, code, chosen); },
      [this, done](std::exception_ptr failure) {
        if (failure) {
          errorMessage.set(message(failure, "Password reset confirmation"));
        } else {
          isPasswordResetComplete.set(true);
          services_.track(AnalyticsEvent::forgotPasswordCompleted);
        }
        isLoading.set(false);
        finishWith(done);
      });
}

// Clears the reset flow, including the typed passwords, but leaves `email`, `password` and
// isLoading alone, so the sign-in form keeps what was entered.
void LoginViewModel::resetForgotPasswordState() {
  showForgotPassword.set(false);
  needsResetCode.set(false);
  isPasswordResetComplete.set(false);
  resetCode.set("");
  newPassword.set("");
  confirmNewPassword.set("");
  errorMessage.set(std::nullopt);
}

}  // namespace quarnel::ui::account

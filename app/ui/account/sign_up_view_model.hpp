// The account-creation form and the confirmation-code step after it: fields, what enables the
// two buttons, and the three calls into the auth manager. Main executor only; no operation
// lets an error out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/account/account_services.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::account {

class SignUpViewModel {
 public:
  explicit SignUpViewModel(AccountServices services);

  base::Observable<std::string> displayName, email, password, confirmPassword;
  base::Observable<bool> isLoading{false};
  base::Observable<std::optional<std::string>> errorMessage;
  base::Observable<bool> needsConfirmation{false};
  base::Observable<std::string> confirmationCode;
  base::Observable<bool> isSignUpComplete{false};

  bool isDisplayNameValid() const;  // at least 2 characters once trimmed; sent as typed
  bool isEmailValid() const;
  bool isPasswordValid() const;
  bool passwordsMatch() const;  // two empty fields do not match
  bool canSubmit() const;
  bool canConfirm() const;  // exactly 6 characters, digits or not

  // `done` runs on the main executor when the attempt has ended (also when it did not start).
  void signUp(std::function<void()> done = {});
  void confirmSignUp(std::function<void()> done = {});
  // Not refused while another operation runs.
  void resendConfirmationCode(std::function<void()> done = {});
  void clearError() { errorMessage.set(std::nullopt); }

 private:
  AccountServices services_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::ui::account

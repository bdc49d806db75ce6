// What the QML of the account forms reads and calls, over the account view model: which form
// shows, the sign-in form with its forgotten-password steps, the sign-up form with its code
// step, and the password checklist rows. Text fields write through the setters as the user
// types; the screen, the sign-in form and the sign-up form each notify their own signal. Main
// thread only.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

#include "app/ui/qt/account/account_looks.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::account {
class AccountViewModel;
}

namespace quarnel::ui::qt {

class AccountFormsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the account forms model.")
  // "login" or "signUp".
  Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
  Q_PROPERTY(quarnel::ui::qt::SignInTextLooks signInTexts READ signInTexts CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::SignUpTextLooks signUpTexts READ signUpTexts CONSTANT)

  // The sign-in form and its forgotten-password steps.
  Q_PROPERTY(QString loginEmail READ loginEmail WRITE setLoginEmail NOTIFY loginChanged)
  Q_PROPERTY(QString loginPassword READ loginPassword WRITE setLoginPassword NOTIFY loginChanged)
  Q_PROPERTY(QString resetCode READ resetCode WRITE setResetCode NOTIFY loginChanged)
  Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY loginChanged)
  Q_PROPERTY(QString confirmNewPassword READ confirmNewPassword WRITE setConfirmNewPassword NOTIFY loginChanged)
  Q_PROPERTY(bool loginLoading READ loginLoading NOTIFY loginChanged)
  // Absent: undefined (no banner); present, even empty: the text.
  Q_PROPERTY(QVariant loginError READ loginError NOTIFY loginChanged)
  Q_PROPERTY(bool isLoginSuccessful READ isLoginSuccessful NOTIFY loginChanged)
  Q_PROPERTY(bool isPasswordResetComplete READ isPasswordResetComplete NOTIFY loginChanged)
  // "signIn", "resetRequest", "codeEntry" or "resetDone", first match of the flags.
  Q_PROPERTY(QString loginStep READ loginStep NOTIFY loginChanged)
  Q_PROPERTY(bool canSubmitLogin READ canSubmitLogin NOTIFY loginChanged)
  Q_PROPERTY(bool canRequestReset READ canRequestReset NOTIFY loginChanged)
  Q_PROPERTY(bool canConfirmReset READ canConfirmReset NOTIFY loginChanged)

  // The sign-up form and its code step.
  Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY signUpChanged)
  Q_PROPERTY(QString signUpEmail READ signUpEmail WRITE setSignUpEmail NOTIFY signUpChanged)
  Q_PROPERTY(QString signUpPassword READ signUpPassword WRITE setSignUpPassword NOTIFY signUpChanged)
  Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY signUpChanged)
  Q_PROPERTY(QString confirmationCode READ confirmationCode WRITE setConfirmationCode NOTIFY signUpChanged)
  Q_PROPERTY(bool signUpLoading READ signUpLoading NOTIFY signUpChanged)
  Q_PROPERTY(QVariant signUpError READ signUpError NOTIFY signUpChanged)
  Q_PROPERTY(bool needsConfirmation READ needsConfirmation NOTIFY signUpChanged)
  Q_PROPERTY(bool isSignUpComplete READ isSignUpComplete NOTIFY signUpChanged)
  Q_PROPERTY(bool canSubmitSignUp READ canSubmitSignUp NOTIFY signUpChanged)
  Q_PROPERTY(bool signUpPasswordsMatch READ signUpPasswordsMatch NOTIFY signUpChanged)
  // Exactly 6 characters of any kind, and no request running.
  Q_PROPERTY(bool canConfirmSignUp READ canConfirmSignUp NOTIFY signUpChanged)

 public:
  explicit AccountFormsModel(account::AccountViewModel& account, QObject* parent = nullptr);
  ~AccountFormsModel() override;

  QString screen() const;
  SignInTextLooks signInTexts() const { return {}; }
  SignUpTextLooks signUpTexts() const { return {}; }
  QString loginEmail() const;
  QString loginPassword() const;
  QString resetCode() const;
  QString newPassword() const;
  QString confirmNewPassword() const;
  void setLoginEmail(const QString& text);
  void setLoginPassword(const QString& text);
  void setResetCode(const QString& text);
  void setNewPassword(const QString& text);
  void setConfirmNewPassword(const QString& text);
  bool loginLoading() const;
  QVariant loginError() const;
  bool isLoginSuccessful() const;
  bool isPasswordResetComplete() const;
  QString loginStep() const;
  bool canSubmitLogin() const;
  bool canRequestReset() const;
  bool canConfirmReset() const;

  QString displayName() const;
  QString signUpEmail() const;
  QString signUpPassword() const;
  QString confirmPassword() const;
  QString confirmationCode() const;
  void setDisplayName(const QString& text);
  void setSignUpEmail(const QString& text);
  void setSignUpPassword(const QString& text);
  void setConfirmPassword(const QString& text);
  void setConfirmationCode(const QString& text);
  bool signUpLoading() const;
  QVariant signUpError() const;
  bool needsConfirmation() const;
  bool isSignUpComplete() const;
  bool canSubmitSignUp() const;
  bool signUpPasswordsMatch() const;
  bool canConfirmSignUp() const;

  // The checklist rows for a password: {id, label, met}, in the policy's order.
  Q_INVOKABLE QVariantList passwordRequirements(const QString& password) const;

  // The sign-in: a finished attempt that left the address unconfirmed goes to the code step.
  Q_INVOKABLE void login();
  // "Forgot Password?": the reset request, the banner empty, the address kept.
  Q_INVOKABLE void forgotPassword();
  Q_INVOKABLE void startPasswordReset();
  Q_INVOKABLE void confirmPasswordReset();
  // "Back to Sign In", and the timed return after a reset.
  Q_INVOKABLE void resetForgotPasswordState();
  Q_INVOKABLE void showSignUp();
  Q_INVOKABLE void showLogin();
  Q_INVOKABLE void signUp();
  Q_INVOKABLE void confirmSignUp();
  Q_INVOKABLE void resendConfirmationCode();
  // The sign-up screen saw its account confirmed.
  Q_INVOKABLE void signUpCompleted();
  // The sign-in screen saw a completed sign-in (the window follows the auth manager).
  Q_INVOKABLE void loginSucceeded();

 signals:
  void screenChanged();
  // The sign-in form and its forgotten-password steps.
  void loginChanged();
  void signUpChanged();

 private:
  account::AccountViewModel& account_;
  std::vector<base::Subscription> subscriptions_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::ui::qt

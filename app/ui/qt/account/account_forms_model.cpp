/*
 * Bridges the account view model to QML without keeping a copy of any form value. Getters convert
 * the current value on each read, and setters write straight into the view model's observables. A
 * change in an observable comes back through the subscriptions made in the constructor as one of
 * three signals, upon which QML reads the properties again. Actions are forwarded to the login,
 * sign-up or account view model, and their outcome returns by the same path. The account view
 * model is held by reference and must outlive this object.
 */
#include "app/ui/qt/account/account_forms_model.hpp"

#include <QVariantMap>

#include "app/ui/account/account_view_model.hpp"
#include "app/ui/account/password_policy.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "base/log.hpp"

namespace quarnel::ui::qt {

namespace {



}  // namespace

// Ties each observable to the signal of its form. A property computed from an observable missing
// in these lists would keep its old value in QML, so a new source has to be added here too.
AccountFormsModel::AccountFormsModel(account::AccountViewModel& account, QObject* parent)
    : QObject(parent), account_(account) {
  // Stores the subscription in the member vector, so it lasts as long as this object. The signal
  // pointer is captured by copy because the parameter is gone when a change arrives, and the new
  // value is ignored since QML fetches it through the getter.
  auto watch = [this](auto& observable, void (AccountFormsModel::*signal)()) {
    subscriptions_.push_back(observable.subscribe([this, signal](const auto&) { emit(this->*signal)(); }));
  };
  auto& login = account_.loginViewModel;
  auto& signUp = account_.signUpViewModel;
  watch(account_.currentAuthScreen, &AccountFormsModel::screenChanged);
  // Texts, flags and the error message are watched separately because a braced list in a range
  // loop must hold pointers of a single type.
  for (auto* text : {&login.email, &login.password, &login.resetCode, &login.newPassword, &login.confirmNewPassword})
    watch(*text, &AccountFormsModel::loginChanged);
  // Includes the three flags behind loginStep, so a change of step reaches QML through the same
  // signal as the fields.
  for (auto* flag : {&login.isLoading, &login.isLoginSuccessful, &login.needsEmailVerification, &login.showForgotPassword,
                     &login.needsResetCode, &login.isPasswordResetComplete})
    watch(*flag, &AccountFormsModel::loginChanged);
  watch(login.errorMessage, &AccountFormsModel::loginChanged);
  for (auto* text : {&signUp.displayName, &signUp.email, &signUp.password, &signUp.confirmPassword, &signUp.confirmationCode})
    watch(*text, &AccountFormsModel::signUpChanged);
  for (auto* flag : {&signUp.isLoading, &signUp.needsConfirmation, &signUp.isSignUpComplete})
    watch(*flag, &AccountFormsModel::signUpChanged);
  watch(signUp.errorMessage, &AccountFormsModel::signUpChanged);
}

// Ends the lifetime before the members are destroyed, so a sign-in that finishes later finds its
// watch dead and does not touch this object.
AccountFormsModel::~AccountFormsModel() { lifetime_.end(); }

QString AccountFormsModel::screen() const {
  // Any screen other than signUp reads as "login", so a further enum value would show the sign-in
  // form until it gets its own case.
  return account_.currentAuthScreen.value() == account::AuthScreen::signUp ? QStringLiteral("signUp")
                                                                            : QStringLiteral("login");
}

QString AccountFormsModel::loginEmail() const { return qs(account_.loginViewModel.email.value()); }
QString AccountFormsModel::loginPassword() const { return qs(account_.loginViewModel.password.value()); }
QString AccountFormsModel::resetCode() const { return qs(account_.loginViewModel.resetCode.value()); }
QString AccountFormsModel::newPassword() const { return qs(account_.loginViewModel.newPassword.value()); }
QString AccountFormsModel::confirmNewPassword() const { return qs(account_.loginViewModel.confirmNewPassword.value()); }
// The setters emit nothing themselves; the signal comes from the subscription on the observable.
// Text crosses as UTF-8 through toStdString.
void AccountFormsModel::setLoginEmail(const QString& text) { account_.loginViewModel.email.set(text.toStdString()); }
void AccountFormsModel::setLoginPassword(const QString& text) { account_.loginViewModel.password.set(text.toStdString()); }
void AccountFormsModel::setResetCode(const QString& text) { account_.loginViewModel.resetCode.set(text.toStdString()); }
void AccountFormsModel::setNewPassword(const QString& text) { account_.loginViewModel.newPassword.set(text.toStdString()); }
void AccountFormsModel::setConfirmNewPassword(const QString& text) {
  account_.loginViewModel.confirmNewPassword.set(text.toStdString());
}
bool AccountFormsModel::loginLoading() const { return account_.loginViewModel.isLoading.value(); }
QVariant AccountFormsModel::loginError() const { return optionalText(account_.loginViewModel.errorMessage.value()); }
bool AccountFormsModel::isLoginSuccessful() const { return account_.loginViewModel.isLoginSuccessful.value(); }
bool AccountFormsModel::isPasswordResetComplete() const {
  return account_.loginViewModel.isPasswordResetComplete.value();
}

// The order of the tests decides when several flags are set. With all three true the result is
// "resetDone", although needsResetCode alone would give "codeEntry". With showForgotPassword false
// the other two do not count and the result is "signIn".
QString AccountFormsModel::loginStep() const {
  const auto& login = account_.loginViewModel;
  if (!login.showForgotPassword.value()) return QStringLiteral("signIn");
  if (login.isPasswordResetComplete.value()) return QStringLiteral("resetDone");
  if (login.needsResetCode.value()) return QStringLiteral("codeEntry");
  return QStringLiteral("resetRequest");
}

// These three pass on the view model's own rules with nothing added, so a change to when a button
// is enabled belongs there.
bool AccountFormsModel::canSubmitLogin() const { return account_.loginViewModel.canSubmitLogin(); }
bool AccountFormsModel::canRequestReset() const { return account_.loginViewModel.canRequestReset(); }
bool AccountFormsModel::canConfirmReset() const { return account_.loginViewModel.canConfirmReset(); }

QString AccountFormsModel::displayName() const { return qs(account_.signUpViewModel.displayName.value()); }
QString AccountFormsModel::signUpEmail() const { return qs(account_.signUpViewModel.email.value()); }
QString AccountFormsModel::signUpPassword() const { return qs(account_.signUpViewModel.password.value()); }
QString AccountFormsModel::confirmPassword() const { return qs(account_.signUpViewModel.confirmPassword.value()); }
QString AccountFormsModel::confirmationCode() const { return qs(account_.signUpViewModel.confirmationCode.value()); }
void AccountFormsModel::setDisplayName(const QString& text) { account_.signUpViewModel.displayName.set(text.toStdString()); }
void AccountFormsModel::setSignUpEmail(const QString& text) { account_.signUpViewModel.email.set(text.toStdString()); }
void AccountFormsModel::setSignUpPassword(const QString& text) { account_.signUpViewModel.password.set(text.toStdString()); }
void AccountFormsModel::setConfirmPassword(const QString& text) {
  account_.signUpViewModel.confirmPassword.set(text.toStdString());
}
void AccountFormsModel::setConfirmationCode(const QString& text) {
  account_.signUpViewModel.confirmationCode.set(text.toStdString());
}
bool AccountFormsModel::signUpLoading() const { return account_.signUpViewModel.isLoading.value(); }
QVariant AccountFormsModel::signUpError() const { return optionalText(account_.signUpViewModel.errorMessage.value()); }
bool AccountFormsModel::needsConfirmation() const { return account_.signUpViewModel.needsConfirmation.value(); }
bool AccountFormsModel::isSignUpComplete() const { return account_.signUpViewModel.isSignUpComplete.value(); }
bool AccountFormsModel::canSubmitSignUp() const { return account_.signUpViewModel.canSubmit(); }
bool AccountFormsModel::signUpPasswordsMatch() const { return account_.signUpViewModel.passwordsMatch(); }
bool AccountFormsModel::canConfirmSignUp() const {
  // Unlike the other can-methods, this one adds a condition here: a complete code still gives
  // false while a request runs. isLoading is among the watched sign-up flags, so QML asks again
  // when the request ends.
  return account_.signUpViewModel.canConfirm() && !account_.signUpViewModel.isLoading.value();
}

// Works on the password passed in, not on a stored field, so the reset form and the sign-up form
// can both use it. Every requirement gives a row whether met or not, so an empty password still
// yields the full list.
QVariantList AccountFormsModel::passwordRequirements(const QString& password) const {
  auto text = password.toStdString();
  QVariantList rows;
  for (const auto& requirement : account::password_policy::requirements())
    rows.push_back(QVariantMap{{"id", qs(requirement.id)}, {"label", qs(requirement.label)}, {"met", requirement.isMet(text)}});
  return rows;
}

void AccountFormsModel::login() {
  // The watch is copied into the callback, which may run after this object is gone.
  const auto alive = lifetime_.watch();
  account_.loginViewModel.login([this, alive] {
    // Has to come before anything that goes through this, account_ included.
    if (!alive) return;
    // Read when the attempt finishes, not when it starts. Other outcomes need no step here, as
    // they reach QML through loginChanged.
    if (account_.loginViewModel.needsEmailVerification.value()) account_.routeToEmailVerification();
  });
}

void AccountFormsModel::forgotPassword() {
  // Moves loginStep from "signIn" to "resetRequest", provided the code and completion flags are
  // both false.
  account_.loginViewModel.showForgotPassword.set(true);
  account_.loginViewModel.clearError();
}

// From here to signUpCompleted the calls only forward. They return no result; QML follows progress
// and errors through the loading, error and step properties.
void AccountFormsModel::startPasswordReset() { account_.loginViewModel.startPasswordReset(); }
void AccountFormsModel::confirmPasswordReset() { account_.loginViewModel.confirmPasswordReset(); }
void AccountFormsModel::resetForgotPasswordState() { account_.loginViewModel.resetForgotPasswordState(); }
void AccountFormsModel::showSignUp() { account_.showSignUp(); }
void AccountFormsModel::showLogin() { account_.showLogin(); }
void AccountFormsModel::signUp() { account_.signUpViewModel.signUp(); }
void AccountFormsModel::confirmSignUp() { account_.signUpViewModel.confirmSignUp(); }
void AccountFormsModel::resendConfirmationCode() { account_.signUpViewModel.resendConfirmationCode(); }
void AccountFormsModel::signUpCompleted() { account_.handleSignUpComplete(); }

// Writes a log line and nothing else: no state changes and no signal goes out.
void AccountFormsModel::loginSucceeded() {
  base::log(base::LogLevel::info, base::LogTag::Auth, "AccountFormsModel", "Sign-in completed; the window follows the account");
}

}  // namespace quarnel::ui::qt

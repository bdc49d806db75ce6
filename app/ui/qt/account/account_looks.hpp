// The sign-in and sign-up forms' words as QML reads them (`account.signInTexts.forgotPassword`):
// typed gadgets, one line per text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/account/sign_in_texts.hpp"
#include "app/ui/account/sign_up_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// AccountFormsModel returns a fresh default-constructed value on each read of signInTexts, so this
// type must stay default constructible and hold nothing that differs between instances. The
// property is CONSTANT, which means QML is never told of a changed text.
struct SignInTextLooks {
  // A gadget has property metadata but no QObject behind it, so it is passed by value and cannot
  // send signals. Being anonymous, it can be read as a property's type but not created by name in
  // QML.
  Q_GADGET
  QML_ANONYMOUS
  using T = account::SignInTexts;
  // Each entry gives the type, the name QML uses and the expression behind it. Renaming an entry
  // also means changing the QML that reads it, because the C++ compiler does not check those uses.
  QUARNEL_LOOK(QString, welcomeTitle, qs(T::welcomeTitle))
  QUARNEL_LOOK(QString, welcomeSubtitle, qs(T::welcomeSubtitle))
  QUARNEL_LOOK(QString, emailLabel, qs(T::emailLabel))
  QUARNEL_LOOK(QString, emailPlaceholder, qs(T::emailPlaceholder))
  QUARNEL_LOOK(QString, passwordLabel, qs(T::passwordLabel))
  QUARNEL_LOOK(QString, passwordPlaceholder, qs(T::passwordPlaceholder))
  QUARNEL_LOOK(QString, forgotPassword, qs(T::forgotPassword))
  QUARNEL_LOOK(QString, signInButton, qs(T::signInButton))
  QUARNEL_LOOK(QString, signingIn, qs(T::signingIn))
  QUARNEL_LOOK(QString, noAccount, qs(T::noAccount))
  QUARNEL_LOOK(QString, createAccount, qs(T::createAccount))
  QUARNEL_LOOK(QString, sendCodeButton, qs(T::sendCodeButton))
  QUARNEL_LOOK(QString, sendingCode, qs(T::sendingCode))
  QUARNEL_LOOK(QString, resetButton, qs(T::resetButton))
  QUARNEL_LOOK(QString, resetting, qs(T::resetting))
  QUARNEL_LOOK(QString, resetTitle, qs(T::resetTitle))
  QUARNEL_LOOK(QString, resetSubtitle, qs(T::resetSubtitle))
  QUARNEL_LOOK(QString, backToSignIn, qs(T::backToSignIn))
  QUARNEL_LOOK(QString, codeTitle, qs(T::codeTitle))
  QUARNEL_LOOK(QString, codeSubtitle, qs(T::codeSubtitle))
  QUARNEL_LOOK(QString, codeLabel, qs(T::codeLabel))
  QUARNEL_LOOK(QString, codePlaceholder, qs(T::codePlaceholder))
  QUARNEL_LOOK(QString, newPasswordLabel, qs(T::newPasswordLabel))
  QUARNEL_LOOK(QString, newPasswordPlaceholder, qs(T::newPasswordPlaceholder))
  QUARNEL_LOOK(QString, confirmPasswordLabel, qs(T::confirmPasswordLabel))
  QUARNEL_LOOK(QString, confirmPasswordPlaceholder, qs(T::confirmPasswordPlaceholder))
  QUARNEL_LOOK(QString, resetDoneTitle, qs(T::resetDoneTitle))
  QUARNEL_LOOK(QString, resetDoneMessage, qs(T::resetDoneMessage))
  // The same words under a new password's confirmation as in the sign-up form.
  QUARNEL_LOOK(QString, passwordMismatch, qs(account::SignUpTexts::passwordMismatch))
};

// Several names, such as emailLabel and codeLabel, also exist in the sign-in struct but are read
// from this form's own constants, so the two wordings can differ. passwordMismatch is the
// exception: both structs read the same constant, and editing it changes both forms.
struct SignUpTextLooks {
  // The alias T is local to each struct and names different constants in each. An entry copied
  // over from the sign-in struct therefore takes the sign-up wording if a constant of that name
  // exists, and fails to compile if not.
  Q_GADGET
  QML_ANONYMOUS
  using T = account::SignUpTexts;
  // QML finds the entries by name, so their order here carries no meaning for it.
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, subtitle, qs(T::subtitle))
  QUARNEL_LOOK(QString, nameLabel, qs(T::nameLabel))
  QUARNEL_LOOK(QString, namePlaceholder, qs(T::namePlaceholder))
  QUARNEL_LOOK(QString, emailLabel, qs(T::emailLabel))
  QUARNEL_LOOK(QString, emailPlaceholder, qs(T::emailPlaceholder))
  QUARNEL_LOOK(QString, passwordLabel, qs(T::passwordLabel))
  QUARNEL_LOOK(QString, passwordPlaceholder, qs(T::passwordPlaceholder))
  QUARNEL_LOOK(QString, confirmPasswordLabel, qs(T::confirmPasswordLabel))
  QUARNEL_LOOK(QString, confirmPasswordPlaceholder, qs(T::confirmPasswordPlaceholder))
  QUARNEL_LOOK(QString, passwordMismatch, qs(T::passwordMismatch))
  QUARNEL_LOOK(QString, createButton, qs(T::createButton))
  QUARNEL_LOOK(QString, creating, qs(T::creating))
  QUARNEL_LOOK(QString, haveAccount, qs(T::haveAccount))
  QUARNEL_LOOK(QString, signIn, qs(T::signIn))
  QUARNEL_LOOK(QString, confirmTitle, qs(T::confirmTitle))
  QUARNEL_LOOK(QString, confirmSubtitle, qs(T::confirmSubtitle))
  QUARNEL_LOOK(QString, codeLabel, qs(T::codeLabel))
  QUARNEL_LOOK(QString, codePlaceholder, qs(T::codePlaceholder))
  QUARNEL_LOOK(QString, confirmButton, qs(T::confirmButton))
  QUARNEL_LOOK(QString, confirming, qs(T::confirming))
  QUARNEL_LOOK(QString, resendCode, qs(T::resendCode))
};

}  // namespace quarnel::ui::qt

import QtQuick
import QtQuick.Layouts
import Quarnel

// The sign-in screen with the forgotten-password flow: sign in, reset request, code entry and
// reset done, chosen from the form's flags. The screen owns only the layout, the focus, the
// "Forgot Password?" action and the timed return after a reset.
Item {
    id: signIn
    readonly property var texts: account.signInTexts
    objectName: "signInScreen"
    readonly property string step: account.loginStep
    readonly property bool busy: account.loginLoading
    signal loginSucceeded()
    signal navigateToSignUp()
    implicitWidth: 380
    implicitHeight: steps.implicitHeight + 56

    // Change watches, not run for the values found when the screen is first shown.
    Component.onCompleted: {
        watches.wasSuccessful = account.isLoginSuccessful
        watches.wasReset = account.isPasswordResetComplete
    }
    Connections {
        id: watches
        target: account
        property bool wasSuccessful
        property bool wasReset
        function onChanged() {
            if (account.isLoginSuccessful !== wasSuccessful) {
                wasSuccessful = account.isLoginSuccessful
                if (wasSuccessful) signIn.loginSucceeded()
            }
            if (account.isPasswordResetComplete !== wasReset) {
                wasReset = account.isPasswordResetComplete
                if (wasReset) returnTimer.restart()
            }
        }
    }
    // The reset-done step's only way back; leaving the flow does not cancel it.
    Timer { id: returnTimer; objectName: "resetReturnTimer"; interval: 2000; onTriggered: account.resetForgotPasswordState() }

    ColumnLayout {
        id: steps
        anchors.fill: parent; anchors.margins: 28
        spacing: 20

        // Sign in.
        ColumnLayout {
            objectName: "signInStep"
            visible: signIn.step === "signIn"
            Layout.fillWidth: true
            spacing: 20
            AuthHeader { Layout.alignment: Qt.AlignHCenter; title: signIn.texts.welcomeTitle; subtitle: signIn.texts.welcomeSubtitle }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 14
                AuthField {
                    id: loginEmail
                    objectName: "loginEmail"
                    label: signIn.texts.emailLabel; systemImage: "envelope"; placeholder: signIn.texts.emailPlaceholder
                    value: account.loginEmail; enabled: !signIn.busy
                    onEdited: text => account.loginEmail = text
                    onAccepted: loginPassword.input.forceActiveFocus()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    AuthField {
                        id: loginPassword
                        objectName: "loginPassword"
                        label: signIn.texts.passwordLabel; systemImage: "lock"; placeholder: signIn.texts.passwordPlaceholder; secure: true
                        value: account.loginPassword; enabled: !signIn.busy
                        onEdited: text => account.loginPassword = text
                        onAccepted: account.login()
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Item { Layout.fillWidth: true }
                        AuthLinkButton { objectName: "forgotPassword"; title: signIn.texts.forgotPassword; onClicked: account.forgotPassword() }
                    }
                }
            }
            AuthErrorBanner { objectName: "signInError"; message: account.loginError }
            AuthPrimaryButton {
                objectName: "signInButton"
                title: signIn.busy ? signIn.texts.signingIn : signIn.texts.signInButton
                isLoading: signIn.busy; isEnabled: account.canSubmitLogin
                onClicked: account.login()
            }
            AuthFooterLink {
                objectName: "toSignUp"
                Layout.alignment: Qt.AlignHCenter
                leading: signIn.texts.noAccount; actionTitle: signIn.texts.createAccount
                onClicked: signIn.navigateToSignUp()
            }
        }

        // Reset request.
        ColumnLayout {
            objectName: "resetRequestStep"
            visible: signIn.step === "resetRequest"
            Layout.fillWidth: true
            spacing: 18
            AuthHeader { Layout.alignment: Qt.AlignHCenter; title: signIn.texts.resetTitle; subtitle: signIn.texts.resetSubtitle }
            AuthField {
                objectName: "resetEmail"
                label: signIn.texts.emailLabel; systemImage: "envelope"; placeholder: signIn.texts.emailPlaceholder
                value: account.loginEmail; enabled: !signIn.busy
                onEdited: text => account.loginEmail = text
                onAccepted: account.startPasswordReset()
            }
            AuthErrorBanner { objectName: "resetRequestError"; message: account.loginError }
            AuthPrimaryButton {
                objectName: "sendResetCode"
                title: signIn.busy ? signIn.texts.sendingCode : signIn.texts.sendCodeButton
                isLoading: signIn.busy; isEnabled: account.canRequestReset
                onClicked: account.startPasswordReset()
            }
            AuthLinkButton { objectName: "backFromRequest"; Layout.alignment: Qt.AlignHCenter; title: signIn.texts.backToSignIn
                             onClicked: account.resetForgotPasswordState() }
        }

        // Code entry.
        ColumnLayout {
            objectName: "codeEntryStep"
            visible: signIn.step === "codeEntry"
            Layout.fillWidth: true
            spacing: 18
            AuthHeader { Layout.alignment: Qt.AlignHCenter; icon: "envelope.badge.shield.half.filled"; title: signIn.texts.codeTitle
                         subtitle: signIn.texts.codeSubtitle; email: account.loginEmail }
            AuthField {
                objectName: "resetCode"
                label: signIn.texts.codeLabel; systemImage: "number"; placeholder: signIn.texts.codePlaceholder
                value: account.resetCode; enabled: !signIn.busy
                onEdited: text => account.resetCode = text
                onAccepted: newPassword.input.forceActiveFocus()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                AuthField {
                    id: newPassword
                    objectName: "newPassword"
                    label: signIn.texts.newPasswordLabel; systemImage: "lock"; placeholder: signIn.texts.newPasswordPlaceholder; secure: true
                    value: account.newPassword; enabled: !signIn.busy
                    onEdited: text => account.newPassword = text
                    onAccepted: confirmNewPassword.input.forceActiveFocus()
                }
                PasswordRequirementsChecklist { objectName: "newPasswordChecklist"; visible: account.newPassword !== ""; password: account.newPassword }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                AuthField {
                    id: confirmNewPassword
                    objectName: "confirmNewPassword"
                    label: signIn.texts.confirmPasswordLabel; systemImage: "lock.shield"; placeholder: signIn.texts.confirmPasswordPlaceholder; secure: true
                    value: account.confirmNewPassword; enabled: !signIn.busy
                    onEdited: text => account.confirmNewPassword = text
                    onAccepted: account.confirmPasswordReset()
                }
                PasswordMismatchHint { objectName: "newPasswordMismatch"; message: signIn.texts.passwordMismatch
                                       visible: account.confirmNewPassword !== "" && account.confirmNewPassword !== account.newPassword }
            }
            AuthErrorBanner { objectName: "codeEntryError"; message: account.loginError }
            AuthPrimaryButton {
                objectName: "resetPasswordButton"
                title: signIn.busy ? signIn.texts.resetting : signIn.texts.resetButton
                isLoading: signIn.busy; isEnabled: account.canConfirmReset
                onClicked: account.confirmPasswordReset()
            }
            AuthLinkButton { objectName: "backFromCode"; Layout.alignment: Qt.AlignHCenter; title: signIn.texts.backToSignIn
                             onClicked: account.resetForgotPasswordState() }
        }

        // Reset done.
        ColumnLayout {
            objectName: "resetDoneStep"
            visible: signIn.step === "resetDone"
            Layout.fillWidth: true; Layout.topMargin: 40; Layout.bottomMargin: 40
            spacing: 20
            Symbol { Layout.alignment: Qt.AlignHCenter; name: "checkmark.circle.fill"; size: 60; color: Theme.green }
            Text { Layout.alignment: Qt.AlignHCenter; text: signIn.texts.resetDoneTitle; color: Theme.label; font.pixelSize: Theme.largeTitleSize; font.weight: Font.DemiBold }
            Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap
                   text: signIn.texts.resetDoneMessage
                   color: Theme.tertiaryLabel; font.pixelSize: Theme.bodySize }
            AccentSpinner { Layout.alignment: Qt.AlignHCenter; visible: signIn.step === "resetDone"; scale: 0.8 }
        }
    }
}

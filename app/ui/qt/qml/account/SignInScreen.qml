import QtQuick
import QtQuick.Layouts
import Quarnel

// The sign-in screen with the forgotten-password flow: sign in, reset request, code entry and
// reset done, chosen from the form's flags. The screen owns only the layout, the focus, the
// "Forgot Password?" action and the timed return after a reset.
Item {
    id: signIn
    required property AccountFormsModel account
    readonly property var texts: signIn.account.signInTexts
    objectName: "signInScreen"
    readonly property string step: signIn.account.loginStep
    readonly property bool busy: signIn.account.loginLoading
    signal loginSucceeded()
    signal navigateToSignUp()
    implicitWidth: 380
    implicitHeight: steps.implicitHeight + 56

    // Change watches, not run for the values found when the screen is first shown.
    Component.onCompleted: {
        watches.wasSuccessful = signIn.account.isLoginSuccessful
        watches.wasReset = signIn.account.isPasswordResetComplete
    }
    Connections {
        id: watches
        target: signIn.account
        property bool wasSuccessful
        property bool wasReset
        function onLoginChanged() {
            if (signIn.account.isLoginSuccessful !== wasSuccessful) {
                wasSuccessful = signIn.account.isLoginSuccessful
                if (wasSuccessful) signIn.loginSucceeded()
            }
            if (signIn.account.isPasswordResetComplete !== wasReset) {
                wasReset = signIn.account.isPasswordResetComplete
                if (wasReset) returnTimer.restart()
            }
        }
    }
    // The reset-done step's only way back; leaving the flow does not cancel it.
    Timer { id: returnTimer; objectName: "resetReturnTimer"; interval: 2000; onTriggered: signIn.account.resetForgotPasswordState() }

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
                    value: signIn.account.loginEmail; enabled: !signIn.busy
                    onEdited: text => signIn.account.loginEmail = text
                    onAccepted: loginPassword.input.forceActiveFocus()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    AuthField {
                        id: loginPassword
                        objectName: "loginPassword"
                        label: signIn.texts.passwordLabel; systemImage: "lock"; placeholder: signIn.texts.passwordPlaceholder; secure: true
                        value: signIn.account.loginPassword; enabled: !signIn.busy
                        onEdited: text => signIn.account.loginPassword = text
                        onAccepted: signIn.account.login()
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Item { Layout.fillWidth: true }
                        AuthLinkButton { objectName: "forgotPassword"; title: signIn.texts.forgotPassword; onClicked: signIn.account.forgotPassword() }
                    }
                }
            }
            AuthErrorBanner { objectName: "signInError"; message: signIn.account.loginError }
            AuthPrimaryButton {
                objectName: "signInButton"
                title: signIn.busy ? signIn.texts.signingIn : signIn.texts.signInButton
                isLoading: signIn.busy; isEnabled: signIn.account.canSubmitLogin
                onClicked: signIn.account.login()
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
                value: signIn.account.loginEmail; enabled: !signIn.busy
                onEdited: text => signIn.account.loginEmail = text
                onAccepted: signIn.account.startPasswordReset()
            }
            AuthErrorBanner { objectName: "resetRequestError"; message: signIn.account.loginError }
            AuthPrimaryButton {
                objectName: "sendResetCode"
                title: signIn.busy ? signIn.texts.sendingCode : signIn.texts.sendCodeButton
                isLoading: signIn.busy; isEnabled: signIn.account.canRequestReset
                onClicked: signIn.account.startPasswordReset()
            }
            AuthLinkButton { objectName: "backFromRequest"; Layout.alignment: Qt.AlignHCenter; title: signIn.texts.backToSignIn
                             onClicked: signIn.account.resetForgotPasswordState() }
        }

        // Code entry.
        ColumnLayout {
            objectName: "codeEntryStep"
            visible: signIn.step === "codeEntry"
            Layout.fillWidth: true
            spacing: 18
            AuthHeader { Layout.alignment: Qt.AlignHCenter; icon: "envelope.badge.shield.half.filled"; title: signIn.texts.codeTitle
                         subtitle: signIn.texts.codeSubtitle; email: signIn.account.loginEmail }
            AuthField {
                objectName: "resetCode"
                label: signIn.texts.codeLabel; systemImage: "number"; placeholder: signIn.texts.codePlaceholder
                value: signIn.account.resetCode; enabled: !signIn.busy
                onEdited: text => signIn.account.resetCode = text
                onAccepted: newPassword.input.forceActiveFocus()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                AuthField {
                    id: newPassword
                    objectName: "newPassword"
                    label: signIn.texts.newPasswordLabel; systemImage: "lock"; placeholder: signIn.texts.newPasswordPlaceholder; secure: true
                    value: signIn.account.newPassword; enabled: !signIn.busy
                    onEdited: text => signIn.account.newPassword = text
                    onAccepted: confirmNewPassword.input.forceActiveFocus()
                }
                PasswordRequirementsChecklist { account: signIn.account; objectName: "newPasswordChecklist"; visible: signIn.account.newPassword !== ""; password: signIn.account.newPassword }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                AuthField {
                    id: confirmNewPassword
                    objectName: "confirmNewPassword"
                    label: signIn.texts.confirmPasswordLabel; systemImage: "lock.shield"; placeholder: signIn.texts.confirmPasswordPlaceholder; secure: true
                    value: signIn.account.confirmNewPassword; enabled: !signIn.busy
                    onEdited: text => signIn.account.confirmNewPassword = text
                    onAccepted: signIn.account.confirmPasswordReset()
                }
                PasswordMismatchHint { objectName: "newPasswordMismatch"; message: signIn.texts.passwordMismatch
                                       visible: signIn.account.confirmNewPassword !== "" && signIn.account.confirmNewPassword !== signIn.account.newPassword }
            }
            AuthErrorBanner { objectName: "codeEntryError"; message: signIn.account.loginError }
            AuthPrimaryButton {
                objectName: "resetPasswordButton"
                title: signIn.busy ? signIn.texts.resetting : signIn.texts.resetButton
                isLoading: signIn.busy; isEnabled: signIn.account.canConfirmReset
                onClicked: signIn.account.confirmPasswordReset()
            }
            AuthLinkButton { objectName: "backFromCode"; Layout.alignment: Qt.AlignHCenter; title: signIn.texts.backToSignIn
                             onClicked: signIn.account.resetForgotPasswordState() }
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

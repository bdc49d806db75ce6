import QtQuick
import QtQuick.Layouts
import Quarnel

// The forgotten-password flow's code entry: the mailed code and the new password twice.
ColumnLayout {
    id: step
    required property AccountFormsModel account
    readonly property var texts: step.account.signInTexts
    readonly property bool busy: step.account.loginLoading
    objectName: "codeEntryStep"
    spacing: 18
    AuthHeader { Layout.alignment: Qt.AlignHCenter; icon: "envelope.badge.shield.half.filled"; title: step.texts.codeTitle
                 subtitle: step.texts.codeSubtitle; email: step.account.loginEmail }
    AuthField {
        objectName: "resetCode"
        label: step.texts.codeLabel; systemImage: "number"; placeholder: step.texts.codePlaceholder
        value: step.account.resetCode; enabled: !step.busy
        onEdited: text => step.account.resetCode = text
        onAccepted: newPassword.input.forceActiveFocus()
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        AuthField {
            id: newPassword
            objectName: "newPassword"
            label: step.texts.newPasswordLabel; systemImage: "lock"; placeholder: step.texts.newPasswordPlaceholder; secure: true
            value: step.account.newPassword; enabled: !step.busy
            onEdited: text => step.account.newPassword = text
            onAccepted: confirmNewPassword.input.forceActiveFocus()
        }
        PasswordRequirementsChecklist { account: step.account; objectName: "newPasswordChecklist"; visible: step.account.newPassword !== ""; password: step.account.newPassword }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        AuthField {
            id: confirmNewPassword
            objectName: "confirmNewPassword"
            label: step.texts.confirmPasswordLabel; systemImage: "lock.shield"; placeholder: step.texts.confirmPasswordPlaceholder; secure: true
            value: step.account.confirmNewPassword; enabled: !step.busy
            onEdited: text => step.account.confirmNewPassword = text
            onAccepted: step.account.confirmPasswordReset()
        }
        PasswordMismatchHint { objectName: "newPasswordMismatch"; message: step.texts.passwordMismatch
                               visible: step.account.confirmNewPassword !== "" && step.account.confirmNewPassword !== step.account.newPassword }
    }
    AuthErrorBanner { objectName: "codeEntryError"; message: step.account.loginError }
    AuthPrimaryButton {
        objectName: "resetPasswordButton"
        title: step.busy ? step.texts.resetting : step.texts.resetButton
        isLoading: step.busy; isEnabled: step.account.canConfirmReset
        onClicked: step.account.confirmPasswordReset()
    }
    AuthLinkButton { objectName: "backFromCode"; Layout.alignment: Qt.AlignHCenter; title: step.texts.backToSignIn
                     onClicked: step.account.resetForgotPasswordState() }
}

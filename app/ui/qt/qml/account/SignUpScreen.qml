import QtQuick
import Quarnel
import QtQuick.Controls
import QtQuick.Layouts

// The account-creation screen and, once the account is registered, the step where the code
// sent by e-mail is typed. The screen owns the layout, the focus and the enabling of
// "Confirm Account"; the form's model does the rest.
Item {
    id: signUp
    required property AccountFormsModel account
    objectName: "signUpScreen"
    readonly property bool busy: signUp.account.signUpLoading
    readonly property var texts: signUp.account.signUpTexts
    signal signUpCompleted()
    signal navigateToLogin()
    implicitWidth: 400
    implicitHeight: (signUp.account.needsConfirmation ? confirmation.implicitHeight : form.implicitHeight) + 56

    // A change watch, not run for the value found when the screen is first shown.
    Component.onCompleted: watch.wasComplete = signUp.account.isSignUpComplete
    Connections {
        id: watch
        target: signUp.account
        property bool wasComplete
        function onSignUpChanged() {
            if (signUp.account.isSignUpComplete === wasComplete) return
            wasComplete = signUp.account.isSignUpComplete
            if (wasComplete) signUp.signUpCompleted()
        }
    }

    ColumnLayout {
        id: form
        objectName: "signUpFormStep"
        visible: !signUp.account.needsConfirmation
        anchors.fill: parent; anchors.margins: 28
        spacing: 18
        AuthHeader { Layout.alignment: Qt.AlignHCenter; title: signUp.texts.title; subtitle: signUp.texts.subtitle }
        Flickable {
            id: fieldsArea
            objectName: "signUpFields"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(fields.implicitHeight, 320)
            contentWidth: width; contentHeight: fields.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: fields.implicitHeight > 320 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            ColumnLayout {
                id: fields
                width: fieldsArea.width
                spacing: 12
                AuthField {
                    objectName: "displayName"
                    label: signUp.texts.nameLabel; systemImage: "person"; placeholder: signUp.texts.namePlaceholder
                    value: signUp.account.displayName; enabled: !signUp.busy
                    onEdited: text => signUp.account.displayName = text
                    onAccepted: signUpEmail.input.forceActiveFocus()
                }
                AuthField {
                    id: signUpEmail
                    objectName: "signUpEmail"
                    label: signUp.texts.emailLabel; systemImage: "envelope"; placeholder: signUp.texts.emailPlaceholder
                    value: signUp.account.signUpEmail; enabled: !signUp.busy
                    onEdited: text => signUp.account.signUpEmail = text
                    onAccepted: signUpPassword.input.forceActiveFocus()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    AuthField {
                        id: signUpPassword
                        objectName: "signUpPassword"
                        label: signUp.texts.passwordLabel; systemImage: "lock"; placeholder: signUp.texts.passwordPlaceholder; secure: true
                        value: signUp.account.signUpPassword; enabled: !signUp.busy
                        onEdited: text => signUp.account.signUpPassword = text
                        onAccepted: confirmPassword.input.forceActiveFocus()
                    }
                    PasswordRequirementsChecklist { account: signUp.account; objectName: "signUpChecklist"; visible: signUp.account.signUpPassword !== ""; password: signUp.account.signUpPassword }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    AuthField {
                        id: confirmPassword
                        objectName: "confirmPassword"
                        label: signUp.texts.confirmPasswordLabel; systemImage: "lock.shield"; placeholder: signUp.texts.confirmPasswordPlaceholder; secure: true
                        value: signUp.account.confirmPassword; enabled: !signUp.busy
                        onEdited: text => signUp.account.confirmPassword = text
                        onAccepted: signUp.account.signUp()
                    }
                    PasswordMismatchHint { objectName: "signUpMismatch"; message: signUp.texts.passwordMismatch; visible: signUp.account.confirmPassword !== "" && !signUp.account.signUpPasswordsMatch }
                }
            }
        }
        AuthErrorBanner { objectName: "signUpError"; message: signUp.account.signUpError }
        AuthPrimaryButton {
            objectName: "createAccountButton"
            title: signUp.busy ? signUp.texts.creating : signUp.texts.createButton
            isLoading: signUp.busy; isEnabled: signUp.account.canSubmitSignUp
            onClicked: signUp.account.signUp()
        }
        AuthFooterLink {
            objectName: "toSignIn"
            Layout.alignment: Qt.AlignHCenter
            leading: signUp.texts.haveAccount; actionTitle: signUp.texts.signIn
            onClicked: signUp.navigateToLogin()
        }
    }

    ColumnLayout {
        id: confirmation
        objectName: "confirmationStep"
        visible: signUp.account.needsConfirmation
        anchors.fill: parent; anchors.margins: 28
        spacing: 20
        AuthHeader { Layout.alignment: Qt.AlignHCenter; icon: "envelope.badge.shield.half.filled"; title: signUp.texts.confirmTitle
                     subtitle: signUp.texts.confirmSubtitle; email: signUp.account.signUpEmail }
        AuthField {
            objectName: "confirmationCode"
            label: signUp.texts.codeLabel; systemImage: "number"; placeholder: signUp.texts.codePlaceholder
            value: signUp.account.confirmationCode; enabled: !signUp.busy
            onEdited: text => signUp.account.confirmationCode = text
            onAccepted: signUp.account.confirmSignUp()
        }
        AuthErrorBanner { objectName: "confirmationError"; message: signUp.account.signUpError }
        AuthPrimaryButton {
            objectName: "confirmAccountButton"
            title: signUp.busy ? signUp.texts.confirming : signUp.texts.confirmButton
            isLoading: signUp.busy; isEnabled: signUp.account.canConfirmSignUp
            onClicked: signUp.account.confirmSignUp()
        }
        AuthLinkButton { objectName: "resendCode"; Layout.alignment: Qt.AlignHCenter; title: signUp.texts.resendCode; isDisabled: signUp.busy
                         onClicked: signUp.account.resendConfirmationCode() }
    }
}

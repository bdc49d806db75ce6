import QtQuick
import QtQuick.Layouts
import Quarnel

// The sign-in screen with the forgotten-password flow: sign in, reset request, code entry and
// reset done, chosen from the form's flags. The screen owns only the layout, the focus, the
// "Forgot Password?" action and the timed return after a reset. The sign-in step is the
// window's usual first screen; each later step is a file of its own, named by file and made the
// first time it is shown, then kept, so that the first frame waits neither for their items and
// text sizes nor for their files' compiled code and types to be read.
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

    // A step after the sign-in, from `file`: made when it first becomes the step, kept from then on.
    component LaterStep: LayerOnDemand {
        required property string name
        readonly property bool current: signIn.step === name
        visible: current
        anchors.fill: undefined
        Layout.fillWidth: true
        needed: current
        initial: ({ account: signIn.account })
    }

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

        LaterStep { name: "resetRequest"; file: "PasswordResetRequestStep.qml" }
        LaterStep { name: "codeEntry"; file: "PasswordResetCodeStep.qml" }
        LaterStep { name: "resetDone"; file: "PasswordResetDoneStep.qml"; Layout.topMargin: 40; Layout.bottomMargin: 40 }
    }
}

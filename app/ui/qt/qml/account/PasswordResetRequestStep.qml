import QtQuick
import QtQuick.Layouts
import Quarnel

// The forgotten-password flow's first step: the address the code goes to.
ColumnLayout {
    id: step
    required property AccountFormsModel account
    readonly property var texts: step.account.signInTexts
    readonly property bool busy: step.account.loginLoading
    objectName: "resetRequestStep"
    spacing: 18
    AuthHeader { Layout.alignment: Qt.AlignHCenter; title: step.texts.resetTitle; subtitle: step.texts.resetSubtitle }
    AuthField {
        objectName: "resetEmail"
        label: step.texts.emailLabel; systemImage: "envelope"; placeholder: step.texts.emailPlaceholder
        value: step.account.loginEmail; enabled: !step.busy
        onEdited: text => step.account.loginEmail = text
        onAccepted: step.account.startPasswordReset()
    }
    AuthErrorBanner { objectName: "resetRequestError"; message: step.account.loginError }
    AuthPrimaryButton {
        objectName: "sendResetCode"
        title: step.busy ? step.texts.sendingCode : step.texts.sendCodeButton
        isLoading: step.busy; isEnabled: step.account.canRequestReset
        onClicked: step.account.startPasswordReset()
    }
    AuthLinkButton { objectName: "backFromRequest"; Layout.alignment: Qt.AlignHCenter; title: step.texts.backToSignIn
                     onClicked: step.account.resetForgotPasswordState() }
}

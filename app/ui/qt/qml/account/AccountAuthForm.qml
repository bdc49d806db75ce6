import QtQuick
import Quarnel

// The signed-out window's account panel: the sign-in screen or the sign-up screen, on glass,
// fading between them.
GlassPanel {
    id: form
    required property AccountFormsModel account
    objectName: "accountAuthForm"
    cornerRadius: 16
    tint: Theme.glassTint
    readonly property Item current: form.account.screen === "signUp" && signUpScreen.item ? signUpScreen : signInScreen
    // The panel eases to the size of the screen it shows, its width as its height (the sign-up
    // screen is the wider one).
    implicitWidth: current.implicitWidth
    implicitHeight: current.implicitHeight
    Behavior on implicitWidth { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.layoutMs; easing.type: Easing.InOutQuad } }
    Behavior on implicitHeight { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.layoutMs; easing.type: Easing.InOutQuad } }

    SignInScreen {
        account: form.account
        id: signInScreen
        anchors.top: parent.top; anchors.horizontalCenter: parent.horizontalCenter
        width: implicitWidth; height: implicitHeight
        visible: opacity > 0
        opacity: form.account.screen === "signUp" ? 0 : 1
        // The screen fading out takes no clicks meant for the one fading in.
        enabled: form.account.screen !== "signUp"
        Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.layoutMs; easing.type: Easing.InOutQuad } }
        onLoginSucceeded: form.account.loginSucceeded()
        onNavigateToSignUp: form.account.showSignUp()
    }
    // The sign-up screen needs Qt Quick Controls (its fields' scroll bar), which the sign-in,
    // often the window's first screen, draws without: it is named by file and made the first
    // time it is asked for, then kept. The fades are the host's, so the first one runs too.
    LayerOnDemand {
        id: signUpScreen
        anchors.fill: undefined
        anchors.top: parent.top; anchors.horizontalCenter: parent.horizontalCenter
        width: implicitWidth; height: implicitHeight
        visible: opacity > 0
        opacity: form.account.screen === "signUp" ? 1 : 0
        enabled: form.account.screen === "signUp"
        Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.layoutMs; easing.type: Easing.InOutQuad } }
        needed: enabled
        file: "SignUpScreen.qml"
        initial: ({ account: form.account })
        onLoaded: {
            item.signUpCompleted.connect(() => form.account.signUpCompleted())
            item.navigateToLogin.connect(() => form.account.showLogin())
        }
    }
}

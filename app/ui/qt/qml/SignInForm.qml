import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sign-in form of a signed-out window: address, password, and the account's answer.
GlassPanel {
    id: form
    objectName: "signInForm"
    implicitWidth: 360; implicitHeight: column.implicitHeight + 48
    cornerRadius: 16
    tint: Qt.rgba(0, 0, 0, 0.3)
    function submit() { projectScreen.signIn(email.text, password.text) }
    // A hidden field keeps its focus and its cursor keeps blinking, which redraws the whole
    // window twice a second on the landing behind it. Once hidden (signed in) the form also
    // forgets what was typed, so signing out comes back to an empty form.
    onVisibleChanged: if (!visible) { email.focus = false; password.focus = false; email.text = ""; password.text = "" }
    ColumnLayout {
        id: column
        anchors.fill: parent; anchors.margins: 24
        spacing: 12
        Text { text: "Sign in"; color: "white"; font.pixelSize: 20; font.weight: Font.DemiBold }
        InputField { id: email; objectName: "email"; Layout.fillWidth: true; placeholderText: "Email"
                    enabled: !projectScreen.signingIn; onAccepted: password.forceActiveFocus() }
        InputField { id: password; objectName: "password"; Layout.fillWidth: true; placeholderText: "Password"
                    echoMode: TextInput.Password; enabled: !projectScreen.signingIn; onAccepted: form.submit() }
        Text { objectName: "signInFailure"; visible: text !== ""; text: projectScreen.signInFailure
               color: Qt.rgba(1, 0.42, 0.4, 1); wrapMode: Text.Wrap; Layout.fillWidth: true; font.pixelSize: 12 }
        Button { objectName: "signInButton"; text: projectScreen.signingIn ? "Signing in..." : "Sign in"; Layout.fillWidth: true
                 enabled: !projectScreen.signingIn && email.text.trim() !== "" && password.text !== ""
                 onClicked: form.submit() }
    }
}

import QtQuick
import QtQuick.Layouts
import Quarnel

// The forgotten-password flow's end: the new password is set, and the sign-in comes back by itself.
ColumnLayout {
    id: step
    required property AccountFormsModel account
    readonly property var texts: step.account.signInTexts
    objectName: "resetDoneStep"
    spacing: 20
    Symbol { Layout.alignment: Qt.AlignHCenter; name: "checkmark.circle.fill"; size: 60; color: Theme.green }
    Text { objectName: "resetDoneTitle"; Layout.alignment: Qt.AlignHCenter; text: step.texts.resetDoneTitle; color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold }
    Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap
           text: step.texts.resetDoneMessage
           color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
    AccentSpinner { Layout.alignment: Qt.AlignHCenter; visible: step.account.loginStep === "resetDone"; scale: 0.8 }
}

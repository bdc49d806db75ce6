import QtQuick
import QtQuick.Controls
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
    // The desktop's own indeterminate spinner, not the accent one, at four fifths of its size.
    BusyIndicator {
        objectName: "resetDoneSpinner"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: Theme.systemSpinnerSize; implicitHeight: Theme.systemSpinnerSize
        padding: 0
        scale: 0.8
        // The toolkit styles draw it in the text role (Fusion) or the dark one (Basic).
        palette.text: Theme.secondaryLabel; palette.dark: Theme.secondaryLabel
        running: step.account.loginStep === "resetDone"
    }
}

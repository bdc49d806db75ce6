import QtQuick
import Quarnel

// One of the editor screen's alerts over a scrim that swallows the pointer: a card with a
// title, a message and its buttons at the trailing end. The title's and the message's object
// names are given, so each alert keeps the names its tests look for.
Rectangle {
    id: alert
    property string title
    property string message
    property string titleName: "alertTitle"
    property string messageName: "alertMessage"
    // The buttons, left to right.
    default property alias buttons: buttonRow.data
    readonly property var looks: EditorLooks.editor
    anchors.fill: parent
    color: looks.alertScrim
    z: 600
    MouseArea { anchors.fill: parent }
    // As a desktop alert does: Return or Enter presses the default button, Escape the one that
    // cancels; an alert without one of them leaves that key alone.
    property Item defaultButton: null
    property Item cancelButton: null
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: alert.visible && alert.defaultButton !== null && alert.defaultButton.visible && alert.defaultButton.enabled
        onActivated: alert.defaultButton.clicked()
    }
    Shortcut {
        sequence: "Escape"
        enabled: alert.visible && alert.cancelButton !== null && alert.cancelButton.visible && alert.cancelButton.enabled
        onActivated: alert.cancelButton.clicked()
    }
    Rectangle {
        objectName: "alertCard"
        anchors.centerIn: parent
        width: looks.alertWidth; height: content.implicitHeight + 2 * looks.alertPadding
        radius: looks.alertRadius; color: looks.alertFill; border.color: looks.alertStroke
        Column {
            id: content
            x: looks.alertPadding; y: looks.alertPadding; width: parent.width - 2 * looks.alertPadding
            spacing: looks.alertSpacing
            Text { objectName: alert.titleName; width: parent.width; color: Theme.label; font.pixelSize: looks.alertTitleSize
                   font.weight: Font.DemiBold; wrapMode: Text.Wrap; text: alert.title }
            Text { objectName: alert.messageName; width: parent.width; wrapMode: Text.Wrap; color: looks.alertMessageColour
                   font.pixelSize: looks.alertMessageSize; text: alert.message }
            Row { id: buttonRow; anchors.right: parent.right; spacing: looks.alertButtonSpacing }
        }
    }
}

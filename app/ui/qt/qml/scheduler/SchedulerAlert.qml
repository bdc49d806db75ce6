import QtQuick
import Quarnel

// A small alert over the scheduler: a title, a message and one or two buttons. A click beside
// the card, or Escape, dismisses it like its cancel button; Return presses the other.
Item {
    id: alert
    property string title
    property string message
    property string cancelTitle
    property string confirmTitle
    property bool destructive: false
    required property var looks
    signal cancelled()
    signal confirmed()
    z: 20
    // As a desktop alert does: Return or Enter confirms, Escape cancels.
    Shortcut { sequences: ["Return", "Enter"]; enabled: alert.visible; onActivated: alert.confirmed() }
    Shortcut { sequence: "Escape"; enabled: alert.visible; onActivated: alert.cancelled() }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea { anchors.fill: parent; onClicked: alert.cancelled() }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 300
        height: column.implicitHeight + 32
        radius: 12
        color: Theme.alertPanelFill
        border.color: Theme.separator
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 16; y: 16
            width: parent.width - 32
            spacing: 12
            Text { width: parent.width; text: alert.title; color: Theme.label; font.pixelSize: Theme.emphasisSize; font.weight: Font.DemiBold; horizontalAlignment: Text.AlignHCenter }
            Text { width: parent.width; text: alert.message; color: alert.looks.secondary; font.pixelSize: Theme.detailSize; wrapMode: Text.WordWrap; horizontalAlignment: Text.AlignHCenter }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.defaultSpacing
                Rectangle {
                    objectName: alert.objectName + "Cancel"
                    visible: alert.cancelTitle !== ""
                    width: 120; height: 28; radius: 6
                    color: Theme.separator
                    Text { anchors.centerIn: parent; text: alert.cancelTitle; color: Theme.label; font.pixelSize: Theme.bodySize }
                    MouseArea { anchors.fill: parent; onClicked: alert.cancelled() }
                }
                Rectangle {
                    objectName: alert.objectName + "Confirm"
                    width: 120; height: 28; radius: 6
                    color: alert.destructive ? alert.looks.red : alert.looks.accent
                    Text { anchors.centerIn: parent; text: alert.confirmTitle; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                    MouseArea { anchors.fill: parent; onClicked: alert.confirmed() }
                }
            }
        }
    }
}

import QtQuick
import Quarnel

// The alert before run data is deleted: its title, the message, a cancel button and the
// destructive confirm, all in the words of the view that shows it. It covers its parent and
// takes every click while shown.
Rectangle {
    id: alert
    objectName: "resetConfirmation"
    property string message
    required property string title
    required property string confirmTitle
    required property string cancelTitle
    signal cancelled()
    signal confirmed()
    anchors.fill: parent
    radius: 16
    color: Theme.backdrop
    MouseArea { anchors.fill: parent }
    Rectangle {
        anchors.centerIn: parent
        width: 320
        height: body.implicitHeight + 32
        radius: 12
        color: Theme.dialogFill
        Column {
            id: body
            x: 16; y: 16; width: parent.width - 32
            spacing: 12
            Text { width: parent.width; text: alert.title; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight; horizontalAlignment: Text.AlignHCenter }
            Text { width: parent.width; text: alert.message; color: Theme.label; font.pixelSize: Theme.detailSize; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Rectangle {
                    objectName: "resetCancel"
                    width: 120; height: 30; radius: 6; color: Theme.edge
                    Text { anchors.centerIn: parent; text: alert.cancelTitle; color: Theme.label; font.pixelSize: Theme.bodySize }
                    MouseArea { anchors.fill: parent; onClicked: alert.cancelled() }
                }
                Rectangle {
                    objectName: "resetConfirm"
                    width: 120; height: 30; radius: 6; color: Theme.at(Theme.destructive, 0.85)
                    Text { anchors.centerIn: parent; text: alert.confirmTitle; color: Theme.label; font.pixelSize: Theme.bodySize; font.bold: true }
                    MouseArea { anchors.fill: parent; onClicked: alert.confirmed() }
                }
            }
        }
    }
}

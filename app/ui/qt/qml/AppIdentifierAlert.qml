import QtQuick
import QtQuick.Controls

// Asked before a run when nothing tells which app the steps drive: a field for an app name or
// bundle identifier, "Save & Continue" (Return presses it) and "Skip" (Escape, or a click
// beside the card). Either button lets the waiting run go on.
ModalScaffold {
    id: alert
    objectName: "appIdentifierAlert"
    sizing: "focused"
    cornerRadius: 16
    glassTint: Qt.rgba(0, 0, 0, 0.3)
    readonly property var prompt: devicePreview.appIdentifierPrompt
    readonly property color accent: components.looks.accent
    onDismissed: devicePreview.skipAppIdentifier()

    Item {
        implicitWidth: 420
        implicitHeight: column.implicitHeight + 48

        Column {
            id: column
            x: 24; y: 24
            width: 420 - 48
            spacing: 14
            Text {
                objectName: "appIdentifierTitle"
                text: alert.prompt.title ?? ""
                color: "white"; font.pixelSize: 17; font.weight: Font.DemiBold
            }
            Text {
                objectName: "appIdentifierMessage"
                width: parent.width
                text: alert.prompt.message ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Qt.rgba(1, 1, 1, 0.8); font.pixelSize: 13
            }
            TextField {
                id: field
                objectName: "appIdentifierField"
                width: parent.width
                placeholderText: alert.prompt.placeholder ?? ""
                color: "white"
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
                font.pixelSize: 13
                background: Rectangle { radius: 6; color: Qt.rgba(1, 1, 1, 0.08); border.color: Qt.rgba(1, 1, 1, 0.2) }
                Component.onCompleted: forceActiveFocus()
                Keys.onReturnPressed: devicePreview.submitAppIdentifier(text)
                Keys.onEnterPressed: devicePreview.submitAppIdentifier(text)
                Keys.onEscapePressed: devicePreview.skipAppIdentifier()
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                Rectangle {
                    objectName: "appIdentifierSkip"
                    implicitWidth: skipText.implicitWidth + 32
                    implicitHeight: skipText.implicitHeight + 16
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.1)
                    Text { id: skipText; anchors.centerIn: parent; text: alert.prompt.skip ?? ""; color: "white"; font.pixelSize: 13 }
                    MouseArea { anchors.fill: parent; onClicked: devicePreview.skipAppIdentifier() }
                }
                Rectangle {
                    objectName: "appIdentifierSave"
                    implicitWidth: saveText.implicitWidth + 32
                    implicitHeight: saveText.implicitHeight + 16
                    radius: 8
                    color: alert.accent
                    Text { id: saveText; anchors.centerIn: parent; text: alert.prompt.save ?? ""; color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold }
                    MouseArea { anchors.fill: parent; onClicked: devicePreview.submitAppIdentifier(field.text) }
                }
            }
        }
    }
}

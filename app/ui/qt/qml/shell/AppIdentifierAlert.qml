import QtQuick
import QtQuick.Controls
import Quarnel

// Asked before a run when nothing tells which app the steps drive: a field for an app name or
// bundle identifier, "Save & Continue" (Return presses it) and "Skip" (Escape, or a click
// beside the card). Either button lets the waiting run go on.
ModalScaffold {
    id: alert
    objectName: "appIdentifierAlert"
    sizing: "focused"
    cornerRadius: 16
    glassTint: Theme.glassTint
    // The device preview that asks and takes the answer.
    required property DevicePreviewModel preview
    // Its host hands it the last prompt it was shown with while it leaves.
    property var prompt: preview.appIdentifierPrompt
    readonly property color accent: ComponentLooks.accent
    onDismissed: alert.preview.skipAppIdentifier()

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
                color: Theme.label; font.pixelSize: Theme.sheetTitleSize; font.weight: Font.DemiBold
            }
            Text {
                objectName: "appIdentifierMessage"
                width: parent.width
                text: alert.prompt.message ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.controlLabel; font.pixelSize: Theme.bodySize
            }
            TextField {
                id: field
                objectName: "appIdentifierField"
                width: parent.width
                placeholderText: alert.prompt.placeholder ?? ""
                color: Theme.label
                placeholderTextColor: Theme.quaternaryLabel
                font.pixelSize: Theme.bodySize
                background: Rectangle { radius: 6; color: Theme.fill; border.color: Theme.strongEdge }
                Component.onCompleted: forceActiveFocus()
                Keys.onReturnPressed: alert.preview.submitAppIdentifier(text)
                Keys.onEnterPressed: alert.preview.submitAppIdentifier(text)
                Keys.onEscapePressed: alert.preview.skipAppIdentifier()
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                Rectangle {
                    objectName: "appIdentifierSkip"
                    implicitWidth: skipText.implicitWidth + 32
                    implicitHeight: skipText.implicitHeight + 16
                    radius: 8
                    color: Theme.separator
                    Text { id: skipText; anchors.centerIn: parent; text: alert.prompt.skip ?? ""; color: Theme.label; font.pixelSize: Theme.bodySize }
                    MouseArea { anchors.fill: parent; onClicked: alert.preview.skipAppIdentifier() }
                }
                Rectangle {
                    objectName: "appIdentifierSave"
                    implicitWidth: saveText.implicitWidth + 32
                    implicitHeight: saveText.implicitHeight + 16
                    radius: 8
                    color: alert.accent
                    Text { id: saveText; anchors.centerIn: parent; text: alert.prompt.save ?? ""; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                    MouseArea { anchors.fill: parent; onClicked: alert.preview.submitAppIdentifier(field.text) }
                }
            }
        }
    }
}

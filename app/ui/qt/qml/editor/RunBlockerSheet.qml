import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// Why a run was refused, or why authoring cannot start: the reason's symbol, title and message,
// a close button and "OK" (Return presses it). Both buttons only ask the presenter to clear
// the reason. `source` names the presenter: the editor's run check, or the authoring session.
ModalScaffold {
    id: blocker
    objectName: "runBlockerSheet"
    sizing: "focused"
    cornerRadius: 16
    glassTint: Theme.glassTint
    property string source: "editor"
    // The presenter `source` names; the other one is not read.
    property EditorSheetsModel editorSheets: null
    property QtObject authoring: null
    // Its host hands it the last reason it was shown with while it leaves.
    property var reason: source === "authoring" ? blocker.authoring.actionableFailure : blocker.editorSheets.runBlocker
    readonly property var texts: source === "authoring" ? blocker.authoring.blockerTexts : blocker.editorSheets.texts.runBlocker
    readonly property color accent: ComponentLooks.accent
    function dismissReason() {
        if (source === "authoring") blocker.authoring.dismissActionableFailure()
        else blocker.editorSheets.dismissRunBlocker()
    }
    onDismissed: dismissReason()

    Item {
        implicitWidth: 460
        implicitHeight: column.implicitHeight + 48
        focus: true
        Keys.onReturnPressed: blocker.dismissReason()
        Keys.onEnterPressed: blocker.dismissReason()
        Component.onCompleted: forceActiveFocus()

        ColumnLayout {
            id: column
            x: 24; y: 24
            width: 460 - 48
            spacing: 18
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                // The symbol padded 10 on the accent's faint fill, a plain square behind it.
                Rectangle {
                    objectName: "blockerIconTile"
                    implicitWidth: icon.implicitWidth + 20
                    implicitHeight: icon.implicitHeight + 20
                    color: Qt.rgba(blocker.accent.r, blocker.accent.g, blocker.accent.b, 0.15)
                    Symbol { id: icon; objectName: "blockerIcon"; anchors.centerIn: parent; name: blocker.reason.iconName ?? ""; size: 22; font.weight: Font.DemiBold; color: blocker.accent }
                }
                ColumnLayout {
                    spacing: 2
                    Text { objectName: "blockerTitle"; text: blocker.reason.title ?? ""; color: Theme.label; font.pixelSize: Theme.alertTitleSize; font.weight: Font.DemiBold }
                }
                Item { Layout.fillWidth: true }
                Symbol {
                    objectName: "blockerClose"
                    name: "xmark.circle.fill"; size: 18; color: Theme.secondaryLabel
                    HelpTip { visible: closeArea.containsMouse; text: blocker.texts.close }
                    MouseArea { id: closeArea; anchors.fill: parent; hoverEnabled: true; onClicked: blocker.dismissReason() }
                }
            }
            Text {
                objectName: "blockerMessage"
                Layout.fillWidth: true
                text: blocker.reason.message ?? ""
                textFormat: Text.PlainText
                color: Theme.prominentLabel
                font.pixelSize: Theme.bodySize
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                ContinuousRectangle {
                    objectName: "blockerOk"
                    implicitWidth: okText.implicitWidth + 36
                    implicitHeight: okText.implicitHeight + 18
                    radius: 8
                    color: blocker.accent
                    Text { id: okText; anchors.centerIn: parent; text: blocker.texts.ok; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                    MouseArea { anchors.fill: parent; onClicked: blocker.dismissReason() }
                }
            }
        }
    }
}

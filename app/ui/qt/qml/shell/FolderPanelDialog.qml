import QtQuick
import Quarnel

// The folder picker's panel over the window: the request's title and message, the folder
// shown with a way up, its subfolders (a click goes in), a new folder when the request allows
// one, and Cancel beside the request's prompt, which chooses the folder shown.
ModalScaffold {
    id: dialog
    property var panel: null
    readonly property var folderLooks: ComponentLooks.folderPanel
    presented: panel !== null && panel.presented
    // Kept while it leaves, zooming back and fading out.
    visible: present
    sizing: "focused"
    // Under the update and outage blockers, which come later in the window.
    z: 0
    cornerRadius: folderLooks.cornerRadius
    onDismissed: panel.cancel()

    Item {
        objectName: "folderPanel"
        implicitWidth: dialog.folderLooks.width
        implicitHeight: dialog.folderLooks.height
        Keys.onEscapePressed: dialog.panel.cancel()

        Column {
            x: dialog.folderLooks.padding; y: dialog.folderLooks.padding
            width: parent.width - 2 * dialog.folderLooks.padding
            spacing: dialog.folderLooks.spacing

            Text { text: dialog.panel ? dialog.panel.title : ""; color: Theme.label; font.pixelSize: Theme.sheetTitleSize; font.weight: Font.DemiBold }
            Text {
                width: parent.width; wrapMode: Text.WordWrap
                visible: text !== ""
                text: dialog.panel ? dialog.panel.message : ""
                color: Theme.at(Theme.label, 0.7); font.pixelSize: Theme.detailSize
            }
            Row {
                spacing: Theme.defaultSpacing
                width: parent.width
                Rectangle {
                    objectName: "folderUp"
                    width: 28; height: 28; radius: dialog.folderLooks.rowCornerRadius
                    color: upArea.containsMouse ? dialog.folderLooks.hover : "transparent"
                    opacity: dialog.panel && dialog.panel.canGoUp ? 1 : 0.35
                    Symbol { anchors.centerIn: parent; name: dialog.folderLooks.upSymbol; size: 14; color: Theme.label }
                    MouseArea { id: upArea; anchors.fill: parent; hoverEnabled: true; onClicked: dialog.panel.up() }
                }
                Text {
                    objectName: "folderPath"
                    width: parent.width - 36; anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideMiddle
                    text: dialog.panel ? dialog.panel.path : ""
                    color: Theme.prominentLabel; font.pixelSize: Theme.bodySize
                }
            }
            Rectangle {
                width: parent.width
                height: dialog.folderLooks.height - 2 * dialog.folderLooks.padding - 236
                radius: dialog.folderLooks.listCornerRadius
                color: dialog.folderLooks.listFill
                clip: true
                ListView {
                    id: folderList
                    objectName: "folderList"
                    anchors.fill: parent; anchors.margins: 4
                    model: dialog.panel ? dialog.panel.folders : []
                    delegate: Rectangle {
                        objectName: "folderRow"
                        required property string modelData
                        width: folderList.width; height: dialog.folderLooks.rowHeight
                        radius: dialog.folderLooks.rowCornerRadius
                        color: rowArea.containsMouse ? dialog.folderLooks.hover : "transparent"
                        Row {
                            x: 10; anchors.verticalCenter: parent.verticalCenter; spacing: Theme.defaultSpacing
                            Symbol { name: dialog.folderLooks.folderSymbol; size: 15; color: ComponentLooks.accent; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: modelData; color: Theme.label; font.pixelSize: Theme.bodySize; anchors.verticalCenter: parent.verticalCenter }
                        }
                        MouseArea { id: rowArea; anchors.fill: parent; hoverEnabled: true; onClicked: dialog.panel.open(modelData) }
                    }
                }
            }
            Row {
                visible: dialog.panel !== null && dialog.panel.canCreateDirectories
                spacing: Theme.defaultSpacing
                InputField { id: newName; objectName: "newFolderName"; width: 260; placeholderText: dialog.folderLooks.newFolderPlaceholder }
                AckButton {
                    objectName: "newFolderButton"
                    anchors.verticalCenter: parent.verticalCenter
                    label: dialog.folderLooks.newFolderTitle; icon: "folder"
                    onActivated: { dialog.panel.createFolder(newName.text); if (dialog.panel.failure === "") newName.text = "" }
                }
            }
            Text {
                objectName: "folderFailure"
                visible: text !== ""
                width: parent.width; wrapMode: Text.WordWrap
                text: dialog.panel ? dialog.panel.failure : ""
                color: ComponentLooks.widgets.failureText; font.pixelSize: Theme.detailSize
            }
        }
        Row {
            anchors.right: parent.right; anchors.bottom: parent.bottom
            anchors.margins: dialog.folderLooks.padding
            spacing: Theme.defaultSpacing
            AckButton { objectName: "folderCancel"; label: dialog.folderLooks.cancelTitle; icon: "xmark"; onActivated: dialog.panel.cancel() }
            Rectangle {
                objectName: "folderChoose"
                width: chooseText.implicitWidth + 28; height: 30; radius: 6
                color: ComponentLooks.accent
                Text { id: chooseText; anchors.centerIn: parent; text: dialog.panel ? dialog.panel.prompt : ""; color: Theme.black; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                MouseArea { anchors.fill: parent; onClicked: dialog.panel.accept() }
            }
        }
    }
}

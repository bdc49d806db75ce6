import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The open-project dialog: a menu of the projects, "Choose..." first; Open only with one chosen.
GlassPanel {
    id: popover
    required property ProjectScreenModel projectScreen
    objectName: "openProjectPopover"
    readonly property var looks: popover.projectScreen.looks
    // The 300 × 200 frame of the content, the default margin around it, then the panel.
    width: looks.openWidth + 2 * looks.openMargin; height: looks.openHeight + 2 * looks.openMargin
    cornerRadius: looks.openRadius
    tint: looks.openTint
    // As a desktop sheet does: Return or Enter opens the chosen project, Escape cancels.
    Shortcut {
        objectName: "openDefaultKey"
        sequences: ["Return", "Enter"]
        enabled: popover.visible && popover.projectScreen.openProjectSelection !== ""
        onActivated: popover.projectScreen.openSelectedProject()
    }
    Shortcut { sequence: "Escape"; enabled: popover.visible; onActivated: popover.projectScreen.cancelOpenProjectDialog() }
    // The fixed frame; the rows stand together as one stack in its middle.
    Item {
        objectName: "openProjectContent"
        x: looks.openMargin; y: looks.openMargin
        width: looks.openWidth; height: looks.openHeight
        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width
            spacing: looks.openRowSpacing
            Text { objectName: "openTitle"; text: looks.openTitle; color: Theme.label; font.pixelSize: Theme.largeTitleSize; font.weight: Theme.largeTitleWeight }
            RowLayout {
                objectName: "openPickerRow"
                z: 2  // the open menu lies over the buttons
                spacing: Theme.defaultSpacing
                Text { text: looks.openPrompt; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
                // The menu: the chosen entry, and the entries below it while open.
                Rectangle {
                    id: menu
                    objectName: "projectMenu"
                    property bool open: false
                    Layout.fillWidth: true
                    implicitHeight: 26
                    radius: 6
                    color: Theme.fill; border.color: Theme.selectedFill
                    z: 2
                    function titleOf(selection) {
                        const entries = popover.projectScreen.openProjectEntries
                        for (let i = 0; i < entries.length; ++i) if (entries[i].selection === selection) return entries[i].title
                        return entries.length > 0 ? entries[0].title : ""
                    }
                    Text { x: 8; anchors.verticalCenter: parent.verticalCenter; width: parent.width - 30; elide: Text.ElideRight
                           text: menu.titleOf(popover.projectScreen.openProjectSelection); color: Theme.label; font.pixelSize: Theme.bodySize }
                    Symbol { anchors.right: parent.right; anchors.rightMargin: 6; anchors.verticalCenter: parent.verticalCenter
                             name: "chevron.down"; size: 14; color: Theme.tertiaryLabel }
                    MouseArea { anchors.fill: parent; onClicked: menu.open = !menu.open }
                    Rectangle {
                        objectName: "projectMenuEntries"
                        visible: menu.open
                        y: parent.height + 2; width: parent.width
                        height: entryColumn.implicitHeight + 8
                        radius: 6
                        color: Theme.popoverFill; border.color: Theme.selectedFill
                        Column {
                            id: entryColumn
                            x: 4; y: 4; width: parent.width - 8
                            Repeater {
                                model: popover.projectScreen.openProjectEntries
                                delegate: Rectangle {
                                    required property var modelData
                                    objectName: "projectEntry-" + modelData.title
                                    width: entryColumn.width; height: 24; radius: 4
                                    color: entryArea.containsMouse ? Theme.at(Theme.accent, 0.25) : "transparent"
                                    Text { x: 6; anchors.verticalCenter: parent.verticalCenter; text: modelData.title; color: Theme.label; font.pixelSize: Theme.bodySize }
                                    MouseArea { id: entryArea; anchors.fill: parent; hoverEnabled: true
                                                onClicked: { popover.projectScreen.selectProject(modelData.selection); menu.open = false } }
                                }
                            }
                        }
                    }
                }
            }
            RowLayout {
                objectName: "openButtonRow"
                SheetButton { objectName: "openCancel"; text: looks.openCancel; onClicked: popover.projectScreen.cancelOpenProjectDialog() }
                Item { Layout.fillWidth: true }
                SheetButton { objectName: "openButton"; text: looks.openButton; prominent: true
                         enabled: popover.projectScreen.openProjectSelection !== ""; onClicked: popover.projectScreen.openSelectedProject() }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// One project of the manage-backups list: icon, name and status line, its count button that
// opens the project's own backup list, and Backup or Restore; each backup line restores or
// deletes that backup.
ColumnLayout {
    id: projectRow
    required property CloudBackupsModel cloudBackups
    readonly property var texts: projectRow.cloudBackups.texts
    required property var row
    readonly property var statusColors: ({ "blue": Theme.blue, "red": Theme.red, "orange": Theme.orange,
                                           "green": Theme.green, "secondary": Theme.secondaryLabel })
    objectName: "projectRow-" + row.name
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.topMargin: 12; Layout.bottomMargin: 12
        spacing: 12
        Item {
            implicitWidth: 24; implicitHeight: icon.implicitHeight
            Symbol { id: icon; objectName: "projectIcon"; anchors.centerIn: parent; name: projectRow.row.iconSymbol; size: Theme.title3Size
                     color: projectRow.row.isCloudOnly ? Theme.orange : Theme.blue }
        }
        ColumnLayout {
            spacing: 2
            Text { text: projectRow.row.name; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
            Text { objectName: "rowStatus"; text: projectRow.row.statusText; font.pixelSize: Theme.bodySize
                   color: projectRow.statusColors[projectRow.row.statusColor] }
        }
        Item { Layout.fillWidth: true }
        ContinuousRectangle {
            objectName: "countButton"
            visible: projectRow.row.showsCountButton
            implicitWidth: countRow.implicitWidth + 20; implicitHeight: countRow.implicitHeight + 10
            radius: height / 2; color: Theme.at(Theme.highlight, 0.3)
            Row { id: countRow; anchors.centerIn: parent; spacing: 4
                  Text { text: String(projectRow.row.backupCount); color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                  Symbol { objectName: "countChevron"; name: projectRow.row.isExpanded ? "chevron.down" : "chevron.right"; size: Theme.bodySize; color: Theme.label
                           anchors.verticalCenter: parent.verticalCenter } }
            MouseArea { anchors.fill: parent; onClicked: projectRow.row.toggleExpanded() }
        }
        // Backup and Restore: bordered buttons at the small control size whose labels keep their
        // own body-style text and padding (10 across, 5 down), so the label, taller than the
        // small control, sets the height.
        Rectangle {
            objectName: "backupButton"
            visible: projectRow.row.showsBackupButton
            enabled: projectRow.row.buttonsEnabled
            opacity: enabled ? 1 : 0.5
            implicitWidth: backupRow.implicitWidth + 20; implicitHeight: Math.max(Theme.smallControlHeight, backupRow.implicitHeight + 10)
            radius: 6; color: Theme.at(Theme.blue, 0.8)
            Row { id: backupRow; anchors.centerIn: parent; spacing: 4
                  Symbol { objectName: "backupSymbol"; name: "arrow.up.circle.fill"; size: Theme.bodySize; color: Theme.label; anchors.verticalCenter: parent.verticalCenter }
                  Text { text: projectRow.texts.backup; color: Theme.label; font.pixelSize: Theme.bodySize } }
            MouseArea { anchors.fill: parent; onClicked: projectRow.row.backUp() }
        }
        Rectangle {
            objectName: "restoreButton"
            visible: projectRow.row.showsRestoreButton
            enabled: projectRow.row.buttonsEnabled
            opacity: enabled ? 1 : 0.5
            implicitWidth: restoreRow.implicitWidth + 20; implicitHeight: Math.max(Theme.smallControlHeight, restoreRow.implicitHeight + 10)
            radius: 6; color: Theme.at(Theme.green, 0.8)
            Row { id: restoreRow; anchors.centerIn: parent; spacing: 4
                  Symbol { objectName: "restoreSymbol"; name: "arrow.down.circle.fill"; size: Theme.bodySize; color: Theme.label; anchors.verticalCenter: parent.verticalCenter }
                  Text { text: projectRow.texts.restore; color: Theme.label; font.pixelSize: Theme.bodySize } }
            MouseArea { anchors.fill: parent; onClicked: projectRow.row.restoreCloudProject() }
        }
        Rectangle {
            objectName: "syncDataOnly"
            visible: projectRow.row.showsSyncDataOnly
            implicitWidth: syncOnly.implicitWidth + 16; implicitHeight: syncOnly.implicitHeight + 8
            radius: height / 2; color: Theme.fill
            Text { id: syncOnly; anchors.centerIn: parent; text: projectRow.texts.syncDataOnly; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
        }
    }

    // The project's backups, loaded afresh at every expansion; the area opens and closes over
    // the quick ease-in-out, growing as it fades in.
    readonly property Presence expansion: Presence { shown: projectRow.row.showsBackupsArea }
    Rectangle {
        objectName: "backupsArea"
        visible: projectRow.expansion.present
        Layout.fillWidth: true
        implicitHeight: area.implicitHeight * projectRow.expansion.progress
        opacity: projectRow.expansion.progress
        clip: true
        color: Theme.shadow
        ColumnLayout {
            id: area
            width: parent.width
            spacing: 0
            // The platform's divider with white at 10 % behind it.
            Rectangle { Layout.fillWidth: true; implicitHeight: Theme.dividerThickness; color: Theme.at(Theme.label, 0.1)
                        PlatformDivider { objectName: "backupsDivider"; anchors.fill: parent } }
            RowLayout {
                objectName: "backupsLoading"
                visible: projectRow.row.isLoadingBackups
                spacing: Theme.defaultSpacing
                Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 12; Layout.bottomMargin: 12
                AccentSpinner { visible: parent.visible; size: 18; primaryColor: Theme.accent; secondaryColor: Theme.lightAccent }
                Text { text: projectRow.texts.loadingBackups; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
            }
            Text {
                objectName: "noBackups"
                visible: !projectRow.row.isLoadingBackups && projectRow.row.backups.length === 0
                Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 12; Layout.bottomMargin: 12
                text: projectRow.texts.noBackups; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize
            }
            Repeater {
                model: projectRow.row.isLoadingBackups ? [] : projectRow.row.backups
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    objectName: "backupLine-" + index
                    Layout.fillWidth: true
                    Layout.leftMargin: 52; Layout.rightMargin: 52; Layout.topMargin: 8; Layout.bottomMargin: 8
                    spacing: 12
                    Item { implicitWidth: 20; implicitHeight: zip.implicitHeight
                           Symbol { id: zip; objectName: "zipSymbol"; anchors.centerIn: parent; name: "doc.zipper"; size: Theme.bodySize; color: Theme.secondaryLabel } }
                    ColumnLayout {
                        spacing: 1
                        Text { objectName: "backupDate"; text: modelData.dateText; color: Theme.label; font.pixelSize: Theme.bodySize }
                        Text { text: modelData.sizeText; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
                    }
                    Item { Layout.fillWidth: true }
                    Symbol { objectName: "restoreLine"; name: "arrow.down.circle"; size: Theme.bodySize; color: Theme.blue
                             readonly property string help: projectRow.texts.restoreHelp
                             HelpTip { visible: restoreArea.containsMouse; text: parent.help; delay: 600 }
                             MouseArea { id: restoreArea; anchors.fill: parent; hoverEnabled: true; onClicked: projectRow.row.restoreBackup(index) } }
                    Symbol { objectName: "deleteLine"; name: "trash"; size: Theme.bodySize; color: Theme.destructive
                             readonly property string help: projectRow.texts.deleteHelp
                             HelpTip { visible: deleteArea.containsMouse; text: parent.help; delay: 600 }
                             MouseArea { id: deleteArea; anchors.fill: parent; hoverEnabled: true; onClicked: projectRow.row.deleteBackup(index) } }
                }
            }
        }
    }
}

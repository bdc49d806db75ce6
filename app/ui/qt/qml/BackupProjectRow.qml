import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One project of the manage-backups list: icon, name and status line, its count button that
// opens the project's own backup list, and Backup or Restore; each backup line restores or
// deletes that backup.
ColumnLayout {
    id: projectRow
    required property var row
    readonly property var statusColors: ({ "blue": "#0a84ff", "red": "#ff453a", "orange": "#ff9f0a",
                                           "green": "#30d158", "secondary": Qt.rgba(1, 1, 1, 0.6) })
    objectName: "projectRow-" + row.name
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.topMargin: 12; Layout.bottomMargin: 12
        spacing: 12
        Item {
            implicitWidth: 24; implicitHeight: icon.implicitHeight
            Symbol { id: icon; anchors.centerIn: parent; name: projectRow.row.iconSymbol; size: 20
                     color: projectRow.row.isCloudOnly ? "#ff9f0a" : "#0a84ff" }
        }
        ColumnLayout {
            spacing: 2
            Text { text: projectRow.row.name; color: "white"; font.pixelSize: 14; font.weight: Font.Medium }
            Text { objectName: "rowStatus"; text: projectRow.row.statusText; font.pixelSize: 14
                   color: projectRow.statusColors[projectRow.row.statusColor] }
        }
        Item { Layout.fillWidth: true }
        Rectangle {
            objectName: "countButton"
            visible: projectRow.row.showsCountButton
            implicitWidth: countRow.implicitWidth + 20; implicitHeight: countRow.implicitHeight + 10
            radius: height / 2; color: Qt.rgba(0.04, 0.52, 1, 0.3)
            Row { id: countRow; anchors.centerIn: parent; spacing: 4
                  Text { text: String(projectRow.row.backupCount); color: "white"; font.pixelSize: 14; font.weight: Font.Medium }
                  Symbol { name: projectRow.row.isExpanded ? "chevron.down" : "chevron.right"; size: 14; color: "white"
                           anchors.verticalCenter: parent.verticalCenter } }
            MouseArea { anchors.fill: parent; onClicked: projectRow.row.toggleExpanded() }
        }
        Rectangle {
            objectName: "backupButton"
            visible: projectRow.row.showsBackupButton
            enabled: projectRow.row.buttonsEnabled
            opacity: enabled ? 1 : 0.5
            implicitWidth: backupRow.implicitWidth + 20; implicitHeight: backupRow.implicitHeight + 10
            radius: 6; color: Qt.rgba(0.04, 0.52, 1, 0.8)
            Row { id: backupRow; anchors.centerIn: parent; spacing: 4
                  Symbol { name: "arrow.up.circle.fill"; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                  Text { text: "Backup"; color: "white"; font.pixelSize: 14 } }
            MouseArea { anchors.fill: parent; onClicked: projectRow.row.backUp() }
        }
        Rectangle {
            objectName: "restoreButton"
            visible: projectRow.row.showsRestoreButton
            enabled: projectRow.row.buttonsEnabled
            opacity: enabled ? 1 : 0.5
            implicitWidth: restoreRow.implicitWidth + 20; implicitHeight: restoreRow.implicitHeight + 10
            radius: 6; color: Qt.rgba(0.19, 0.82, 0.35, 0.8)
            Row { id: restoreRow; anchors.centerIn: parent; spacing: 4
                  Symbol { name: "arrow.down.circle.fill"; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                  Text { text: "Restore"; color: "white"; font.pixelSize: 14 } }
            MouseArea { anchors.fill: parent; onClicked: projectRow.row.restoreCloudProject() }
        }
        Rectangle {
            objectName: "syncDataOnly"
            visible: projectRow.row.showsSyncDataOnly
            implicitWidth: syncOnly.implicitWidth + 16; implicitHeight: syncOnly.implicitHeight + 8
            radius: height / 2; color: Qt.rgba(1, 1, 1, 0.08)
            Text { id: syncOnly; anchors.centerIn: parent; text: "Sync data only"; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 14 }
        }
    }

    // The project's backups, loaded afresh at every expansion.
    Rectangle {
        objectName: "backupsArea"
        visible: projectRow.row.showsBackupsArea
        Layout.fillWidth: true
        implicitHeight: area.implicitHeight
        color: Qt.rgba(0, 0, 0, 0.15)
        ColumnLayout {
            id: area
            width: parent.width
            spacing: 0
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.1) }
            RowLayout {
                visible: projectRow.row.isLoadingBackups
                Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 12; Layout.bottomMargin: 12
                AccentSpinner { visible: parent.visible; size: 18; primaryColor: Qt.rgba(0.133, 0.827, 0.933, 1); secondaryColor: Qt.rgba(0.404, 0.91, 0.976, 1) }
                Text { text: "Loading backups..."; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 14 }
            }
            Text {
                objectName: "noBackups"
                visible: !projectRow.row.isLoadingBackups && projectRow.row.backups.length === 0
                Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 12; Layout.bottomMargin: 12
                text: "No backups found"; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 14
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
                           Symbol { id: zip; anchors.centerIn: parent; name: "doc.zipper"; size: 14; color: Qt.rgba(1, 1, 1, 0.6) } }
                    ColumnLayout {
                        spacing: 1
                        Text { objectName: "backupDate"; text: modelData.dateText; color: "white"; font.pixelSize: 14 }
                        Text { text: modelData.sizeText; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 14 }
                    }
                    Item { Layout.fillWidth: true }
                    Symbol { objectName: "restoreLine"; name: "arrow.down.circle"; size: 16; color: "#0a84ff"
                             readonly property string help: "Restore this backup"
                             ToolTip.visible: restoreArea.containsMouse; ToolTip.text: help; ToolTip.delay: 600
                             MouseArea { id: restoreArea; anchors.fill: parent; hoverEnabled: true; onClicked: projectRow.row.restoreBackup(index) } }
                    Symbol { objectName: "deleteLine"; name: "trash"; size: 16; color: Qt.rgba(1, 0.27, 0.23, 0.8)
                             readonly property string help: "Delete this backup"
                             ToolTip.visible: deleteArea.containsMouse; ToolTip.text: help; ToolTip.delay: 600
                             MouseArea { id: deleteArea; anchors.fill: parent; hoverEnabled: true; onClicked: projectRow.row.deleteBackup(index) } }
                }
            }
        }
    }
}

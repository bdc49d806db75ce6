import QtQuick
import QtQuick.Layouts

// The account panel's "Cloud Backups" card: backup is on, how many projects the cloud holds
// and their backups in all, and the way into the manage-backups modal. It reloads the cloud's
// projects each time it comes on screen.
SectionCard {
    id: card
    objectName: "cloudBackupsCard"
    readonly property color cloudAccent: Qt.rgba(0.133, 0.827, 0.933, 1)
    signal manageBackups()
    title: "Cloud Backups"
    icon: BrandIconTile { systemName: "cloud.fill"; tint: card.cloudAccent }
    trailing: StatusBadge { text: "Enabled"; tint: card.cloudAccent }
    Component.onCompleted: cloudBackups.loadProjects()

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 8
        RowLayout {
            spacing: 16
            ColumnLayout {
                spacing: 2
                Text { objectName: "cloudProjectCount"; text: String(cloudBackups.projectCount); color: "white"; font.pixelSize: 22; font.weight: Font.DemiBold }
                Text { text: "Projects"; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 14 }
            }
            ColumnLayout {
                spacing: 2
                Text { objectName: "cloudBackupCount"; text: String(cloudBackups.backupCount); color: "white"; font.pixelSize: 22; font.weight: Font.DemiBold }
                Text { text: "Backups"; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 14 }
            }
        }
        Rectangle {
            objectName: "manageBackupsButton"
            Layout.alignment: Qt.AlignRight
            implicitWidth: manageRow.implicitWidth + 24; implicitHeight: manageRow.implicitHeight + 12
            radius: 6; color: Qt.rgba(1, 1, 1, 0.1)
            Row { id: manageRow; anchors.centerIn: parent; spacing: 4
                  Symbol { name: "gear"; size: 12; color: Qt.rgba(1, 1, 1, 0.8); anchors.verticalCenter: parent.verticalCenter }
                  Text { text: "Manage Backups"; color: Qt.rgba(1, 1, 1, 0.8); font.pixelSize: 14; font.weight: Font.Medium } }
            MouseArea { anchors.fill: parent; onClicked: card.manageBackups() }
        }
    }
}

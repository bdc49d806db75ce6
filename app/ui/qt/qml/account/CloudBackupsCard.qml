import QtQuick
import QtQuick.Layouts
import Quarnel

// The account panel's "Cloud Backups" card: backup is on, how many projects the cloud holds
// and their backups in all, and the way into the manage-backups modal. It reloads the cloud's
// projects each time it comes on screen.
SectionCard {
    id: card
    required property CloudBackupsModel cloudBackups
    readonly property var texts: card.cloudBackups.texts
    objectName: "cloudBackupsCard"
    readonly property color cloudAccent: Theme.accent
    signal manageBackups()
    title: card.texts.title
    icon: BrandIconTile { systemName: "cloud.fill"; tint: card.cloudAccent }
    trailing: StatusBadge { text: card.texts.enabled; tint: card.cloudAccent }
    Component.onCompleted: card.cloudBackups.loadProjects()

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: Theme.defaultSpacing
        RowLayout {
            spacing: 16
            ColumnLayout {
                spacing: 2
                Text { objectName: "cloudProjectCount"; text: String(card.cloudBackups.projectCount); color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold }
                Text { objectName: "cloudProjectsLabel"; text: card.texts.projects; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
            }
            ColumnLayout {
                spacing: 2
                Text { objectName: "cloudBackupCount"; text: String(card.cloudBackups.backupCount); color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold }
                Text { objectName: "cloudBackupsLabel"; text: card.texts.backups; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
            }
        }
        ContinuousRectangle {
            objectName: "manageBackupsButton"
            Layout.alignment: Qt.AlignRight
            implicitWidth: manageRow.implicitWidth + 24; implicitHeight: manageRow.implicitHeight + 12
            radius: 6; color: Theme.separator
            Row { id: manageRow; anchors.centerIn: parent; spacing: 4
                  Symbol { name: "gear"; size: 12; color: Theme.controlLabel; anchors.verticalCenter: parent.verticalCenter }
                  Text { text: card.texts.manageBackups; color: Theme.controlLabel; font.pixelSize: Theme.bodySize; font.weight: Font.Medium } }
            MouseArea { anchors.fill: parent; onClicked: card.manageBackups() }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The manage-backups modal: every project on this machine or in the cloud as one row, the
// auto-backup note, the outcome banners, and the two restore confirmations. It reloads the
// cloud's projects each time it opens; the refresh button does so on demand.
ModalScaffold {
    id: modal
    required property CloudBackupsModel cloudBackups
    readonly property var texts: modal.cloudBackups.texts
    objectName: "cloudBackupsModal"
    sizing: "expansive"
    cornerRadius: 16
    glassTint: Theme.glassTint
    readonly property color cloudAccent: Theme.accent
    readonly property color blue: Theme.blue
    signal closeRequested()
    onDismissed: closeRequested()
    Component.onCompleted: modal.cloudBackups.modalOpened()

    // The outcome of the last operation; either banner's dismiss removes both.
    component StatusBanner: Rectangle {
        id: banner
        property string kind
        property var message
        readonly property bool failed: kind === "error"
        readonly property color tone: failed ? Theme.red : Theme.green
        objectName: kind + "Banner"
        visible: message !== undefined && message !== null
        Layout.fillWidth: true
        implicitHeight: visible ? bannerRow.implicitHeight + 16 : 0
        color: Qt.rgba(tone.r, tone.g, tone.b, 0.15)
        RowLayout {
            id: bannerRow
            anchors.fill: parent; anchors.leftMargin: 16; anchors.rightMargin: 16; anchors.topMargin: 8; anchors.bottomMargin: 8
            Symbol { objectName: "bannerSymbol"; name: banner.failed ? "exclamationmark.circle.fill" : "checkmark.circle.fill"; size: Theme.bodySize; color: banner.tone }
            Text { objectName: "bannerText"; Layout.fillWidth: true; wrapMode: Text.Wrap; text: banner.visible ? banner.message : ""
                   color: banner.tone; font.pixelSize: Theme.bodySize }
            Symbol { objectName: "bannerDismiss"; name: "xmark"; size: Theme.bodySize; color: banner.tone
                     MouseArea { anchors.fill: parent; onClicked: modal.cloudBackups.clearMessages() } }
        }
    }

    Item {
        implicitWidth: modal.panel.width
        implicitHeight: modal.panel.height

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            ModalHeader {
                Layout.fillWidth: true
                systemImage: "cloud.fill"; title: modal.texts.title; iconTint: modal.blue
                onClosed: modal.closeRequested()
                Item {
                    implicitWidth: 24; implicitHeight: 24
                    AccentSpinner { objectName: "refreshSpinner"; anchors.centerIn: parent; visible: modal.cloudBackups.isLoadingProjects; size: 18
                                    primaryColor: modal.cloudAccent; secondaryColor: Theme.lightAccent }
                    Symbol { objectName: "refreshButton"; anchors.centerIn: parent; visible: !modal.cloudBackups.isLoadingProjects
                             name: "arrow.clockwise"; size: Theme.title3Size; color: Theme.controlLabel
                             HelpTip { visible: refreshArea.containsMouse; text: modal.texts.refresh }
                             MouseArea { id: refreshArea; anchors.fill: parent; hoverEnabled: true; onClicked: modal.cloudBackups.loadProjects() } }
                }
            }
            // The platform's divider with white at 10 % behind it.
            Rectangle { objectName: "backupsHeaderDivider"; Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16
                        implicitHeight: Theme.dividerThickness; color: Theme.at(Theme.label, 0.1)
                        PlatformDivider { anchors.fill: parent } }
            StatusBanner { kind: "error"; message: modal.cloudBackups.errorMessage }
            StatusBanner { kind: "success"; message: modal.cloudBackups.successMessage }
            Flickable {
                id: scroller
                Layout.fillWidth: true; Layout.fillHeight: true
                clip: true
                contentWidth: width; contentHeight: body.implicitHeight + 48
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                ColumnLayout {
                    id: body
                    x: 24; y: 24
                    width: scroller.width - 48
                    spacing: 16
                    ContinuousRectangle {
                        Layout.fillWidth: true
                        implicitHeight: note.implicitHeight + 24
                        radius: 8
                        color: Theme.at(Theme.highlight, 0.08)
                        border.color: Theme.selection
                        ColumnLayout {
                            id: note
                            anchors.fill: parent; anchors.margins: 12
                            spacing: Theme.defaultSpacing
                            Row { spacing: 6
                                  Symbol { objectName: "autoBackupSymbol"; name: "info.circle.fill"; size: Theme.bodySize; color: Theme.at(Theme.highlight, 0.7); anchors.verticalCenter: parent.verticalCenter }
                                  Text { text: modal.texts.autoBackupHeading; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium } }
                            Text { Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize
                                   text: modal.texts.autoBackupNote }
                            Text { Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize
                                   text: modal.texts.backupNowNote }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        RowLayout {
                            Layout.fillWidth: true
                            Text { text: modal.texts.projects; color: Theme.secondaryLabel; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                            Item { Layout.fillWidth: true }
                            Text { objectName: "backedUpCount"; text: modal.cloudBackups.backedUpCountText; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
                        }
                        ContinuousRectangle {
                            objectName: "projectList"
                            visible: modal.cloudBackups.rows.length > 0
                            Layout.fillWidth: true
                            implicitHeight: rowsColumn.implicitHeight
                            radius: 10; color: Theme.subtleFill
                            clip: true
                            ColumnLayout {
                                id: rowsColumn
                                width: parent.width
                                spacing: 0
                                Repeater {
                                    model: modal.cloudBackups.rows
                                    delegate: ColumnLayout {
                                        required property var modelData
                                        required property int index
                                        Layout.fillWidth: true
                                        spacing: 0
                                        BackupProjectRow { Layout.fillWidth: true; cloudBackups: modal.cloudBackups; row: modelData }
                                        // The platform's divider with white at 5 % behind it.
                                        Rectangle { visible: index < modal.cloudBackups.rows.length - 1; Layout.fillWidth: true; Layout.leftMargin: 52
                                                    implicitHeight: Theme.dividerThickness; color: Theme.subtleFill
                                                    PlatformDivider { objectName: "backupRowDivider"; anchors.fill: parent } }
                                    }
                                }
                            }
                        }
                        ContinuousRectangle {
                            objectName: "noProjects"
                            visible: modal.cloudBackups.rows.length === 0
                            Layout.fillWidth: true
                            // The text full width and leading, inset by the default padding of 16 on every side.
                            implicitHeight: noProjectsText.implicitHeight + 2 * Theme.defaultPadding
                            radius: 10; color: Theme.subtleFill
                            Text { id: noProjectsText; x: Theme.defaultPadding; y: Theme.defaultPadding; width: parent.width - 2 * Theme.defaultPadding
                                   text: modal.texts.noProjects; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
                        }
                    }
                }
            }
        }
    }

    // The two confirmations, over the modal.
    Rectangle {
        id: confirmation
        objectName: "restoreConfirmation"
        visible: modal.cloudBackups.showingRestoreConfirm || modal.cloudBackups.showingCloudRestoreConfirm
        anchors.fill: parent
        z: 10
        color: Theme.scrim
        MouseArea { anchors.fill: parent }
        readonly property bool cloud: modal.cloudBackups.showingCloudRestoreConfirm
        Rectangle {
            anchors.centerIn: parent
            width: 320; height: confirmColumn.implicitHeight + 40
            radius: 12; color: Theme.alertFill; border.color: Theme.edge
            ColumnLayout {
                id: confirmColumn
                anchors.fill: parent; anchors.margins: 20
                spacing: 10
                Text { objectName: "confirmTitle"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; color: Theme.label
                       font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight
                       text: confirmation.cloud ? modal.texts.restoreProjectTitle : modal.texts.restoreBackupTitle }
                Text { objectName: "confirmMessage"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap
                       color: Theme.at(Theme.label, 0.75); font.pixelSize: Theme.detailSize
                       text: confirmation.cloud ? modal.cloudBackups.cloudRestoreMessage : modal.texts.localRestoreMessage }
                Repeater {
                    model: confirmation.cloud ? [{ title: modal.texts.restore, action: "cloud" }, { title: modal.texts.cancel, action: "cancel" }]
                                                      : [{ title: modal.texts.merge, action: "merge" }, { title: modal.texts.replace, action: "replace" },
                                                         { title: modal.texts.cancel, action: "cancel" }]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "confirm-" + modelData.action
                        Layout.fillWidth: true
                        implicitHeight: 30; radius: 7
                        color: modelData.action === "cancel" ? Theme.edge
                             : modelData.action === "replace" ? Theme.at(Theme.destructive, 0.85) : ComponentLooks.accent
                        Text { anchors.centerIn: parent; text: modelData.title; font.pixelSize: Theme.bodySize; font.weight: Font.Medium
                               color: modelData.action === "merge" || modelData.action === "cloud" ? Theme.onAccent : Theme.label }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                if (modelData.action === "merge") modal.cloudBackups.performRestore(true)
                                else if (modelData.action === "replace") modal.cloudBackups.performRestore(false)
                                else if (modelData.action === "cloud") modal.cloudBackups.performCloudRestore()
                                else modal.cloudBackups.cancelRestore()
                            }
                        }
                    }
                }
            }
        }
    }
}

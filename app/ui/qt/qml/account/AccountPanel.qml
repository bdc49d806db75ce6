import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The account panel: who is signed in, the agent-integration entry, the AI usage entry, the cloud
// backups, support, and Sign Out.
// Two columns when the panel is at least 820 wide, one below; it owns no data of its own.
ModalScaffold {
    id: accountPanel
    required property ProjectScreenModel projectScreen
    // Null where the program keeps no cloud backups: the card then does not show.
    required property CloudBackupsModel cloudBackups
    // The local-inference card's model (null where the program has none); the card itself shows
    // only where the machine passed the capability check, and takes no space otherwise.
    required property LocalSupportCardModel localSupport
    readonly property var texts: accountPanel.projectScreen.accountTexts
    objectName: "accountPanel"
    sizing: "expansive"
    cornerRadius: 16
    readonly property color accent: ComponentLooks.accent
    readonly property bool twoColumns: body.width >= 820
    signal closeRequested()
    onDismissed: closeRequested()
    Component.onCompleted: accountPanel.projectScreen.accountPanelShown()
    // Every activation of the application refreshes the cloud project list while the panel shows.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive && accountPanel.cloudBackups !== null) accountPanel.cloudBackups.loadProjects()
        }
    }

    Item {
        id: body
        implicitWidth: accountPanel.panel.width
        implicitHeight: accountPanel.panel.height

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            ModalHeader {
                Layout.fillWidth: true
                systemImage: "person.crop.circle"
                title: accountPanel.texts.title
                iconTint: accountPanel.accent
                onClosed: accountPanel.closeRequested()
            }
            // The platform's divider with white at 10 % behind it.
            Rectangle { objectName: "accountHeaderDivider"; Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16
                        implicitHeight: Theme.dividerThickness; color: Theme.at(Theme.label, 0.1)
                        PlatformDivider { anchors.fill: parent } }
            Flickable {
                id: scroller
                Layout.fillWidth: true; Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: scrolled.implicitHeight
                ScrollBar.vertical: ScrollBar {}
                ColumnLayout {
                    id: scrolled
                    width: scroller.width
                    spacing: 20
                    ColumnLayout {
                        Layout.fillWidth: true; Layout.leftMargin: 32; Layout.rightMargin: 32; Layout.topMargin: 16
                        spacing: 4
                        RowLayout {
                            spacing: 4
                            Text { text: accountPanel.texts.signedInAs; color: Theme.secondaryLabel; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                            Text { objectName: "accountEmail"; text: accountPanel.projectScreen.accountEmail !== "" ? accountPanel.projectScreen.accountEmail : accountPanel.texts.loadingEmail
                                   color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                        }
                        RowLayout {
                            spacing: 4
                            // The body-size mark in an 8-wide frame, overhanging it evenly on both sides.
                            Symbol { objectName: "accountActiveMark"; name: "checkmark.circle.fill"; size: Theme.bodySize; color: accountPanel.accent
                                     Layout.preferredWidth: 8; horizontalAlignment: Text.AlignHCenter }
                            Text { objectName: "accountActive"; text: accountPanel.texts.accountActive; color: Theme.label; font.pixelSize: Theme.bodySize }
                            Item { Layout.fillWidth: true }
                        }
                    }
                    Rectangle { objectName: "accountSignOutDivider"; Layout.fillWidth: true; Layout.leftMargin: 32; Layout.rightMargin: 32
                                implicitHeight: Theme.dividerThickness; color: Theme.at(Theme.label, 0.1)
                                PlatformDivider { anchors.fill: parent } }
                    GridLayout {
                        objectName: "accountSections"
                        Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24
                        columns: accountPanel.twoColumns ? 2 : 1
                        columnSpacing: 16; rowSpacing: 16
                        // Wide: support alone on the left, the rest on the right. Narrow: the
                        // agent entry first, support last.
                        ColumnLayout {
                            Layout.fillWidth: true; Layout.alignment: Qt.AlignTop
                            Layout.row: accountPanel.twoColumns ? 0 : 1; Layout.column: 0
                            Layout.preferredWidth: 1
                            spacing: 16
                            SectionCard {
                                objectName: "contactSupportCard"
                                Layout.fillWidth: true
                                title: accountPanel.texts.supportTitle
                                icon: BrandIconTile { systemName: "envelope.fill"; tint: accountPanel.accent }
                                ColumnLayout {
                                    width: parent ? parent.width : 0
                                    spacing: 12
                                    Text { objectName: "supportMessage"; Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize
                                           text: accountPanel.texts.supportMessage }
                                    ContinuousRectangle {
                                        objectName: "supportLink"
                                        Layout.alignment: Qt.AlignRight
                                        implicitWidth: linkRow.implicitWidth + 24; implicitHeight: linkRow.implicitHeight + 12
                                        radius: 6; color: Theme.separator
                                        Row { id: linkRow; anchors.centerIn: parent; spacing: 4
                                              Symbol { name: "envelope"; size: 12; color: accountPanel.accent; anchors.verticalCenter: parent.verticalCenter }
                                              Text { objectName: "supportAddress"; text: accountPanel.projectScreen.supportEmail; color: accountPanel.accent; font.pixelSize: Theme.bodySize; font.weight: Font.Medium } }
                                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor
                                                    onClicked: Qt.openUrlExternally("mailto:" + accountPanel.projectScreen.supportEmail) }
                                    }
                                }
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true; Layout.alignment: Qt.AlignTop
                            Layout.row: 0; Layout.column: accountPanel.twoColumns ? 1 : 0
                            Layout.preferredWidth: 1
                            spacing: 16
                            // Narrow: the cloud backups lead the stack; wide: they close it.
                            Loader {
                                Layout.fillWidth: true
                                visible: active
                                active: accountPanel.cloudBackups !== null && !accountPanel.twoColumns
                                sourceComponent: CloudBackupsCard { cloudBackups: accountPanel.cloudBackups; onManageBackups: accountPanel.projectScreen.manageBackups() }
                            }
                            SectionCard {
                                objectName: "agentIntegrationCard"
                                Layout.fillWidth: true
                                title: accountPanel.texts.agentsTitle
                                icon: BrandIconTile { systemName: "sparkles"; tint: accountPanel.accent }
                                ColumnLayout {
                                    width: parent ? parent.width : 0
                                    spacing: 12
                                    Text { objectName: "agentsMessage"; Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize
                                           text: accountPanel.texts.agentsMessage }
                                    ContinuousRectangle {
                                        objectName: "configureButton"
                                        Layout.alignment: Qt.AlignRight
                                        implicitWidth: configureRow.implicitWidth + 24; implicitHeight: configureRow.implicitHeight + 12
                                        radius: 6; color: Theme.separator
                                        Row { id: configureRow; anchors.centerIn: parent; spacing: 4
                                              Symbol { name: "gear"; size: 12; color: Theme.controlLabel; anchors.verticalCenter: parent.verticalCenter }
                                              Text { objectName: "configureLabel"; text: accountPanel.texts.configure; color: Theme.controlLabel; font.pixelSize: Theme.bodySize; font.weight: Font.Medium } }
                                        MouseArea { anchors.fill: parent; onClicked: accountPanel.projectScreen.integrateWithAgents() }
                                    }
                                }
                            }
                            // The AI usage of every project's runs: the panel gives way to the global
                            // cost dashboard.
                            SectionCard {
                                objectName: "aiUsageCard"
                                Layout.fillWidth: true
                                title: accountPanel.texts.usageTitle
                                icon: BrandIconTile { systemName: "percent"; tint: accountPanel.accent }
                                ColumnLayout {
                                    width: parent ? parent.width : 0
                                    spacing: 12
                                    Text { Layout.fillWidth: true; wrapMode: Text.WordWrap; color: Theme.tertiaryLabel; font.pixelSize: Theme.bodySize
                                           text: accountPanel.texts.usageMessage }
                                    ContinuousRectangle {
                                        objectName: "openCostDashboard"
                                        Layout.alignment: Qt.AlignRight
                                        implicitWidth: usageRow.implicitWidth + 24; implicitHeight: usageRow.implicitHeight + 12
                                        radius: 6; color: usageArea.containsMouse ? Theme.at(Theme.label, 0.16) : Theme.separator
                                        Row { id: usageRow; anchors.centerIn: parent; spacing: 4
                                              Symbol { name: "percent"; size: 12; color: Theme.controlLabel; anchors.verticalCenter: parent.verticalCenter }
                                              Text { text: accountPanel.texts.viewUsage; color: Theme.controlLabel; font.pixelSize: Theme.bodySize; font.weight: Font.Medium } }
                                        MouseArea { id: usageArea; anchors.fill: parent; hoverEnabled: true; onClicked: { Qt.callLater(accountPanel.projectScreen.openCostDashboard); accountPanel.projectScreen.dismissOverlay("account") } }
                                    }
                                }
                            }
                            Loader {
                                objectName: "localSupportSlot"
                                Layout.fillWidth: true
                                visible: active
                                active: accountPanel.localSupport !== null && accountPanel.localSupport.shows
                                sourceComponent: LocalSupportCard { model: accountPanel.localSupport; accent: accountPanel.accent }
                            }
                            // Last of the stack when wide; the modal it opens goes over this panel, which stays.
                            Loader {
                                Layout.fillWidth: true
                                visible: active
                                active: accountPanel.cloudBackups !== null && accountPanel.twoColumns
                                sourceComponent: CloudBackupsCard { cloudBackups: accountPanel.cloudBackups; onManageBackups: accountPanel.projectScreen.manageBackups() }
                            }
                        }
                    }
                    ContinuousRectangle {
                        objectName: "signOutButton"
                        Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.bottomMargin: 24
                        implicitHeight: signOutRow.implicitHeight + 24
                        radius: 10; color: Theme.at(Theme.red, 0.8)
                        Row { id: signOutRow; anchors.centerIn: parent; spacing: Theme.defaultSpacing
                              Symbol { name: "rectangle.portrait.and.arrow.right"; size: Theme.bodySize; color: Theme.label; anchors.verticalCenter: parent.verticalCenter }
                              Text { objectName: "signOutLabel"; text: accountPanel.texts.signOut; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium } }
                        MouseArea { anchors.fill: parent; onClicked: accountPanel.projectScreen.signOut() }
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Quarnel

// The local-network gate: one 540 × 720 card that passes once the permission works. It says
// why the permission is needed and, on request, how the user's data is handled.
Item {
    id: gate
    // A gate the window loads by file name, so it takes the shell itself.
    readonly property ShellModel shell: WindowModels.shell
    readonly property var texts: gate.shell.permissionsTexts
    objectName: "permissionsGate"
    property color accent
    property bool dataDisclosureExpanded: false
    readonly property color blue: Theme.blue
    readonly property color secondary: Theme.secondaryLabel
    Component.onCompleted: { gate.shell.startPermissionPolling(); gate.shell.viewShown("permissionsGate") }
    Component.onDestruction: gate.shell.stopPermissionPolling()

    GlassPanel {
        objectName: "permissionsCard"
        shadow: true
        width: 540; height: 720
        anchors.centerIn: parent
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.topMargin: 20; Layout.bottomMargin: 16
                spacing: Theme.defaultSpacing
                Symbol { name: "lock.shield.fill"; size: 22; color: gate.blue }
                Text { text: gate.texts.title; color: Theme.label; font.pixelSize: Theme.displaySize; font.weight: Font.DemiBold }
                Item { Layout.fillWidth: true }
            }
            Rectangle { Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16; height: 1; color: Theme.separator }
            // Scrolled with its bar always shown, without Qt Quick Controls: with the developer
            // tools found, the gate is the window's first screen, drawn before they load.
            ScrollArea {
                id: scroller
                objectName: "permissionsScroll"
                Layout.fillWidth: true; Layout.fillHeight: true
                boundsBehavior: Flickable.StopAtBounds
                Item {
                    width: scroller.width
                    implicitHeight: blocks.implicitHeight + 48
                    ColumnLayout {
                        id: blocks
                        x: 24; y: 24; width: scroller.width - 48
                        spacing: 16

                        // Why the permission is needed.
                        ContinuousRectangle {
                            Layout.fillWidth: true
                            implicitHeight: why.implicitHeight + 24
                            radius: 8
                            color: Theme.at(Theme.highlight, 0.08); border.color: Theme.selection
                            ColumnLayout {
                                id: why
                                x: 12; y: 12; width: parent.width - 24; spacing: Theme.defaultSpacing
                                Row { spacing: 6
                                    Symbol { name: "info.circle.fill"; size: 14; color: Theme.at(Theme.highlight, 0.7) }
                                    Text { text: gate.texts.whyHeading; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium } }
                                Text { Layout.fillWidth: true; wrapMode: Text.WordWrap; color: gate.secondary; font.pixelSize: Theme.bodySize
                                    text: gate.texts.why }
                            }
                        }

                        // How the user's data is handled, opened on request.
                        ContinuousRectangle {
                            objectName: "dataHandling"
                            Layout.fillWidth: true
                            implicitHeight: disclosure.implicitHeight + 28
                            radius: 12; clip: true
                            color: Theme.glassTint; border.color: Theme.separator
                            Behavior on implicitHeight { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }
                            ColumnLayout {
                                id: disclosure
                                x: 14; y: 14; width: parent.width - 28; spacing: 0
                                Item {
                                    objectName: "dataHandlingHeader"
                                    Layout.fillWidth: true; implicitHeight: headerRow.implicitHeight
                                    RowLayout {
                                        id: headerRow
                                        anchors.fill: parent; spacing: Theme.defaultSpacing
                                        Symbol { name: "eye.fill"; size: 14; color: gate.secondary }
                                        Text { text: gate.shell.dataHandlingHeader; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                                        Item { Layout.fillWidth: true }
                                        Symbol { objectName: "dataHandlingChevron"; name: gate.dataDisclosureExpanded ? "chevron.up" : "chevron.down"
                                                 size: 11; color: gate.secondary }
                                    }
                                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor
                                                onClicked: gate.dataDisclosureExpanded = !gate.dataDisclosureExpanded }
                                }
                                ColumnLayout {
                                    objectName: "dataHandlingEntries"
                                    Layout.fillWidth: true; Layout.topMargin: 4
                                    visible: opacity > 0
                                    opacity: gate.dataDisclosureExpanded ? 1 : 0
                                    Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }
                                    spacing: 14
                                    Rectangle { Layout.fillWidth: true; Layout.topMargin: 4; Layout.bottomMargin: 4; height: 1; color: Theme.separator }
                                    Repeater {
                                        model: gate.shell.dataHandling
                                        delegate: ColumnLayout {
                                            required property var modelData
                                            Layout.fillWidth: true; spacing: 4
                                            Text { text: modelData.title.toUpperCase(); color: gate.secondary; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold }
                                            Text { Layout.fillWidth: true; wrapMode: Text.WordWrap; text: modelData.text
                                                   color: Theme.prominentLabel; font.pixelSize: Theme.bodySize }
                                        }
                                    }
                                }
                            }
                        }

                        // The permission itself.
                        ContinuousRectangle {
                            Layout.fillWidth: true
                            implicitHeight: permissionRow.implicitHeight + 32
                            radius: 12
                            color: Theme.glassTint; border.color: Theme.separator
                            RowLayout {
                                id: permissionRow
                                x: 16; y: 16; width: parent.width - 32; spacing: 16
                                ContinuousRectangle { Layout.alignment: Qt.AlignTop; width: 40; height: 40; radius: 10
                                    color: Qt.rgba(gate.accent.r, gate.accent.g, gate.accent.b, 0.12)
                                    border.color: Qt.rgba(gate.accent.r, gate.accent.g, gate.accent.b, 0.25)
                                    Symbol { anchors.centerIn: parent; name: "network"; size: 18; color: gate.accent } }
                                ColumnLayout { Layout.fillWidth: true; spacing: 4
                                    Row { spacing: 6
                                        Text { text: gate.texts.localNetwork; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                                        Symbol { objectName: "localNetworkMark"; name: gate.shell.localNetworkGranted ? "checkmark.circle.fill" : "xmark.circle.fill"; size: 12
                                            color: gate.shell.localNetworkGranted ? Theme.green : Theme.red } }
                                    Text { Layout.fillWidth: true; wrapMode: Text.WordWrap; color: gate.secondary; font.pixelSize: Theme.bodySize
                                        text: gate.texts.localNetworkExplanation }
                                    AckButton { visible: !gate.shell.localNetworkGranted
                                        label: gate.shell.localNetworkPolicyDenied ? gate.texts.resetAndRetry : gate.texts.openSettings; icon: "arrow.up.right.square"
                                        onActivated: gate.shell.requestLocalNetworkPermission() } }
                            }
                        }
                    }
                }
            }
        }
    }
}

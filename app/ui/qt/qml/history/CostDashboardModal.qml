import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The global cost dashboard in the large modal: the header with its refresh button, then the
// loading row, the figures (the totals, the 24-hour legend, the breakdowns) or the empty state.
// Each opening takes a fresh model from the host and gives it back when it goes.
ModalScaffold {
    id: modal
    objectName: "costDashboardModal"
    sizing: "expansive"
    cornerRadius: 16
    glassTint: Theme.glassTint
    required property CostDashboardHost host
    readonly property var dashboard: host.open()
    readonly property var texts: dashboard.texts
    readonly property color cyan: Theme.accent
    readonly property color lightCyan: Theme.lightAccent
    readonly property color secondary: Theme.secondaryLabel
    onDismissed: dashboard.tapBackdrop()
    Component.onCompleted: dashboard.appear()
    Component.onDestruction: host.release(dashboard)

    Item {
        // Read only once the scaffold sizes the panel by the window: while it still reads the
        // content's size (before the expansive sizing is set) this would feed the panel back.
        implicitWidth: modal.sizedByContent ? 0 : modal.panel.width
        implicitHeight: modal.sizedByContent ? 0 : modal.panel.height

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            ModalHeader {
                Layout.fillWidth: true
                systemImage: modal.texts.titleSymbol; title: modal.texts.title; iconTint: modal.cyan
                onClosed: modal.dashboard.close()
                Symbol {
                    objectName: "costRefresh"
                    name: modal.texts.refreshSymbol; size: Theme.bodySize; color: Theme.controlLabel
                    HelpTip { visible: refreshArea.containsMouse; text: modal.texts.refreshTooltip }
                    // Stays enabled while a refresh runs: each press computes again.
                    MouseArea { id: refreshArea; anchors.fill: parent; hoverEnabled: true; onClicked: modal.dashboard.refresh() }
                }
            }
            // The platform's divider with white at 10 % behind it.
            Rectangle { objectName: "costHeaderDivider"; Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16
                        implicitHeight: Theme.dividerThickness; color: Theme.at(Theme.label, 0.1)
                        PlatformDivider { anchors.fill: parent } }
            Flickable {
                id: scroller
                Layout.fillWidth: true; Layout.fillHeight: true
                clip: true
                contentWidth: width; contentHeight: body.implicitHeight + 2 * Theme.defaultPadding
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                ColumnLayout {
                    id: body
                    x: Theme.defaultPadding; y: Theme.defaultPadding
                    width: scroller.width - 2 * Theme.defaultPadding
                    spacing: 16

                    RowLayout {
                        objectName: "costLoading"
                        visible: modal.dashboard.state === "loading"
                        Layout.preferredWidth: body.width; Layout.topMargin: 40; Layout.bottomMargin: 40
                        spacing: Theme.defaultSpacing
                        Item { Layout.fillWidth: true }
                        AccentSpinner { size: 18; primaryColor: modal.cyan; secondaryColor: modal.lightCyan }
                        Text { text: modal.texts.loading; color: modal.cyan; font.pixelSize: Theme.bodySize }
                        Item { Layout.fillWidth: true }
                    }

                    ColumnLayout {
                        objectName: "costEmptyState"
                        visible: modal.dashboard.state === "empty"
                        Layout.preferredWidth: body.width; Layout.topMargin: 40; Layout.bottomMargin: 40
                        spacing: 12
                        Symbol { Layout.alignment: Qt.AlignHCenter; name: modal.texts.emptySymbol; size: 40
                                 color: modal.secondary; opacity: 0.5 }
                        Text { Layout.alignment: Qt.AlignHCenter; text: modal.texts.emptyTitle; color: Theme.label
                               font.pixelSize: Theme.bodySize; font.bold: true }
                        Text { Layout.alignment: Qt.AlignHCenter; text: modal.texts.emptyText; color: modal.secondary
                               font.pixelSize: Theme.bodySize; horizontalAlignment: Text.AlignHCenter }
                    }

                    // The totals: four cards and the 24-hour legend.
                    ColumnLayout {
                        objectName: "costTotals"
                        visible: modal.dashboard.state === "figures"
                        Layout.fillWidth: true
                        spacing: 12
                        Text { text: modal.texts.totalsTitle; color: modal.secondary; font.pixelSize: Theme.bodySize }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: 4; columnSpacing: Theme.defaultSpacing; rowSpacing: 8
                            Repeater {
                                model: modal.dashboard.summaryCards
                                delegate: ContinuousRectangle {
                                    required property var modelData
                                    objectName: "creditCard_" + modelData.title
                                    Layout.fillWidth: true; Layout.minimumWidth: 10; Layout.preferredWidth: 10
                                    implicitHeight: card.implicitHeight + 20
                                    radius: 8
                                    color: Theme.at(Theme.secondaryLabel, 0.08)
                                    Column {
                                        id: card
                                        x: 10; y: 10
                                        spacing: 6
                                        Row {
                                            spacing: 4
                                            Symbol { name: modelData.icon; size: 13; color: modal.secondary; anchors.verticalCenter: parent.verticalCenter }
                                            Text { text: modelData.title; color: modal.secondary; font.pixelSize: Theme.bodySize }
                                        }
                                        Text { objectName: "creditCardValue"; text: modelData.credits; color: modal.cyan
                                               font.family: "monospace"; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                                    }
                                }
                            }
                        }
                        RowLayout {
                            spacing: 12
                            Row {
                                spacing: 6
                                Rectangle { width: 8; height: 8; radius: 4; color: modal.cyan; anchors.verticalCenter: parent.verticalCenter }
                                Text { objectName: "costLegend"; text: modal.dashboard.legendText; color: modal.secondary; font.pixelSize: Theme.bodySize }
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                    PlatformDivider { objectName: "costTotalsDivider"; visible: modal.dashboard.state === "figures"; Layout.fillWidth: true }
                    // The breakdowns, each only with rows.
                    ColumnLayout {
                        visible: modal.dashboard.state === "figures"
                        Layout.fillWidth: true
                        spacing: 16
                        Repeater {
                            model: modal.dashboard.breakdownSections
                            // The platform's group box: its label above the framed box of rows.
                            delegate: ColumnLayout {
                                id: group
                                required property var modelData
                                objectName: "breakdown_" + modelData.title
                                Layout.fillWidth: true
                                spacing: Theme.groupBoxLabelGap
                                Row {
                                    objectName: "breakdownLabel"
                                    spacing: 6
                                    Symbol { name: group.modelData.icon; size: Theme.bodySize; color: modal.secondary; anchors.verticalCenter: parent.verticalCenter }
                                    Text { text: group.modelData.title; color: modal.secondary; font.pixelSize: Theme.bodySize }
                                }
                                Rectangle {
                                    objectName: "breakdownBox"
                                    Layout.fillWidth: true
                                    implicitHeight: groupColumn.implicitHeight + 2 * Theme.groupBoxInset
                                    radius: Theme.groupBoxCornerRadius
                                    color: Theme.groupBoxFill
                                    border.color: Theme.groupBoxEdge
                                    ColumnLayout {
                                        id: groupColumn
                                        x: Theme.groupBoxInset; y: Theme.groupBoxInset
                                        width: parent.width - 2 * Theme.groupBoxInset
                                        spacing: Theme.defaultSpacing
                                        Repeater {
                                            model: group.modelData.rows
                                            delegate: RowLayout {
                                                required property var modelData
                                                objectName: "breakdownRow_" + modelData.id
                                                Layout.fillWidth: true
                                                spacing: Theme.defaultSpacing
                                                Rectangle { width: 8; height: 8; radius: 4; color: modelData.colour }
                                                Text { text: modelData.label; color: Theme.label; font.pixelSize: Theme.bodySize }
                                                Item { Layout.fillWidth: true }
                                                Text { objectName: "breakdownValue"; text: modelData.value; color: modal.secondary
                                                       font.family: "monospace"; font.pixelSize: Theme.bodySize }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

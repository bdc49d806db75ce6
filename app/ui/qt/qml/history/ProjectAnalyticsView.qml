import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The analytics of the tests the editor lists: four summary cards, the tests by health class,
// a pass-rate bar per test (lowest first; a bar opens that test's analytics), the ten newest
// runs and the credit usage. The header resets the whole project's run data, refreshes and
// closes. `analytics` is a ProjectAnalyticsModel.
Item {
    id: view
    objectName: "projectAnalyticsView"
    required property ProjectAnalyticsModel analytics
    signal closeRequested()
    implicitWidth: 900
    implicitHeight: 650
    readonly property color secondary: Theme.secondaryLabel
    readonly property color destructive: Theme.destructive

    GlassPanel { anchors.fill: parent; cornerRadius: 16; tint: Theme.glassTint }

    // The section frame of the breakdown, the bars and the recent runs.
    component Section: ContinuousRectangle {
        id: section
        property string title
        default property alias body: sectionBody.data
        property alias bodySpacing: sectionBody.spacing
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 2 * Theme.defaultPadding
        radius: 12
        color: Theme.sunkenFill
        ColumnLayout {
            id: sectionColumn
            x: Theme.defaultPadding; y: Theme.defaultPadding; width: parent.width - 2 * Theme.defaultPadding
            spacing: 12
            Text { text: section.title; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            ColumnLayout { id: sectionBody; Layout.fillWidth: true; spacing: Theme.defaultSpacing }
        }
    }
    component EmptyState: Item {
        id: empty
        property string text
        Layout.fillWidth: true
        implicitHeight: emptyColumn.implicitHeight + 60
        Column {
            id: emptyColumn
            anchors.centerIn: parent
            spacing: Theme.defaultSpacing
            Symbol { objectName: "emptySymbol"; anchors.horizontalCenter: parent.horizontalCenter; name: "chart.bar.xaxis"; size: Theme.titleSize; color: view.secondary }
            Text { objectName: "emptyText"; text: empty.text; color: view.secondary; font.pixelSize: Theme.bodySize }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.defaultPadding
            spacing: 12
            ColumnLayout {
                spacing: 4
                Text { objectName: "projectAnalyticsTitle"; text: view.analytics.texts.title; color: Theme.label; font.pixelSize: Theme.title2Size; font.bold: true }
                Text { objectName: "projectAnalyticsSubtitle"; text: view.analytics.subtitle; color: view.secondary; font.pixelSize: Theme.bodySize }
            }
            Item { Layout.fillWidth: true }
            Item {
                objectName: "projectReset"
                implicitWidth: resetRow.implicitWidth; implicitHeight: resetRow.implicitHeight
                HelpTip { visible: resetArea.containsMouse; text: view.analytics.resetTooltip }
                Row {
                    id: resetRow
                    spacing: 4
                    Symbol { objectName: "resetSymbol"; name: "trash"; size: Theme.bodySize; color: view.destructive; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: view.analytics.texts.resetData; color: view.destructive; font.pixelSize: Theme.bodySize }
                }
                MouseArea { id: resetArea; anchors.fill: parent; hoverEnabled: true; onClicked: view.analytics.requestReset() }
            }
            Symbol {
                objectName: "projectRefresh"
                name: "arrow.clockwise"; size: Theme.title3Size; color: view.secondary
                MouseArea { anchors.fill: parent; onClicked: view.analytics.refresh() }
            }
            Symbol {
                objectName: "projectAnalyticsClose"
                name: "xmark.circle.fill"; size: Theme.title2Size; color: view.secondary
                MouseArea { anchors.fill: parent; onClicked: view.closeRequested() }
            }
        }
        PlatformDivider { objectName: "projectAnalyticsDivider"; Layout.fillWidth: true }
        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width; contentHeight: content.implicitHeight + 2 * Theme.defaultPadding
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            ColumnLayout {
                id: content
                x: Theme.defaultPadding; y: Theme.defaultPadding
                width: body.width - 2 * Theme.defaultPadding
                spacing: 24

                // Summary cards: as many columns of at least 148 as fit, however many that is;
                // every column as wide as the others, also where no card fills it.
                GridLayout {
                    id: cardGrid
                    objectName: "projectCards"
                    Layout.fillWidth: true
                    columns: Math.max(1, Math.floor((content.width + columnSpacing) / (148 + columnSpacing)))
                    readonly property real columnWidth: (content.width - (columns - 1) * columnSpacing) / columns
                    columnSpacing: 12; rowSpacing: 12
                    Repeater {
                        model: view.analytics.cards
                        delegate: ContinuousRectangle {
                            required property var modelData
                            objectName: "projectCard_" + modelData.title
                            Layout.preferredWidth: cardGrid.columnWidth
                            implicitHeight: cardColumn.implicitHeight + 2 * Theme.defaultPadding
                            radius: 12
                            color: Qt.alpha(modelData.colour, 0.1)
                            Column {
                                id: cardColumn
                                x: Theme.defaultPadding; y: Theme.defaultPadding; spacing: Theme.defaultSpacing
                                Row { spacing: 6
                                      Symbol { objectName: "cardIcon"; name: modelData.icon; size: Theme.bodySize; color: modelData.colour; anchors.verticalCenter: parent.verticalCenter }
                                      Text { text: modelData.title; color: view.secondary; font.pixelSize: Theme.bodySize } }
                                Text { objectName: "cardValue"; text: modelData.value; color: Theme.label; font.pixelSize: Theme.title2Size; font.bold: true }
                            }
                        }
                    }
                }

                Section {
                    title: view.analytics.texts.breakdownHeading
                    GridLayout {
                        id: pillGrid
                        objectName: "projectPills"
                        Layout.fillWidth: true
                        readonly property real available: content.width - 32
                        columns: Math.max(1, Math.floor((available + columnSpacing) / (130 + columnSpacing)))
                        readonly property real columnWidth: (available - (columns - 1) * columnSpacing) / columns
                        columnSpacing: 8; rowSpacing: 8
                        Repeater {
                            model: view.analytics.pills
                            // The columns share the width; each pill keeps its own size,
                            // centred in its column, its label wrapping where the column is
                            // narrower than the pill would be.
                            delegate: Item {
                                id: pillCell
                                required property var modelData
                                Layout.preferredWidth: pillGrid.columnWidth
                                implicitHeight: pill.height
                                ContinuousRectangle {
                                    id: pill
                                    objectName: "projectPill_" + pillCell.modelData.label
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: pillRow.implicitWidth + 24
                                    height: pillRow.implicitHeight + 16
                                    radius: 20
                                    color: Qt.alpha(pillCell.modelData.colour, 0.1)
                                    Row {
                                        id: pillRow
                                        objectName: "pillRow"
                                        anchors.centerIn: parent
                                        spacing: 6
                                        Rectangle { width: 10; height: 10; radius: 5; color: pillCell.modelData.colour; anchors.verticalCenter: parent.verticalCenter }
                                        MonospacedDigitsText { id: pillCount; objectName: "pillCount"; anchors.verticalCenter: parent.verticalCenter; text: pillCell.modelData.count; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                                        Text {
                                            objectName: "pillLabel"
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: Math.min(implicitWidth, pillCell.width - 24 - 10 - 2 * pillRow.spacing - pillCount.width)
                                            wrapMode: Text.Wrap
                                            text: pillCell.modelData.label; color: view.secondary; font.pixelSize: Theme.bodySize
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Section {
                    title: view.analytics.texts.passRateHeading
                    EmptyState { visible: view.analytics.passRateEmptyText !== ""; text: view.analytics.passRateEmptyText }
                    Repeater {
                        model: view.analytics.passRateRows
                        delegate: Rectangle {
                            required property var modelData
                            required property int index
                            objectName: "passRateRow"
                            Layout.fillWidth: true
                            implicitHeight: 32
                            // A plain button: no fill of its own, under the pointer or not.
                            color: "transparent"
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 10; anchors.rightMargin: 10
                                spacing: 12
                                Text { objectName: "passRateName"; Layout.preferredWidth: 150; text: modelData.name; color: Theme.label; font.pixelSize: Theme.bodySize; elide: Text.ElideRight }
                                Item {
                                    Layout.fillWidth: true
                                    implicitHeight: 20
                                    ContinuousRectangle { anchors.fill: parent; radius: 4; color: Theme.at(Theme.gray, 0.2) }
                                    ContinuousRectangle {
                                        objectName: "passRateFill"
                                        width: parent.width * modelData.passRate; height: parent.height
                                        radius: 4; color: modelData.colour
                                    }
                                }
                                MonospacedDigitsText { objectName: "passRatePercent"; Layout.preferredWidth: 50; horizontalAlignment: Text.AlignRight
                                       text: modelData.percent; color: Theme.label; font.pixelSize: Theme.bodySize }
                                Text { Layout.preferredWidth: 60; horizontalAlignment: Text.AlignRight
                                       text: modelData.runs; color: view.secondary; font.pixelSize: Theme.bodySize }
                                Symbol { objectName: "rowChevron"; name: "chevron.right"; size: Theme.bodySize; color: view.secondary }
                            }
                            MouseArea { anchors.fill: parent; onClicked: view.analytics.selectTest(index) }
                        }
                    }
                }

                Section {
                    title: view.analytics.texts.activityHeading
                    objectName: "activitySection"
                    bodySpacing: 6
                    EmptyState { visible: view.analytics.recentEmptyText !== ""; text: view.analytics.recentEmptyText }
                    Repeater {
                        model: view.analytics.recentRows
                        delegate: RowLayout {
                            required property var modelData
                            objectName: "projectRecentRun"
                            Layout.fillWidth: true
                            Layout.leftMargin: 10; Layout.rightMargin: 10
                            Layout.topMargin: 4; Layout.bottomMargin: 4
                            spacing: 12
                            Rectangle { objectName: "recentStatusDot"; width: 8; height: 8; radius: 4; color: modelData.colour }
                            Text { text: modelData.name; color: Theme.label; font.pixelSize: Theme.bodySize; elide: Text.ElideRight }
                            Item { Layout.fillWidth: true }
                            Text { text: modelData.time; color: view.secondary; font.pixelSize: Theme.bodySize }
                            MonospacedDigitsText { objectName: "recentDuration"; text: modelData.duration; color: view.secondary; font.pixelSize: Theme.bodySize }
                        }
                    }
                }

                CostSection { section: view.analytics.costSection }
            }
        }
    }

    ResetConfirmation {
        visible: view.analytics.resetConfirmationShown
        title: view.analytics.resetTitle
        confirmTitle: view.analytics.texts.resetConfirm
        cancelTitle: view.analytics.texts.resetCancel
        message: view.analytics.resetMessage
        onCancelled: view.analytics.cancelReset()
        onConfirmed: view.analytics.confirmReset()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// One suite's analytics: its colour, name and test count with the reset of its recorded data,
// the refresh and the close; four stat cards, its tests lowest pass rate first with a bar each
// (a row opens that test's analytics), its newest runs and its credit usage. `analytics` is a
// SuiteAnalyticsModel.
Item {
    id: view
    objectName: "suiteAnalyticsView"
    required property SuiteAnalyticsModel analytics
    signal closeRequested()
    implicitWidth: 750
    implicitHeight: 550
    readonly property color secondary: Theme.secondaryLabel
    readonly property color destructive: Theme.destructive

    GlassPanel { anchors.fill: parent; cornerRadius: 16; tint: Theme.glassTint }

    // The frame of the tests and the recent activity.
    component Section: ContinuousRectangle {
        id: section
        property string title
        property real rowSpacing: 8
        default property alias body: sectionBody.data
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 2 * Theme.defaultPadding
        radius: 12
        color: Theme.sunkenFill
        ColumnLayout {
            id: sectionColumn
            x: Theme.defaultPadding; y: Theme.defaultPadding; width: parent.width - 2 * Theme.defaultPadding
            spacing: 12
            Text { text: section.title; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            ColumnLayout { id: sectionBody; Layout.fillWidth: true; spacing: section.rowSpacing }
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
            Text { objectName: "emptyText"; anchors.horizontalCenter: parent.horizontalCenter; text: empty.text; color: view.secondary; font.pixelSize: Theme.bodySize }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            objectName: "suiteHeader"
            Layout.fillWidth: true
            Layout.margins: Theme.defaultPadding
            spacing: Theme.defaultSpacing
            Row {
                spacing: 10
                Rectangle { objectName: "suiteColourDot"; anchors.verticalCenter: parent.verticalCenter; width: 16; height: 16; radius: 8; color: view.analytics.suiteColour }
                Column {
                    spacing: 2
                    Text { objectName: "suiteTitle"; text: view.analytics.suiteName; color: Theme.label; font.pixelSize: Theme.title2Size; font.bold: true }
                    Text { objectName: "suiteCount"; text: view.analytics.countText; color: view.secondary; font.pixelSize: Theme.bodySize }
                }
            }
            Item { Layout.fillWidth: true }
            Item {
                objectName: "suiteReset"
                implicitWidth: resetRow.implicitWidth; implicitHeight: resetRow.implicitHeight
                HelpTip { visible: resetArea.containsMouse; text: view.analytics.texts.resetTooltip }
                Row {
                    id: resetRow
                    spacing: 4
                    Symbol { objectName: "resetSymbol"; name: "trash"; size: Theme.bodySize; color: view.destructive; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: view.analytics.texts.resetData; color: view.destructive; font.pixelSize: Theme.bodySize }
                }
                MouseArea { id: resetArea; anchors.fill: parent; hoverEnabled: true; onClicked: view.analytics.requestReset() }
            }
            Symbol {
                objectName: "suiteRefresh"
                name: "arrow.clockwise"; size: Theme.title3Size; color: view.secondary
                MouseArea { anchors.fill: parent; onClicked: view.analytics.refresh() }
            }
            Symbol {
                objectName: "suiteAnalyticsClose"
                name: "xmark.circle.fill"; size: Theme.title2Size; color: view.secondary
                MouseArea { anchors.fill: parent; onClicked: view.closeRequested() }
            }
        }
        PlatformDivider { objectName: "suiteAnalyticsDivider"; Layout.fillWidth: true }
        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width; contentHeight: content.implicitHeight + 2 * Theme.defaultPadding
            boundsBehavior: Flickable.StopAtBounds
            PlainScrollBar { flickable: body }
            ColumnLayout {
                id: content
                x: Theme.defaultPadding; y: Theme.defaultPadding
                width: body.width - 2 * Theme.defaultPadding
                spacing: 24
                RowLayout {
                    objectName: "suiteCards"
                    Layout.fillWidth: true
                    spacing: 16
                    Repeater {
                        model: view.analytics.statCards
                        delegate: ContinuousRectangle {
                            required property var modelData
                            objectName: "suiteCard_" + modelData.title
                            Layout.fillWidth: true
                            Layout.preferredWidth: 10  // the four share the row
                            implicitHeight: cardColumn.implicitHeight + 2 * Theme.defaultPadding
                            radius: 12
                            color: Theme.at(modelData.colour, 0.1)
                            Column {
                                id: cardColumn
                                x: Theme.defaultPadding; y: Theme.defaultPadding; spacing: Theme.defaultSpacing
                                Row { spacing: Theme.defaultSpacing
                                      Symbol { objectName: "cardIcon"; anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; size: Theme.bodySize; color: modelData.colour }
                                      Text { text: modelData.title; color: view.secondary; font.pixelSize: Theme.bodySize } }
                                Text { objectName: "cardValue"; text: modelData.value; color: Theme.label; font.pixelSize: Theme.title2Size; font.bold: true }
                            }
                        }
                    }
                }
                Section {
                    objectName: "suiteTestsSection"
                    title: view.analytics.texts.testsHeading
                    EmptyState { visible: view.analytics.testsEmptyText !== ""; text: view.analytics.testsEmptyText }
                    Repeater {
                        model: view.analytics.testRows
                        delegate: Item {
                            required property var modelData
                            required property int index
                            objectName: "suiteTestRow"
                            Layout.fillWidth: true
                            implicitHeight: testRow.implicitHeight + 16
                            RowLayout {
                                id: testRow
                                x: 12; y: 8
                                width: parent.width - 24
                                spacing: 12
                                Text { objectName: "suiteTestName"; Layout.preferredWidth: 180; text: modelData.name; color: Theme.label; font.pixelSize: Theme.bodySize; elide: Text.ElideRight; maximumLineCount: 1 }
                                // The pass-rate bar: a track, and over it the share that passed.
                                Item {
                                    objectName: "suiteTestTrack"
                                    Layout.fillWidth: true
                                    implicitHeight: 16
                                    ContinuousRectangle { anchors.fill: parent; radius: 4; color: Theme.at(Theme.gray, 0.2) }
                                    ContinuousRectangle {
                                        objectName: "suiteTestBar"
                                        width: parent.width * modelData.fraction; height: parent.height
                                        radius: 4; color: modelData.colour
                                    }
                                }
                                MonospacedDigitsText { objectName: "suiteTestRate"; Layout.preferredWidth: 45; horizontalAlignment: Text.AlignRight
                                       text: modelData.passRate; color: Theme.label; font.pixelSize: Theme.bodySize }
                                Text { objectName: "suiteTestRuns"; Layout.preferredWidth: 55; horizontalAlignment: Text.AlignRight
                                       text: modelData.runs + view.analytics.texts.runsSuffix; color: view.secondary; font.pixelSize: Theme.bodySize }
                                Symbol { objectName: "rowChevron"; name: "chevron.right"; size: Theme.bodySize; color: view.secondary }
                            }
                            MouseArea { anchors.fill: parent; onClicked: view.analytics.selectTest(index) }
                        }
                    }
                }
                Section {
                    objectName: "suiteRecentSection"
                    title: view.analytics.texts.recentRunsHeading
                    rowSpacing: 6
                    EmptyState { visible: view.analytics.recentEmptyText !== ""; text: view.analytics.recentEmptyText }
                    Repeater {
                        model: view.analytics.recentRuns
                        delegate: RowLayout {
                            required property var modelData
                            objectName: "suiteRecentRun"
                            Layout.fillWidth: true
                            Layout.leftMargin: 10; Layout.rightMargin: 10
                            Layout.topMargin: 4; Layout.bottomMargin: 4
                            spacing: 12
                            Rectangle { objectName: "suiteRecentDot"; width: 8; height: 8; radius: 4; color: modelData.colour }
                            Text { text: modelData.name; color: Theme.label; font.pixelSize: Theme.bodySize; maximumLineCount: 1; elide: Text.ElideRight }
                            Item { Layout.fillWidth: true }
                            Text { text: modelData.time; color: view.secondary; font.pixelSize: Theme.bodySize }
                            MonospacedDigitsText { objectName: "suiteRecentDuration"; text: modelData.duration; color: view.secondary; font.pixelSize: Theme.bodySize }
                        }
                    }
                }
                CostSection { section: view.analytics.costSection }
            }
        }
    }

    ResetConfirmation {
        visible: view.analytics.resetConfirmationShown
        title: view.analytics.texts.resetTitle
        confirmTitle: view.analytics.texts.resetConfirm
        cancelTitle: view.analytics.texts.resetCancel
        message: view.analytics.resetMessage
        onCancelled: view.analytics.cancelReset()
        onConfirmed: view.analytics.confirmReset()
    }
}

import QtQuick
import QtQuick.Layouts
import Quarnel

// One suite's analytics: its colour and name, four stat cards, its tests lowest pass rate
// first (a row opens that test's analytics) and its newest runs. `analytics` is a
// SuiteAnalyticsModel.
Item {
    id: view
    objectName: "suiteAnalyticsView"
    required property SuiteAnalyticsModel analytics
    signal closeRequested()
    implicitWidth: 750
    implicitHeight: 550
    readonly property color secondary: Theme.secondaryLabel

    GlassPanel { anchors.fill: parent; cornerRadius: 16; tint: Theme.glassTint }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10
            Rectangle { objectName: "suiteColourDot"; width: 16; height: 16; radius: 8; color: view.analytics.suiteColour }
            ColumnLayout {
                spacing: 2
                Text { objectName: "suiteTitle"; text: view.analytics.suiteName; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Font.DemiBold }
                Text { objectName: "suiteCount"; text: view.analytics.countText; color: view.secondary; font.pixelSize: Theme.bodySize }
            }
            Item { Layout.fillWidth: true }
            Symbol {
                objectName: "suiteAnalyticsClose"
                name: "xmark.circle.fill"; size: 22; color: view.secondary
                MouseArea { anchors.fill: parent; onClicked: view.closeRequested() }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width; contentHeight: content.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: content
                x: 16; y: 16
                width: body.width - 32
                spacing: 24
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    Repeater {
                        model: view.analytics.statCards
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "suiteCard_" + modelData.title
                            Layout.fillWidth: true
                            implicitHeight: 70
                            radius: 10
                            color: Theme.subtleFill
                            Column {
                                x: 12; y: 10; spacing: 4
                                Row { spacing: 6
                                      Symbol { name: modelData.icon; size: 14; color: modelData.colour }
                                      Text { text: modelData.title; color: view.secondary; font.pixelSize: Theme.footnoteSize } }
                                Text { objectName: "cardValue"; text: modelData.value; color: modelData.colour; font.pixelSize: Theme.titleSize; font.bold: true }
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 10  // the two lists share the width equally
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        Text { text: view.analytics.texts.testsHeading; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Font.DemiBold }
                        Text { visible: view.analytics.testsEmptyText !== ""; text: view.analytics.testsEmptyText; color: view.secondary; font.pixelSize: Theme.bodySize }
                        Repeater {
                            model: view.analytics.testRows
                            delegate: Rectangle {
                                required property var modelData
                                required property int index
                                objectName: "suiteTestRow"
                                Layout.fillWidth: true
                                implicitHeight: 34; radius: 6
                                color: Theme.subtleFill
                                Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: modelData.name; color: Theme.label; font.pixelSize: Theme.bodySize }
                                Text {
                                    anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.passRate + view.analytics.texts.rateSeparator + modelData.runs + view.analytics.texts.runsSuffix; color: modelData.colour; font.pixelSize: Theme.bodySize
                                }
                                MouseArea { anchors.fill: parent; onClicked: view.analytics.selectTest(index) }
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 10
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        Text { text: view.analytics.texts.recentRunsHeading; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Font.DemiBold }
                        Text { visible: view.analytics.recentEmptyText !== ""; text: view.analytics.recentEmptyText; color: view.secondary; font.pixelSize: Theme.bodySize }
                        Repeater {
                            model: view.analytics.recentRuns
                            delegate: RowLayout {
                                required property var modelData
                                objectName: "suiteRecentRun"
                                Layout.fillWidth: true
                                spacing: 8
                                Rectangle { width: 8; height: 8; radius: 4; color: modelData.colour }
                                Text { text: modelData.name; color: Theme.label; font.pixelSize: Theme.bodySize }
                                Item { Layout.fillWidth: true }
                                Text { text: modelData.time + "  " + modelData.duration; color: view.secondary; font.pixelSize: Theme.footnoteSize }
                            }
                        }
                    }
                }
                CostSection { section: view.analytics.costSection }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts

// One suite's analytics: its colour and name, four stat cards, its tests lowest pass rate
// first (a row opens that test's analytics) and its newest runs. `analytics` is a
// SuiteAnalyticsModel.
Item {
    id: view
    objectName: "suiteAnalyticsView"
    required property var analytics
    signal closeRequested()
    implicitWidth: 750
    implicitHeight: 550
    readonly property color secondary: "#98989f"

    GlassPanel { anchors.fill: parent; cornerRadius: 16; tint: Qt.rgba(0, 0, 0, 0.3) }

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
                Text { objectName: "suiteTitle"; text: view.analytics.suiteName; color: "white"; font.pixelSize: 15; font.weight: Font.DemiBold }
                Text { objectName: "suiteCount"; text: view.analytics.countText; color: view.secondary; font.pixelSize: 13 }
            }
            Item { Layout.fillWidth: true }
            Symbol {
                objectName: "suiteAnalyticsClose"
                name: "xmark.circle.fill"; size: 22; color: view.secondary
                MouseArea { anchors.fill: parent; onClicked: view.closeRequested() }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(1, 1, 1, 0.1) }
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
                            color: Qt.rgba(1, 1, 1, 0.05)
                            Column {
                                x: 12; y: 10; spacing: 4
                                Row { spacing: 6
                                      Symbol { name: modelData.icon; size: 14; color: modelData.colour }
                                      Text { text: modelData.title; color: view.secondary; font.pixelSize: 12 } }
                                Text { objectName: "cardValue"; text: modelData.value; color: modelData.colour; font.pixelSize: 20; font.bold: true }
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
                        Text { text: "Tests"; color: "white"; font.pixelSize: 15; font.weight: Font.DemiBold }
                        Text { visible: view.analytics.testsEmptyText !== ""; text: view.analytics.testsEmptyText; color: view.secondary; font.pixelSize: 13 }
                        Repeater {
                            model: view.analytics.testRows
                            delegate: Rectangle {
                                required property var modelData
                                required property int index
                                objectName: "suiteTestRow"
                                Layout.fillWidth: true
                                implicitHeight: 34; radius: 6
                                color: Qt.rgba(1, 1, 1, 0.05)
                                Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: modelData.name; color: "white"; font.pixelSize: 13 }
                                Text {
                                    anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.passRate + "  ·  " + modelData.runs + " runs"; color: modelData.colour; font.pixelSize: 13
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
                        Text { text: "Recent Runs"; color: "white"; font.pixelSize: 15; font.weight: Font.DemiBold }
                        Text { visible: view.analytics.recentEmptyText !== ""; text: view.analytics.recentEmptyText; color: view.secondary; font.pixelSize: 13 }
                        Repeater {
                            model: view.analytics.recentRuns
                            delegate: RowLayout {
                                required property var modelData
                                objectName: "suiteRecentRun"
                                Layout.fillWidth: true
                                spacing: 8
                                Rectangle { width: 8; height: 8; radius: 4; color: modelData.colour }
                                Text { text: modelData.name; color: "white"; font.pixelSize: 13 }
                                Item { Layout.fillWidth: true }
                                Text { text: modelData.time + "  " + modelData.duration; color: view.secondary; font.pixelSize: 12 }
                            }
                        }
                    }
                }
                CostSection { section: view.analytics.costSection }
            }
        }
    }
}

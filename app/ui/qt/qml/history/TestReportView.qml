import QtQuick
import QtQuick.Controls
import Quarnel

// The test report: the tests of the current or latest run, each with its live status and, once
// finished, its duration, its first failure and the buttons that open its recording, run
// history and analytics in the editor's overlays. The trash button clears the run results,
// which also closes the column. Everything it shows comes from `report` (TestReportModel).
Item {
    id: view
    objectName: "testReport"
    // The run's report; null where the window has none: then the view never shows.
    required property TestReportModel report
    readonly property var texts: report ? report.texts : ({})
    property QtObject overlays: null
    readonly property real pad: 8
    // The platform's default padding, around the header's contents and inside each row.
    readonly property real inset: Theme.defaultPadding
    width: texts.width !== undefined ? texts.width : 0

    function open(action, testId) {
        if (!overlays) return
        if (action === "recording") overlays.openRecording(testId)
        else if (action === "history") overlays.openRunHistory(testId)
        else if (action === "analytics") overlays.openTestAnalytics(testId)
    }

    ContinuousRectangle {
        anchors.fill: parent
        radius: 20
        color: "transparent"
        border.color: Theme.at(Theme.gray, 0.2); border.width: 1
    }

    Item {
        id: header
        x: view.pad; y: view.pad
        width: view.width - 2 * view.pad
        height: Math.max(title.implicitHeight, clear.height) + 2 * view.inset
        Text {
            id: title
            objectName: "testReportTitle"
            x: view.inset
            anchors.verticalCenter: parent.verticalCenter
            text: view.texts.title || ""
            color: Theme.label
            font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight
        }
        Symbol {
            id: clear
            objectName: "testReportClear"
            anchors.right: parent.right; anchors.rightMargin: view.inset
            anchors.verticalCenter: parent.verticalCenter
            name: view.texts.clearSymbol || ""
            size: Theme.sectionTitleSize
            font.weight: Font.Thin
            // A plain button: the symbol in the primary colour, dimmed while held down.
            color: Theme.label
            opacity: clearArea.pressed ? 0.6 : 1
            MouseArea {
                id: clearArea
                anchors.fill: parent; anchors.margins: -4
                onClicked: if (view.report) view.report.clear()
            }
        }
    }

    Flickable {
        id: list
        objectName: "testReportList"
        x: view.pad; y: header.y + header.height + 5
        width: view.width - 2 * view.pad
        height: Math.max(220, view.height - y - view.pad)
        contentHeight: rows.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Text {
            objectName: "testReportEmpty"
            visible: view.report !== null && view.report.rows.length === 0
            text: view.texts.emptyText || ""
            color: Theme.gray
            font.pixelSize: Theme.bodySize
        }

        Column {
            id: rows
            width: list.width
            spacing: view.pad
            Repeater {
                model: view.report ? view.report.rows : []
                delegate: GlassMaterial {
                    id: row
                    objectName: "reportRow_" + modelData.name
                    readonly property var entry: modelData
                    width: rows.width
                    height: details.implicitHeight + 2 * view.inset
                    cornerRadius: 8
                    tint: Theme.at(Theme.label, 0.08)
                    Column {
                        id: details
                        objectName: "reportRowContent"
                        x: view.inset; y: view.inset
                        width: row.width - 2 * view.inset
                        spacing: 4
                        Item {
                            width: parent.width
                            height: Math.max(name.implicitHeight, 18)
                            // A long name wraps over as many lines as it needs, the status centred beside it.
                            Text {
                                id: name
                                objectName: "reportName"
                                anchors.left: parent.left; anchors.right: indicator.left; anchors.rightMargin: Theme.defaultSpacing
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.entry.name
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.label
                                font.pixelSize: Theme.bodySize; font.weight: Font.Bold
                            }
                            Item {
                                id: indicator
                                objectName: "reportStatus"
                                readonly property string symbol: row.entry.symbol
                                anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                                width: 18; height: 18
                                AccentSpinner {
                                    objectName: "reportSpinner"
                                    visible: indicator.symbol === ""
                                    anchors.centerIn: parent
                                    size: 18
                                    primaryColor: Theme.accent; secondaryColor: Theme.lightAccent
                                }
                                // In the row's body style, as the spinner's place is 18.
                                Symbol {
                                    objectName: "reportStatusSymbol"
                                    visible: indicator.symbol !== ""
                                    anchors.centerIn: parent
                                    name: indicator.symbol
                                    size: Theme.bodySize
                                    color: Theme[row.entry.colour] !== undefined ? Theme[row.entry.colour] : Theme.gray
                                }
                            }
                        }
                        Text {
                            visible: row.entry.description !== ""
                            width: parent.width
                            text: row.entry.description
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.gray
                            font.pixelSize: Theme.bodySize
                        }
                        Column {
                            visible: row.entry.finished
                            width: parent.width
                            spacing: 6
                            Text {
                                objectName: "reportDuration"
                                text: row.entry.durationLine
                                color: Theme.gray
                                font.pixelSize: Theme.bodySize
                            }
                            FailureReasonLabel {
                                visible: row.entry.failureReason !== ""
                                width: parent.width
                                reason: row.entry.failureReason
                                lineLimit: view.texts.failureLineLimit || 0
                            }
                            Row {
                                spacing: Theme.defaultSpacing
                                Repeater {
                                    model: row.entry.buttons
                                    delegate: Item {
                                        id: button
                                        objectName: "reportButton_" + modelData.action
                                        readonly property color tone: Theme[modelData.colour]
                                        width: label.implicitWidth; height: label.implicitHeight
                                        opacity: buttonArea.pressed ? 0.6 : 1
                                        Row {
                                            id: label
                                            spacing: 4
                                            Symbol {
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: modelData.symbol; size: Theme.bodySize; color: button.tone
                                            }
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: modelData.title; color: button.tone
                                                font.pixelSize: Theme.bodySize
                                            }
                                        }
                                        MouseArea {
                                            id: buttonArea
                                            anchors.fill: parent
                                            onClicked: view.open(modelData.action, row.entry.testId)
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
    ScrollEdgeFade { target: list; length: 12 }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// One test's analytics: four summary cards, the pass rate over time and the duration trend
// (or their placeholder below two runs), and the reliability indicators. `analytics` is a
// TestAnalyticsModel.
Item {
    id: view
    objectName: "testAnalyticsView"
    required property TestAnalyticsModel analytics
    signal closeRequested()
    implicitWidth: 750
    implicitHeight: 550
    readonly property color secondary: Theme.secondaryLabel

    GlassPanel { anchors.fill: parent; cornerRadius: 16; tint: Theme.glassTint }

    // A section of the charts and the indicators: its heading over its content on a faint
    // darker card.
    component AnalyticsCard: ContinuousRectangle {
        id: analyticsCard
        property string title
        default property alias body: cardBody.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 2 * Theme.defaultPadding
        radius: 12
        color: Theme.sunkenFill
        ColumnLayout {
            id: cardColumn
            x: Theme.defaultPadding; y: Theme.defaultPadding; width: parent.width - 2 * Theme.defaultPadding
            spacing: 12
            Text { text: analyticsCard.title; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            ColumnLayout { id: cardBody; Layout.fillWidth: true; spacing: 0 }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // The header's items the platform's default spacing apart.
        RowLayout {
            objectName: "analyticsHeader"
            Layout.fillWidth: true
            Layout.margins: Theme.defaultPadding
            spacing: Theme.defaultSpacing
            ColumnLayout {
                spacing: 4
                Text { objectName: "analyticsTestName"; text: view.analytics.testName; color: Theme.label; font.pixelSize: Theme.title2Size; font.bold: true }
            }
            Item { Layout.fillWidth: true }
            Item {
                objectName: "analyticsReset"
                implicitWidth: resetRow.implicitWidth; implicitHeight: resetRow.implicitHeight
                Row {
                    id: resetRow
                    spacing: 4
                    Symbol { objectName: "resetSymbol"; name: "trash"; size: Theme.bodySize; color: Theme.destructive; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: view.analytics.texts.resetData; color: Theme.destructive; font.pixelSize: Theme.bodySize }
                }
                HelpTip { visible: analyticsResetArea.containsMouse; text: view.analytics.texts.resetTooltip }
                MouseArea { id: analyticsResetArea; anchors.fill: parent; hoverEnabled: true; onClicked: view.analytics.requestReset() }
            }
            Symbol {
                objectName: "analyticsClose"
                name: "xmark.circle.fill"; size: Theme.title2Size; color: view.secondary
                MouseArea { anchors.fill: parent; onClicked: view.closeRequested() }
            }
        }
        PlatformDivider { objectName: "analyticsDivider"; Layout.fillWidth: true }

        Flickable {
            id: body
            objectName: "analyticsBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + 2 * Theme.defaultPadding
            boundsBehavior: Flickable.StopAtBounds
            // The scroll view shows its indicator while it moves or is pointed at.
            PlainScrollBar { objectName: "analyticsScrollBar"; flickable: body; alwaysShown: false }
            ColumnLayout {
                id: sections
                x: Theme.defaultPadding; y: Theme.defaultPadding
                width: body.width - 2 * Theme.defaultPadding
                spacing: 24

                // As many columns of at least 148 as the width holds, sharing it evenly.
                Flow {
                    id: summaryCards
                    objectName: "summaryCards"
                    Layout.fillWidth: true
                    Layout.preferredWidth: sections.width
                    readonly property int columns: Math.max(1, Math.floor((sections.width + spacing) / (148 + spacing)))
                    readonly property real cardWidth: (sections.width - (columns - 1) * spacing) / columns
                    spacing: 12
                    Repeater {
                        model: view.analytics.summaryCards
                        delegate: ContinuousRectangle {
                            required property var modelData
                            objectName: "summaryCard_" + modelData.title
                            width: summaryCards.cardWidth
                            height: card.implicitHeight + 2 * Theme.defaultPadding
                            radius: 12
                            color: Theme.at(modelData.colour, 0.1)
                            ColumnLayout {
                                id: card
                                anchors.fill: parent; anchors.margins: Theme.defaultPadding
                                spacing: Theme.defaultSpacing
                                // The icon and the title the platform's default spacing apart.
                                Row {
                                    spacing: Theme.defaultSpacing
                                    Symbol { objectName: "cardIcon"; name: modelData.icon; size: Theme.bodySize; color: modelData.colour; anchors.verticalCenter: parent.verticalCenter }
                                    Text { objectName: "cardTitle"; text: modelData.title; color: view.secondary; font.pixelSize: Theme.bodySize }
                                }
                                Text {
                                    objectName: "cardValue"
                                    Layout.fillWidth: true
                                    text: modelData.value; color: Theme.label; font.pixelSize: Theme.title2Size; font.bold: true
                                    // At its own size: "Needs Attention" wraps inside a narrow card
                                    // rather than shrinking or running out of it.
                                    wrapMode: Text.Wrap
                                }
                                // An empty subtitle still takes its line, so the cards stay level.
                                Text {
                                    objectName: "cardSubtitle"
                                    text: modelData.subtitle === "" ? " " : modelData.subtitle
                                    opacity: modelData.subtitle === "" ? 0 : 1
                                    color: view.secondary; font.pixelSize: Theme.bodySize
                                }
                            }
                        }
                    }
                }

                AnalyticsCard {
                    objectName: "passRateSection"
                    title: view.analytics.texts.passRateHeading
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: view.analytics.showsCharts ? 200 : item ? item.implicitHeight : 0
                        sourceComponent: view.analytics.showsCharts ? passRateChart : placeholder
                    }
                }
                AnalyticsCard {
                    objectName: "durationSection"
                    title: view.analytics.texts.durationHeading
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: view.analytics.showsCharts ? 200 : item ? item.implicitHeight : 0
                        sourceComponent: view.analytics.showsCharts ? durationChart : placeholder
                    }
                }

                AnalyticsCard {
                    objectName: "reliabilitySection"
                    title: view.analytics.texts.reliabilityHeading
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 20
                        Repeater {
                            model: view.analytics.indicators
                            delegate: RowLayout {
                                required property var modelData
                                required property int index
                                Layout.alignment: Qt.AlignTop
                                spacing: 20
                                PlatformDivider { objectName: "indicatorDivider"; vertical: true; visible: index > 0; implicitHeight: 40 }
                                ColumnLayout {
                                    objectName: "indicator_" + modelData.label
                                    Layout.alignment: Qt.AlignTop
                                    spacing: 4
                                    Text { text: modelData.label; color: view.secondary; font.pixelSize: Theme.bodySize }
                                    Text {
                                        objectName: "indicatorValue"
                                        text: modelData.value; color: modelData.colour || "white"; font.pixelSize: Theme.bodySize; font.bold: true
                                        // The stability value tells, on pointing, how consistent the runs are.
                                        HelpTip { visible: (modelData.tooltip || "") !== "" && indicatorArea.containsMouse; text: modelData.tooltip || "" }
                                        MouseArea { id: indicatorArea; anchors.fill: parent; hoverEnabled: (modelData.tooltip || "") !== "" }
                                    }
                                }
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                }

                CostSection { section: view.analytics.costSection }
            }
        }
    }

    Component {
        id: placeholder
        // The symbol over the message, both centred in the section's width.
        Item {
            implicitHeight: placeholderStack.implicitHeight
            Column {
                id: placeholderStack
                objectName: "chartPlaceholder"
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 40; bottomPadding: 40
                spacing: Theme.defaultSpacing
                Symbol { objectName: "chartPlaceholderSymbol"; anchors.horizontalCenter: parent.horizontalCenter; name: "chart.line.uptrend.xyaxis"; size: Theme.titleSize; color: view.secondary }
                Text { objectName: "chartPlaceholderText"; anchors.horizontalCenter: parent.horizontalCenter; text: view.analytics.chartPlaceholder; color: view.secondary; font.pixelSize: Theme.bodySize }
            }
        }
    }
    // The charts' frame: the value axis on the leading side, each of its marks with a grid line
    // across the plot and its label, and the run numbers under the plot at their runs.
    // Draws `marks` (AxisValueRows of the value axis over 0 to `top`) and the run numbers
    // `runs` at `runX(run)`; gives the plot's bottom.
    function drawAxes(ctx, chart, marks, runs, runX) {
        const left = 40, plotTop = 8, bottom = chart.height - 18
        const scaleTop = marks.length ? marks[marks.length - 1].value : 1
        ctx.fillStyle = Theme.secondaryLabel; ctx.font = Theme.captionSize + "px sans-serif"
        ctx.strokeStyle = Theme.edge; ctx.lineWidth = 1
        ctx.textAlign = "left"; ctx.textBaseline = "middle"
        for (const mark of marks) {
            const y = Math.round(bottom - mark.value / scaleTop * (bottom - plotTop)) + 0.5
            ctx.beginPath(); ctx.moveTo(left, y); ctx.lineTo(chart.width, y); ctx.stroke()
            ctx.fillText(mark.label, 0, y)
        }
        ctx.textAlign = "center"; ctx.textBaseline = "top"
        for (const run of runs) ctx.fillText(run.label, runX(run.value), bottom + 4)
        return { left: left, top: plotTop, bottom: bottom, scaleTop: scaleTop }
    }
    // The pass rate from 0 to 1 as a green line over a faint area, runs along x.
    Component {
        id: passRateChart
        Canvas {
            id: passRateCanvas
            objectName: "passRateChart"
            property var points: view.analytics.passRatePoints
            readonly property var marks: view.analytics.passRateAxis
            readonly property var runs: view.analytics.runAxis
            onPointsChanged: requestPaint()
            onMarksChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                // The last point stands a little in from the edge, so that its run number shows whole.
                const left = 40, count = Math.max(points.length, 2)
                const step = (width - left - 8) / (count - 1)
                const runX = run => left + (run - 1) * step
                const plot = view.drawAxes(ctx, passRateCanvas, marks, runs, runX)
                if (points.length < 2) return
                const y = rate => plot.bottom - rate / plot.scaleTop * (plot.bottom - plot.top)
                ctx.beginPath()
                points.forEach((p, i) => { i ? ctx.lineTo(runX(p.index), y(p.passRate)) : ctx.moveTo(runX(p.index), y(p.passRate)) })
                ctx.strokeStyle = Theme.green; ctx.lineWidth = 2; ctx.stroke()
                ctx.lineTo(runX(points[points.length - 1].index), plot.bottom); ctx.lineTo(runX(points[0].index), plot.bottom); ctx.closePath()
                ctx.fillStyle = Theme.at(Theme.green, 0.2); ctx.fill()
            }
        }
    }
    // One bar per run, green when it passed and red otherwise, over the durations' scale.
    Component {
        id: durationChart
        Canvas {
            id: durationCanvas
            objectName: "durationChart"
            property var points: view.analytics.durationPoints
            readonly property var marks: view.analytics.durationAxis
            readonly property var runs: view.analytics.runAxis
            onPointsChanged: requestPaint()
            onMarksChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const left = 40
                const slot = (width - left) / Math.max(points.length, 1)
                const runX = run => left + (run - 0.5) * slot
                const plot = view.drawAxes(ctx, durationCanvas, marks, runs, runX)
                points.forEach(p => {
                    const h = p.duration / plot.scaleTop * (plot.bottom - plot.top)
                    ctx.fillStyle = p.passed ? Theme.green : Theme.red
                    ctx.fillRect(runX(p.index) - slot * 0.35, plot.bottom - h, slot * 0.7, h)
                })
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

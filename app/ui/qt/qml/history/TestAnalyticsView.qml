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
    component AnalyticsCard: Rectangle {
        id: analyticsCard
        property string title
        default property alias body: cardBody.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 12
        color: Theme.sunkenFill
        ColumnLayout {
            id: cardColumn
            x: 16; y: 16; width: parent.width - 32
            spacing: 12
            Text { text: analyticsCard.title; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            ColumnLayout { id: cardBody; Layout.fillWidth: true; spacing: 0 }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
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
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }

        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + 32
            ColumnLayout {
                id: sections
                x: 16; y: 16
                width: body.width - 32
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
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "summaryCard_" + modelData.title
                            width: summaryCards.cardWidth
                            height: card.implicitHeight + 32
                            radius: 12
                            color: Theme.at(modelData.colour, 0.1)
                            ColumnLayout {
                                id: card
                                anchors.fill: parent; anchors.margins: 16
                                spacing: 8
                                Row {
                                    spacing: 6
                                    Symbol { objectName: "cardIcon"; name: modelData.icon; size: Theme.bodySize; color: modelData.colour; anchors.verticalCenter: parent.verticalCenter }
                                    Text { objectName: "cardTitle"; text: modelData.title; color: view.secondary; font.pixelSize: Theme.bodySize }
                                }
                                Text {
                                    objectName: "cardValue"
                                    Layout.fillWidth: true
                                    text: modelData.value; color: Theme.label; font.pixelSize: Theme.title2Size; font.bold: true
                                    // "Needs Attention" shrinks to its card rather than running out of it.
                                    fontSizeMode: Text.HorizontalFit; minimumPixelSize: Theme.detailSize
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
                                Rectangle { visible: index > 0; width: 1; height: 40; color: Theme.raisedFill }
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
                spacing: 8
                Symbol { objectName: "chartPlaceholderSymbol"; anchors.horizontalCenter: parent.horizontalCenter; name: "chart.line.uptrend.xyaxis"; size: Theme.titleSize; color: view.secondary }
                Text { objectName: "chartPlaceholderText"; anchors.horizontalCenter: parent.horizontalCenter; text: view.analytics.chartPlaceholder; color: view.secondary; font.pixelSize: Theme.bodySize }
            }
        }
    }
    // The pass rate from 0 to 1 as a green line over a faint area, runs along x.
    Component {
        id: passRateChart
        Canvas {
            objectName: "passRateChart"
            property var points: view.analytics.passRatePoints
            onPointsChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const left = 40, bottom = height - 16
                ctx.fillStyle = Theme.secondaryLabel; ctx.font = Theme.captionSize + "px sans-serif"
                ctx.strokeStyle = Theme.edge
                for (const rate of [0, 0.5, 1]) {
                    const y = bottom - rate * (bottom - 8)
                    ctx.beginPath(); ctx.moveTo(left, y); ctx.lineTo(width, y); ctx.stroke()
                    ctx.fillText(Math.trunc(rate * 100) + "%", 0, y + 4)
                }
                if (points.length < 2) return
                const step = (width - left) / (points.length - 1)
                ctx.beginPath()
                points.forEach((p, i) => { const x = left + i * step, y = bottom - p.passRate * (bottom - 8); i ? ctx.lineTo(x, y) : ctx.moveTo(x, y) })
                ctx.strokeStyle = Theme.green; ctx.lineWidth = 2; ctx.stroke()
                ctx.lineTo(left + (points.length - 1) * step, bottom); ctx.lineTo(left, bottom); ctx.closePath()
                ctx.fillStyle = Theme.at(Theme.green, 0.2); ctx.fill()
            }
        }
    }
    // One bar per run, green when it passed and red otherwise.
    Component {
        id: durationChart
        Canvas {
            objectName: "durationChart"
            property var points: view.analytics.durationPoints
            onPointsChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                if (points.length === 0) return
                const left = 40, bottom = height - 16
                const max = Math.max(points[points.length - 1].axisMax, 1)
                ctx.fillStyle = Theme.secondaryLabel; ctx.font = Theme.captionSize + "px sans-serif"
                ctx.fillText(points[points.length - 1].axisLabel, 0, 12)
                const slot = (width - left) / points.length
                points.forEach((p, i) => {
                    const h = p.duration / max * (bottom - 8)
                    ctx.fillStyle = p.passed ? Theme.green : Theme.red
                    ctx.fillRect(left + i * slot + slot * 0.15, bottom - h, slot * 0.7, h)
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

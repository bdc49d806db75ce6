import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The prompt enhancer's popover, 360 wide over the wand it was opened from, its arrow's tip on
// the wand's top edge: loading, the suggestion beside the current prompt, or the failure text.
// Where the window has no room above the wand it opens below it, its arrow on the wand's bottom
// edge, as the desktop's popovers turn to the other side. A click outside closes it.
Item {
    id: host
    required property EditorSheetsModel editorSheets
    objectName: "enhancePopoverHost"
    anchors.fill: parent
    readonly property var popover: host.editorSheets.enhancer
    readonly property var texts: host.editorSheets.texts.enhancer
    readonly property color accent: Theme.accent

    MouseArea { anchors.fill: parent; onClicked: host.editorSheets.closeEnhancer() }

    // The arrow: as long as the gap it bridges between the panel and the wand, twice as wide.
    readonly property real arrowLength: 8
    readonly property real edgeMargin: 8
    // The wand's edges in this layer, which lies below the window's menu bar: the model keeps
    // them in the window's own points.
    readonly property point wandTop: host.mapFromItem(null, host.popover.anchorX, host.popover.anchorY)
    readonly property real wandBottom: host.wandTop.y + host.popover.anchorBottom - host.popover.anchorY
    readonly property bool opensAbove: host.wandTop.y - arrowLength - panel.height >= edgeMargin
                                       || host.wandBottom + arrowLength + panel.height > host.height - edgeMargin
    Item {
        id: arrow
        objectName: "enhancePopoverArrow"
        // The tip's point, on the wand's edge.
        readonly property real tipY: host.opensAbove ? host.wandTop.y : host.wandBottom
        width: 2 * host.arrowLength; height: host.arrowLength
        x: host.wandTop.x - width / 2
        y: host.opensAbove ? tipY - height : tipY
        clip: true
        // A square of the panel's own surface turned on its corner, half of it showing.
        GlassPanel {
            width: arrow.width / Math.SQRT2; height: width
            x: (arrow.width - width) / 2
            y: (host.opensAbove ? 0 : arrow.height) - height / 2
            rotation: 45
            cornerRadius: 0
            tint: panel.tint
        }
    }

    GlassPanel {
        id: panel
        objectName: "enhancePopover"
        width: 360
        height: content.implicitHeight + 32
        x: Math.max(host.edgeMargin, Math.min(host.width - width - host.edgeMargin, host.wandTop.x - width / 2))
        y: host.opensAbove ? host.wandTop.y - host.arrowLength - height : host.wandBottom + host.arrowLength
        cornerRadius: 16
        tint: Theme.at(Theme.black, 0.35)
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: content
            x: 16; y: 16
            width: 360 - 32
            spacing: 12

            // Loading.
            ColumnLayout {
                visible: host.popover.state === "loading"
                Layout.fillWidth: true
                Layout.topMargin: 12; Layout.bottomMargin: 12
                spacing: 12
                AccentSpinner { Layout.alignment: Qt.AlignHCenter; size: 18 }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: host.popover.loadingText
                    color: Qt.rgba(host.accent.r, host.accent.g, host.accent.b, 0.7)
                    font.pixelSize: Theme.detailSize; font.weight: Font.Light; font.family: "monospace"
                }
            }

            // The suggestion.
            ColumnLayout {
                visible: host.popover.state === "ready"
                Layout.fillWidth: true
                spacing: 12
                Text { text: host.texts.suggestionHeading; color: Theme.at(Theme.label, 0.9); font.pixelSize: Theme.detailSize; font.weight: Font.ExtraBold; font.family: "monospace" }
                ColumnLayout {
                    spacing: 4
                    Text { text: host.texts.currentHeading; color: Theme.at(Theme.label, 0.5); font.pixelSize: Theme.smallCaptionSize; font.weight: Font.ExtraBold; font.family: "monospace" }
                    // Struck through with a line fainter than its text: a line over each laid-out
                    // line, as long as that line's text, where the face puts its strike-out.
                    Text {
                        id: original
                        objectName: "enhanceOriginal"
                        Layout.preferredWidth: 328
                        text: host.popover.original; textFormat: Text.PlainText; wrapMode: Text.Wrap
                        color: Theme.at(Theme.label, 0.55); font.pixelSize: Theme.bodySize; font.weight: Font.Light; font.family: "monospace"
                        property var struckLines: []
                        onLineLaidOut: (line) => {
                            const struck = line.number === 0 ? [] : original.struckLines.slice()
                            struck.push({ x: line.x, y: line.y + originalMetrics.ascent - originalMetrics.strikeOutPosition,
                                          width: line.implicitWidth })
                            original.struckLines = struck
                        }
                        FontMetrics { id: originalMetrics; font: original.font }
                        Repeater {
                            model: original.struckLines
                            delegate: Rectangle {
                                required property var modelData
                                objectName: "enhanceOriginalStrike"
                                x: modelData.x; width: modelData.width
                                height: Math.max(1, originalMetrics.lineWidth)
                                y: modelData.y - height / 2
                                color: Theme.at(Theme.label, 0.4)
                            }
                        }
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Text { text: host.texts.suggestedHeading; color: Theme.at(Theme.label, 0.5); font.pixelSize: Theme.smallCaptionSize; font.weight: Font.ExtraBold; font.family: "monospace" }
                    Text {
                        objectName: "enhanceSuggestion"
                        Layout.preferredWidth: 328
                        text: host.popover.improved; textFormat: Text.PlainText; wrapMode: Text.Wrap
                        color: Theme.label; font.pixelSize: Theme.bodySize; font.family: "monospace"
                    }
                }
                ColumnLayout {
                    objectName: "enhanceReasoning"
                    visible: host.popover.reasoning !== ""
                    spacing: 4
                    Text { text: host.texts.whyHeading; color: Theme.at(Theme.label, 0.5); font.pixelSize: Theme.smallCaptionSize; font.weight: Font.ExtraBold; font.family: "monospace" }
                    Text {
                        objectName: "enhanceReasoningText"
                        Layout.preferredWidth: 328
                        text: host.popover.reasoning; textFormat: Text.PlainText; wrapMode: Text.Wrap
                        color: Theme.at(Theme.label, 0.65); font.pixelSize: Theme.subheadlineSize; font.weight: Font.Light; font.family: "monospace"
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    SheetButton { objectName: "enhanceCancel"; text: host.texts.cancel; onClicked: host.editorSheets.closeEnhancer() }
                    Item { Layout.fillWidth: true }
                    SheetButton {
                        objectName: "enhanceApply"
                        text: host.texts.apply; prominent: true
                        enabled: host.popover.applyEnabled
                        onClicked: host.editorSheets.applyEnhancement()
                    }
                }
            }

            // The failure.
            ColumnLayout {
                visible: host.popover.state === "failed"
                Layout.fillWidth: true
                spacing: 12
                Text {
                    objectName: "enhanceFailure"
                    Layout.preferredWidth: 328
                    text: host.popover.message; wrapMode: Text.Wrap
                    color: Theme.controlLabel; font.pixelSize: Theme.detailSize; font.weight: Font.Light; font.family: "monospace"
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    SheetButton { objectName: "enhanceClose"; text: host.texts.close; onClicked: host.editorSheets.closeEnhancer() }
                }
            }
        }
    }
}

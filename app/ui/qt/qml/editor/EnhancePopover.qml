import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The prompt enhancer's popover, 360 wide under the wand it was opened from: loading, the
// suggestion beside the current prompt, or the failure text. A click outside closes it.
Item {
    id: host
    required property EditorSheetsModel editorSheets
    objectName: "enhancePopoverHost"
    anchors.fill: parent
    readonly property var popover: host.editorSheets.enhancer
    readonly property var texts: host.editorSheets.texts.enhancer
    readonly property color accent: Theme.accent

    MouseArea { anchors.fill: parent; onClicked: host.editorSheets.closeEnhancer() }

    GlassPanel {
        id: panel
        objectName: "enhancePopover"
        width: 360
        height: content.implicitHeight + 32
        x: Math.max(8, Math.min(host.width - width - 8, host.popover.anchorX - width / 2))
        y: Math.max(8, host.popover.anchorY + 8)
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
                    Text {
                        objectName: "enhanceOriginal"
                        Layout.preferredWidth: 328
                        text: host.popover.original; textFormat: Text.PlainText; wrapMode: Text.Wrap
                        font.strikeout: true
                        color: Theme.at(Theme.label, 0.55); font.pixelSize: Theme.bodySize; font.weight: Font.Light; font.family: "monospace"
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

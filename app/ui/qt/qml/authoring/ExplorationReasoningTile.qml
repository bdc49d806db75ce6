import QtQuick
import QtQuick.Layouts
import Quarnel

// The read-only tile of one reasoning step the engine keeps among a test's steps: a spinner
// while it thinks, the wand once it has observed, its title and its reasoning.
ContinuousRectangle {
    id: tile
    objectName: "reasoningTile"
    required property var looks      // the authoring looks
    property string phase: "thinking"   // "thinking" or "observed"
    property string title
    property string prompt
    readonly property var measures: looks.tile

    implicitHeight: Math.max(measures.minHeight, column.implicitHeight + 2 * measures.inset)
    radius: measures.cornerRadius
    color: measures.fill
    border.width: measures.edgeWidth
    border.color: looks.accent
    clip: true

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: tile.measures.inset }
        spacing: tile.measures.spacing
        RowLayout {
            Layout.fillWidth: true
            spacing: tile.measures.headerSpacing
            Loader {
                objectName: "tileSpinner"
                active: tile.phase === "thinking"
                visible: active
                sourceComponent: AccentSpinner {
                    size: tile.measures.spinnerSize
                    primaryColor: tile.looks.accent
                    secondaryColor: tile.looks.lightAccent
                }
            }
            Symbol {
                objectName: "tileObserved"
                visible: tile.phase === "observed"
                name: tile.measures.observedSymbol
                size: tile.measures.iconSize
                font.bold: true
                color: tile.looks.accent
            }
            Text {
                objectName: "tileTitle"
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                font.family: "monospace"; font.pixelSize: tile.measures.titleFontSize; font.weight: Font.ExtraBold
                color: tile.looks.accent
            }
        }
        Text {
            objectName: "tileBody"
            Layout.fillWidth: true
            text: tile.prompt
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "monospace"; font.pixelSize: tile.measures.bodyFontSize; font.weight: Font.Light
            color: Theme.at(Theme.label, tile.measures.bodyOpacity)
            Behavior on text {
                SequentialAnimation {
                    NumberAnimation { target: body; property: "opacity"; to: 0.4; duration: tile.measures.promptAnimationMs / 2; easing.type: Easing.InOutQuad }
                    PropertyAction {}
                    NumberAnimation { target: body; property: "opacity"; to: 1; duration: tile.measures.promptAnimationMs / 2; easing.type: Easing.InOutQuad }
                }
            }
            id: body
        }
    }
}

import QtQuick
import Quarnel

// The card of a healing annotation step: the planner's reasoning for one healing round, read
// only, in place of a step card. A dark tile with a faint rim, the brain symbol and the
// annotation's title above its text, which wraps and is never cut.
ContinuousRectangle {
    id: card
    objectName: "healingAnnotationCard"
    property string title
    property string prompt
    readonly property int inset: 12

    implicitHeight: column.implicitHeight + 2 * inset
    radius: 8
    color: EditorLooks.editor.healingCardFill
    border.width: 1
    border.color: Theme.separator
    clip: true

    // A plain column: a layout would size itself by the text's unwrapped height and cut it.
    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: card.inset }
        spacing: Theme.defaultSpacing
        Row {
            width: parent.width
            spacing: 5
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "brain"
                size: 12
                font.bold: true
                color: Theme.at(Theme.label, 0.5)
            }
            Text {
                objectName: "healingAnnotationTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                textFormat: Text.PlainText
                font.family: "monospace"; font.pixelSize: Theme.detailSize; font.weight: Font.ExtraBold
                color: Theme.at(Theme.label, 0.5)
            }
        }
        Text {
            objectName: "healingAnnotationText"
            width: parent.width
            text: card.prompt
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "monospace"; font.pixelSize: Theme.bodySize; font.weight: Font.Light
            color: Theme.at(Theme.label, 0.88)
        }
    }
}

import QtQuick

// The card of a healing annotation step: the planner's reasoning for one healing round, read
// only, in place of a step card. A dark tile with a faint rim, the brain symbol and the
// annotation's title above its text, which wraps and is never cut.
Rectangle {
    id: card
    objectName: "healingAnnotationCard"
    property string title
    property string prompt
    readonly property int inset: 12

    implicitHeight: column.implicitHeight + 2 * inset
    radius: 8
    color: Qt.rgba(0.17, 0.17, 0.17, 1)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.10)
    clip: true

    // A plain column: a layout would size itself by the text's unwrapped height and cut it.
    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: card.inset }
        spacing: 8
        Row {
            width: parent.width
            spacing: 5
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "brain"
                size: 12
                font.bold: true
                color: Qt.rgba(1, 1, 1, 0.5)
            }
            Text {
                objectName: "healingAnnotationTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                textFormat: Text.PlainText
                font.family: "monospace"; font.pixelSize: 12; font.weight: Font.Black
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
        Text {
            objectName: "healingAnnotationText"
            width: parent.width
            text: card.prompt
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "monospace"; font.pixelSize: 13; font.weight: Font.Light
            color: Qt.rgba(1, 1, 1, 0.88)
        }
    }
}

import QtQuick

// The dragged step under the pointer: its top-left corner stays where it was grabbed, so the
// grab point never slides; it follows every move at once, unanimated, and takes no pointer.
Rectangle {
    id: ghost
    readonly property var looks: editorScreen.looks
    x: editorScreen.ghostX - editorScreen.grabOffsetX
    y: editorScreen.ghostHeight > 0 ? editorScreen.ghostY - editorScreen.grabOffsetY : editorScreen.ghostY - height / 2
    width: editorScreen.ghostWidth
    height: Math.max(editorScreen.ghostHeight, ghostColumn.implicitHeight + looks.cardPaddingTop + looks.cardPaddingBottom)
    radius: looks.cardRadius
    color: editorScreen.ghostColor
    opacity: looks.ghostOpacity
    border.width: 1; border.color: looks.cardRimTop
    Column {
        id: ghostColumn
        x: looks.cardPaddingX; y: looks.cardPaddingTop
        width: parent.width - 2 * looks.cardPaddingX
        spacing: looks.cardSpacing
        Text { text: editorScreen.ghostTitle; color: "white"; font.family: "monospace"
               font.pixelSize: looks.cardTitleSize; font.weight: Font.Black }
        Text { width: parent.width; text: editorScreen.ghostDescription; color: "white"; textFormat: Text.MarkdownText
               wrapMode: Text.Wrap; font.family: "monospace"; font.pixelSize: looks.cardDescriptionSize; font.weight: Font.Light }
    }
}

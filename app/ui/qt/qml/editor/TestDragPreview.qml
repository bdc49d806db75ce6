import QtQuick
import Quarnel

// What follows the pointer while a test header is dragged by its handle: the handle's symbol
// and the test's name on a dark rounded plate, as wide as the name needs (never cut). It is the
// drag's source: it carries the header's payload, of the type a header accepts, to the header
// it is dropped on.
ContinuousRectangle {
    id: preview
    property string testName
    // What makeTestDragItem gave when the drag began (empty while a test is active).
    property string payload
    readonly property var looks: EditorLooks.editor
    width: row.implicitWidth + 2 * looks.testDragPreviewPaddingX
    height: row.implicitHeight + 2 * looks.testDragPreviewPaddingY
    radius: looks.testDragPreviewRadius
    color: looks.testDragPreviewFill
    Drag.dragType: Drag.Internal
    Drag.keys: ["public.plain-text"]
    Drag.mimeData: ({ "text/plain": preview.payload })
    // The pointer holds the preview by its handle symbol.
    Drag.hotSpot.x: looks.testDragPreviewPaddingX + handle.width / 2
    Drag.hotSpot.y: height / 2

    Row {
        id: row
        x: looks.testDragPreviewPaddingX; y: looks.testDragPreviewPaddingY
        spacing: looks.testDragPreviewSpacing
        Symbol {
            id: handle
            anchors.verticalCenter: parent.verticalCenter
            name: looks.dragHandleSymbol; size: looks.testDragPreviewSymbolSize; color: looks.dragHandleColour
        }
        Text {
            objectName: "testDragPreviewName"
            anchors.verticalCenter: parent.verticalCenter
            text: preview.testName; color: Theme.label
            font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight
        }
    }
}

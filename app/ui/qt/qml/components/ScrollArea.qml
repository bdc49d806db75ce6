import QtQuick

// A vertically scrolling area that looks and scrolls as a Qt Quick Controls ScrollView whose
// vertical bar is always shown (the Fusion style's bar: a rounded handle 6 wide, 2 from the
// area's right edge and from its ends, in the palette's mid tone at 0.75, darker while pressed),
// made of plain Qt Quick items: a screen with nothing else of Qt Quick Controls, such as the
// window's first, draws without loading them. Its one child is the content; the content's
// implicit height is how far it scrolls, as in a ScrollView.
Flickable {
    id: area
    clip: true
    contentWidth: width
    contentHeight: {
        const children = contentItem.children
        for (let i = 0; i < children.length; ++i) if (children[i] !== bar) return children[i].implicitHeight
        return 0
    }

    // A control shows the arrow over itself wherever its content sets no pointer of its own.
    MouseArea {
        parent: area
        z: -1
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.ArrowCursor
    }

    // The bar as ScrollBar lays it out: 10 wide with a padding of 2 around the handle.
    PlainScrollBar {
        id: bar
        objectName: "scrollAreaBar"
        flickable: area
    }
}

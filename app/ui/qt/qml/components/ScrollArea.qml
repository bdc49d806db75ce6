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

    SystemPalette { id: palette; colorGroup: SystemPalette.Active }
    // A control shows the arrow over itself wherever its content sets no pointer of its own.
    MouseArea {
        parent: area
        z: -1
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.ArrowCursor
    }

    // The bar as ScrollBar lays it out: 10 wide with a padding of 2 around the handle.
    Item {
        id: bar
        objectName: "scrollAreaBar"
        parent: area
        x: area.width - width
        width: 10; height: area.height
        readonly property real length: height - 4
        // The scrolled share and where it starts, as fractions of the content; the handle is
        // never shorter than the bar is wide, the rest of the track shrinking to make room.
        readonly property real share: Math.min(1, area.visibleArea.heightRatio)
        readonly property real start: Math.max(0, Math.min(1 - share, area.visibleArea.yPosition))
        readonly property real least: width / Math.max(1, height)
        readonly property real size: Math.max(share, least)
        readonly property real position: share < least && share < 1 ? start / (1 - share) * (1 - least) : start

        Rectangle {
            id: handle
            x: 2; y: 2 + bar.position * bar.length
            width: 6; height: bar.size * bar.length
            radius: width / 2
            color: dragger.pressed ? palette.dark : palette.mid
            opacity: 0.75
        }
        // Pressed on the handle it follows the pointer; on the track the handle's nearer part
        // jumps under it first, as ScrollBar does.
        MouseArea {
            id: dragger
            anchors.fill: parent
            // The bar sits on the area itself, which would otherwise take a drag on it for a flick.
            preventStealing: true
            property real offset: 0
            function at(y) { return (y - 2) / bar.length }
            // From the handle's place on the track back to the content's.
            function scrollTo(position) {
                const limit = 1 - bar.size
                const start = limit > 0 ? Math.max(0, Math.min(limit, position)) / limit * (1 - bar.share) : 0
                area.contentY = start * area.contentHeight
            }
            onPressed: mouse => {
                offset = Math.max(0, Math.min(at(mouse.y) - bar.position, Math.min(bar.size, 1 - bar.position)))
                scrollTo(at(mouse.y) - offset)
            }
            onPositionChanged: mouse => { if (pressed) scrollTo(at(mouse.y) - offset) }
        }
    }
}

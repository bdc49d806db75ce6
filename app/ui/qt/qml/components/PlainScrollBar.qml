import QtQuick
import Quarnel

// A flickable's vertical scroll bar drawn from plain Qt Quick items, with the Fusion style's look
// of Qt Quick Controls' ScrollBar: a rounded handle 6 wide with a padding of 2, in the palette's
// mid tone at 0.75, darker while pressed. A screen or overlay that has nothing else of Qt Quick
// Controls then draws without loading them (and their style), which the run's window keeps from
// the first frame to the end. Shown always, or (`alwaysShown` false, as a bar shown as needed)
// only while the content moves or the bar is hovered or pressed, the content taller than the
// view, fading out shortly after.
Item {
    id: bar
    required property Flickable flickable
    property bool alwaysShown: true

    parent: flickable
    x: flickable.width - width
    width: 10; height: flickable.height
    // The bar's padding leaves this much of its height to the handle.
    readonly property real length: height - 4
    // The scrolled share and where it starts, as fractions of the content; the handle is never
    // shorter than the bar is wide, the rest of the track shrinking to make room.
    readonly property real share: Math.min(1, flickable.visibleArea.heightRatio)
    readonly property real start: Math.max(0, Math.min(1 - share, flickable.visibleArea.yPosition))
    readonly property real least: width / Math.max(1, height)
    readonly property real size: Math.max(share, least)
    readonly property real position: share < least && share < 1 ? start / (1 - share) * (1 - least) : start
    readonly property bool active: flickable.moving || dragger.pressed || dragger.containsMouse

    SystemPalette { id: palette; colorGroup: SystemPalette.Active }

    Rectangle {
        id: handle
        x: 2; y: 2 + bar.position * bar.length
        width: 6; height: bar.size * bar.length
        radius: width / 2
        color: dragger.pressed ? palette.dark : palette.mid
        readonly property bool shown: bar.alwaysShown || (bar.active && bar.share < 1)
        opacity: shown ? 0.75 : 0
        Behavior on opacity {
            enabled: !handle.shown
            SequentialAnimation {
                PauseAnimation { duration: Theme.rippleMs }
                NumberAnimation { duration: Theme.quickMs }
            }
        }
    }
    // Pressed on the handle it follows the pointer; on the track the handle's nearer part jumps
    // under it first.
    MouseArea {
        id: dragger
        anchors.fill: parent
        hoverEnabled: !bar.alwaysShown
        // The bar sits on the flickable itself, which would otherwise take a drag on it for a flick.
        preventStealing: true
        property real offset: 0
        function at(y) { return (y - 2) / bar.length }
        // From the handle's place on the track back to the content's.
        function scrollTo(position) {
            const limit = 1 - bar.size
            const start = limit > 0 ? Math.max(0, Math.min(limit, position)) / limit * (1 - bar.share) : 0
            bar.flickable.contentY = bar.flickable.originY + start * bar.flickable.contentHeight
        }
        onPressed: mouse => {
            offset = Math.max(0, Math.min(at(mouse.y) - bar.position, Math.min(bar.size, 1 - bar.position)))
            scrollTo(at(mouse.y) - offset)
        }
        onPositionChanged: mouse => { if (pressed) scrollTo(at(mouse.y) - offset) }
    }
}

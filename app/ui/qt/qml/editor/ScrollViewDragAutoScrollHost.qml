import QtQuick
import Quarnel

// Scrolls its column's list while a drag holds the ghost near one of the list's edges, at the
// speed the drag session gives that column (points per second, negative towards the top). It
// steps once per displayed frame by the time the frame took: the first frame after a start only
// records the time, and a frame after a stall of a quarter second or more moves nothing, so the
// list never jumps; a frame that would move it by no more than a twentieth of a point leaves it
// where it is. It draws nothing and takes no pointer.
Item {
    id: host
    objectName: "autoScrollHost"
    // The list it scrolls, the session and the column's identity in it.
    required property Flickable target
    required property var drag
    required property string stackId
    width: 1; height: 1
    enabled: false

    // Below this speed the column is not scrolled at all.
    readonly property real leastSpeed: 0.3
    // A frame that took this long or longer (a stall) moves nothing.
    readonly property real stallSeconds: 0.25
    // A frame's move of this much or less is left out: the list is not nudged by slivers.
    readonly property real leastStep: 0.05
    readonly property bool scrolls: drag.isDragging && drag.autoScrollStackId === stackId
                                    && Math.abs(drag.autoScrollSpeed) > leastSpeed
    // The previous frame's time stamp in seconds; 0 until a frame recorded one.
    property real lastTimestamp: 0
    // The frames moved since the host was made, for the tests.
    property int steps: 0

    function tick(now) {
        var speed = drag.autoScrollSpeedFor(stackId)
        if (!drag.isDragging || Math.abs(speed) <= leastSpeed) { frames.stop(); return }
        if (lastTimestamp === 0) { lastTimestamp = now; return }
        var elapsed = now - lastTimestamp
        lastTimestamp = now
        if (!(elapsed > 0 && elapsed < stallSeconds)) return
        var limit = Math.max(0, target.contentHeight - target.height)
        var next = Math.max(0, Math.min(target.contentY + speed * elapsed, limit))
        if (Math.abs(next - target.contentY) > leastStep) { target.contentY = next; ++steps }
    }

    FrameAnimation {
        id: frames
        running: host.scrolls
        // Every start begins with a frame that only records the time.
        onRunningChanged: host.lastTimestamp = 0
        onTriggered: host.tick(Math.max(elapsedTime, 1e-6))
    }
}

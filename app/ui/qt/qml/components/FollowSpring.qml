import QtQuick
import Quarnel

// A point that follows `target` on a spring of the design's `response` (seconds) and
// `dampingFraction`, retargeted as the target moves: a moving spring keeps its speed and turns
// towards the new place, as an interactive spring does. Stepped once a frame, in sub-steps of at
// most 4 ms so that the quickest spring stays stable; it rests once within a two-hundredth of a
// unit and still. Without animations it stands on its target.
FrameAnimation {
    id: follow
    property point target
    property real response: 0.12
    property real dampingFraction: 1
    property real x: target.x
    property real y: target.y
    property real vx: 0
    property real vy: 0
    readonly property point value: Qt.point(x, y)
    readonly property bool moving: Math.abs(target.x - x) > Theme.springUnitEpsilon || Math.abs(target.y - y) > Theme.springUnitEpsilon
                                   || Math.abs(vx) > Theme.springUnitEpsilon || Math.abs(vy) > Theme.springUnitEpsilon
    property bool animated: ShellConstants.animations
    Component.onCompleted: { x = target.x; y = target.y }
    onTargetChanged: if (!animated) { x = target.x; y = target.y; vx = 0; vy = 0 }
    running: animated && moving
    onTriggered: {
        const omega = 2 * Math.PI / Math.max(response, 1e-3)
        const stiffness = omega * omega, friction = 2 * dampingFraction * omega
        let left = Math.min(frameTime, 0.1)
        let px = x, py = y, qx = vx, qy = vy
        while (left > 0) {
            const h = Math.min(left, 0.004)
            qx += (-stiffness * (px - target.x) - friction * qx) * h
            qy += (-stiffness * (py - target.y) - friction * qy) * h
            px += qx * h; py += qy * h
            left -= h
        }
        vx = qx; vy = qy
        if (!moving || (Math.abs(target.x - px) <= Theme.springUnitEpsilon && Math.abs(target.y - py) <= Theme.springUnitEpsilon
                        && Math.abs(qx) <= Theme.springUnitEpsilon && Math.abs(qy) <= Theme.springUnitEpsilon)) {
            px = target.x; py = target.y; vx = 0; vy = 0
        }
        x = px; y = py
    }
}

import QtQuick
import QtQuick.Shapes
import Quarnel

// A finger travelling from `from` to `to` over a trail, ghost dots behind it, an arrow head
// at the end; it fades out before its indicator is dropped.
Item {
    id: drag
    property point from
    property point to
    property real fingerScale: 0.01
    property real progress: 0
    property real arrowOpacity: 0
    property real fadeOut: 1
    readonly property int ghostCount: 5
    readonly property real ghostSpacing: 0.06
    readonly property color accent: ComponentLooks.accent
    readonly property real angle: Math.atan2(to.y - from.y, to.x - from.x)

    function along(t) { return Qt.point(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t) }

    Shape {
        opacity: drag.fadeOut
        ShapePath {
            strokeColor: Qt.rgba(drag.accent.r, drag.accent.g, drag.accent.b, 0.35)
            strokeWidth: 3
            capStyle: ShapePath.RoundCap
            fillColor: "transparent"
            startX: drag.from.x; startY: drag.from.y
            PathLine { x: drag.along(drag.progress).x; y: drag.along(drag.progress).y }
        }
    }
    Repeater {
        model: drag.ghostCount
        Rectangle {
            readonly property point at: drag.along(Math.max(drag.progress - drag.ghostSpacing * (index + 1), 0))
            width: 18 - 2 * index; height: width; radius: width / 2
            x: at.x - width / 2; y: at.y - height / 2
            color: Qt.rgba(drag.accent.r, drag.accent.g, drag.accent.b, 0.5 - 0.08 * index)
            opacity: drag.fadeOut
        }
    }
    Shape {
        objectName: "arrowHead"
        opacity: drag.arrowOpacity
        ShapePath {
            strokeColor: "transparent"
            fillColor: Qt.rgba(drag.accent.r, drag.accent.g, drag.accent.b, 0.5)
            startX: drag.to.x; startY: drag.to.y
            PathLine { x: drag.to.x - 16 * Math.cos(drag.angle - Math.PI / 6); y: drag.to.y - 16 * Math.sin(drag.angle - Math.PI / 6) }
            PathLine { x: drag.to.x - 16 * Math.cos(drag.angle + Math.PI / 6); y: drag.to.y - 16 * Math.sin(drag.angle + Math.PI / 6) }
            PathLine { x: drag.to.x; y: drag.to.y }
        }
    }
    FingerDot {
        readonly property point at: drag.along(drag.progress)
        x: at.x - width / 2; y: at.y - height / 2
        glowRadius: 6
        scale: drag.fingerScale
        opacity: drag.fadeOut
    }
    SequentialAnimation {
        running: true
        ParallelAnimation {
            SpringAnimation { target: drag; property: "fingerScale"; to: 1; spring: Theme.fingerSpring.spring; damping: Theme.fingerSpring.damping; epsilon: Theme.springUnitEpsilon }
            SequentialAnimation {
                PauseAnimation { duration: Theme.leadMs }
                NumberAnimation { target: drag; property: "progress"; to: 1; duration: Theme.dragTravelMs; easing.type: Easing.InOutQuad }
            }
            SequentialAnimation {
                PauseAnimation { duration: Theme.arrowDelayMs }
                NumberAnimation { target: drag; property: "arrowOpacity"; to: 1; duration: Theme.quickMs; easing.type: Easing.InQuad }
            }
        }
        PauseAnimation { duration: Theme.beatMs }
        ParallelAnimation {
            NumberAnimation { target: drag; property: "fadeOut"; to: 0; duration: Theme.fadeOutMs; easing.type: Easing.OutQuad }
            NumberAnimation { target: drag; property: "fingerScale"; to: 0.6; duration: Theme.fadeOutMs; easing.type: Easing.OutQuad }
            NumberAnimation { target: drag; property: "arrowOpacity"; to: 0; duration: Theme.fadeOutMs; easing.type: Easing.OutQuad }
        }
    }
}

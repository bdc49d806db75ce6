import QtQuick
import QtQuick.Shapes
import Quarnel

// A short swipe: the finger travels 50 points along the direction's travel vector with three
// chevrons leading it and ghost dots behind it, then fades.
Item {
    id: scroll
    property point center
    property string direction: "up"
    property real fingerScale: 0.01
    property real progress: 0
    property real fadeOut: 1
    readonly property real scrollDistance: 50
    readonly property int ghostCount: 4
    readonly property real ghostSpacing: 0.08
    readonly property int chevronCount: 3
    readonly property color accent: ComponentLooks.accent
    // The finger moves opposite to the content's scroll direction.
    readonly property point travel: ({ up: Qt.point(0, 1), down: Qt.point(0, -1), left: Qt.point(1, 0),
                                       right: Qt.point(-1, 0) })[direction] || Qt.point(0, 1)

    function ahead(distance) { return Qt.point(center.x + travel.x * distance, center.y + travel.y * distance) }

    Repeater {
        model: scroll.ghostCount
        Rectangle {
            readonly property point at: scroll.ahead(scroll.scrollDistance * Math.max(scroll.progress - scroll.ghostSpacing * (index + 1), 0))
            width: 16 - 2 * index; height: width; radius: width / 2
            x: at.x - width / 2; y: at.y - height / 2
            color: Qt.rgba(scroll.accent.r, scroll.accent.g, scroll.accent.b, 0.4 - 0.08 * index)
            opacity: scroll.fadeOut
        }
    }
    Repeater {
        model: scroll.chevronCount
        Shape {
            readonly property point at: scroll.ahead(16 * (index + 1) + scroll.scrollDistance * scroll.progress)
            readonly property bool vertical: scroll.travel.x === 0
            readonly property real sign: vertical ? scroll.travel.y : scroll.travel.x
            x: at.x - 6; y: at.y - 4; width: 12; height: 8
            opacity: scroll.fadeOut
            ShapePath {
                strokeColor: Qt.rgba(scroll.accent.r, scroll.accent.g, scroll.accent.b, 0.35 - 0.08 * index)
                strokeWidth: 2
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                fillColor: "transparent"
                // A chevron pointing along the travel vector, in its 12 x 8 frame.
                startX: vertical ? 0 : (sign > 0 ? 0 : 12); startY: vertical ? (sign > 0 ? 0 : 8) : 0
                PathLine { x: vertical ? 6 : (sign > 0 ? 12 : 0); y: vertical ? (sign > 0 ? 8 : 0) : 4 }
                PathLine { x: vertical ? 12 : (sign > 0 ? 0 : 12); y: vertical ? (sign > 0 ? 0 : 8) : 8 }
            }
        }
    }
    FingerDot {
        readonly property point at: scroll.ahead(scroll.scrollDistance * scroll.progress)
        x: at.x - width / 2; y: at.y - height / 2
        glowRadius: 5
        scale: scroll.fingerScale
        opacity: scroll.fadeOut
    }
    SequentialAnimation {
        objectName: "scrollTimeline"
        running: true
        ParallelAnimation {
            SpringAnimation { target: scroll; property: "fingerScale"; to: 1; spring: Theme.fingerSpring.spring; damping: Theme.fingerSpring.damping; epsilon: Theme.springUnitEpsilon }
            SequentialAnimation {
                PauseAnimation { duration: Theme.leadMs }
                NumberAnimation { target: scroll; property: "progress"; to: 1; duration: Theme.breathMs; easing.type: Easing.InOutQuad }
            }
        }
        // The fade starts 0.65 s after the travel did, a beat after it ends.
        PauseAnimation { duration: Theme.beatMs }
        ParallelAnimation {
            NumberAnimation { target: scroll; property: "fadeOut"; to: 0; duration: Theme.layoutMs; easing.type: Easing.OutQuad }
            NumberAnimation { target: scroll; property: "fingerScale"; to: 0.6; duration: Theme.layoutMs; easing.type: Easing.OutQuad }
        }
    }
}

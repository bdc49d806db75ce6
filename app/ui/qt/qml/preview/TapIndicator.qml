import QtQuick
import Quarnel

// A finger press: the dot springs up with a glow, settles, sends out one ripple and fades.
Item {
    id: tap
    property point center
    property real fingerScale: 0.01
    property real fingerOpacity: 1
    property real glowRadius: 0
    property bool showRipple: false
    readonly property real dotSize: ComponentLooks.touch.dotSize
    readonly property color accent: ComponentLooks.accent

    Rectangle {
        id: ripple
        visible: tap.showRipple
        x: tap.center.x - width / 2; y: tap.center.y - height / 2
        width: tap.dotSize; height: width; radius: width / 2
        color: "transparent"
        border.color: tap.accent; border.width: 2
        opacity: 0.6
        onVisibleChanged: if (visible) rippleOut.start()
        ParallelAnimation {
            id: rippleOut
            NumberAnimation { target: ripple; property: "scale"; to: 2.8; duration: Theme.rippleMs; easing.type: Easing.OutQuad }
            NumberAnimation { target: ripple; property: "opacity"; to: 0; duration: Theme.rippleMs; easing.type: Easing.OutQuad }
        }
    }
    FingerDot {
        x: tap.center.x - width / 2; y: tap.center.y - height / 2
        glowRadius: tap.glowRadius
        scale: tap.fingerScale
        opacity: tap.fingerOpacity
    }
    // The press: the dot and its glow spring up together. The timeline below does not wait for
    // the spring to come to rest (an underdamped one swings on well past the settle): it takes
    // the dot over at its own time, from wherever the spring has got to.
    ParallelAnimation {
        id: press
        SpringAnimation { target: tap; property: "fingerScale"; to: 1.15; spring: Theme.touchSpring.spring; damping: Theme.touchSpring.damping; epsilon: Theme.springUnitEpsilon }
        SpringAnimation { target: tap; property: "glowRadius"; to: 8; spring: Theme.touchSpring.spring; damping: Theme.touchSpring.damping; epsilon: Theme.springUnitEpsilon }
    }
    // Each phase starts a fixed time after the one before it started.
    SequentialAnimation {
        objectName: "tapTimeline"
        running: true
        ScriptAction { script: press.start() }
        PauseAnimation { duration: ComponentLooks.touch.tapPressMs }
        ScriptAction { script: press.stop() }
        ParallelAnimation {
            NumberAnimation { target: tap; property: "fingerScale"; to: 1; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
            NumberAnimation { target: tap; property: "glowRadius"; to: 6; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
        }
        PauseAnimation { duration: Theme.beatMs }
        PropertyAction { target: tap; property: "showRipple"; value: true }
        PauseAnimation { duration: Theme.beatMs }
        ParallelAnimation {
            NumberAnimation { target: tap; property: "fingerScale"; to: 0.5; duration: Theme.fadeOutMs; easing.type: Easing.OutQuad }
            NumberAnimation { target: tap; property: "fingerOpacity"; to: 0; duration: Theme.fadeOutMs; easing.type: Easing.OutQuad }
            NumberAnimation { target: tap; property: "glowRadius"; to: 0; duration: Theme.fadeOutMs; easing.type: Easing.OutQuad }
        }
    }
}

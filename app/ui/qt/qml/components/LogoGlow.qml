import QtQuick
import Quarnel

// Lights the logo from inside: while the pointer is over it a glow centred on the pointer
// shows, masked to the logo's own opaque pixels, strongest at the centre and flattened near
// an edge, adding its light to the logo's. It fades in and out over its ease-out and follows
// the pointer on its interactive spring. Clicks pass through.
Item {
    id: glow
    objectName: "logoHoverGlow"
    property Item source
    property color glowColor
    readonly property bool hovering: area.containsMouse
    // The pointer in unit coordinates; it keeps its last place when the pointer leaves.
    readonly property point pointer: ComponentMeasures.normalisedHover(area.mouseX, area.mouseY, width, height)
    // Where the glow stands: the pointer, followed on the glow's interactive spring, retargeted
    // as the pointer moves.
    readonly property real followX: follow.x
    readonly property real followY: follow.y
    FollowSpring {
        id: follow
        target: glow.pointer
        response: Theme.glowFollowSpring.response
        dampingFraction: Theme.glowFollowSpring.dampingFraction
    }
    readonly property point n: Qt.point(followX, followY)
    readonly property var shape: ComponentMeasures.logoGlow(n.x, n.y)
    readonly property var times: ComponentLooks.hover
    // 1 while hovered, 0 otherwise: every stop of the glow is clear at 0.
    property real shown: hovering ? 1 : 0
    Behavior on shown { enabled: ShellConstants.animations; NumberAnimation { duration: glow.times.glowFadeMs; easing.type: Easing.OutQuad } }

    // The light (LogoGlowLight.qml): none where the scene graph draws no shader effects (the
    // software renderer), which would draw nothing of it.
    DrawnEffect {
        anchors.fill: parent
        file: "LogoGlowLight.qml"
        properties: ({ glow: glow })
    }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
}

import QtQuick
import Quarnel

// Lights the logo from inside: while the pointer is over it a glow centred on the pointer
// shows, masked to the logo's own opaque pixels, strongest at the centre and flattened near
// an edge. Clicks pass through.
Item {
    id: glow
    property Item source
    property color glowColor
    readonly property bool hovering: area.containsMouse
    readonly property point n: ComponentMeasures.normalisedHover(area.mouseX, area.mouseY, width, height)
    readonly property var shape: ComponentMeasures.logoGlow(n.x, n.y)
    readonly property real side: Math.max(width, height)
    readonly property var times: ComponentLooks.hover
    function stop(opacity) { return Qt.rgba(glowColor.r, glowColor.g, glowColor.b, opacity * shape.intensity) }

    // The light (LogoGlowLight.qml): none where the scene graph draws no shader effects (the
    // software renderer), which would draw nothing of it.
    DrawnEffect {
        anchors.fill: parent
        file: "LogoGlowLight.qml"
        properties: ({ glow: glow })
    }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
}

import QtQuick
import Qt5Compat.GraphicalEffects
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

    Item {
        id: layers
        anchors.fill: parent
        visible: false
        RadialGradient {
            anchors.fill: parent
            horizontalOffset: (glow.shape.innerX - 0.5) * width
            verticalOffset: (glow.shape.innerY - 0.5) * height
            horizontalRadius: 0.5 * width * glow.shape.squashX
            verticalRadius: 0.5 * height * glow.shape.squashY
            gradient: Gradient {
                GradientStop { position: 0; color: glow.stop(0.45) }
                GradientStop { position: 0.25; color: glow.stop(0.2) }
                GradientStop { position: 0.55; color: glow.stop(0.06) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        RadialGradient {
            anchors.fill: parent
            horizontalOffset: (glow.shape.outerX - 0.5) * width
            verticalOffset: (glow.shape.outerY - 0.5) * height
            horizontalRadius: 0.6 * glow.side * 1.1 * glow.shape.squashX
            verticalRadius: 0.6 * glow.side * 1.1 * glow.shape.squashY
            gradient: Gradient {
                GradientStop { position: 0; color: glow.stop(0.15) }
                GradientStop { position: 0.35; color: glow.stop(0.06) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }
    OpacityMask {
        objectName: "logoGlow"
        anchors.fill: parent
        source: layers
        maskSource: glow.source
        opacity: glow.hovering ? 1 : 0
        Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: glow.times.glowFadeMs; easing.type: Easing.OutQuad } }
    }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
}

import QtQuick
import Qt5Compat.GraphicalEffects

// The shared glass look: a dark translucent fill over the window, a faint light edge, and a
// soft shadow below. With glass off it falls back to a flat fill of its tint, or to nothing
// when it has no tint.
Item {
    id: panel
    property real cornerRadius: 16
    property color tint: Qt.rgba(0, 0, 0, 0.3)
    property bool hasTint: true
    property bool glassEnabled: true
    readonly property bool drawsSurface: glassEnabled || hasTint
    property bool shadow: true
    default property alias content: inner.data

    // The surface's own rounded shape blurred by 20 px, 10 px down. Drawn by a glow of that
    // shape, whose shader ships built, not by a blur of the surface's pixels: that one's shader is
    // generated and compiled when first shown, a quarter of a second on the main thread before a
    // gate's first frame, and brings Qt's shader compiler with it (bench/ui_bench.cpp).
    RectangularGlow {
        x: surface.x
        y: surface.y + 10
        width: surface.width
        height: surface.height
        visible: panel.shadow && panel.glassEnabled
        color: Qt.rgba(0, 0, 0, 0.3)
        glowRadius: 20
        spread: 0
        cornerRadius: panel.cornerRadius + glowRadius
    }
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: panel.cornerRadius
        visible: panel.drawsSurface
        color: panel.glassEnabled ? Qt.rgba(0.16, 0.17, 0.2, 0.92) : "transparent"
        Rectangle {
            anchors.fill: parent
            radius: panel.cornerRadius
            color: panel.hasTint ? panel.tint : "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.1)
            border.width: panel.glassEnabled ? 1 : 0
        }
    }
    Item {
        id: inner
        anchors.fill: parent
    }
}

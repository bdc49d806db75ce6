import QtQuick
import Quarnel

// The glass circle behind a round icon: its tint (clear when none) on a glass layer in the
// circle (what lies beneath, blurred) with a faint light edge; with glass off a flat circle of
// the tint, or white at 6 % without one. Glass is on unless the view tree switches it off (GlassSwitch).
Item {
    id: circle
    property color tint: "transparent"
    property bool hasTint: true
    property bool glassEnabled: switchOf.on
    GlassSwitch { id: switchOf; at: circle }
    GlassSurface {
        anchors.fill: parent
        visible: circle.glassEnabled
        capsule: true
        tint: circle.hasTint ? circle.tint : "transparent"
    }
    Rectangle {
        objectName: "circleFill"
        anchors.fill: parent
        radius: width / 2
        color: circle.glassEnabled ? "transparent" : (circle.hasTint ? circle.tint : Qt.rgba(1, 1, 1, 0.06))
        border.color: Qt.rgba(1, 1, 1, circle.glassEnabled ? 0.12 : 0)
        border.width: circle.glassEnabled ? 1 : 0
    }
}

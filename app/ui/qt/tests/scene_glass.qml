import QtQuick
import Quarnel

// The glass variants side by side on the window's fill. Top row, circles: glass with a tint,
// glass without one, flat with a tint, flat without one. Middle row, the material with glass
// and without. Bottom, the edge highlight over an 8-point step tile.
Window {
    id: scene
    width: 640; height: 360
    visible: true
    color: "#101114"
    readonly property color accent: "#22d3ee"

    GlassCircle { x: 40; y: 40; width: 80; height: 80; tint: scene.accent }
    GlassCircle { x: 160; y: 40; width: 80; height: 80; hasTint: false }
    GlassCircle { x: 280; y: 40; width: 80; height: 80; tint: scene.accent; glassEnabled: false }
    GlassCircle { x: 400; y: 40; width: 80; height: 80; hasTint: false; glassEnabled: false }

    GlassMaterial { x: 40; y: 160; width: 160; height: 60 }
    GlassMaterial { x: 240; y: 160; width: 160; height: 60; glassEnabled: false }

    Rectangle {
        x: 40; y: 260; width: 200; height: 60; radius: 8
        color: "#3b82f6"
        GlassEdgeHighlight { anchors.fill: parent; cornerRadius: 8 }
    }
}

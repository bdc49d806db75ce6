import QtQuick
import Quarnel

// A rounded surface of its tint: with glass on, the tint on a glass layer (what lies beneath,
// blurred) with the layer's light edge; with glass off, the tint alone, flat, with no edge. Its
// children lie over the surface. Glass is on unless the view tree switches it off: the nearest
// ancestor with a `glassSwitch` (the editor's row) gives it.
Item {
    id: material
    property color tint: Qt.rgba(1, 1, 1, 0.06)
    property bool glassEnabled: switchOf.on
    property real cornerRadius: 10
    // The glass layer's light edge; a field that draws its own outline goes without it.
    property bool edged: true
    default property alias content: inner.data
    GlassSwitch { id: switchOf; at: material }

    GlassSurface {
        anchors.fill: parent
        visible: material.glassEnabled
        cornerRadius: material.cornerRadius
        tint: material.tint
        edged: material.edged
        liesFlat: true
    }
    ContinuousRectangle {
        objectName: "materialFlat"
        anchors.fill: parent
        visible: !material.glassEnabled
        radius: material.cornerRadius
        color: material.tint
    }
    Item {
        id: inner
        anchors.fill: parent
        // What lies on it lies on glass (GlassSurface).
        readonly property bool drawsGlass: material.glassEnabled
    }
}

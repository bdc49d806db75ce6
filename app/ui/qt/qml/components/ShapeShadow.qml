import QtQuick
import Quarnel

// A rounded shape's glow, the shadow of the window's cards and overlays: a glow of the shape,
// whose shader ships built, from ShapeGlow.qml loaded by name. The effects' module it needs loads
// Qt's shader compiler with it, whose library sets up some 7 MB of tables as it loads; none of
// them load where the scene graph draws no shader effects (the software renderer a start without
// a display gets), which would draw nothing of the glow.
Item {
    id: shadow
    property color color
    property real glowRadius: 0
    property real spread: 0
    property real cornerRadius: glowRadius

    DrawnEffect {
        anchors.fill: parent
        file: "ShapeGlow.qml"
        onLoaded: {
            item.color = Qt.binding(() => shadow.color)
            item.glowRadius = Qt.binding(() => shadow.glowRadius)
            item.spread = Qt.binding(() => shadow.spread)
            item.cornerRadius = Qt.binding(() => shadow.cornerRadius)
        }
    }
}

import QtQuick
import Quarnel

// The shared glass look: a dark translucent fill over the window and a faint light edge. With
// glass off it falls back to a flat fill of its tint, or to nothing when it has no tint. The glass
// itself casts no shadow: a panel whose look has one (the gates' cards) asks for it.
Item {
    id: panel
    property real cornerRadius: 16
    property color tint: Theme.glassTint
    property bool hasTint: true
    property bool glassEnabled: true
    readonly property bool drawsSurface: glassEnabled || hasTint
    property bool shadow: false
    // The shadow's ink and blur, and how far down it falls: the gates' cards' look unless a
    // panel's own look says otherwise.
    property color shadowColor: Qt.rgba(0, 0, 0, 0.3)
    property real shadowRadius: 20
    property real shadowOffsetY: 10
    default property alias content: inner.data

    // The surface's own rounded shape blurred by 20 px, 10 px down, from a file of its own,
    // loaded by name: the effects' module it needs (and Qt's shader tools under it) load only
    // where a shadow is made. None where the scene graph draws no shader effects (the software
    // renderer a start without a display gets), which would draw nothing of it.
    DrawnEffect {
        x: surface.x
        y: surface.y + panel.shadowOffsetY
        width: surface.width
        height: surface.height
        shown: panel.shadow && panel.glassEnabled
        file: "GlassShadow.qml"
        onLoaded: {
            item.panelCornerRadius = Qt.binding(() => panel.cornerRadius)
            item.color = Qt.binding(() => panel.shadowColor)
            item.glowRadius = Qt.binding(() => panel.shadowRadius)
        }
    }
    ContinuousRectangle {
        id: surface
        objectName: "glassSurface"
        anchors.fill: parent
        radius: panel.cornerRadius
        visible: panel.drawsSurface
        color: panel.glassEnabled ? Theme.glassLayer : "transparent"
        ContinuousRectangle {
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

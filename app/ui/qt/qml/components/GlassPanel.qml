import QtQuick
import Quarnel

// The shared glass panel: its tint (clear when none) on a glass layer (GlassSurface: what lies
// beneath, blurred, clipped to the panel's rounded shape) with a faint light edge. With glass off
// it falls back to a flat fill of its tint, or to nothing when it has no tint. The glass itself
// casts no shadow: a panel whose look has one (the gates' cards) asks for it. Glass is on unless
// the view tree switches it off: the nearest ancestor with a `glassSwitch` (the editor's row)
// gives it.
Item {
    id: panel
    property real cornerRadius: 16
    property color tint: Theme.glassTint
    property bool hasTint: true
    property bool glassEnabled: switchOf.on
    // The thinnest translucent material in place of the glass (a card "on the thinnest material").
    property bool thinnest: false
    // What lies between the window's content and the panel: a modal's dimmed backdrop.
    property color veil: "transparent"
    readonly property bool drawsSurface: glassEnabled || hasTint
    property bool shadow: false
    // The shadow's ink and blur, and how far down it falls: the gates' cards' look unless a
    // panel's own look says otherwise.
    property color shadowColor: Qt.rgba(0, 0, 0, 0.3)
    property real shadowRadius: 20
    property real shadowOffsetY: 10
    default property alias content: inner.data
    GlassSwitch { id: switchOf; at: panel }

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
    GlassSurface {
        id: surface
        anchors.fill: parent
        visible: panel.glassEnabled
        cornerRadius: panel.cornerRadius
        tint: panel.hasTint ? panel.tint : "transparent"
        edged: true
        thinnest: panel.thinnest
        veil: panel.veil
    }
    ContinuousRectangle {
        objectName: "glassFlatTint"
        anchors.fill: parent
        visible: !panel.glassEnabled && panel.hasTint
        radius: panel.cornerRadius
        color: panel.tint
    }
    Item {
        id: inner
        anchors.fill: parent
        // What lies on it lies on glass (GlassSurface).
        readonly property bool drawsGlass: panel.glassEnabled
    }
}

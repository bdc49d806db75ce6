import QtQuick
import QtQuick.Controls
import Quarnel

// The shared single-line field: plain text on a faint glass surface (its white tint on a glass
// layer, or that tint alone, flat, with glass off) with a thin light outline over it. Glass is on
// unless the view tree switches it off (GlassSwitch).
TextField {
    id: field
    readonly property var looks: ComponentLooks.inputField
    property bool glassEnabled: switchOf.on
    GlassSwitch { id: switchOf; at: field }
    leftPadding: looks.padX; rightPadding: looks.padX
    topPadding: looks.padY; bottomPadding: looks.padY
    color: Theme.label
    placeholderTextColor: Theme.quaternaryLabel
    selectionColor: ComponentLooks.accent
    font.pixelSize: Theme.bodySize
    background: Surface { glassEnabled: field.glassEnabled }

    // The field's surface, also behind a field of several lines drawn with the same look.
    component Surface: Item {
        id: surface
        objectName: "inputFieldSurface"
        readonly property var looks: ComponentLooks.inputField
        property bool glassEnabled: surfaceSwitch.on
        GlassSwitch { id: surfaceSwitch; at: surface }
        readonly property alias material: material
        readonly property alias outline: outline
        GlassMaterial {
            id: material
            anchors.fill: parent
            cornerRadius: surface.looks.cornerRadius
            tint: surface.looks.fill
            glassEnabled: surface.glassEnabled
            edged: false
        }
        ContinuousRectangle {
            id: outline
            objectName: "inputFieldOutline"
            anchors.fill: parent
            radius: surface.looks.cornerRadius
            color: "transparent"
            border.color: surface.looks.edge
            border.width: surface.looks.edgeWidth
        }
    }
}

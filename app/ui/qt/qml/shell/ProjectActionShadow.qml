import QtQuick
import Qt5Compat.GraphicalEffects
import Quarnel

// A landing action's shadow (ProjectActionIcon.qml), in a file of its own loaded by name only
// where the scene graph draws shader effects: its blur's shader is generated and compiled as it
// is made, and the effects' module and Qt's shader compiler load with it.
DropShadow {
    id: shadow
    required property ProjectActionIcon icon
    required property Item circle
    readonly property var hover: shadow.icon.hover
    source: shadow.circle
    color: shadow.icon.lifted ? shadow.hover.shadow : shadow.hover.idleShadow
    radius: shadow.icon.lifted ? shadow.hover.shadowRadius : shadow.hover.idleShadowRadius
    verticalOffset: shadow.icon.lifted ? shadow.hover.shadowOffsetY : shadow.hover.idleShadowOffsetY
    samples: 33
}

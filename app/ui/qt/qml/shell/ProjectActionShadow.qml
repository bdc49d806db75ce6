import QtQuick
import Qt5Compat.GraphicalEffects
import Quarnel

// A landing action's shadow (ProjectActionIcon.qml), deeper as the action lifts: its ink, blur
// and fall move from the resting shadow's to the lifted one's with the lift. In a file of its
// own loaded by name only where the scene graph draws shader effects: its blur's shader is
// generated and compiled as it is made, and the effects' module and Qt's shader compiler load
// with it.
DropShadow {
    id: shadow
    required property ProjectActionIcon icon
    required property Item circle
    readonly property var hover: shadow.icon.hover
    readonly property real lift: shadow.icon.lift
    function between(rest, lifted) { return rest + (lifted - rest) * shadow.lift }
    source: shadow.circle
    color: Theme.at(shadow.hover.shadow, Math.max(0, between(shadow.hover.idleShadow.a, shadow.hover.shadow.a)))
    radius: Math.max(0, between(shadow.hover.idleShadowRadius, shadow.hover.shadowRadius))
    verticalOffset: between(shadow.hover.idleShadowOffsetY, shadow.hover.shadowOffsetY)
    samples: 33
}

import QtQuick
import Quarnel

// A landing action's highlight (ProjectActionIcon.qml): the inscribed circle lit around the
// pointer by a radial gradient of the tint, from its highlight opacity at the centre to clear at
// half the larger side, that only brightens what lies beneath (hover_highlight.frag adds its
// light). In a file of its own loaded by name only where the scene graph draws shader effects.
ShaderEffect {
    id: highlight
    required property ProjectActionIcon icon
    objectName: "hoverHighlight"
    readonly property color glow: highlight.icon.looks.glow
    property point centre: Qt.point(highlight.icon.highlightX, highlight.icon.highlightY)
    property size size: Qt.size(width, height)
    property color tint: Theme.at(glow, 1)
    // The tint's opacity at the centre: the highlight's while lifted, none at rest, on the lift.
    property real strength: highlight.icon.hover.highlightOpacity * Math.max(highlight.icon.lift, 0)
    fragmentShader: "qrc:/shaders/hover_highlight.frag.qsb"
}

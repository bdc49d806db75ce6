import QtQuick
import Quarnel

// The effect of a layer that clips its item to a rounded rectangle with continuous corners
// (ContinuousRectangle's outline). `outline` is that rectangle in the item's own coordinates and
// may reach beyond the item: a list's viewport that meets only the top corners of its panel is
// cut only there. Given as an item's `layer.effect`, with the layer on only while something of
// the item can reach a corner's curve (each corner's curve leaves its edges 1.52866 radii from
// it, as ContinuousCorners says). The software renderer draws nothing of a layer with an
// effect: there the layer stays off and the item keeps its own square clip.
ShaderEffect {
    property rect outline
    property real radius
    // The layer's picture of the item, set by the layer.
    property var source
    readonly property size size: Qt.size(outline.width, outline.height)
    readonly property rect area: Qt.rect(-outline.x, -outline.y, width, height)
    fragmentShader: "qrc:/shaders/rounded_mask.frag.qsb"
}

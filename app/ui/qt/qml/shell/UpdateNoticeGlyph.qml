import QtQuick
import Qt5Compat.GraphicalEffects
import Quarnel

// The update notice's symbol in its glowing circle (UpdateNotices.qml), in a file of its own
// loaded by name only where shader effects are drawn: the glow's shader is generated and compiled
// as it is made, and the effects' module and Qt's shader compiler load with it.
Rectangle {
    id: glyph
    property color tint
    property string iconName
    width: 44; height: 44; radius: 22
    color: Qt.rgba(glyph.tint.r, glyph.tint.g, glyph.tint.b, 0.18)
    layer.enabled: true
    layer.effect: Glow { radius: 8; samples: 17; color: Qt.rgba(glyph.tint.r, glyph.tint.g, glyph.tint.b, 0.4); spread: 0 }
    Symbol { objectName: "updateGlyphSymbol"; anchors.centerIn: parent; name: glyph.iconName; size: 22; font.weight: Font.DemiBold; color: glyph.tint }
}

import QtQuick
import Quarnel

// A symbol centred in a tinted, rounded square tile.
ContinuousRectangle {
    id: tile
    property string systemName
    property color tint: ComponentLooks.accent
    readonly property var looks: ComponentLooks.widgets
    property real size: looks.tileSize
    property real iconSize: looks.tileIconSize
    width: size; height: size
    implicitWidth: size; implicitHeight: size
    radius: looks.tileCornerRadius
    color: Qt.rgba(tint.r, tint.g, tint.b, looks.tileFillOpacity)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, looks.tileEdgeOpacity)
    Symbol { anchors.centerIn: parent; name: tile.systemName; size: tile.iconSize; color: tile.tint }
}

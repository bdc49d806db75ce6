import QtQuick
import Quarnel

// A rounded surface that always paints its tint at the strength given, glass or not; glass
// adds the light edge of the glass layer.
ContinuousRectangle {
    property color tint: Qt.rgba(1, 1, 1, 0.06)
    property bool glassEnabled: true
    property real cornerRadius: 10
    radius: cornerRadius
    color: tint
    border.color: Qt.rgba(1, 1, 1, glassEnabled ? 0.1 : 0)
    border.width: glassEnabled ? 1 : 0
}

import QtQuick

// The glass circle behind a round icon: its tint (clear when none) on the glass layer; with
// glass off a flat circle of the tint, or white at 6 % without one.
Item {
    id: circle
    property color tint: "transparent"
    property bool hasTint: true
    property bool glassEnabled: true
    Rectangle {
        objectName: "circleFill"
        anchors.fill: parent
        radius: width / 2
        color: circle.hasTint ? circle.tint : (circle.glassEnabled ? "transparent" : Qt.rgba(1, 1, 1, 0.06))
        border.color: Qt.rgba(1, 1, 1, circle.glassEnabled ? 0.12 : 0)
        border.width: circle.glassEnabled ? 1 : 0
    }
}

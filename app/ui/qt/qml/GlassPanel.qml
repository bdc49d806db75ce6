import QtQuick
import Qt5Compat.GraphicalEffects

// The shared glass look: a dark translucent fill over the window, a faint light edge, and a
// soft shadow below.
Item {
    id: panel
    property real cornerRadius: 16
    property color tint: Qt.rgba(0, 0, 0, 0.3)
    property bool shadow: true
    default property alias content: inner.data

    DropShadow {
        anchors.fill: surface
        source: surface
        visible: panel.shadow
        color: Qt.rgba(0, 0, 0, 0.3)
        radius: 20
        samples: 41
        horizontalOffset: 0
        verticalOffset: 10
    }
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: panel.cornerRadius
        color: Qt.rgba(0.16, 0.17, 0.2, 0.92)
        Rectangle {
            anchors.fill: parent
            radius: panel.cornerRadius
            color: panel.tint
            border.color: Qt.rgba(1, 1, 1, 0.1)
            border.width: 1
        }
    }
    Item {
        id: inner
        anchors.fill: parent
    }
}

import QtQuick
import Quarnel

// The glowing finger dot the touch indicators share, centred on its own origin.
Item {
    id: dot
    property real glowRadius: 0
    property real dotSize: ComponentLooks.touch.dotSize
    readonly property color accent: ComponentLooks.accent
    width: dotSize; height: dotSize

    Rectangle {
        id: glowShape
        anchors.centerIn: parent
        width: dot.dotSize + 12; height: width; radius: width / 2
        color: Qt.rgba(dot.accent.r, dot.accent.g, dot.accent.b, 0.6)
        visible: false
    }
    // None where the scene graph draws no shader effects, which would draw nothing of it.
    DrawnEffect {
        anchors.fill: glowShape
        visible: dot.glowRadius > 0
        file: "FingerGlow.qml"
        onLoaded: {
            item.objectName = "fingerGlow"
            item.source = glowShape
            item.radius = Qt.binding(() => dot.glowRadius)
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: dot.dotSize; height: width; radius: width / 2
        color: Theme.scrim
        border.color: Theme.at(Theme.label, 0.45); border.width: 1.5
    }
    Rectangle {
        anchors.centerIn: parent
        width: dot.dotSize - 3; height: width; radius: width / 2
        color: Qt.rgba(dot.accent.r, dot.accent.g, dot.accent.b, 0.15)
    }
    Rectangle {
        anchors.centerIn: parent
        width: dot.dotSize + 1; height: width; radius: width / 2
        color: "transparent"
        border.color: Qt.rgba(dot.accent.r, dot.accent.g, dot.accent.b, 0.6); border.width: 1
    }
}

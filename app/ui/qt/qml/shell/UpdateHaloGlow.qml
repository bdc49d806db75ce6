import QtQuick
import Qt5Compat.GraphicalEffects

// The blurred disc of the update button's halo (UpdateNotices.qml), in a file of its own loaded
// by name only where shader effects are drawn: the effects' module loads only then.
Item {
    id: glow
    property color color
    Rectangle {
        id: glowDisc
        anchors.centerIn: parent
        width: 18; height: 18; radius: 9
        color: glow.color
        visible: false
    }
    FastBlur {
        objectName: "haloBlur"
        anchors.fill: glowDisc
        source: glowDisc
        radius: 4
        transparentBorder: true
    }
}

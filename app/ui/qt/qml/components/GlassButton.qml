import QtQuick
import Quarnel

// The floating glass button: the label padded 12 by 8 on a tinted capsule that strengthens
// and shrinks a little while pressed, the whole on a glass layer in the capsule (what lies
// beneath, blurred); with glass off, on the thinnest translucent material. Glass is on unless the
// view tree switches it off (GlassSwitch).
Item {
    id: button
    property alias text: label.text
    property color tint: ComponentLooks.accent
    property bool glassEnabled: switchOf.on
    GlassSwitch { id: switchOf; at: button }
    readonly property alias pressed: area.pressed
    readonly property real tintStrength: pressed ? 0.3 : 0.15
    signal clicked()
    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 16
    width: implicitWidth; height: implicitHeight
    scale: pressed ? Theme.pressedScale : 1
    Behavior on scale { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.pressMs; easing.type: Easing.InOutQuad } }

    GlassSurface {
        anchors.fill: parent
        capsule: true
        thinnest: !button.glassEnabled
    }
    // The tint capsule has no outline of its own.
    ContinuousRectangle {
        id: capsule
        objectName: "glassButtonCapsule"
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, button.tintStrength)
        Behavior on color { enabled: ShellConstants.animations; ColorAnimation { duration: Theme.pressMs; easing.type: Easing.InOutQuad } }
    }
    Text { id: label; anchors.centerIn: parent; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
    MouseArea { id: area; anchors.fill: parent; onClicked: button.clicked() }
}

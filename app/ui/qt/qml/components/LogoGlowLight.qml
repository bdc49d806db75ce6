import QtQuick
import Quarnel

// The logo's light (LogoGlow.qml): an elliptical and a radial gradient of the glow colour around
// the pointer, masked to the logo's opaque pixels and added to what lies beneath
// (logo_glow.frag). In a file of its own loaded by name only where the scene graph draws shader
// effects.
ShaderEffect {
    id: light
    required property LogoGlow glow
    objectName: "logoGlow"
    readonly property var shape: light.glow.shape
    property point anchor: light.glow.n
    property point innerCentre: Qt.point(shape.innerX, shape.innerY)
    property point outerCentre: Qt.point(shape.outerX, shape.outerY)
    property size squash: Qt.size(shape.squashX, shape.squashY)
    property size size: Qt.size(width, height)
    property color glowColor: Theme.at(light.glow.glowColor, 1)
    property real intensity: shape.intensity
    property real shown: light.glow.shown
    // The logo as it is drawn, fitted to the overlay: its alpha is the mask.
    property var mask: maskSource
    ShaderEffectSource { id: maskSource; width: 0; height: 0; sourceItem: light.glow.source; hideSource: false; live: true }
    fragmentShader: "qrc:/shaders/logo_glow.frag.qsb"
}

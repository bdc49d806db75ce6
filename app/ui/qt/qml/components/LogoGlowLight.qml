import QtQuick
import Qt5Compat.GraphicalEffects
import Quarnel

// The logo's light (LogoGlow.qml): two radial gradients masked to the logo's opaque pixels, in a
// file of its own loaded by name only where the scene graph draws shader effects, which both the
// gradients and the mask are: the effects' module loads only then.
Item {
    id: light
    required property LogoGlow glow

    Item {
        id: layers
        anchors.fill: parent
        visible: false
        RadialGradient {
            anchors.fill: parent
            horizontalOffset: (light.glow.shape.innerX - 0.5) * width
            verticalOffset: (light.glow.shape.innerY - 0.5) * height
            horizontalRadius: 0.5 * width * light.glow.shape.squashX
            verticalRadius: 0.5 * height * light.glow.shape.squashY
            gradient: Gradient {
                GradientStop { position: 0; color: light.glow.stop(0.45) }
                GradientStop { position: 0.25; color: light.glow.stop(0.2) }
                GradientStop { position: 0.55; color: light.glow.stop(0.06) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        RadialGradient {
            anchors.fill: parent
            horizontalOffset: (light.glow.shape.outerX - 0.5) * width
            verticalOffset: (light.glow.shape.outerY - 0.5) * height
            horizontalRadius: 0.6 * light.glow.side * 1.1 * light.glow.shape.squashX
            verticalRadius: 0.6 * light.glow.side * 1.1 * light.glow.shape.squashY
            gradient: Gradient {
                GradientStop { position: 0; color: light.glow.stop(0.15) }
                GradientStop { position: 0.35; color: light.glow.stop(0.06) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }
    OpacityMask {
        objectName: "logoGlow"
        anchors.fill: parent
        source: layers
        maskSource: light.glow.source
        opacity: light.glow.hovering ? 1 : 0
        Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: light.glow.times.glowFadeMs; easing.type: Easing.OutQuad } }
    }
}

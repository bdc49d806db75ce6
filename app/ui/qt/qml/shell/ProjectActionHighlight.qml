import QtQuick
import Qt5Compat.GraphicalEffects
import Quarnel

// A landing action's highlight (ProjectActionIcon.qml): the inscribed circle, brightest at the
// pointer, only brightening. In a file of its own loaded by name only where the scene graph draws
// shader effects, which the gradient and its mask are: the effects' module loads only then.
RadialGradient {
    id: highlight
    required property ProjectActionIcon icon
    readonly property var looks: highlight.icon.looks
    objectName: "hoverHighlight"
    horizontalOffset: (highlight.icon.pointer.x - 0.5) * width
    verticalOffset: (highlight.icon.pointer.y - 0.5) * height
    horizontalRadius: Math.max(width, height) / 2
    verticalRadius: Math.max(width, height) / 2
    opacity: highlight.icon.lifted ? 1 : 0
    Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: highlight.icon.hover.liftMs } }
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(highlight.looks.glow.r, highlight.looks.glow.g, highlight.looks.glow.b, highlight.icon.hover.highlightOpacity) }
        GradientStop { position: 1; color: "transparent" }
    }
    layer.enabled: true
    layer.effect: OpacityMask { maskSource: Rectangle { width: highlight.icon.width; height: highlight.icon.height; radius: width / 2 } }
}

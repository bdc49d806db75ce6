import QtQuick
import Qt5Compat.GraphicalEffects

// The glass panel's shadow (GlassPanel.qml): its rounded shape blurred by 20 px. Drawn by a glow
// of that shape, whose shader ships built, not by a blur of the surface's pixels: that one's
// shader is generated and compiled when first shown, a quarter of a second on the main thread
// before a gate's first frame, and brings Qt's shader compiler with it (bench/ui_bench.cpp).
RectangularGlow {
    property real panelCornerRadius: 16
    color: Qt.rgba(0, 0, 0, 0.3)
    glowRadius: 20
    spread: 0
    cornerRadius: panelCornerRadius + glowRadius
}

import QtQuick
import Qt5Compat.GraphicalEffects

// The glow ShapeShadow.qml draws: a file of its own, loaded by name, so that the effects' module
// loads only where one is made.
RectangularGlow {}

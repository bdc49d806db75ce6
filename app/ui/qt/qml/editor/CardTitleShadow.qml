import QtQuick
import Qt5Compat.GraphicalEffects

// A step card title's shadow (StepRow.qml): the title's own glyphs blurred by a point and set a
// point below it, loaded by name only where the scene graph draws shader effects. The title is
// drawn again over it, so the shadow's own copy of the glyphs never shows.
DropShadow {
    transparentBorder: true
    horizontalOffset: 0
    samples: 1 + 2 * Math.ceil(radius)
}

import QtQuick
import Qt5Compat.GraphicalEffects

// The finger dot's glow (FingerDot.qml): a file of its own, loaded by name, so that the effects'
// module loads only where one is made. The glow is no opaque blur: it fades to nothing past the
// circle's square instead of being cut at it.
FastBlur { transparentBorder: true }

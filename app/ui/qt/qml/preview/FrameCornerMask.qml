import QtQuick
import Qt5Compat.GraphicalEffects
import Quarnel

// The device frame's round corners (DevicePreviewPane.qml), its layer's effect: a file of its
// own, made by name only where the layer is on, so that the effects' module loads only where
// shader effects are drawn. Its parent is the frame's (the layer's effect is made beside the
// item), which names the corners' radius.
OpacityMask {
    id: mask
    maskSource: ContinuousRectangle { width: mask.width; height: mask.height; radius: mask.parent ? mask.parent.cornerRadius : 0 }
}

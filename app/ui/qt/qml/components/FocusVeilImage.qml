import QtQuick
import Qt5Compat.GraphicalEffects
import Quarnel

// The focus veil's image (FocusVeil.qml) outside the hole. Qt 6.4 has no MultiEffect: the blur,
// the colour reduction and the masks are Qt5Compat's GaussianBlur, Desaturate and OpacityMask
// over a texture of the frame.
Item {
    id: veilImageLayer
    required property FocusVeil veil
    readonly property var looks: veil.looks

    // The frame's pixels at the veil's scale (0.7): the blur works on a texture that many pixels
    // across, by 6 of them, and the result is stretched back over the shown frame. A frame shown
    // smaller than its pixels is blurred by that much less in points.
    readonly property size framePixels: veil.framePixels.width > 0 && veil.framePixels.height > 0
                                        ? veil.framePixels : Qt.size(width, height)
    readonly property int textureWidth: Math.max(1, Math.round(framePixels.width * looks.veilScale))
    readonly property int textureHeight: Math.max(1, Math.round(framePixels.height * looks.veilScale))

    ShaderEffectSource {
        id: frameTexture
        width: veilImageLayer.textureWidth; height: veilImageLayer.textureHeight
        sourceItem: veil.source
        textureSize: Qt.size(veilImageLayer.textureWidth, veilImageLayer.textureHeight)
        hideSource: false
        live: true
        visible: false
    }
    // The edge pixels held beyond the borders (no transparent border), so that no dark seeps in.
    GaussianBlur {
        id: blurred
        objectName: "veilBlur"
        width: veilImageLayer.textureWidth; height: veilImageLayer.textureHeight
        source: frameTexture
        radius: veilImageLayer.looks.veilBlurRadius
        samples: 2 * Math.ceil(radius) + 1
        visible: false
    }
    Desaturate {
        id: veilImage
        width: veilImageLayer.textureWidth; height: veilImageLayer.textureHeight
        source: blurred
        desaturation: 1 - veilImageLayer.looks.veilSaturation
        visible: false
    }
    // Without a frame to blur (a benchmark's bare scene), the veil is a dim.
    Rectangle {
        id: dimImage
        anchors.fill: parent
        color: veil.looks.veilDim
        visible: false
    }

    // The hole alone, its edge softened by the feather radius of 1: the frame's own rounded edge
    // stays sharp.
    Item {
        id: hole
        anchors.fill: parent
        visible: false
        Rectangle {
            visible: veil.cutWidth > 0 && veil.cutHeight > 0
            x: veil.cutX; y: veil.cutY
            width: veil.cutWidth; height: veil.cutHeight
            radius: veil.cutRadius
            color: Theme.label
        }
    }
    GaussianBlur {
        id: featheredHole
        objectName: "veilFeather"
        anchors.fill: parent
        source: hole
        radius: veilImageLayer.looks.featherRadius
        samples: 2 * Math.ceil(radius) + 1
        visible: false
    }
    // The rounded frame: the veil never shows beyond it.
    Rectangle {
        id: frameShape
        anchors.fill: parent
        radius: veil.cornerRadius
        color: Theme.label
        visible: false
    }
    OpacityMask {
        id: veilOutsideHole
        anchors.fill: parent
        source: veil.source ? veilImage : dimImage
        maskSource: featheredHole
        invert: true
        visible: false
    }
    OpacityMask {
        objectName: "veilImage"
        anchors.fill: parent
        source: veilOutsideHole
        maskSource: frameShape
    }
}

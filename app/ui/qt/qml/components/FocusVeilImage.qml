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
        // The blur radius is the Gaussian's spread (its deviation), as the design gives it; the
        // kernel reaches three deviations out.
        deviation: veilImageLayer.looks.veilBlurRadius
        radius: Math.ceil(3 * deviation)
        samples: 2 * radius + 1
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
    // stays sharp. Painted on canvases, whose textures follow each repaint as the hole springs
    // (a hidden item's moving children would not reach the blur).
    Canvas {
        id: hole
        anchors.fill: parent
        visible: false
        property var cut: [veil.cutX, veil.cutY, veil.cutWidth, veil.cutHeight, veil.cutRadius]
        onCutChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (!(veil.cutWidth > 0 && veil.cutHeight > 0)) return
            // A mask: only its alpha counts.
            ctx.fillStyle = Theme.label
            ctx.path = ContinuousCorners.svgPath(veil.cutX, veil.cutY, veil.cutWidth, veil.cutHeight, veil.cutRadius)
            ctx.fill()
        }
    }
    GaussianBlur {
        id: featheredHole
        objectName: "veilFeather"
        anchors.fill: parent
        source: hole
        deviation: veilImageLayer.looks.featherRadius
        radius: Math.ceil(3 * deviation)
        samples: 2 * radius + 1
        visible: false
    }
    // The rounded frame: the veil never shows beyond it.
    Canvas {
        id: frameShape
        anchors.fill: parent
        visible: false
        property real radius: veil.cornerRadius
        onRadiusChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = Theme.label
            ctx.path = ContinuousCorners.svgPath(0, 0, width, height, radius)
            ctx.fill()
        }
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

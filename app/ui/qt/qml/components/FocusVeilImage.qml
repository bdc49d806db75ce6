import QtQuick
import Qt5Compat.GraphicalEffects
import Quarnel

// The focus veil's image (FocusVeil.qml) outside the hole. Qt 6.4 has no MultiEffect: the blur,
// the colour reduction and the mask are Qt5Compat's GaussianBlur, Desaturate and OpacityMask over
// a texture of the frame.
Item {
    id: veilImageLayer
    required property FocusVeil veil

    // The frame at 0.7 of its size, blurred by 6 and half desaturated, then stretched back.
    ShaderEffectSource {
        id: frameTexture
        anchors.fill: parent
        sourceItem: veil.source
        textureSize: Qt.size(Math.max(1, Math.round(width * 0.7)), Math.max(1, Math.round(height * 0.7)))
        hideSource: false
        live: true
        visible: false
    }
    GaussianBlur {
        id: blurred
        anchors.fill: parent
        source: frameTexture
        radius: 6
        samples: 13
        visible: false
    }
    Desaturate {
        id: veilImage
        anchors.fill: parent
        source: blurred
        desaturation: 0.5
        visible: false
    }
    // Without a frame to blur (a benchmark's bare scene), the veil is a dim.
    Rectangle {
        id: dimImage
        anchors.fill: parent
        color: veil.looks.veilDim
        visible: false
    }

    // Opaque where the veil shows: the rounded frame less the feathered hole.
    Canvas {
        id: mask
        objectName: "veilMask"
        anchors.fill: parent
        visible: false
        property var cut: [veil.cutX, veil.cutY, veil.cutWidth, veil.cutHeight, veil.cutRadius]
        onCutChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var r = veil.cornerRadius
            // A mask: only its alpha counts.
            ctx.fillStyle = Theme.label
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, r, r)
            ctx.fill()
            if (veil.cutWidth > 0 && veil.cutHeight > 0) {
                ctx.globalCompositeOperation = "destination-out"
                ctx.beginPath()
                ctx.roundedRect(veil.cutX, veil.cutY, veil.cutWidth, veil.cutHeight,
                                veil.cutRadius, veil.cutRadius)
                ctx.fill()
            }
        }
    }
    // The hole's edge softened by the feather radius of 1 point.
    FastBlur {
        id: featheredMask
        anchors.fill: parent
        source: mask
        radius: 2
        visible: false
    }
    OpacityMask {
        objectName: "veilImage"
        anchors.fill: parent
        source: veil.source ? veilImage : dimImage
        maskSource: featheredMask
    }
}

import QtQuick
import Qt5Compat.GraphicalEffects
import Quarnel

// The focus veil over the live frame while a test runs or authoring drives the device:
// outside the region the step works on, a blurred and half-desaturated copy of the frame
// covers it, cut open by a soft-edged hole over the region; around the hole a dashed outline
// marches and four glowing corner arcs mark it. Without a usable region the hole is the whole
// frame less a 5-point margin, so the veil shows only as a soft border. The hole glides to a
// new region with a spring; the veil fades over 0.2 s, the targeting frame fades in and out.
//
// Qt 6.4 has no MultiEffect: the blur, the colour reduction and the mask are Qt5Compat's
// GaussianBlur, Desaturate and OpacityMask over a texture of the frame, and the glow is the
// canvas's own shadow.
Item {
    id: focusVeil
    property var geometry
    // The frame the veil blurs; without one the veil dims instead.
    property Item source: null
    property real cornerRadius: 0
    readonly property bool active: !!(geometry && (geometry.active !== undefined ? geometry.active : geometry.shows))
    readonly property bool shows: !!(geometry && geometry.shows)
    required property var looks     // the preview's looks

    // The cutout as drawn: it springs to each new place.
    property real cutX: geometry && geometry.x !== undefined ? geometry.x : 0
    property real cutY: geometry && geometry.y !== undefined ? geometry.y : 0
    property real cutWidth: geometry && geometry.width !== undefined ? geometry.width : 0
    property real cutHeight: geometry && geometry.height !== undefined ? geometry.height : 0
    property real cutRadius: geometry && geometry.radius !== undefined ? geometry.radius : 0
    Behavior on cutX { SpringAnimation { spring: 4.5; damping: 0.42; epsilon: 0.1 } }
    Behavior on cutY { SpringAnimation { spring: 4.5; damping: 0.42; epsilon: 0.1 } }
    Behavior on cutWidth { SpringAnimation { spring: 4.5; damping: 0.42; epsilon: 0.1 } }
    Behavior on cutHeight { SpringAnimation { spring: 4.5; damping: 0.42; epsilon: 0.1 } }
    Behavior on cutRadius { SpringAnimation { spring: 4.5; damping: 0.42; epsilon: 0.1 } }

    // The veil layer: at opacity 1 while active, fading over 0.2 s.
    Item {
        id: veilLayer
        objectName: "veilLayer"
        anchors.fill: parent
        opacity: focusVeil.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        // The frame at 0.7 of its size, blurred by 6 and half desaturated, then stretched back.
        ShaderEffectSource {
            id: frameTexture
            anchors.fill: parent
            sourceItem: focusVeil.source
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
            color: focusVeil.looks.veilDim
            visible: false
        }

        // Opaque where the veil shows: the rounded frame less the feathered hole.
        Canvas {
            id: mask
            objectName: "veilMask"
            anchors.fill: parent
            visible: false
            property var cut: [focusVeil.cutX, focusVeil.cutY, focusVeil.cutWidth, focusVeil.cutHeight, focusVeil.cutRadius]
            onCutChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                var r = focusVeil.cornerRadius
                // A mask: only its alpha counts.
                ctx.fillStyle = Theme.label
                ctx.beginPath()
                ctx.roundedRect(0, 0, width, height, r, r)
                ctx.fill()
                if (focusVeil.cutWidth > 0 && focusVeil.cutHeight > 0) {
                    ctx.globalCompositeOperation = "destination-out"
                    ctx.beginPath()
                    ctx.roundedRect(focusVeil.cutX, focusVeil.cutY, focusVeil.cutWidth, focusVeil.cutHeight,
                                    focusVeil.cutRadius, focusVeil.cutRadius)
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
            source: focusVeil.source ? veilImage : dimImage
            maskSource: featheredMask
        }
    }

    // The targeting frame: fades in when a usable region shows, out when it goes.
    Item {
        id: targeting
        objectName: "veilTargeting"
        anchors.fill: parent
        opacity: focusVeil.shows && focusVeil.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        // The outline marches at 14 points a second over a dash period of 8, with a halo and
        // a glow.
        Canvas {
            id: outline
            objectName: "veilOutline"
            property real phase: 0
            x: focusVeil.cutX - 4; y: focusVeil.cutY - 4
            width: focusVeil.cutWidth + 8; height: focusVeil.cutHeight + 8
            onPhaseChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                if (width <= 8 || height <= 8) return
                var r = focusVeil.cutRadius
                ctx.lineWidth = 1
                ctx.setLineDash([focusVeil.looks.dashOn, focusVeil.looks.dashOff])
                ctx.lineDashOffset = phase
                ctx.strokeStyle = Qt.rgba(focusVeil.looks.accent.r, focusVeil.looks.accent.g, focusVeil.looks.accent.b, 0.75)
                ctx.shadowColor = Qt.rgba(focusVeil.looks.accent.r, focusVeil.looks.accent.g, focusVeil.looks.accent.b, 0.5)
                ctx.shadowBlur = 3
                ctx.beginPath()
                ctx.roundedRect(4, 4, width - 8, height - 8, r, r)
                ctx.stroke()
                ctx.shadowColor = focusVeil.looks.lightAccent
                ctx.shadowBlur = 1.5
                ctx.stroke()
            }
            NumberAnimation on phase {
                running: targeting.visible
                loops: Animation.Infinite
                from: 0; to: -(focusVeil.looks.dashOn + focusVeil.looks.dashOff)
                duration: 1000 * (focusVeil.looks.dashOn + focusVeil.looks.dashOff) / focusVeil.looks.marchSpeed
            }
        }
        // The four corner arcs: a quarter arc of the cutout's radius with tails of at most a
        // point, glowing.
        Canvas {
            id: brackets
            objectName: "veilCorners"
            x: focusVeil.cutX - 6; y: focusVeil.cutY - 6
            width: focusVeil.cutWidth + 12; height: focusVeil.cutHeight + 12
            property var cut: [focusVeil.cutWidth, focusVeil.cutHeight, focusVeil.cutRadius]
            onCutChanged: requestPaint()
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                var w = width - 12, h = height - 12
                if (w <= 0 || h <= 0) return
                var r = focusVeil.cutRadius
                var arm = Math.max(0, Math.min(1, Math.min(w, h) * 0.5 - r - 2))
                var e = r + arm
                var x0 = 6, y0 = 6, x1 = 6 + w, y1 = 6 + h
                ctx.lineWidth = 2
                ctx.lineCap = "round"
                ctx.lineJoin = "round"
                ctx.strokeStyle = Qt.rgba(focusVeil.looks.accent.r, focusVeil.looks.accent.g, focusVeil.looks.accent.b, 0.95)
                ctx.shadowColor = Qt.rgba(focusVeil.looks.accent.r, focusVeil.looks.accent.g, focusVeil.looks.accent.b, 0.6)
                ctx.shadowBlur = 4
                var corners = [[x0, y0 + e, x0, y0, x0 + e, y0], [x1 - e, y0, x1, y0, x1, y0 + e],
                               [x1, y1 - e, x1, y1, x1 - e, y1], [x0 + e, y1, x0, y1, x0, y1 - e]]
                ctx.beginPath()
                for (var i = 0; i < corners.length; ++i) {
                    var c = corners[i]
                    ctx.moveTo(c[0], c[1])
                    ctx.arcTo(c[2], c[3], c[4], c[5], r)
                    ctx.lineTo(c[4], c[5])
                }
                ctx.stroke()
                ctx.shadowColor = focusVeil.looks.lightAccent
                ctx.shadowBlur = 1.5
                ctx.stroke()
            }
        }
    }
}

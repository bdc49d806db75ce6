import QtQuick
import Quarnel

// The focus veil over the live frame while a test runs or authoring drives the device:
// outside the region the step works on, a blurred and half-desaturated copy of the frame
// covers it, cut open by a soft-edged hole over the region; around the hole a dashed outline
// marches and four glowing corner arcs mark it. Without a usable region the hole is the whole
// frame less a 5-point margin, so the veil shows only as a soft border. The hole glides to a
// new region with a spring; the veil fades over 0.2 s, the targeting frame fades in and out.
//
// The glow and the halo are the canvas's own shadows; the veil's image is FocusVeilImage.qml.
Item {
    id: focusVeil
    property var geometry
    // The frame the veil blurs; without one the veil dims instead.
    property Item source: null
    property real cornerRadius: 0
    // The frame's own size in pixels, which the blur works at a scale of; none (a bench's bare
    // scene) blurs the shown size instead.
    property size framePixels: Qt.size(0, 0)
    readonly property bool active: !!(geometry && (geometry.active !== undefined ? geometry.active : geometry.shows))
    readonly property bool shows: !!(geometry && geometry.shows)
    // The preview's looks: the dim, the dash and the accent of its outline.
    required property var looks

    // Strokes the path `trace(dx)` lays at `dx` across once in `ink`, with a glow of `glow`
    // blurred by `glowBlur` and the dark halo under it. A canvas gives a stroke one shadow, and
    // stroking twice would deepen the line, so each shadow is cast from a copy of the path laid
    // out of sight (`width` plus a margin to the left) and offset back onto it, and the line
    // itself is stroked last without one.
    function strokeWithGlow(ctx, width, trace, ink, glow, glowBlur) {
        var away = width + 64
        var shadows = [[glow, glowBlur], [looks.focusHalo, looks.focusHaloRadius]]
        for (var i = 0; i < shadows.length; ++i) {
            ctx.save()
            ctx.strokeStyle = Theme.black
            ctx.shadowColor = shadows[i][0]
            ctx.shadowBlur = shadows[i][1]
            ctx.shadowOffsetX = away
            trace(-away)
            ctx.stroke()
            ctx.restore()
        }
        ctx.strokeStyle = ink
        trace(0)
        ctx.stroke()
    }

    // The cutout as drawn: it springs to each new place; its corner radius does not animate.
    property real cutX: geometry && geometry.x !== undefined ? geometry.x : 0
    property real cutY: geometry && geometry.y !== undefined ? geometry.y : 0
    property real cutWidth: geometry && geometry.width !== undefined ? geometry.width : 0
    property real cutHeight: geometry && geometry.height !== undefined ? geometry.height : 0
    property real cutRadius: geometry && geometry.radius !== undefined ? geometry.radius : 0
    Behavior on cutX { SpringAnimation { spring: Theme.cutoutSpring.spring; damping: Theme.cutoutSpring.damping; epsilon: Theme.springPixelEpsilon } }
    Behavior on cutY { SpringAnimation { spring: Theme.cutoutSpring.spring; damping: Theme.cutoutSpring.damping; epsilon: Theme.springPixelEpsilon } }
    Behavior on cutWidth { SpringAnimation { spring: Theme.cutoutSpring.spring; damping: Theme.cutoutSpring.damping; epsilon: Theme.springPixelEpsilon } }
    Behavior on cutHeight { SpringAnimation { spring: Theme.cutoutSpring.spring; damping: Theme.cutoutSpring.damping; epsilon: Theme.springPixelEpsilon } }

    // The veil layer: at opacity 1 while active, fading over 0.2 s.
    Item {
        id: veilLayer
        objectName: "veilLayer"
        anchors.fill: parent
        opacity: focusVeil.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }

        // The blurred frame cut open by the hole, from a file of its own loaded by name: its blur's
        // shader is generated and compiled as it is made, which brings the effects' module and Qt's
        // shader compiler (megabytes of code, tables and heap) with it. None where the scene graph
        // draws no shader effects (the software renderer a start without a display gets), which
        // would draw nothing of it.
        DrawnEffect {
            anchors.fill: parent
            file: "FocusVeilImage.qml"
            properties: ({ veil: focusVeil })
        }
    }

    // The targeting frame: fades in when a usable region shows, out when it goes.
    Item {
        id: targeting
        objectName: "veilTargeting"
        anchors.fill: parent
        opacity: focusVeil.shows && focusVeil.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }

        // The outline marches at 14 points a second over a dash period of 8, with a halo and
        // a glow, its phase read from the clock and redrawn at most 30 times a second.
        Canvas {
            id: outline
            objectName: "veilOutline"
            property real phase: focusVeil.looks.marchingPhaseAt(Date.now())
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
                var looks = focusVeil.looks
                ctx.lineWidth = looks.outlineWidth
                ctx.setLineDash([looks.dashOn, looks.dashOff])
                ctx.lineDashOffset = phase
                focusVeil.strokeWithGlow(ctx, width, function(dx) {
                    ctx.path = ContinuousCorners.svgPath(4 + dx, 4, width - 8, height - 8, r)
                }, Theme.at(looks.focusAccent, looks.outlineOpacity),
                   Theme.at(looks.focusGlow, looks.outlineGlowOpacity), looks.outlineGlowRadius)
            }
            // The window's frames pace it; a redraw waits until a whole interval has passed,
            // carrying what is left over, so that the rate is the interval's and no more.
            FrameAnimation {
                id: march
                readonly property real interval: 1 / focusVeil.looks.marchFramesPerSecond
                property real waited: 0
                running: targeting.visible
                onRunningChanged: waited = 0
                onTriggered: {
                    waited += frameTime
                    if (waited < interval) return
                    waited = Math.min(waited - interval, interval)
                    outline.phase = focusVeil.looks.marchingPhaseAt(Date.now())
                }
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
                var looks = focusVeil.looks
                ctx.lineWidth = looks.cornerWidth
                ctx.lineCap = "round"
                ctx.lineJoin = "round"
                var corners = [[x0, y0 + e, x0, y0, x0 + e, y0], [x1 - e, y0, x1, y0, x1, y0 + e],
                               [x1, y1 - e, x1, y1, x1 - e, y1], [x0 + e, y1, x0, y1, x0, y1 - e]]
                focusVeil.strokeWithGlow(ctx, width, function(dx) {
                    ctx.beginPath()
                    for (var i = 0; i < corners.length; ++i) {
                        var c = corners[i]
                        ctx.moveTo(c[0] + dx, c[1])
                        ctx.arcTo(c[2] + dx, c[3], c[4] + dx, c[5], r)
                        ctx.lineTo(c[4] + dx, c[5])
                    }
                }, Theme.at(looks.focusAccent, looks.cornerOpacity),
                   Theme.at(looks.focusGlow, looks.cornerGlowOpacity), looks.cornerGlowRadius)
            }
        }
    }
}

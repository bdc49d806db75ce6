import QtQuick

// The focus veil over the live frame while a step runs: the frame dimmed outside the region
// the step works on, and a marching dashed outline around that region.
Item {
    id: focusVeil
    property var geometry
    readonly property bool shows: !!(geometry && geometry.shows)
    readonly property var looks: devicePreview.looks
    visible: shows

    // The dimmed frame around the cutout, one even-odd shape so that no seams show.
    Canvas {
        id: dim
        objectName: "veilDim"
        anchors.fill: parent
        property var cut: focusVeil.shows ? focusVeil.geometry : null
        onCutChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (!cut) return
            ctx.fillStyle = looks.veilDim
            ctx.fillRule = Qt.OddEvenFill
            ctx.beginPath()
            ctx.rect(0, 0, width, height)
            ctx.roundedRect(cut.x, cut.y, cut.width, cut.height, cut.radius, cut.radius)
            ctx.fill()
        }
    }
    // The outline marches at 14 points a second over a dash period of 8.
    Canvas {
        id: outline
        objectName: "veilOutline"
        property real phase: 0
        x: focusVeil.shows ? focusVeil.geometry.x - 1 : 0; y: focusVeil.shows ? focusVeil.geometry.y - 1 : 0
        width: focusVeil.shows ? focusVeil.geometry.width + 2 : 0; height: focusVeil.shows ? focusVeil.geometry.height + 2 : 0
        onPhaseChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (!focusVeil.shows) return
            var r = focusVeil.geometry.radius
            ctx.strokeStyle = looks.accent
            ctx.lineWidth = 1.5
            ctx.setLineDash([looks.dashOn / 1.5, looks.dashOff / 1.5])
            ctx.lineDashOffset = phase / 1.5
            ctx.beginPath()
            ctx.roundedRect(1, 1, width - 2, height - 2, r, r)
            ctx.stroke()
        }
        NumberAnimation on phase {
            running: focusVeil.shows
            loops: Animation.Infinite
            from: 0; to: -(looks.dashOn + looks.dashOff)
            duration: 1000 * (looks.dashOn + looks.dashOff) / looks.marchSpeed
        }
    }
}

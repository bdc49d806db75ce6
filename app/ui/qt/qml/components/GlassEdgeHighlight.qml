import QtQuick

// A light edge laid over a tile: a 1-point border inside its rounded edge, white at 28 % at
// the top fading to 6 % at the bottom; nothing is filled.
Canvas {
    id: edge
    property real cornerRadius: 8
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var gradient = ctx.createLinearGradient(0, 0, 0, height)
        gradient.addColorStop(0, Qt.rgba(1, 1, 1, 0.28))
        gradient.addColorStop(1, Qt.rgba(1, 1, 1, 0.06))
        ctx.strokeStyle = gradient
        ctx.lineWidth = 1
        ctx.miterLimit = 10
        var r = Math.max(0, cornerRadius - 0.5)
        ctx.beginPath()
        ctx.roundedRect(0.5, 0.5, width - 1, height - 1, r, r)
        ctx.stroke()
    }
}

import QtQuick
import Quarnel

// Two coins for credits, drawn on a 24-unit grid scaled by `size` / 24: a full circle, the
// second coin's 270° arc open where the first overlaps it, and a stroke inside each.
Canvas {
    id: coins
    property real size: 12
    property color color: Theme.accent
    width: size; height: size
    renderStrategy: Canvas.Immediate
    onColorChanged: requestPaint()
    onSizeChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const unit = coins.size / 24
        ctx.scale(unit, unit)
        ctx.strokeStyle = coins.color
        ctx.lineWidth = 2
        ctx.lineCap = "butt"
        ctx.lineJoin = "miter"
        ctx.beginPath(); ctx.arc(8, 8, 6, 0, 2 * Math.PI, false); ctx.stroke()
        ctx.beginPath(); ctx.arc(16, 16, 6, -2 * Math.PI / 3, 5 * Math.PI / 6, false); ctx.stroke()
        ctx.beginPath(); ctx.moveTo(7, 6); ctx.lineTo(8, 6); ctx.lineTo(8, 10); ctx.stroke()
        ctx.beginPath(); ctx.moveTo(16.71, 13.88); ctx.lineTo(17.41, 14.59); ctx.lineTo(14.59, 17.41); ctx.stroke()
    }
}

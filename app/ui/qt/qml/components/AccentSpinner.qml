import QtQuick
import Quarnel

// A busy indicator: a faint ring and a gradient arc over its first 30 %, turning for ever
// from the moment it is shown.
Item {
    id: spinner
    property real size: ComponentLooks.spinner.size
    property color primaryColor: ComponentLooks.spinner.primary
    property color secondaryColor: ComponentLooks.spinner.secondary
    readonly property var measures: ComponentMeasures.spinnerMeasures(size)
    readonly property alias turning: turn.running
    readonly property alias arcRotation: arc.rotation
    width: size; height: size

    Canvas {
        id: track
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = spinner.measures.trackWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = Qt.rgba(spinner.primaryColor.r, spinner.primaryColor.g, spinner.primaryColor.b,
                                      ComponentLooks.spinner.trackOpacity)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, spinner.measures.ringDiameter / 2, 0, 2 * Math.PI)
            ctx.stroke()
        }
    }
    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var length = ComponentLooks.spinner.arcLength
            var gradient = ctx.createConicalGradient(width / 2, height / 2, 0)
            // Conical gradients run counter-clockwise; the arc runs clockwise from angle 0.
            gradient.addColorStop(0, spinner.primaryColor)
            gradient.addColorStop(1 - length, spinner.secondaryColor)
            gradient.addColorStop(1, spinner.primaryColor)
            ctx.lineWidth = spinner.measures.arcWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = gradient
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, spinner.measures.ringDiameter / 2, 0, 2 * Math.PI * length)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            id: turn
            from: 0; to: 360
            duration: ComponentLooks.spinner.turnMs
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}

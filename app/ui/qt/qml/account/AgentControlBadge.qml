import QtQuick
import QtQuick.Controls
import Quarnel

// The toolbar's badge while a coding agent drives the application: a teal tile whose waves
// light up over and over, the controller's name and "in control — hands off". It takes no
// clicks; hovering shows who is driving.
Item {
    id: badge
    required property ProjectScreenModel projectScreen
    objectName: "agentControlBadge"
    required property string controllerName
    readonly property var looks: badge.projectScreen.agentBadge(controllerName)
    readonly property color teal: looks.colour
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    scale: 1
    opacity: 1
    // It comes in growing from the entry scale as it fades in and leaves the same way: the
    // toolbar's own badge is gone with the agent's request, so a copy of it (`leaving`) stands
    // in its place while it goes, then says `gone`.
    property bool leaving: false
    readonly property alias entering: enter.running
    readonly property alias exiting: exit.running
    signal gone()
    Component.onCompleted: if (leaving) exit.start(); else if (ShellConstants.animations) enter.start()
    ParallelAnimation {
        id: enter
        NumberAnimation { target: badge; property: "scale"; from: badge.looks.enterScale; to: 1; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
        NumberAnimation { target: badge; property: "opacity"; from: 0; to: 1; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
    }
    ParallelAnimation {
        id: exit
        NumberAnimation { target: badge; property: "scale"; from: 1; to: badge.looks.enterScale; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
        NumberAnimation { target: badge; property: "opacity"; from: 1; to: 0; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
        onFinished: badge.gone()
    }

    Row {
        id: row
        spacing: badge.looks.spacing
        ContinuousRectangle {
            objectName: "agentBadgeTile"
            anchors.verticalCenter: parent.verticalCenter
            width: badge.looks.tileSize; height: badge.looks.tileSize
            radius: badge.looks.tileRadius
            color: Qt.rgba(badge.teal.r, badge.teal.g, badge.teal.b, badge.looks.tileOpacity)
            // "dot.radiowaves.left.and.right" drawn in its layers, the dot and two waves on
            // either side, so that the waves can light up one after another (the iterative
            // variable colour): the inner pair, then the outer, over and over for as long as the
            // badge shows; the unlit layer stays dimmed.
            Item {
                id: waves
                objectName: "agentBadgeSymbol"
                anchors.centerIn: parent
                readonly property string name: badge.looks.symbol
                readonly property real size: badge.looks.symbolSize
                // The lit wave: 1 the inner pair, 2 the outer.
                property int litLayer: 1
                readonly property bool cycling: badge.visible && !badge.leaving && ShellConstants.animations
                width: size * 1.6; height: size
                Timer {
                    interval: Theme.blinkMs
                    repeat: true
                    running: waves.cycling
                    onTriggered: waves.litLayer = waves.litLayer === 1 ? 2 : 1
                }
                Repeater {
                    model: 3
                    delegate: Canvas {
                        id: layer
                        required property int index
                        objectName: "agentBadgeLayer" + index
                        anchors.fill: parent
                        // The dot never dims; a wave is lit in its turn.
                        opacity: index === 0 || index === waves.litLayer ? 1 : badge.looks.dimmedLayerOpacity
                        Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            const s = waves.size, cx = width / 2, cy = height / 2
                            ctx.fillStyle = badge.teal; ctx.strokeStyle = badge.teal
                            // Semibold strokes with round ends.
                            ctx.lineWidth = s * 0.12; ctx.lineCap = "round"
                            if (index === 0) {
                                ctx.beginPath(); ctx.arc(cx, cy, s * 0.14, 0, 2 * Math.PI); ctx.fill()
                                return
                            }
                            const r = s * (index === 1 ? 0.36 : 0.62), sweep = Math.PI * (index === 1 ? 0.28 : 0.3)
                            for (const side of [0, Math.PI]) {
                                ctx.beginPath(); ctx.arc(cx, cy, r, side - sweep, side + sweep); ctx.stroke()
                            }
                        }
                    }
                }
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text { objectName: "agentBadgeName"; text: badge.controllerName; color: badge.teal
                   font.family: "monospace"; font.pixelSize: badge.looks.nameSize; font.weight: Font.DemiBold }
            Text { objectName: "agentBadgeCaption"; text: badge.looks.caption; color: Theme.secondaryLabel; font.pixelSize: badge.looks.captionSize }
        }
    }
    readonly property bool helpShown: hover.hovered
    readonly property string help: looks.help
    HoverHandler { id: hover }
    HelpTip { visible: parent.helpShown; text: parent.help }
}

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
        Rectangle {
            objectName: "agentBadgeTile"
            anchors.verticalCenter: parent.verticalCenter
            width: badge.looks.tileSize; height: badge.looks.tileSize
            radius: badge.looks.tileRadius
            color: Qt.rgba(badge.teal.r, badge.teal.g, badge.teal.b, badge.looks.tileOpacity)
            Symbol {
                id: waves
                objectName: "agentBadgeSymbol"
                anchors.centerIn: parent
                name: badge.looks.symbol; size: badge.looks.symbolSize; color: badge.teal
                font.weight: Font.DemiBold
                // The waves light up one after another, for as long as the badge shows.
                SequentialAnimation on opacity {
                    running: badge.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 1; to: 0.35; duration: Theme.blinkMs; easing.type: Easing.InOutSine }
                    NumberAnimation { from: 0.35; to: 1; duration: Theme.blinkMs; easing.type: Easing.InOutSine }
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

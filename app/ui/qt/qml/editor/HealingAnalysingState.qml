import QtQuick
import Quarnel

// The placeholder of a test without steps while it is being healed: a faint ring with the
// accent spinner in it, "Quarnel analysing failure" with 0 to 3 full stops that change on the
// screen's shared healing tick, and "Healing steps will appear here".
Item {
    id: state
    // The item whose `healingTick` signal every placeholder listens to (the editor screen).
    property Item ticker
    // Its texts and the next count of full stops.
    required property EditorScreenModel editorScreen
    property int dots: 0
    readonly property var looks: EditorLooks.editor
    implicitHeight: stack.implicitHeight + 2 * looks.healingPadding

    Connections {
        target: state.ticker
        ignoreUnknownSignals: true
        function onHealingTick() { state.dots = state.editorScreen.nextHealingDots(state.dots) }
    }
    Component.onCompleted: if (ticker && ticker.listenToHealingTicks) ticker.listenToHealingTicks()

    Column {
        id: stack
        anchors.centerIn: parent
        width: parent.width - 2 * looks.healingPadding
        spacing: looks.healingSpacing
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: looks.healingRingSize; height: looks.healingRingSize
            Rectangle {
                objectName: "healingRing"
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: looks.healingRingWidth; border.color: looks.healingRing
            }
            AccentSpinner {
                anchors.centerIn: parent
                size: looks.healingSpinnerSize
                primaryColor: looks.healingSpinnerPrimary
                secondaryColor: looks.healingSpinnerSecondary
            }
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: looks.healingTextSpacing
            Text {
                objectName: "healingTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: state.editorScreen.healingText(state.dots)
                color: looks.healingTitleColour
                font.family: "monospace"; font.pixelSize: looks.healingTitleSize; font.weight: Font.DemiBold
            }
            Text {
                objectName: "healingHint"
                anchors.horizontalCenter: parent.horizontalCenter
                text: looks.healingHint
                color: looks.healingHintColour
                font.family: "monospace"; font.pixelSize: looks.healingHintSize
            }
        }
    }
}

import QtQuick
import Quarnel

// A row button that confirms a press with its look's title for a moment after running its action.
ContinuousRectangle {
    id: button
    property string label
    property string icon
    property bool acked: false
    property int ackMilliseconds: ComponentLooks.widgets.ackMs
    signal activated()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 12
    radius: 6
    // A plain button: it keeps its fill under the pointer.
    color: Theme.at(Theme.label, 0.1)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Symbol { name: button.acked ? "checkmark" : button.icon; size: 12; color: Theme.controlLabel; anchors.verticalCenter: parent.verticalCenter }
        Text { text: button.acked ? ComponentLooks.widgets.ackTitle : button.label; color: Theme.controlLabel; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
    }
    Timer { id: reset; interval: button.ackMilliseconds; onTriggered: button.acked = false }
    MouseArea {
        id: mouse
        objectName: "ackButtonArea"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            button.activated()
            button.acked = true
            // Each press ends the acknowledgement 1.6 s after the first pending one.
            if (!reset.running) reset.start()
        }
    }
}

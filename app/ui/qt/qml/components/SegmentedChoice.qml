import QtQuick
import Quarnel

// A segmented control: one capsule segment per choice ({value, label}), the selected one lit.
Rectangle {
    id: control
    property var choices: []
    property string selected
    // A width of the control's own, shared evenly by its segments; without it each segment is as
    // wide as its label.
    property real evenWidth: 0
    signal chosen(string value)
    implicitWidth: evenWidth > 0 ? evenWidth : segments.implicitWidth + 4
    implicitHeight: segments.implicitHeight + 4
    radius: 7
    color: Theme.fill
    Row {
        id: segments
        anchors.centerIn: parent
        Repeater {
            model: control.choices
            delegate: Rectangle {
                required property var modelData
                objectName: "segment_" + modelData.label
                width: control.evenWidth > 0 && control.choices.length > 0 ? (control.evenWidth - 4) / control.choices.length
                       : label.implicitWidth + 18
                height: label.implicitHeight + 6
                radius: 5
                color: modelData.value === control.selected ? Theme.at(Theme.label, 0.22) : "transparent"
                Text { id: label; anchors.centerIn: parent; text: modelData.label; color: Theme.label; font.pixelSize: Theme.detailSize }
                MouseArea { anchors.fill: parent; onClicked: control.chosen(modelData.value) }
            }
        }
    }
}

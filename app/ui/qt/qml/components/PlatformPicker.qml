import QtQuick
import Quarnel

// The platform of the device preview as a segmented choice: iOS, then Android, each with its
// symbol; choosing a segment tells the host, which writes the binding.
Item {
    id: picker
    property string selected
    // {key, symbol, text} per platform offered.
    required property var platforms
    signal chosen(string platform)
    implicitHeight: 28

    Rectangle { anchors.fill: parent; radius: 7; color: Theme.fill }
    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: picker.platforms
            delegate: Item {
                required property var modelData
                objectName: "platformSegment_" + modelData.key
                readonly property bool isSelected: picker.selected === modelData.key
                width: (picker.width - 4) / picker.platforms.length
                height: parent.height
                Rectangle { anchors.fill: parent; radius: 5; visible: parent.isSelected; color: Theme.selectedFill }
                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    Symbol { objectName: "platformSegmentSymbol"; name: modelData.symbol; size: Theme.bodySize; color: Theme.label; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: modelData.text; color: Theme.label; font.pixelSize: Theme.bodySize; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea { anchors.fill: parent; onClicked: picker.chosen(modelData.key) }
            }
        }
    }
}

import QtQuick

// The tests area of a project without tests: a card with the large add button, its title and
// hint, at the area's leading edge.
Rectangle {
    id: placeholder
    readonly property var looks: editorScreen.looks
    width: looks.placeholderWidth; height: looks.placeholderMinimumHeight
    radius: 20
    color: looks.placeholderFill
    border.color: looks.placeholderStroke; border.width: 1
    Column {
        anchors.centerIn: parent; spacing: 20
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80; height: 80; radius: 40
            gradient: Gradient { GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.08) } GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.03) } }
            Symbol { anchors.centerIn: parent; name: "plus.rectangle.on.rectangle"; size: 32; color: Qt.rgba(1, 1, 1, 0.5) }
        }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: placeholder.looks.noTestsTitle
               color: Qt.rgba(1, 1, 1, 0.85); font.pixelSize: 18; font.weight: Font.DemiBold }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter; spacing: 6
            Symbol { name: "plus.circle"; size: 12; color: Qt.rgba(1, 1, 1, 0.45) }
            Text { text: placeholder.looks.noTestsHint; color: Qt.rgba(1, 1, 1, 0.45); font.pixelSize: 12; font.weight: Font.Medium }
        }
    }
}

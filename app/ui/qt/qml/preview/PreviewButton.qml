import QtQuick
import Quarnel

// A bordered button of the preview's panels: prominent (filled with its tint) or plain (an
// outline), dimmed and inert while disabled; a spinner may stand in for its label. The
// quick-connect panel's main buttons are the regular size; the status panel's are `small`, the
// desktop's small control: its small text on a tighter face.
Item {
    id: button
    required property var looks     // the preview's looks
    property string text
    property color tint: looks.accent
    property bool prominent: false
    property bool busy: false
    property bool fillsWidth: false
    property bool small: false
    readonly property alias pressed: area.pressed
    signal clicked()
    implicitWidth: label.implicitWidth + (small ? 20 : 24)
    // The desktop's small and regular control heights.
    implicitHeight: small ? Theme.smallControlHeight : Theme.regularControlHeight
    opacity: enabled ? 1 : 0.45

    Rectangle {
        anchors.fill: parent
        radius: button.small ? 5 : 6
        color: button.prominent ? Qt.rgba(button.tint.r, button.tint.g, button.tint.b, button.pressed ? 0.75 : 0.9)
                                : Theme.at(Theme.label, button.pressed ? 0.16 : 0.1)
        border.color: Theme.at(Theme.label, 0.14)
    }
    Text {
        id: label
        anchors.centerIn: parent
        visible: !button.busy
        text: button.text
        color: Theme.label
        font.pixelSize: button.small ? Theme.smallControlFontSize : Theme.regularControlFontSize
        font.weight: Font.Medium
    }
    AccentSpinner {
        anchors.centerIn: parent
        visible: button.busy
        size: 18
        primaryColor: button.looks.accent
        secondaryColor: button.looks.lightAccent
    }
    MouseArea { id: area; anchors.fill: parent; enabled: button.enabled; onClicked: button.clicked() }
}

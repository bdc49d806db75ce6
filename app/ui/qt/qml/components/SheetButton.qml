import QtQuick
import QtQuick.Controls
import Quarnel

// The sheets' buttons: a faint bordered one ("Cancel", and "Clear" in its row's tint) and the
// prominent one ("Save") in the accent with the dark ink of the window's main actions. A symbol,
// when named, leads the label. A look that names a control size ("small", "large", "mini")
// gets the desktop's height and title size at it; `small` is the short way to ask for the small
// one (a row's "Re-check"). Without one the button keeps the sheets' own face.
Button {
    id: button
    property bool prominent: false
    property bool small: false
    property string controlSize: small ? "small" : ""
    property color tint: Theme.label
    property string symbol: ""
    readonly property color ink: prominent ? Theme.onAccent : tint
    readonly property bool sized: controlSize === "mini" || controlSize === "small" || controlSize === "large"
    readonly property real controlHeight: sized ? Theme[controlSize + "ControlHeight"] : 26
    readonly property bool compact: controlSize === "mini" || controlSize === "small"
    font.pixelSize: sized ? Theme[controlSize + "ControlFontSize"] : Theme.bodySize
    leftPadding: compact ? 10 : 14; rightPadding: leftPadding
    topPadding: compact ? 2 : 5; bottomPadding: topPadding
    opacity: enabled ? 1 : 0.4
    // Centred in a button made wider than its label.
    contentItem: Item {
        implicitWidth: labelRow.implicitWidth
        implicitHeight: labelRow.implicitHeight
        Row {
            id: labelRow
            anchors.centerIn: parent
            spacing: 5
            Symbol {
                visible: button.symbol !== ""
                name: button.symbol; size: button.font.pixelSize; color: button.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: button.text; font: button.font; color: button.ink
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        implicitWidth: button.compact ? 56 : 72; implicitHeight: button.controlHeight
        radius: button.compact ? 5 : 7
        color: button.prominent ? ComponentLooks.accent : Theme.edge
        opacity: button.down ? 0.75 : 1
    }
}

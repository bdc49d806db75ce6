import QtQuick
import QtQuick.Controls
import Quarnel

// The sheets' buttons: a faint bordered one ("Cancel", and "Clear" in its row's tint) and the
// prominent one ("Save") in the accent with the dark ink of the window's main actions. A symbol,
// when named, leads the label. A small one (a row's "Re-check") takes the desktop's small
// control text and a tighter face.
Button {
    id: button
    property bool prominent: false
    property bool small: false
    property color tint: Theme.label
    property string symbol: ""
    readonly property color ink: prominent ? Theme.onAccent : tint
    font.pixelSize: small ? Theme.subheadlineSize : Theme.bodySize
    leftPadding: small ? 10 : 14; rightPadding: leftPadding
    topPadding: small ? 3 : 5; bottomPadding: topPadding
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
        implicitWidth: button.small ? 56 : 72; implicitHeight: button.small ? 20 : 26
        radius: button.small ? 5 : 7
        color: button.prominent ? ComponentLooks.accent : Theme.edge
        opacity: button.down ? 0.75 : 1
    }
}

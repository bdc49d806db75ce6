import QtQuick
import QtQuick.Controls
import Quarnel

// A switch without a label: a pill in its tint (the accent unless told) when on, faint when off,
// dimmed when it cannot be changed. The mini one sits beside small captions.
Switch {
    id: toggle
    property bool mini: false
    property color tint: ComponentLooks.accent
    padding: 0; spacing: 0
    indicator: Rectangle {
        implicitWidth: toggle.mini ? 24 : 32; implicitHeight: toggle.mini ? 14 : 18
        x: toggle.leftPadding; y: toggle.topPadding + (toggle.availableHeight - height) / 2
        radius: height / 2
        color: toggle.checked ? toggle.tint : Theme.selectedFill
        border.color: Theme.edge
        opacity: toggle.enabled ? 1 : 0.4
        Rectangle {
            x: toggle.checked ? parent.width - width - 2 : 2; y: 2
            width: parent.height - 4; height: width; radius: width / 2
            color: Theme.label
        }
    }
    contentItem: Item { implicitWidth: toggle.indicator.implicitWidth; implicitHeight: toggle.indicator.implicitHeight }
}

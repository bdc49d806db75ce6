import QtQuick
import QtQuick.Controls
import Quarnel

// Covers the whole window while an outage is announced; every click on it, its panel
// included, stops here. It clears by itself when the outage ends.
Rectangle {
    id: blocker
    required property ShellModel shell
    objectName: "outageBlocker"
    // False while it is made at the moment it first shows (LayerOnDemand): it then fades in.
    property bool arrived: true
    anchors.fill: parent
    color: Theme.at(Theme.black, 0.92)
    opacity: blocker.arrived && blocker.shell.outageShown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }

    MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

    GlassPanel {
        objectName: "outagePanel"
        shadow: true
        shadowColor: Theme.at(Theme.black, 0.5); shadowRadius: 30; shadowOffsetY: 10
        anchors.centerIn: parent
        width: Math.min(520, blocker.width - 80)
        height: stack.implicitHeight + 80
        tint: "transparent"
        Column {
            id: stack
            anchors.centerIn: parent
            width: parent.width - 80
            spacing: 16
            Symbol { objectName: "outageSymbol"; anchors.horizontalCenter: parent.horizontalCenter; name: "exclamationmark.octagon.fill"; size: 44; color: Theme.red }
            Text { objectName: "outageTitle"; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap
                text: blocker.shell.outageTitle; color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold }
            TextEdit { objectName: "outageMessage"; width: Math.min(420, parent.width); anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; readOnly: true; selectByMouse: true
                text: blocker.shell.outageMessage; color: Theme.prominentLabel; font.pixelSize: Theme.bodySize }
            Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; topPadding: 4
                text: blocker.shell.outageFooter; color: Theme.at(Theme.label, 0.5); font.pixelSize: Theme.calloutSize }
        }
    }
}

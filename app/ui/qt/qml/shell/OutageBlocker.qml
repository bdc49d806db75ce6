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

    // The texts the panel shows. Appearing and clearing ride the blocker's own fade (a clearing
    // outage keeps its texts as it fades); a change from one outage to another fades the old
    // texts out and the new in over the same 0.2 s ease-in-out, the panel's height following.
    property string shownTitle
    property string shownMessage
    Component.onCompleted: showOutage()
    function showOutage() {
        change.stop()
        stack.opacity = 1
        shownTitle = shell.outageTitle
        shownMessage = shell.outageMessage
    }
    function outageChanged() {
        if (!blocker.shell.outageShown) return
        if (!ShellConstants.animations || !blocker.visible) showOutage()
        else if (shownTitle !== shell.outageTitle || shownMessage !== shell.outageMessage) change.restart()
    }
    Connections {
        target: blocker.shell
        function onOutageTitleChanged() { blocker.outageChanged() }
        function onOutageMessageChanged() { blocker.outageChanged() }
        function onOutageShownChanged() { blocker.outageChanged() }
    }
    SequentialAnimation {
        id: change
        NumberAnimation { target: stack; property: "opacity"; to: 0; duration: Theme.quickMs / 2; easing.type: Easing.InQuad }
        ScriptAction { script: { blocker.shownTitle = blocker.shell.outageTitle; blocker.shownMessage = blocker.shell.outageMessage } }
        NumberAnimation { target: stack; property: "opacity"; to: 1; duration: Theme.quickMs / 2; easing.type: Easing.OutQuad }
    }

    MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

    GlassPanel {
        objectName: "outagePanel"
        shadow: true
        shadowColor: Theme.at(Theme.black, 0.5); shadowRadius: 30; shadowOffsetY: 10
        anchors.centerIn: parent
        width: Math.min(520, blocker.width - 80)
        height: stack.implicitHeight + 80
        Behavior on height { enabled: ShellConstants.animations && blocker.visible; NumberAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }
        tint: "transparent"
        Column {
            id: stack
            anchors.centerIn: parent
            width: parent.width - 80
            spacing: 16
            Symbol { objectName: "outageSymbol"; anchors.horizontalCenter: parent.horizontalCenter; name: "exclamationmark.octagon.fill"; size: 44; font.weight: Font.DemiBold; color: Theme.red }
            Text { objectName: "outageTitle"; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap
                text: blocker.shownTitle; color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold }
            TextEdit { objectName: "outageMessage"; width: Math.min(420, parent.width); anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; readOnly: true; selectByMouse: true
                text: blocker.shownMessage; color: Theme.prominentLabel; font.pixelSize: Theme.bodySize }
            Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; topPadding: 4
                text: blocker.shell.outageFooter; color: Theme.at(Theme.label, 0.5); font.pixelSize: Theme.calloutSize }
        }
    }
}

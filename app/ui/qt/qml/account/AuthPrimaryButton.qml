import QtQuick
import QtQuick.Layouts
import Quarnel

// The form's main action: a full-width bar in the accent colour while it can act or is busy,
// faint otherwise, with a spinner at its leading edge while busy. The spinner (two canvases and
// an animator) is named by file and made the first time the button is busy, then kept: a form
// on the window's first screen is not busy yet.
ContinuousRectangle {
    id: button
    property string title
    property bool isLoading: false
    property bool isEnabled: true
    readonly property bool active: isEnabled || isLoading
    readonly property color ink: Theme.onAccent
    signal clicked()
    Layout.fillWidth: true
    implicitHeight: label.implicitHeight + 24
    radius: 10
    color: active ? ComponentLooks.accent : Theme.fill
    border.width: 1
    border.color: active ? "transparent" : Theme.edge
    enabled: isEnabled
    // The fill, the edge and the title change together when the button turns active or faint.
    Behavior on color { enabled: ShellConstants.animations; ColorAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }
    Behavior on border.color { enabled: ShellConstants.animations; ColorAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }
    Text { id: label; objectName: "primaryButtonTitle"; anchors.centerIn: parent; text: button.title; font.pixelSize: Theme.bodySize; font.weight: Font.Medium
           color: button.active ? button.ink : Theme.quaternaryLabel
           Behavior on color { enabled: ShellConstants.animations; ColorAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } } }
    // The spinner fades in and out over the same 0.2 s ease-in-out as the rest of a change.
    LayerOnDemand {
        objectName: "primaryButtonSpinner"
        readonly property Presence motion: Presence { shown: button.isLoading }
        visible: motion.present
        opacity: motion.progress
        anchors.fill: undefined
        anchors.left: parent.left; anchors.leftMargin: 14; anchors.verticalCenter: parent.verticalCenter
        needed: visible
        file: "AccentSpinner.qml"
        initial: ({ size: 16, primaryColor: button.ink, secondaryColor: Theme.black })
    }
    MouseArea { anchors.fill: parent; enabled: button.isEnabled; onClicked: button.clicked() }
}

import QtQuick
import Quarnel

// The full-width strip naming a non-production backend; for production it draws nothing and
// takes no space.
Rectangle {
    id: ribbon
    property string environment
    readonly property var content: ComponentMeasures.envRibbon(environment)
    readonly property var looks: ComponentLooks.widgets
    readonly property bool shown: content.shown
    visible: shown
    implicitHeight: shown ? row.implicitHeight + 2 * looks.ribbonPadY : 0
    color: shown ? content.colour : "transparent"
    Accessible.role: Accessible.StaticText
    Accessible.name: shown ? content.accessibilityLabel : ""

    // Made only while shown, and by file name: at a production start neither the strip's
    // texts (a monospaced bold face among them, which no first screen uses) nor Qt Quick
    // Layouts load for nothing.
    Loader {
        id: row
        anchors.centerIn: parent
        active: ribbon.shown
        Component.onCompleted: setSource("EnvRibbonRow.qml", { ribbon: ribbon })
    }
}

import QtQuick
import QtQuick.Controls
import Quarnel

// A step's own self-healing switch in its card's header, shown while its test heals: a shield
// that is filled (mint) when the step may be healed. With "Per Step" a click turns it over and
// saves the test; with "Full Test" every step heals and the switch is shown on and inert.
Item {
    id: toggle
    objectName: "selfHealingStepToggle"
    // The window's healing strip, or null where it has none: then the switch never shows.
    required property HealingStripModel healingStrip
    property string testId
    property string stepId
    readonly property bool available: toggle.healingStrip !== null
    // Asked again at each revision (compared, so the compiled binding keeps the read).
    readonly property var state_: available && toggle.healingStrip.revision >= 0 ? toggle.healingStrip.stepToggle(testId, stepId) : ({ shown: false })
    readonly property bool shown: state_.shown === true
    readonly property bool on: state_.on === true
    readonly property bool inert: state_.inert === true
    visible: shown
    width: shown ? 18 : 0
    height: 16

    Symbol {
        objectName: "selfHealingStepSymbol"
        anchors.centerIn: parent
        name: "shield.lefthalf.filled"
        size: 12
        color: toggle.on ? (toggle.available ? toggle.healingStrip.looks.mint : Theme.label) : Theme.at(Theme.label, 0.45)
        opacity: toggle.inert ? 0.6 : 1
    }
    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: -4
        hoverEnabled: true
        enabled: toggle.shown && !toggle.inert
        onClicked: toggle.healingStrip.toggleStep(toggle.testId, toggle.stepId)
    }
    HelpTip { visible: area.containsMouse; text: toggle.state_.help ?? "" }
}

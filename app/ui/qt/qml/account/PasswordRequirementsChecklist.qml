import QtQuick
import Quarnel

// The password rules, each with a check mark once met; every rule shows, met or not. The rows
// are made once and follow the password, so that a rule turning met or unmet eases over its
// mark rather than being drawn anew.
Column {
    id: checklist
    required property AccountFormsModel account
    property string password
    readonly property var rules: checklist.account.passwordRequirements(checklist.password)
    spacing: 4
    Repeater {
        // The policy's list is fixed: its length never changes, so neither do the rows.
        model: checklist.rules.length
        delegate: Row {
            required property int index
            readonly property var rule: checklist.rules[index]
            objectName: "requirement-" + rule.id
            readonly property bool met: rule.met
            spacing: 4
            Symbol {
                objectName: "requirementMark"
                name: parent.met ? "checkmark.circle.fill" : "circle"; size: 13
                color: parent.met ? Theme.green : Theme.secondaryLabel; anchors.verticalCenter: parent.verticalCenter
                Behavior on color { enabled: ShellConstants.animations; ColorAnimation { duration: Theme.pressMs; easing.type: Easing.InOutQuad } }
            }
            Text { text: parent.rule.label; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
        }
    }
}

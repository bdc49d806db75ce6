import QtQuick
import Quarnel

// The password rules, each with a check mark once met; every rule shows, met or not.
Column {
    id: checklist
    required property AccountFormsModel account
    property string password
    spacing: 4
    Repeater {
        model: checklist.account.passwordRequirements(checklist.password)
        delegate: Row {
            required property var modelData
            objectName: "requirement-" + modelData.id
            readonly property bool met: modelData.met
            spacing: 4
            Symbol { name: modelData.met ? "checkmark.circle.fill" : "circle"; size: 13
                     color: modelData.met ? Theme.green : Theme.secondaryLabel; anchors.verticalCenter: parent.verticalCenter }
            Text { text: modelData.label; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
        }
    }
}

import QtQuick

// The password rules, each with a check mark once met; every rule shows, met or not.
Column {
    id: checklist
    property string password
    spacing: 4
    Repeater {
        model: account.passwordRequirements(checklist.password)
        delegate: Row {
            required property var modelData
            objectName: "requirement-" + modelData.id
            readonly property bool met: modelData.met
            spacing: 4
            Symbol { name: modelData.met ? "checkmark.circle.fill" : "circle"; size: 13
                     color: modelData.met ? "#30d158" : Qt.rgba(1, 1, 1, 0.6); anchors.verticalCenter: parent.verticalCenter }
            Text { text: modelData.label; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 13 }
        }
    }
}

import QtQuick
import Quarnel

ContinuousRectangle {
    id: row
    required property ShellModel shell
    property string title
    property string symbol
    property string status: "unknown"
    property string description
    property string actionLabel
    property string actionIcon
    property string action
    property bool installing: false
    property color tint

    width: parent ? parent.width : 0
    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: Theme.glassTint
    border.color: Theme.separator

    Row {
        id: content
        x: 16; y: 16
        width: row.width - 32
        spacing: 16
        ContinuousRectangle {
            width: 40; height: 40; radius: 10
            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.12)
            border.color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.25)
            Symbol { anchors.centerIn: parent; name: row.symbol; size: 18; color: row.tint }
        }
        Column {
            width: content.width - 56
            spacing: 4
            Row {
                spacing: 6
                Text { objectName: "rowTitle"; text: row.title; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                PlatformSpinner { objectName: "statusSpinner"; visible: row.status === "unknown"; size: Theme.smallestSpinnerSize; anchors.verticalCenter: parent.verticalCenter }
                Symbol { objectName: "statusSatisfied"; visible: row.status === "satisfied"; name: "checkmark.circle.fill"; size: 12; color: Theme.green }
                Symbol { objectName: "statusMissing"; visible: row.status === "missing"; name: "xmark.circle.fill"; size: 12; color: Theme.red }
            }
            Text { width: parent.width; text: row.description; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize; wrapMode: Text.WordWrap }
            ContinuousRectangle {
                visible: row.status === "missing" && row.installing
                width: installingRow.implicitWidth + 24; height: installingRow.implicitHeight + 12; radius: 6
                color: Theme.subtleFill
                Row { id: installingRow; anchors.centerIn: parent; spacing: 6
                    PlatformSpinner { objectName: "installingSpinner"; visible: row.visible && row.installing; size: Theme.smallestSpinnerSize; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: row.shell.requirementsTexts.installing; color: Theme.tertiaryLabel; font.pixelSize: Theme.bodySize; font.weight: Font.Medium } }
            }
            AckButton {
                objectName: "action-" + row.action
                visible: row.status === "missing" && !row.installing && row.action !== ""
                label: row.actionLabel
                icon: row.actionIcon
                onActivated: row.shell.requirementAction(row.action)
            }
        }
    }
}

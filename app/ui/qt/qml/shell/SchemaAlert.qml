import QtQuick
import QtQuick.Layouts
import Quarnel

// The alert of a document newer than this build: its description, "Check for updates" and
// "OK". It covers the whole window; Return answers its default "Check for updates", Escape the
// cancelling "OK", as every sheet and dialog of the window does.
Item {
    id: alert
    objectName: "schemaAlert"
    // Null where the program made no alert model: then it never shows.
    required property SchemaAlertModel model
    anchors.fill: parent
    z: 3000
    visible: model !== null && model.shown
    focus: visible
    Keys.onEscapePressed: model.dismiss()
    Keys.onReturnPressed: model.checkForUpdates()
    Keys.onEnterPressed: model.checkForUpdates()

    Rectangle { anchors.fill: parent; color: Theme.at(Theme.black, 0.45); MouseArea { anchors.fill: parent } }
    Rectangle {
        objectName: "schemaAlertPanel"
        anchors.centerIn: parent
        width: 320; height: column.implicitHeight + 40
        radius: 12
        color: Theme.alertFill
        border.color: Theme.edge
        ColumnLayout {
            id: column
            anchors.fill: parent; anchors.margins: 20
            spacing: 12
            Symbol { Layout.alignment: Qt.AlignHCenter; name: "exclamationmark.triangle.fill"; size: 40; color: Theme.yellow }
            Text { objectName: "schemaAlertTitle"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap
                   text: alert.model ? alert.model.title : ""; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            Text { objectName: "schemaAlertMessage"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap
                   text: alert.model ? alert.model.message : ""; color: Theme.at(Theme.label, 0.75); font.pixelSize: Theme.detailSize }
            Repeater {
                model: alert.model ? alert.model.buttons : []
                delegate: Rectangle {
                    required property string modelData
                    required property int index
                    objectName: "schemaAlertButton" + index
                    Layout.fillWidth: true
                    implicitHeight: 30
                    radius: 7
                    // The first is the action, the last the cancel role.
                    color: index === 0 ? ComponentLooks.accent : Theme.edge
                    Text { anchors.centerIn: parent; text: modelData; font.pixelSize: Theme.bodySize; font.weight: Font.Medium
                           color: index === 0 ? Theme.onAccent : Theme.label }
                    MouseArea { anchors.fill: parent
                                onClicked: index === 0 ? alert.model.checkForUpdates() : alert.model.dismiss() }
                }
            }
        }
    }
}

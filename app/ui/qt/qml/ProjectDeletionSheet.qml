import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The deletion sheet over the project settings: what is lost and what is not, the phrase to
// type, and "Delete project", enabled only while the typed text matches. Escape cancels;
// Return confirms while enabled. A failure stays in red below the field.
Rectangle {
    id: sheet
    objectName: "projectDeletionSheet"
    required property var panel
    property bool active: false
    readonly property var model: panel ? panel.deletion : ({})
    readonly property color secondary: "#98989f"
    implicitWidth: Math.max(420, 520)
    implicitHeight: column.implicitHeight + 48
    width: implicitWidth; height: implicitHeight
    radius: 12
    color: "#1c1d23"
    border.color: Qt.rgba(1, 1, 1, 0.12)
    onActiveChanged: if (active) field.forceActiveFocus()

    ColumnLayout {
        id: column
        x: 24; y: 24
        width: sheet.width - 48
        spacing: 16
        Text { text: sheet.model.title ?? ""; color: "white"; font.pixelSize: 17; font.weight: Font.DemiBold }
        Text { objectName: "deletionExplanation"; Layout.fillWidth: true; text: sheet.model.explanation ?? ""
               color: sheet.secondary; font.pixelSize: 13; wrapMode: Text.Wrap }
        Text { text: sheet.model.instruction ?? ""; color: "white"; font.pixelSize: 13 }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: phrase.implicitHeight + 20
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.15)
            Text { id: phrase; objectName: "deletionPhrase"; x: 10; anchors.verticalCenter: parent.verticalCenter
                   text: sheet.model.phrase ?? ""; color: "white"; font.family: "monospace"; font.pixelSize: 13 }
        }
        TextField {
            id: field
            objectName: "deletionField"
            Layout.fillWidth: true
            placeholderText: sheet.model.placeholder ?? ""
            text: sheet.model.text ?? ""
            color: "white"; font.pixelSize: 13
            placeholderTextColor: Qt.rgba(1, 1, 1, 0.35)
            padding: 8
            background: Rectangle { radius: 6; color: Qt.rgba(0, 0, 0, 0.2); border.width: 1
                                    border.color: field.activeFocus ? Qt.rgba(0.133, 0.827, 0.933, 0.8) : Qt.rgba(1, 1, 1, 0.2) }
            onTextEdited: sheet.panel.setConfirmationText(text)
            Keys.onReturnPressed: if (sheet.model.enabled) sheet.panel.confirmDeletion()
            Keys.onEnterPressed: if (sheet.model.enabled) sheet.panel.confirmDeletion()
            Keys.onEscapePressed: sheet.panel.cancelDeletion()
        }
        Text { objectName: "deletionError"; visible: (sheet.model.error ?? "") !== ""; Layout.fillWidth: true
               text: sheet.model.error ?? ""; color: "#ff453a"; font.pixelSize: 13; wrapMode: Text.Wrap }
        RowLayout {
            Layout.fillWidth: true
            Button { objectName: "deletionCancel"; text: sheet.model.cancel ?? ""; onClicked: sheet.panel.cancelDeletion() }
            Item { Layout.fillWidth: true }
            Button { objectName: "deletionConfirm"; text: sheet.model.confirm ?? ""; enabled: sheet.model.enabled ?? false
                     highlighted: true; onClicked: sheet.panel.confirmDeletion() }
        }
    }
}

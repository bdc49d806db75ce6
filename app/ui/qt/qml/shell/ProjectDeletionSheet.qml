import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The deletion sheet over the project settings: what is lost and what is not, the phrase to
// type, and "Delete project", enabled only while the typed text matches. Escape cancels;
// Return confirms while enabled. A failure stays in red below the field.
Rectangle {
    id: sheet
    objectName: "projectDeletionSheet"
    required property ProjectSettingsPanel panel
    property bool active: false
    readonly property var model: panel ? panel.deletion : ({})
    readonly property color secondary: Theme.secondaryLabel
    implicitWidth: Math.max(420, 520)
    implicitHeight: column.implicitHeight + 48
    width: implicitWidth; height: implicitHeight
    radius: 12
    color: Theme.sheetFill
    border.color: Theme.edge
    onActiveChanged: if (active) field.forceActiveFocus()

    // The sheet's cancel and default actions answer wherever the focus is in it, also on its
    // buttons; the field's own key handlers take the keys while it has the focus.
    Shortcut { sequence: "Escape"; enabled: sheet.active; onActivated: sheet.panel.cancelDeletion() }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.active && (sheet.model.enabled ?? false)
        onActivated: sheet.panel.confirmDeletion()
    }

    ColumnLayout {
        id: column
        x: 24; y: 24
        width: sheet.width - 48
        spacing: 16
        Text { text: sheet.model.title ?? ""; color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold }
        Text { objectName: "deletionExplanation"; Layout.fillWidth: true; text: sheet.model.explanation ?? ""
               color: sheet.secondary; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
        Text { text: sheet.model.instruction ?? ""; color: Theme.label; font.pixelSize: Theme.bodySize }
        ContinuousRectangle {
            Layout.fillWidth: true
            implicitHeight: phrase.implicitHeight + 20
            radius: 8
            color: Theme.shadow
            Text { id: phrase; objectName: "deletionPhrase"; x: 10; anchors.verticalCenter: parent.verticalCenter
                   text: sheet.model.phrase ?? ""; color: Theme.label; font.family: "monospace"; font.pixelSize: Theme.bodySize }
        }
        TextField {
            id: field
            objectName: "deletionField"
            Layout.fillWidth: true
            placeholderText: sheet.model.placeholder ?? ""
            text: sheet.model.text ?? ""
            color: Theme.label; font.pixelSize: Theme.bodySize
            placeholderTextColor: Theme.faintLabel
            padding: 8
            background: Rectangle { radius: 6; color: Theme.at(Theme.black, 0.2); border.width: 1
                                    border.color: field.activeFocus ? Theme.at(Theme.accent, 0.8) : Theme.strongEdge }
            onTextEdited: sheet.panel.setConfirmationText(text)
            Keys.onReturnPressed: if (sheet.model.enabled) sheet.panel.confirmDeletion()
            Keys.onEnterPressed: if (sheet.model.enabled) sheet.panel.confirmDeletion()
            Keys.onEscapePressed: sheet.panel.cancelDeletion()
        }
        Text { objectName: "deletionError"; visible: (sheet.model.error ?? "") !== ""; Layout.fillWidth: true
               text: sheet.model.error ?? ""; color: Theme.red; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
        RowLayout {
            Layout.fillWidth: true
            SheetButton { objectName: "deletionCancel"; text: sheet.model.cancel ?? ""; onClicked: sheet.panel.cancelDeletion() }
            Item { Layout.fillWidth: true }
            SheetButton { objectName: "deletionConfirm"; text: sheet.model.confirm ?? ""; enabled: sheet.model.enabled ?? false
                     prominent: true; onClicked: sheet.panel.confirmDeletion() }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Quarnel

// What a session that has ended tells of its goals that fell short (a partial end, the step
// budget spent), each under its goal's name with the engine's reason, in the look of the
// heads-up display. It stays until dismissed or until the next session starts.
Rectangle {
    id: notes
    objectName: "authoringEndNotes"
    required property AuthoringModel model
    readonly property var looks: model.looks
    readonly property var panel: looks.panel
    readonly property var hud: looks.hud
    readonly property var measures: looks.endNotes

    visible: model.endNotes.length > 0
    width: measures.width
    implicitHeight: row.implicitHeight + 2 * panel.padY
    radius: panel.cornerRadius
    // Opaque, since it floats over the editor's steps.
    color: Qt.tint(looks.windowFill, Theme.at(Theme.black, panel.fillOpacity))
    border.width: 1
    border.color: Theme.at(Theme.label, panel.edgeOpacity)

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors { leftMargin: notes.panel.padX; rightMargin: notes.panel.padX; topMargin: notes.panel.padY }
        spacing: notes.measures.spacing

        Symbol {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: notes.hud.iconTopPad
            name: notes.measures.symbol
            size: notes.hud.iconSize
            color: Theme.orange
            opacity: notes.measures.symbolOpacity
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: notes.measures.noteSpacing
            Repeater {
                model: notes.model.endNotes
                delegate: ColumnLayout {
                    required property var modelData
                    objectName: "endNote"
                    Layout.fillWidth: true
                    spacing: notes.hud.textSpacing
                    Text {
                        objectName: "endNoteGoal"
                        Layout.fillWidth: true
                        visible: parent.modelData.goal !== ""
                        text: parent.modelData.goal
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: "monospace"; font.pixelSize: notes.hud.goalFontSize; font.weight: Font.DemiBold
                        color: Theme.at(Theme.label, notes.hud.goalOpacity)
                    }
                    Text {
                        objectName: "endNoteReason"
                        Layout.fillWidth: true
                        text: parent.modelData.reason
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: "monospace"; font.pixelSize: notes.hud.activityFontSize
                        // Brighter than the running activity line: this is what is left to read.
                        color: Theme.at(Theme.label, notes.hud.goalOpacity)
                    }
                }
            }
        }
        AuthoringPanelButton {
            objectName: "endNotesDismiss"
            Layout.alignment: Qt.AlignTop
            looks: notes.hud
            symbol: notes.measures.closeSymbol
            help: notes.measures.closeHelp
            tint: Theme.at(Theme.label, notes.hud.pauseTintOpacity)
            onClicked: notes.model.dismissEndNotes()
        }
    }
}

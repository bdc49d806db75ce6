import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// Asks for the name of a new reusable step made from a whole test and whether the test becomes
// one step that runs it; Save is enabled once the trimmed name is not empty.
ModalScaffold {
    id: sheet
    required property EditorSheetsModel editorSheets
    objectName: "saveAsTemplateSheet"
    sizing: "focused"
    cornerRadius: 16
    readonly property var form: sheet.editorSheets.saveAsTemplate
    readonly property var texts: sheet.editorSheets.texts.saveAsTemplate
    onDismissed: sheet.editorSheets.cancelSaveAsTemplate()

    Item {
        implicitWidth: 420
        implicitHeight: column.implicitHeight + 32
        ColumnLayout {
            id: column
            x: 16; y: 16
            width: 420 - 32
            spacing: 16
            Text { text: sheet.form.title ?? ""; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            InputField {
                objectName: "templateNameField"
                Layout.fillWidth: true
                placeholderText: sheet.form.placeholder ?? ""
                text: sheet.form.name ?? ""
                onTextEdited: sheet.editorSheets.setTemplateName(text)
            }
            RowLayout {
                spacing: 12
                Text {
                    Layout.fillWidth: true
                    text: sheet.form.replaceLabel ?? ""
                    color: Theme.label; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap
                }
                SheetSwitch {
                    objectName: "replaceSwitch"
                    checked: sheet.form.replace ?? true
                    onToggled: sheet.editorSheets.setReplaceTestContent(checked)
                }
            }
            Text {
                Layout.fillWidth: true
                text: sheet.form.replaceCaption ?? ""
                color: Theme.tertiaryLabel; font.pixelSize: Theme.captionSize; wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                SheetButton { objectName: "templateCancel"; text: sheet.texts.cancel; onClicked: sheet.editorSheets.cancelSaveAsTemplate() }
                Item { Layout.fillWidth: true }
                SheetButton {
                    objectName: "templateSave"
                    text: sheet.texts.save; prominent: true
                    enabled: sheet.form.saveEnabled ?? false
                    onClicked: sheet.editorSheets.saveTemplate()
                }
            }
        }
    }
}

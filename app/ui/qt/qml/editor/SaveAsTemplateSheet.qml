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
    // Its host hands it the last form it was shown with while it leaves.
    property var form: sheet.editorSheets.saveAsTemplate
    readonly property var texts: sheet.editorSheets.texts.saveAsTemplate
    onDismissed: sheet.editorSheets.cancelSaveAsTemplate()

    Item {
        implicitWidth: 420
        // The stack in the platform's default padding on every side.
        implicitHeight: column.implicitHeight + 2 * Theme.defaultPadding
        ColumnLayout {
            id: column
            objectName: "templateSheetStack"
            x: Theme.defaultPadding; y: Theme.defaultPadding
            width: parent.implicitWidth - 2 * Theme.defaultPadding
            spacing: 18
            Text { objectName: "templateSheetTitle"; text: sheet.form.title ?? ""; color: Theme.label; font.pixelSize: Theme.largeTitleSize; font.weight: Theme.largeTitleWeight }
            InputField {
                objectName: "templateNameField"
                Layout.fillWidth: true
                placeholderText: sheet.form.placeholder ?? ""
                text: sheet.form.name ?? ""
                onTextEdited: sheet.editorSheets.setTemplateName(text)
            }
            // A check box labelled by what it does over what becomes of the test; the box and its
            // label toggle alike.
            Item {
                id: replaceBox
                objectName: "replaceCheckBox"
                readonly property bool checked: sheet.form.replace ?? true
                Layout.fillWidth: true
                implicitHeight: Math.max(box.height, replaceLabel.implicitHeight)
                Rectangle {
                    id: box
                    objectName: "replaceCheckMark"
                    y: 1
                    width: 16; height: 16; radius: 4
                    color: replaceBox.checked ? Theme.accent : "transparent"
                    border.width: replaceBox.checked ? 0 : 1
                    border.color: Theme.strongEdge
                    Symbol { anchors.centerIn: parent; visible: replaceBox.checked; name: "checkmark"; size: Theme.detailSize; color: Theme.onAccent }
                }
                ColumnLayout {
                    id: replaceLabel
                    objectName: "replaceLabel"
                    x: box.width + 8
                    width: parent.width - x
                    spacing: 4
                    Text {
                        objectName: "replaceText"
                        Layout.fillWidth: true
                        text: sheet.form.replaceLabel ?? ""
                        color: Theme.label; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "replaceCaption"
                        Layout.fillWidth: true
                        text: sheet.form.replaceCaption ?? ""
                        color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize; wrapMode: Text.Wrap
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: sheet.editorSheets.setReplaceTestContent(!replaceBox.checked) }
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

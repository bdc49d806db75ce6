import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The edit-test dialog (450 x 430): name, description, run count, auto-launch and the values
// of the test's parameters. It edits the model's copy; Save hands it back, Cancel drops it.
ModalScaffold {
    id: dialog
    required property EditorSheetsModel editorSheets
    objectName: "editTestDialog"
    sizing: "focused"
    cornerRadius: 16
    // Its host hands it the last form it was shown with while it leaves.
    property var form: dialog.editorSheets.editTest
    readonly property var texts: dialog.editorSheets.texts.editTest
    readonly property color secondary: Theme.secondaryLabel
    onDismissed: dialog.editorSheets.cancelEditTest()

    Item {
        implicitWidth: 450
        implicitHeight: 430
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.defaultPadding
            spacing: 16
            Text { objectName: "editTestTitle"; text: dialog.texts.title; color: Theme.label
                   font.pixelSize: Theme.largeTitleSize; font.weight: Theme.largeTitleWeight }
            Flickable {
                id: scroller
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 200
                clip: true
                contentWidth: width
                contentHeight: fields.implicitHeight
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                ColumnLayout {
                    id: fields
                    objectName: "editTestFields"
                    width: scroller.width
                    spacing: 16
                    ColumnLayout {
                        spacing: Theme.defaultSpacing
                        Text { objectName: "nameHeading"; text: dialog.texts.nameHeading; color: dialog.secondary; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                        InputField {
                            objectName: "testNameField"
                            Layout.fillWidth: true
                            placeholderText: dialog.texts.namePlaceholder
                            text: dialog.form.name ?? ""
                            onTextEdited: dialog.editorSheets.setEditTestText("name", text)
                        }
                    }
                    ColumnLayout {
                        spacing: Theme.defaultSpacing
                        Text { text: dialog.texts.descriptionHeading; color: dialog.secondary; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                        // The shared input field's look and padding; it grows from two to five
                        // lines and scrolls inside itself past the fifth.
                        ScrollView {
                            id: descriptionScroll
                            objectName: "testDescriptionScroll"
                            Layout.fillWidth: true
                            readonly property real lineHeight: descriptionMetrics.lineSpacing
                            readonly property real textHeight: Math.max(2 * lineHeight, Math.min(5 * lineHeight, descriptionField.contentHeight))
                            Layout.preferredHeight: textHeight + descriptionField.topPadding + descriptionField.bottomPadding
                            clip: true
                            background: InputField.Surface {}
                            TextArea {
                                id: descriptionField
                                objectName: "testDescriptionField"
                                leftPadding: ComponentLooks.inputField.padX; rightPadding: ComponentLooks.inputField.padX
                                topPadding: ComponentLooks.inputField.padY; bottomPadding: ComponentLooks.inputField.padY
                                placeholderText: dialog.texts.descriptionPlaceholder
                                placeholderTextColor: Theme.quaternaryLabel
                                selectionColor: ComponentLooks.accent
                                text: dialog.form.description ?? ""
                                wrapMode: TextArea.Wrap
                                color: Theme.label
                                font.pixelSize: Theme.bodySize
                                background: null
                                onTextChanged: if (activeFocus) dialog.editorSheets.setEditTestText("description", text)
                            }
                            FontMetrics { id: descriptionMetrics; font: descriptionField.font }
                        }
                    }
                    RowLayout {
                        Text { text: dialog.texts.runCountLabel; color: Theme.label; font.pixelSize: Theme.bodySize }
                        SheetPicker {
                            objectName: "testRunCount"
                            model: 20
                            displayText: String(dialog.form.runCount ?? 1)
                            currentIndex: (dialog.form.runCount ?? 1) - 1
                            delegate: ItemDelegate { required property int index; text: String(index + 1) }
                            onActivated: (index) => dialog.editorSheets.setEditTestRunCount(index + 1)
                        }
                    }
                    ColumnLayout {
                        spacing: 4
                        RowLayout {
                            SheetSwitch {
                                objectName: "autoScaffoldSwitch"
                                checked: dialog.form.autoScaffold ?? false
                                onToggled: dialog.editorSheets.setEditTestAutoScaffold(checked)
                            }
                            Text { text: dialog.texts.autoLaunchLabel; color: Theme.label; font.pixelSize: Theme.bodySize }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: dialog.texts.autoLaunchNote
                            textFormat: Text.PlainText
                            color: dialog.secondary; font.pixelSize: Theme.captionSize; wrapMode: Text.Wrap
                        }
                    }
                    PlatformDivider {
                        objectName: "parametersDivider"
                        visible: (dialog.form.parameters ?? []).length > 0
                        Layout.fillWidth: true; Layout.topMargin: 8; Layout.bottomMargin: 8
                    }
                    ColumnLayout {
                        visible: (dialog.form.parameters ?? []).length > 0
                        spacing: 12
                        Text { text: dialog.texts.parametersHeading; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                        Text { text: dialog.texts.parametersNote; color: dialog.secondary; font.pixelSize: Theme.bodySize }
                        // By count: the parameters stay while the dialog shows, so fields keep their focus.
                        Repeater {
                            model: (dialog.form.parameters ?? []).length
                            delegate: ColumnLayout {
                                required property int index
                                readonly property var modelData: dialog.form.parameters[index] ?? ({})
                                spacing: 4
                                Text { text: "$" + modelData.name; color: Theme.accent; font.pixelSize: Theme.bodySize }
                                InputField {
                                    objectName: "param_" + modelData.name
                                    Layout.preferredWidth: 380
                                    placeholderText: dialog.texts.valuePlaceholderPrefix + modelData.name
                                    text: modelData.value
                                    onTextEdited: dialog.editorSheets.setEditTestText("param:" + modelData.name, text)
                                }
                            }
                        }
                    }
                }
            }
            PlatformDivider { objectName: "footerDivider"; Layout.fillWidth: true }
            RowLayout {
                Layout.fillWidth: true
                SheetButton { objectName: "editTestCancel"; text: dialog.texts.cancel; onClicked: dialog.editorSheets.cancelEditTest() }
                Item { Layout.fillWidth: true }
                SheetButton { objectName: "editTestSave"; text: dialog.texts.save; prominent: true; onClicked: dialog.editorSheets.saveEditTest() }
            }
        }
    }
}

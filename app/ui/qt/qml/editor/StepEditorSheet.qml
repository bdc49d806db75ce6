import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The editor sheet of one step: the editor's rows as its model lists them, drawn on the shared
// modal panel (black glass at 0.9, corner radius 12). Every edit goes back to the model by the
// row's key; the backdrop dismisses without handing anything back. As the desktop's dialogs do,
// Return presses Save and Escape Cancel (every field is a single line), and the first field has
// the keys when the sheet opens.
ModalScaffold {
    id: sheet
    objectName: "stepEditorSheet"
    required property EditorSheetsModel editorSheets
    sizing: "focused"
    cornerRadius: 12
    glassTint: Theme.at(Theme.black, 0.9)
    // Its host hands it the last record it was shown with while it leaves.
    property var state: sheet.editorSheets.stepEditor
    readonly property var texts: sheet.editorSheets.texts.stepEditor
    readonly property color secondary: Theme.secondaryLabel
    property string focusedKey
    onDismissed: sheet.editorSheets.dismissStepEditor()

    // Return and Enter press Save, Escape Cancel; a step without an editor has neither button,
    // and Escape closes it as its backdrop does.
    Shortcut {
        objectName: "stepEditorDefaultKey"
        sequences: ["Return", "Enter"]
        enabled: sheet.visible && sheet.state.shown && !sheet.state.unsupported
        onActivated: sheet.editorSheets.press("save")
    }
    Shortcut {
        objectName: "stepEditorCancelKey"
        sequence: "Escape"
        enabled: sheet.visible && sheet.state.shown
        onActivated: sheet.state.unsupported ? sheet.editorSheets.dismissStepEditor() : sheet.editorSheets.press("cancel")
    }
    // The item that had the keys before the sheet, which gets them back when it closes.
    property Item keysBefore: null
    function focusFirstField() {
        const first = sheet.firstField(body)
        if (first !== null) {
            first.forceActiveFocus()
            sheet.focusedKey = first.objectName.substring("field_".length)
        }
    }
    // The first shown text field of the rows, in their order.
    function firstField(item) {
        if (!item || !item.visible) return null
        if (item.objectName.startsWith("field_") && item.forceActiveFocus !== undefined) return item
        const kids = item.children
        for (let i = 0; i < kids.length; ++i) {
            const found = sheet.firstField(kids[i])
            if (found !== null) return found
        }
        return null
    }
    function opened() {
        if (!sheet.visible || !sheet.state.shown) return
        if (sheet.keysBefore === null && Window.activeFocusItem !== null && !sheet.isAncestorOf(Window.activeFocusItem))
            sheet.keysBefore = Window.activeFocusItem
        // Once the rows are made and laid out.
        Qt.callLater(sheet.focusFirstField)
    }
    function closed() {
        const before = sheet.keysBefore
        sheet.keysBefore = null
        if (before !== null) before.forceActiveFocus()
    }
    function isAncestorOf(item) {
        for (let at = item; at !== null; at = at.parent)
            if (at === sheet) return true
        return false
    }
    // The editor the keys were last given for: an edit announces the sheet again, and only an
    // editor opened anew starts again at its first field.
    property string openEditor
    Component.onCompleted: { sheet.openEditor = sheet.state.editor; sheet.opened() }
    onVisibleChanged: sheet.visible ? sheet.opened() : sheet.closed()
    Component.onDestruction: sheet.closed()
    Connections {
        target: sheet.editorSheets
        function onStepEditorChanged() {
            if (!sheet.state.shown) {
                sheet.openEditor = ""
                sheet.closed()
            } else if (sheet.state.editor !== sheet.openEditor) {
                sheet.openEditor = sheet.state.editor
                sheet.opened()
            }
        }
    }

    Item {
        id: frame
        // The sheet's default margin around a stack, centred at the default spacing, of the
        // editor (or the unsupported text); the editor keeps its own margin around its rows.
        readonly property real margin: sheet.state.margin
        implicitWidth: stack.implicitWidth + 2 * margin
        implicitHeight: stack.implicitHeight + 2 * margin

        ColumnLayout {
            id: stack
            objectName: "stepEditorStack"
            x: frame.margin; y: frame.margin
            spacing: Theme.defaultSpacing

            Text {
                id: unsupported
                objectName: "unsupportedText"
                visible: sheet.state.unsupported
                Layout.alignment: Qt.AlignHCenter
                text: sheet.state.text
                color: Theme.label
                font.pixelSize: Theme.bodySize
            }

            Item {
                visible: !sheet.state.unsupported
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: sheet.state.maxWidth
                implicitHeight: body.implicitHeight + 2 * frame.margin
                ColumnLayout {
                    id: body
                    objectName: "stepEditorRows"
                    x: frame.margin; y: frame.margin
                    width: sheet.state.rowsWidth
                    spacing: 16
                    // An edit which keeps the rows changes them in place (a field keeps its focus); a
                    // change of the rows themselves rebuilds them and gives the focus back.
                    Repeater {
                        model: sheet.editorSheets.stepEditorRows
                        delegate: Loader {
                            required property var model
                            // The row's roles as the loaded component reads them (`row.label`): copied, so
                            // that a delegate being taken down, whose roles are gone, still reads its last.
                            readonly property var row: model ? {
                                key: model.key, kind: model.kind, label: model.label, placeholder: model.placeholder,
                                text: model.text, options: model.options, menu: model.menu, selected: model.selected, on: model.on,
                                enabled: model.enabled, symbol: model.symbol, accent: model.accent, help: model.help,
                                width: model.width, secondLabel: model.secondLabel
                            } : ({})
                            Layout.fillWidth: true
                            // The parameters' heading and their fields are one group, 12 apart where the
                            // rows are 16, inset 8 above and below: each of them 8 further from the row
                            // after it, and each field 12 nearer the row before.
                            readonly property bool inParameters: row.kind === "parameter" || row.key === "parameters"
                            Layout.bottomMargin: row.kind === "title" ? 10 : row.kind === "memoryStored" ? 4
                                                 : inParameters ? 8 : 0
                            // The scroll's auto note sits close under its pickers, the stored-memory row a
                            // little apart from its neighbours; the instance hint is kept a little in from
                            // the sheet's edges.
                            Layout.topMargin: row.key === "autoNote" ? -4 : row.kind === "memoryStored" ? 4
                                              : row.key === "parameters" ? 8 : row.kind === "parameter" ? -12 : 0
                            Layout.leftMargin: row.key === "instanceHint" ? 4 : 0
                            Layout.rightMargin: row.key === "instanceHint" ? 4 : 0
                            sourceComponent: {
                                switch (row.kind) {
                                case "title": return titleRow
                                case "textField": return textRow
                                case "parameter": return textRow
                                case "pointFields": return pointRow
                                case "picker": return pickerRow
                                case "testMenu": return testMenuRow
                                case "segmented": return segmentedRow
                                case "toggle": return toggleRow
                                case "memoryStored": return memoryRow
                                case "divider": return dividerRow
                                case "templateCard": return templateRow
                                case "sectionHeader": return sectionRow
                                case "buttons": return buttonRow
                                default: return captionRow
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: titleRow
        Text {
            property var row: parent ? parent.row : ({})
            objectName: "editorTitle"; text: row.label ?? ""; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight
        }
    }
    Component {
        id: textRow
        ColumnLayout {
            // The loaded row's data: the Loader's `row`, in scope for the whole component.
            property var row: parent ? parent.row : ({})
            spacing: row.kind === "parameter" ? 4 : 10
            Text {
                text: row.label
                objectName: row.kind === "parameter" ? "parameterName_" + row.key : "fieldLabel_" + row.key
                color: row.kind === "parameter" ? Theme.blue : Theme.label
                font.family: row.kind === "parameter" ? "monospace" : Qt.application.font.family
                font.pixelSize: Theme.bodySize
            }
            InputField {
                objectName: "field_" + row.key
                Layout.fillWidth: row.width === 0
                Layout.preferredWidth: row.width > 0 ? row.width : -1
                placeholderText: row.placeholder
                text: row.text
                onTextEdited: sheet.editorSheets.setText(row.key, text)
                onActiveFocusChanged: if (activeFocus) sheet.focusedKey = row.key
                Component.onCompleted: if (row.key === sheet.focusedKey) { forceActiveFocus(); cursorPosition = text.length }
            }
        }
    }
    Component {
        id: pointRow
        // The start and the end side by side, 20 apart and centred on one line, each its label
        // above its x and y; the row keeps to the leading edge.
        RowLayout {
            id: points
            objectName: "pointGroups"
            property var row: parent ? parent.row : ({})
            spacing: 20
            Repeater {
                // Two groups, fixed: a typed coordinate updates its field in place and keeps the focus.
                model: 2
                delegate: ColumnLayout {
                    id: group
                    required property int index
                    readonly property string key: index === 0 ? "from" : "to"
                    objectName: "pointGroup_" + key
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 10
                    Text { text: group.index === 0 ? points.row.label : points.row.secondLabel; color: Theme.label; font.pixelSize: Theme.bodySize }
                    RowLayout {
                        spacing: Theme.defaultSpacing
                        InputField {
                            objectName: "field_" + group.key + "X"
                            Layout.preferredWidth: points.row.width
                            placeholderText: sheet.texts.pointX; text: points.row.options[2 * group.index]
                            onTextEdited: sheet.editorSheets.setText(group.key + "X", text)
                        }
                        InputField {
                            objectName: "field_" + group.key + "Y"
                            Layout.preferredWidth: points.row.width
                            placeholderText: sheet.texts.pointY; text: points.row.options[2 * group.index + 1]
                            onTextEdited: sheet.editorSheets.setText(group.key + "Y", text)
                        }
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }
    }
    Component {
        id: pickerRow
        ColumnLayout {
            property var row: parent ? parent.row : ({})
            spacing: 4
            RowLayout {
                spacing: Theme.defaultSpacing
                Text { text: row.label; color: Theme.label; font.pixelSize: Theme.bodySize }
                SheetPicker {
                    objectName: "picker_" + row.key
                    Layout.preferredWidth: 200
                    model: row.options
                    currentIndex: row.selected
                    displayText: row.text !== "" ? row.text : (row.selected >= 0 ? row.options[row.selected] : "")
                    onActivated: (index) => sheet.editorSheets.choose(row.key, index)
                }
                Item { Layout.fillWidth: true }
            }
            Text {
                visible: row.help !== ""
                Layout.fillWidth: true
                text: row.help; color: sheet.secondary; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap
            }
        }
    }
    // The tests of the project grouped by suite, in submenus, as every test menu of the project
    // shows them: "(N params)" after a test that has parameters, a checkmark on the chosen one.
    Component {
        id: testMenuRow
        RowLayout {
            property var row: parent ? parent.row : ({})
            spacing: Theme.defaultSpacing
            Text { text: row.label ?? ""; color: Theme.label; font.pixelSize: Theme.bodySize }
            ScheduleEditorMenu {
                objectName: "testMenu_" + (row.key ?? "")
                entries: row.menu ?? []
                text: row.text ?? ""
                outlined: true
                placeholder: !(row.on ?? false)
                onChosen: (value) => sheet.editorSheets.chooseTest(row.key, value)
            }
            Item { Layout.fillWidth: true }
        }
    }
    Component {
        id: segmentedRow
        ColumnLayout {
            property var row: parent ? parent.row : ({})
            spacing: 10
            Text { text: row.label; color: Theme.label; font.pixelSize: Theme.bodySize }
            RowLayout {
                spacing: 0
                Repeater {
                    model: row.options
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "segment_" + row.key + "_" + index
                        implicitWidth: segmentText.implicitWidth + 24
                        implicitHeight: 26
                        radius: 6
                        color: index === row.selected ? Theme.at(Theme.label, 0.22) : Theme.at(Theme.label, 0.06)
                        border.color: Theme.edge
                        Text { id: segmentText; anchors.centerIn: parent; text: modelData; color: Theme.label; font.pixelSize: Theme.detailSize }
                        MouseArea { anchors.fill: parent; onClicked: sheet.editorSheets.choose(row.key, index) }
                    }
                }
            }
        }
    }
    Component {
        id: toggleRow
        RowLayout {
            property var row: parent ? parent.row : ({})
            spacing: 12
            ColumnLayout {
                objectName: "switchLabel_" + row.key
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: row.key === "selfHealing" ? 4 : 2
                // Self-healing leads with its shield; the other switches end with their symbol.
                RowLayout {
                    spacing: row.key === "selfHealing" ? 6 : 4
                    Symbol { objectName: "leadingSymbol"; visible: row.key === "selfHealing"
                             name: row.symbol; size: Theme.bodySize; color: row.accent !== "" ? row.accent : Theme.label }
                    Text { text: row.label; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: row.key === "selfHealing" ? Font.DemiBold : Font.Normal }
                    Symbol { objectName: "trailingSymbol"; visible: row.key !== "selfHealing"
                             name: row.symbol; size: Theme.bodySize; color: row.accent !== "" ? row.accent : Theme.label }
                }
                Text {
                    Layout.fillWidth: true
                    text: row.help
                    color: sheet.secondary
                    font.pixelSize: row.key === "selfHealing" ? Theme.captionSize : Theme.bodySize
                    wrapMode: Text.Wrap
                }
            }
            SheetSwitch {
                objectName: "toggle_" + row.key
                Layout.alignment: Qt.AlignTop
                checked: row.on
                enabled: row.enabled
                onToggled: sheet.editorSheets.setToggle(row.key, checked)
            }
        }
    }
    Component {
        id: memoryRow
        RowLayout {
            objectName: "memoryStoredRow"
            property var row: parent ? parent.row : ({})
            spacing: Theme.defaultSpacing
            Symbol { objectName: "memoryStoredSymbol"; name: row.symbol; size: Theme.bodySize; color: row.accent }
            Text { text: row.label; color: sheet.secondary; font.pixelSize: Theme.bodySize }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "clearMemory"
                text: sheet.texts.clearMemory
                symbol: "trash"
                tint: row.accent
                onClicked: sheet.editorSheets.press("clear")
            }
        }
    }
    Component {
        id: captionRow
        RowLayout {
            property var row: parent ? parent.row : ({})
            spacing: 6
            Symbol { visible: row.symbol !== ""; name: row.symbol; size: 12; color: ComponentLooks.accent }
            Text {
                Layout.fillWidth: true
                text: row.label
                color: sheet.secondary
                font.pixelSize: row.key === "autoNote" || row.key === "caption" ? Theme.captionSize : Theme.bodySize
                wrapMode: Text.Wrap
            }
        }
    }
    Component {
        id: dividerRow
        PlatformDivider { objectName: "dividerRow" }  // a divider row needs no data
    }
    Component {
        id: templateRow
        // The card is as wide as its rows (with its margin), at the row's leading edge.
        Item {
            property var row: parent ? parent.row : ({})
            implicitHeight: templateCard.implicitHeight
            ContinuousRectangle {
                id: templateCard
                objectName: "templateCard"
                readonly property var row: parent.row
                // The default margin around the card's rows.
                readonly property real margin: sheet.state.margin
                implicitHeight: card.implicitHeight + 2 * margin
                width: card.implicitWidth + 2 * margin
                height: implicitHeight
                radius: 8
                color: Theme.at(Theme.gray, 0.1)
                ColumnLayout {
                    id: card
                    objectName: "templateCardRows"
                    x: parent.margin; y: parent.margin
                    spacing: Theme.defaultSpacing
                    RowLayout {
                        objectName: "templateCardTitleRow"
                        spacing: Theme.defaultSpacing
                        Symbol { objectName: "templateCardSymbol"; name: row.symbol; size: Theme.bodySize; color: row.accent }
                        Text { text: row.label; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                    }
                    RowLayout {
                        spacing: 16
                        Row { spacing: 4
                            Symbol { name: "list.number"; size: Theme.bodySize; color: sheet.secondary; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: row.text; color: sheet.secondary; font.pixelSize: Theme.bodySize } }
                        Row { visible: row.on; spacing: 4
                            Symbol { name: "pencil"; size: Theme.bodySize; color: Theme.orange; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: sheet.texts.modified; color: Theme.orange; font.pixelSize: Theme.bodySize } }
                    }
                }
            }
        }
    }
    Component {
        id: sectionRow
        ColumnLayout {
            property var row: parent ? parent.row : ({})
            objectName: "section_" + (row.key ?? "")
            spacing: 12
            RowLayout {
                spacing: 4
                Symbol { objectName: "sectionSymbol"; visible: row.symbol !== ""; name: row.symbol; size: Theme.bodySize; color: Theme.blue }
                Text { text: row.label; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
            }
            Text { Layout.fillWidth: true; text: row.help; color: sheet.secondary; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
        }
    }
    Component {
        id: buttonRow
        // Cancel, a flexible space and Save, centred on their line the platform's default
        // spacing apart.
        RowLayout {
            objectName: "stepEditorButtonRow"
            property var row: parent ? parent.row : ({})
            spacing: Theme.defaultSpacing
            SheetButton { objectName: "cancelButton"; text: sheet.texts.cancel; onClicked: sheet.editorSheets.press("cancel") }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "saveButton"
                text: sheet.texts.save
                prominent: true
                onClicked: sheet.editorSheets.press("save")
            }
        }
    }
}

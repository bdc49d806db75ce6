import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The suite dialogs on a dimmed backdrop of their own: create and edit (name, parent, colour)
// and delete (with the choice to delete the suite's tests). A click on the backdrop closes
// them. As a desktop sheet does, Return or Enter presses the primary button (Create or Save,
// while the name allows it; Delete) and Escape cancels.
// `sheets` is a SuiteSheetsModel.
Item {
    id: sheetLayer
    objectName: "suiteSheets"
    required property var sheets
    anchors.fill: parent
    // The layer fades in and out with the dialog on it, the dialog growing from the entry scale
    // as it comes; it closes over the quick ease-out.
    readonly property Presence motion: Presence {
        shown: sheetLayer.sheets.sheet !== ""
        fromScale: Theme.entryScale
        leaveEasing: Easing.OutQuad
    }
    visible: motion.present
    opacity: motion.progress
    // What the dialog shows: the model's values while a dialog is open, and the last of them
    // while it fades out, as the model clears its form the moment the dialog closes.
    readonly property var shownFields: ["sheet", "title", "primaryTitle", "name", "canCreate", "showsParentPicker",
        "previewText", "previewColour", "primaryColour", "swatches", "parentEntries", "parentLabel", "parentLabelColour",
        "deleteSuiteName", "deleteSuiteColour", "deleteCountText", "showsDeleteTestsToggle", "deleteTests",
        "toggleDetailText", "confirmTitle", "sheetWidth", "sheetHeight"]
    function taken() {
        const values = {}
        for (const field of sheetLayer.shownFields) values[field] = sheetLayer.sheets[field]
        return values
    }
    property var view: taken()
    property bool closing: false
    function takeView() {
        if (sheetLayer.sheets.sheet === "") return
        // A dialog opened anew, not one that changed while open, starts with its menu closed.
        if (sheetLayer.view.sheet === "" || sheetLayer.closing) parentMenu.close()
        sheetLayer.closing = false
        sheetLayer.view = sheetLayer.taken()
    }
    Connections {
        target: sheetLayer.sheets
        function onSheetChanged() {
            if (sheetLayer.sheets.sheet === "") sheetLayer.closing = true
            sheetLayer.takeView()
        }
        function onFormChanged() { sheetLayer.takeView() }
    }
    // From here on the view changes only as the dialog is open.
    Component.onCompleted: view = taken()
    z: 200
    readonly property color secondary: Theme.secondaryLabel
    Shortcut {
        objectName: "suiteDefaultKey"
        sequences: ["Return", "Enter"]
        enabled: sheetLayer.sheets.sheet !== "" && !parentMenu.visible
        onActivated: {
            if (sheetLayer.sheets.sheet === "delete") sheetLayer.sheets.confirmDelete()
            else if (sheetLayer.sheets.canCreate) sheetLayer.sheets.create()
        }
    }
    // The open parent menu takes Return and Escape itself: Escape closes the menu, not the sheet.
    Shortcut { sequence: "Escape"; enabled: sheetLayer.sheets.sheet !== "" && !parentMenu.visible; onActivated: sheetLayer.sheets.close() }

    ContinuousRectangle {
        objectName: "suiteBackdrop"
        anchors.fill: parent
        radius: 20
        color: Theme.at(Theme.black, 0.6)
        MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.close() }
    }

    Item {
        id: dialog
        objectName: "suiteDialog"
        anchors.centerIn: parent
        scale: sheetLayer.motion.scale
        width: sheetLayer.view.sheetWidth
        height: sheetLayer.view.sheetHeight
        GlassPanel { objectName: "suiteDialogGlass"; anchors.fill: parent; cornerRadius: 16; tint: Theme.glassTint }
        MouseArea { anchors.fill: parent }

        // Create and edit: the name, the parent, the colour, and the primary button.
        ColumnLayout {
            id: form
            visible: sheetLayer.view.sheet === "create" || sheetLayer.view.sheet === "edit"
            readonly property bool editing: sheetLayer.view.sheet === "edit"
            // Centred in the fixed frame, the room it leaves shared above and below.
            anchors.left: parent.left; anchors.right: parent.right; anchors.margins: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 20
            RowLayout {
                objectName: "suiteSheetHeader"
                Layout.fillWidth: true
                spacing: Theme.defaultSpacing
                Text { objectName: "suiteSheetTitle"; text: sheetLayer.view.title; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "suiteCancel"
                    text: sheetLayer.sheets.texts.cancel; color: sheetLayer.secondary; font.pixelSize: Theme.bodySize
                    MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.close() }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.defaultSpacing
                Text { text: sheetLayer.sheets.texts.nameLabel; color: sheetLayer.secondary; font.pixelSize: Theme.bodySize }
                // The shared input look, as every single-line field of the window has it.
                InputField {
                    id: nameField
                    objectName: "suiteNameField"
                    Layout.fillWidth: true
                    text: sheetLayer.view.name
                    placeholderText: sheetLayer.sheets.texts.namePlaceholder
                    onTextEdited: sheetLayer.sheets.name = text
                }
            }
            RowLayout {
                id: parentRow
                Layout.fillWidth: true
                spacing: 12
                Text { text: sheetLayer.sheets.texts.parentLabel; color: sheetLayer.secondary; font.pixelSize: Theme.bodySize }
                // The closed picker: the chosen parent (or "None (top-level)") and the chevrons; a
                // click opens the menu below it, a click while it is open closes it.
                ContinuousRectangle {
                    id: picker
                    objectName: "parentPicker"
                    visible: sheetLayer.view.showsParentPicker
                    readonly property alias menu: parentMenu
                    Layout.fillWidth: true
                    implicitHeight: pickerRow.implicitHeight + 16
                    radius: 8
                    color: "transparent"
                    border.color: Theme.raisedFill; border.width: 1
                    RowLayout {
                        id: pickerRow
                        anchors.fill: parent; anchors.leftMargin: 12; anchors.rightMargin: 12
                        spacing: 6
                        Rectangle {
                            visible: sheetLayer.view.parentLabelColour !== ""
                            width: 10; height: 10; radius: 5
                            color: visible ? sheetLayer.view.parentLabelColour : "transparent"
                        }
                        Text {
                            objectName: "parentLabel"
                            Layout.fillWidth: true
                            text: sheetLayer.view.parentLabel
                            color: sheetLayer.view.parentLabelColour !== "" ? Theme.label : sheetLayer.secondary
                            font.pixelSize: Theme.bodySize; elide: Text.ElideRight
                        }
                        // However long the name, at least 8 of free space before the chevrons.
                        Item { implicitWidth: 8; Layout.minimumWidth: 8 }
                        Symbol { objectName: "parentChevrons"; name: "chevron.up.chevron.down"; size: 11; color: sheetLayer.secondary }
                    }
                    MouseArea { anchors.fill: parent; onClicked: parentMenu.visible ? parentMenu.close() : parentMenu.open() }
                }
                Text {
                    objectName: "hasSubSuites"
                    visible: !sheetLayer.view.showsParentPicker
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    text: sheetLayer.sheets.hasSubSuitesText; color: sheetLayer.secondary; font.pixelSize: Theme.detailSize
                    HelpTip { visible: subSuitesArea.containsMouse; text: sheetLayer.sheets.hasSubSuitesHelp }
                    MouseArea { id: subSuitesArea; anchors.fill: parent; hoverEnabled: true }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.defaultSpacing
                Text { text: sheetLayer.sheets.texts.colourLabel; color: sheetLayer.secondary; font.pixelSize: Theme.bodySize }
                // Five equal columns the platform's default spacing apart, each swatch centred
                // in its column.
                Grid {
                    id: swatchGrid
                    objectName: "swatchGrid"
                    Layout.fillWidth: true
                    columns: 5
                    rowSpacing: 10
                    columnSpacing: Theme.defaultSpacing
                    verticalItemAlignment: Grid.AlignVCenter
                    readonly property real cell: (form.width - (columns - 1) * columnSpacing) / columns
                    Repeater {
                        model: sheetLayer.view.swatches
                        delegate: Item {
                            required property var modelData
                            objectName: "swatch_" + modelData.index
                            width: swatchGrid.cell
                            // The ring's 38 only where it is drawn: rows without it are the 32 of a swatch.
                            height: selected ? 38 : 32
                            readonly property bool selected: modelData.selected
                            Rectangle { anchors.centerIn: parent; width: 32; height: 32; radius: 16; color: modelData.hex }
                            Rectangle {
                                visible: parent.selected
                                anchors.centerIn: parent; width: 38; height: 38; radius: 19
                                color: "transparent"; border.color: Theme.label; border.width: 2
                            }
                            Symbol { visible: parent.selected; anchors.centerIn: parent; name: "checkmark"; size: 14; color: Theme.label; font.bold: true }
                            HelpTip { visible: swatchArea.containsMouse; text: modelData.help }
                            MouseArea { id: swatchArea; anchors.fill: parent; hoverEnabled: true; onClicked: sheetLayer.sheets.chooseSwatch(modelData.index) }
                        }
                    }
                }
            }
            RowLayout {
                objectName: "suitePreviewRow"
                visible: !form.editing
                Layout.fillWidth: true
                spacing: Theme.defaultSpacing
                Text { objectName: "suitePreviewLabel"; text: sheetLayer.sheets.texts.previewLabel; color: sheetLayer.secondary; font.pixelSize: Theme.bodySize }
                // The suite as it will look: in the chosen colour even before it has a name.
                ContinuousRectangle {
                    objectName: "suitePreviewChip"
                    implicitWidth: previewRow.implicitWidth + 28; implicitHeight: previewRow.implicitHeight + 16
                    radius: 10
                    color: Qt.alpha(sheetLayer.view.previewColour || "transparent", 0.3)
                    Row {
                        id: previewRow
                        anchors.centerIn: parent
                        spacing: 6
                        Rectangle { objectName: "suitePreviewDot"; anchors.verticalCenter: parent.verticalCenter; width: 10; height: 10; radius: 5
                                    color: sheetLayer.view.previewColour || "transparent" }
                        Text { id: preview; objectName: "suitePreview"; text: sheetLayer.view.previewText; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                    }
                }
                Item { Layout.fillWidth: true }
            }
            ContinuousRectangle {
                objectName: "suiteCreate"
                Layout.fillWidth: true
                implicitHeight: primaryText.implicitHeight + 24
                radius: 10
                color: sheetLayer.view.primaryColour
                Text { id: primaryText; anchors.centerIn: parent; text: sheetLayer.view.primaryTitle; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                MouseArea { anchors.fill: parent; enabled: sheetLayer.view.canCreate; onClicked: sheetLayer.sheets.create() }
            }
        }

        // The parent menu: the window's dark menu, hanging under the closed picker as wide as it.
        // Like every menu it closes on a choice, on a press outside it and on Escape.
        WindowMenu {
            id: parentMenu
            objectName: "parentMenu"
            parent: picker
            y: picker.height + 4
            // A press on the picker itself is its own toggle, not a press outside.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            width: picker.width
            // The entries, each followed by the divider where the model puts one.
            readonly property var rows: {
                const rows = []
                for (const entry of sheetLayer.view.parentEntries) {
                    rows.push({ entry: entry, divider: false })
                    if (entry.divider) rows.push({ entry: entry, divider: true })
                }
                return rows
            }
            Instantiator {
                model: parentMenu.rows
                delegate: PlainMenuItem {
                    id: entryItem
                    required property var modelData
                    readonly property var entry: modelData.entry
                    objectName: modelData.divider ? "parentPickerDivider" : "parentEntry"
                    isDivider: modelData.divider
                    contentItem: RowLayout {
                        visible: !entryItem.isDivider
                        spacing: Theme.defaultSpacing
                        Rectangle { visible: entryItem.entry.colour !== ""; width: 10; height: 10; radius: 5
                                    color: entryItem.entry.colour !== "" ? entryItem.entry.colour : "transparent" }
                        Text { Layout.fillWidth: true; text: entryItem.entry.title; color: entryItem.palette.windowText
                               font.pixelSize: Theme.bodySize; elide: Text.ElideRight }
                        Symbol { objectName: "entryCheck"; visible: entryItem.entry.checked; name: "checkmark"; size: 12; color: entryItem.palette.windowText }
                    }
                    // Closed first: the choice rebuilds the entries, this one among them.
                    onTriggered: {
                        parentMenu.close()
                        sheetLayer.sheets.chooseParent(entryItem.entry.parentId)
                    }
                }
                onObjectAdded: (index, object) => parentMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => parentMenu.removeItem(object)
            }
        }

        // Delete: the warning header, the suite with its count, the warning that it cannot be
        // undone and, for a suite with tests, the switch that deletes them too.
        ColumnLayout {
            objectName: "deleteSuiteSheet"
            visible: sheetLayer.view.sheet === "delete"
            // Centred in the fixed frame, the room it leaves shared above and below.
            anchors.left: parent.left; anchors.right: parent.right; anchors.margins: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 20
            RowLayout {
                objectName: "deleteSuiteHeader"
                Layout.fillWidth: true
                spacing: Theme.defaultSpacing
                Symbol { objectName: "deleteWarningIcon"; name: "exclamationmark.triangle.fill"; size: Theme.title2Size; color: Theme.orange }
                Text { objectName: "deleteSuiteTitle"; text: sheetLayer.sheets.texts.deleteTitle; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                Item { Layout.fillWidth: true }
            }
            ContinuousRectangle {
                Layout.fillWidth: true
                implicitHeight: suiteRow.implicitHeight + 24
                radius: 8
                color: Theme.at(Theme.black, 0.05)
                RowLayout {
                    id: suiteRow
                    x: 12; y: 12
                    width: parent.width - 24
                    spacing: Theme.defaultSpacing
                    Rectangle { width: 12; height: 12; radius: 6; color: sheetLayer.view.deleteSuiteColour || "transparent" }
                    Text { objectName: "deleteSuiteName"; text: sheetLayer.view.deleteSuiteName; color: Theme.label; font.pixelSize: Theme.emphasisSize; font.weight: Font.DemiBold; elide: Text.ElideRight }
                    Text { objectName: "deleteSuiteCount"; text: sheetLayer.view.deleteCountText; color: sheetLayer.secondary; font.pixelSize: Theme.bodySize }
                    Item { Layout.fillWidth: true }
                }
            }
            Text { objectName: "deleteWarning"; text: sheetLayer.sheets.texts.deleteWarning; color: sheetLayer.secondary; font.pixelSize: Theme.bodySize }
            ContinuousRectangle {
                objectName: "deleteTestsBlock"
                visible: sheetLayer.view.showsDeleteTestsToggle
                Layout.fillWidth: true
                implicitHeight: toggleColumn.implicitHeight + 24
                radius: 8
                color: sheetLayer.view.deleteTests ? Theme.at(Theme.orange, 0.1) : Theme.at(Theme.black, 0.05)
                RowLayout {
                    id: toggleColumn
                    x: 12; y: 12
                    width: parent.width - 24
                    spacing: Theme.defaultSpacing
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { text: sheetLayer.sheets.texts.deleteTestsToggle; color: Theme.label; font.pixelSize: Theme.bodySize }
                        Text {
                            objectName: "deleteTestsDetail"
                            width: parent.width
                            text: sheetLayer.view.toggleDetailText
                            color: sheetLayer.view.deleteTests ? Theme.orange : sheetLayer.secondary
                            font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap
                        }
                    }
                    SheetSwitch {
                        objectName: "deleteTestsToggle"
                        checked: sheetLayer.view.deleteTests
                        onToggled: sheetLayer.sheets.deleteTests = checked
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ContinuousRectangle {
                    objectName: "suiteDeleteCancel"
                    Layout.fillWidth: true; implicitHeight: cancelText.implicitHeight + 20; radius: 8; color: Theme.at(Theme.black, 0.05)
                    Text { id: cancelText; anchors.centerIn: parent; text: sheetLayer.sheets.texts.cancel; color: sheetLayer.secondary; font.pixelSize: Theme.bodySize }
                    MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.close() }
                }
                ContinuousRectangle {
                    objectName: "suiteDeleteConfirm"
                    Layout.fillWidth: true; implicitHeight: confirmText.implicitHeight + 20; radius: 8; color: Theme.red
                    Text { id: confirmText; anchors.centerIn: parent; text: sheetLayer.view.confirmTitle; color: Theme.label; font.pixelSize: Theme.bodySize }
                    MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.confirmDelete() }
                }
            }
        }
    }
}

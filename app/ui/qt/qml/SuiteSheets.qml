import QtQuick
import QtQuick.Layouts

// The suite dialogs on a dimmed backdrop of their own: create (name, colour, parent) and
// delete (with the choice to delete the suite's tests). A click on the backdrop closes them.
// `sheets` is a SuiteSheetsModel.
Item {
    id: sheetLayer
    objectName: "suiteSheets"
    required property var sheets
    anchors.fill: parent
    visible: sheets.sheet !== ""
    z: 200
    readonly property color secondary: "#98989f"

    Rectangle {
        objectName: "suiteBackdrop"
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.close() }
    }

    Rectangle {
        id: dialog
        objectName: "suiteDialog"
        anchors.centerIn: parent
        width: sheetLayer.sheets.sheetWidth
        height: sheetLayer.sheets.sheetHeight
        radius: 16
        color: "#1c1c1e"
        border.color: Qt.rgba(1, 1, 1, 0.12)
        MouseArea { anchors.fill: parent }

        // Create.
        ColumnLayout {
            visible: sheetLayer.sheets.sheet === "create"
            anchors.fill: parent
            anchors.margins: 20
            spacing: 14
            Text { text: "New Suite"; color: "white"; font.pixelSize: 17; font.bold: true }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: preview.implicitWidth + 24; implicitHeight: preview.implicitHeight + 10
                radius: height / 2
                color: sheetLayer.sheets.primaryColour
                Text { id: preview; objectName: "suitePreview"; anchors.centerIn: parent; text: sheetLayer.sheets.previewText; color: "white"; font.pixelSize: 13; font.bold: true }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 32; radius: 6
                color: Qt.rgba(1, 1, 1, 0.08)
                TextInput {
                    id: nameField
                    objectName: "suiteNameField"
                    anchors.fill: parent; anchors.leftMargin: 10
                    verticalAlignment: TextInput.AlignVCenter
                    color: "white"; font.pixelSize: 13
                    text: sheetLayer.sheets.name
                    onTextEdited: sheetLayer.sheets.name = text
                }
            }
            Text { text: "Colour"; color: sheetLayer.secondary; font.pixelSize: 12 }
            Grid {
                columns: 5
                spacing: 10
                Repeater {
                    model: sheetLayer.sheets.swatches
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "swatch_" + modelData.index
                        width: 40; height: 40; radius: 20
                        color: modelData.hex
                        border.color: "white"; border.width: modelData.selected ? 3 : 0
                        MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.chooseSwatch(modelData.index) }
                    }
                }
            }
            Text { text: "Parent"; color: sheetLayer.secondary; font.pixelSize: 12 }
            Column {
                objectName: "parentPicker"
                Layout.fillWidth: true
                spacing: 2
                Repeater {
                    model: sheetLayer.sheets.parentEntries
                    delegate: Column {
                        required property var modelData
                        width: parent.width
                        Rectangle {
                            objectName: "parentEntry"
                            width: parent.width; height: 28; radius: 5
                            color: modelData.checked ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                            Row {
                                x: 8; anchors.verticalCenter: parent.verticalCenter; spacing: 8
                                Text { text: modelData.checked ? "✓" : " "; color: "white"; font.pixelSize: 13; width: 12 }
                                Rectangle { visible: modelData.colour !== ""; anchors.verticalCenter: parent.verticalCenter
                                            width: 10; height: 10; radius: 5; color: modelData.colour !== "" ? modelData.colour : "transparent" }
                                Text { text: modelData.title; color: modelData.colour === "" ? sheetLayer.secondary : "white"; font.pixelSize: 13 }
                            }
                            MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.chooseParent(modelData.parentId) }
                        }
                        Rectangle { visible: modelData.divider; width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }
                    }
                }
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    objectName: "suiteCancel"
                    Layout.fillWidth: true; implicitHeight: 32; radius: 8; color: Qt.rgba(1, 1, 1, 0.1)
                    Text { anchors.centerIn: parent; text: "Cancel"; color: "white"; font.pixelSize: 13 }
                    MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.close() }
                }
                Rectangle {
                    objectName: "suiteCreate"
                    Layout.fillWidth: true; implicitHeight: 32; radius: 8; color: sheetLayer.sheets.primaryColour
                    opacity: sheetLayer.sheets.canCreate ? 1 : 0.5
                    Text { anchors.centerIn: parent; text: "Create Suite"; color: "white"; font.pixelSize: 13; font.bold: true }
                    MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.create() }
                }
            }
        }

        // Delete.
        ColumnLayout {
            visible: sheetLayer.sheets.sheet === "delete"
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12
            Symbol { Layout.alignment: Qt.AlignHCenter; name: "trash"; size: 36; color: "#ff453a" }
            Text { Layout.alignment: Qt.AlignHCenter; text: "Delete \u201C" + sheetLayer.sheets.deleteSuiteName + "\u201D?"; color: "white"; font.pixelSize: 17; font.bold: true }
            Text { Layout.alignment: Qt.AlignHCenter; text: sheetLayer.sheets.deleteCountText; color: sheetLayer.secondary; font.pixelSize: 13 }
            Rectangle {
                objectName: "deleteTestsToggle"
                visible: sheetLayer.sheets.showsDeleteTestsToggle
                Layout.fillWidth: true
                implicitHeight: 64; radius: 8
                color: sheetLayer.sheets.deleteTests ? Qt.rgba(1, 0.62, 0.04, 0.1) : Qt.rgba(0, 0, 0, 0.05)
                Column {
                    x: 12; anchors.verticalCenter: parent.verticalCenter; spacing: 4
                    Text { text: (sheetLayer.sheets.deleteTests ? "☑" : "☐") + "  Also delete the tests"; color: "white"; font.pixelSize: 13 }
                    Text { text: sheetLayer.sheets.toggleDetailText; color: sheetLayer.sheets.deleteTests ? "#ff9f0a" : sheetLayer.secondary; font.pixelSize: 12 }
                }
                MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.deleteTests = !sheetLayer.sheets.deleteTests }
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    Layout.fillWidth: true; implicitHeight: 32; radius: 8; color: Qt.rgba(1, 1, 1, 0.1)
                    Text { anchors.centerIn: parent; text: "Cancel"; color: "white"; font.pixelSize: 13 }
                    MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.close() }
                }
                Rectangle {
                    objectName: "suiteDeleteConfirm"
                    Layout.fillWidth: true; implicitHeight: 32; radius: 8; color: "#ff453a"
                    Text { anchors.centerIn: parent; text: sheetLayer.sheets.confirmTitle; color: "white"; font.pixelSize: 13; font.bold: true }
                    MouseArea { anchors.fill: parent; onClicked: sheetLayer.sheets.confirmDelete() }
                }
            }
        }
    }
}

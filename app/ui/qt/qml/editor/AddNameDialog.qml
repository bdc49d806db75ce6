import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// A small fixed-size prompt for a name: a title, one field and Cancel / confirm. The field
// starts from `initialName` each time the dialog shows. As a desktop sheet does, Return or
// Enter in the field confirms and Escape cancels; the confirming button is always enabled, and
// an empty name keeps the dialog open.
GlassPanel {
    id: dialog
    objectName: "addNameDialog"
    property string title
    property string placeholder
    property string buttonTitle
    property string initialName
    readonly property alias name: field.text
    readonly property var looks: ComponentLooks.nameDialog
    signal addName(string name)
    signal cancelled()
    width: looks.width; height: looks.height
    cornerRadius: looks.cornerRadius
    tint: looks.tint
    onVisibleChanged: if (visible) { field.text = initialName; field.forceActiveFocus() }
    function confirm() { if (field.text.length > 0) dialog.addName(field.text) }

    // The padded stack at its own height, centred in the fixed frame; the field and the button
    // row take its width.
    ColumnLayout {
        objectName: "nameDialogStack"
        anchors.centerIn: parent
        width: parent.width - 2 * dialog.looks.padding
        spacing: dialog.looks.spacing
        Text { objectName: "nameDialogTitle"; text: dialog.title; color: Theme.label
               font.pixelSize: Theme.largeTitleSize; font.weight: Theme.largeTitleWeight }
        InputField { id: field; objectName: "nameField"; Layout.fillWidth: true; placeholderText: dialog.placeholder
                     Layout.topMargin: Theme.defaultPadding; Layout.bottomMargin: Theme.defaultPadding
                     onAccepted: dialog.confirm()
                     Keys.onEscapePressed: dialog.cancelled() }
        RowLayout {
            Layout.fillWidth: true
            SheetButton { objectName: "cancelButton"; text: dialog.looks.cancelTitle; onClicked: dialog.cancelled() }
            Item { Layout.fillWidth: true }
            SheetButton { objectName: "confirmButton"; text: dialog.buttonTitle; prominent: true; onClicked: dialog.confirm() }
        }
    }
}

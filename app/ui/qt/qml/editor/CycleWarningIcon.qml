import QtQuick
import QtQuick.Controls
import Quarnel

// The chip of a run-test step whose reference closes a cycle of run-test references: a yellow
// warning sign that says so on hover and opens the full message on a click. A cycle is allowed;
// the chip blocks nothing.
ContinuousRectangle {
    id: chip
    objectName: "cycleWarningIcon"
    required property string message
    readonly property var looks: EditorLooks.editor
    readonly property alias popover: popover
    width: sign.implicitWidth + 2 * looks.cyclePadding
    height: sign.implicitHeight + 2 * looks.cyclePadding
    radius: looks.cycleRadius
    color: looks.cycleChipFill

    Symbol {
        id: sign
        anchors.centerIn: parent
        name: chip.looks.cycleSymbol; size: chip.looks.cycleSymbolSize; font.bold: true; color: Theme.yellow
    }
    // What its tooltip says, and whether it shows (on hover, not over the open popover).
    readonly property string helpText: looks.cycleTitle
    readonly property bool showsHelp: area.containsMouse && !popover.visible
    HelpTip { visible: parent.showsHelp; text: parent.helpText }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: popover.visible ? popover.close() : popover.open()
    }
    Popup {
        id: popover
        objectName: "cycleWarningPopover"
        y: chip.height + 4
        x: chip.width - width
        // The text column is the fixed width; the platform's default margin lies around it.
        width: chip.looks.cyclePopoverWidth + leftPadding + rightPadding
        padding: chip.looks.defaultMargin
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle { radius: 8; color: Theme.popoverFill; border.color: Theme.separator }
        contentItem: Column {
            spacing: chip.looks.cyclePopoverSpacing
            Text { objectName: "cycleTitle"; text: chip.looks.cycleTitle; color: Theme.label
                   font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            Text { objectName: "cycleMessage"; width: popover.availableWidth; text: chip.message; color: Theme.label
                   font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
            Text { objectName: "cycleNote"; width: popover.availableWidth; text: chip.looks.cycleNote; color: Theme.secondaryLabel
                   font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// One self-healing incident of a run: the step, whether recovery worked and after how many
// rounds, and for a recorded successful recovery the offer to add its steps to the test, with
// its confirmation and its error alert.
ContinuousRectangle {
    id: row
    objectName: "healingRow"
    required property var modelData
    required property int index
    property var texts: ({})
    signal promoteRequested()
    signal promotionCancelled()
    signal promotionConfirmed()
    signal errorDismissed()
    readonly property color secondary: Theme.secondaryLabel
    implicitHeight: content.implicitHeight + 12
    radius: 6
    color: modelData.background

    RowLayout {
        id: content
        x: 10; y: 6
        width: row.width - 20
        spacing: 10
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 20; implicitHeight: 18
            // In the body style, as a symbol without a style of its own.
            Symbol { objectName: "healingSymbol"; anchors.centerIn: parent; name: row.modelData.symbol; size: Theme.bodySize; color: row.modelData.colour }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { objectName: "healingTitle"; Layout.fillWidth: true; text: row.modelData.title; color: Theme.label
                   font.pixelSize: Theme.bodySize; font.bold: true; wrapMode: Text.Wrap }
            Text { objectName: "healingOutcome"; Layout.fillWidth: true; text: row.modelData.outcome; color: row.secondary
                   font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
            RowLayout {
                objectName: "healingSucceeded"
                visible: row.modelData.succeeded
                Layout.topMargin: 4
                spacing: 6
                Symbol { name: "checkmark.circle.fill"; size: 13; color: Theme.green }
                Text { text: row.texts.succeeded ?? ""; color: Theme.green; font.pixelSize: Theme.bodySize }
            }
            Button {
                id: promote
                objectName: "healingPromote"
                visible: !row.modelData.succeeded && row.modelData.promotable
                Layout.topMargin: 4
                text: row.texts.promoteButton ?? ""
                // The recovery's steps copied into the test: the symbol before the title.
                contentItem: Row {
                    spacing: 6
                    Symbol {
                        objectName: "healingPromoteSymbol"
                        anchors.verticalCenter: parent.verticalCenter
                        name: "plus.square.on.square"; size: Theme.bodySize; color: Theme.label
                    }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: promote.text; color: Theme.label; font.pixelSize: Theme.bodySize }
                }
                // The panel's bordered button, as "View Recording": the style's own is light,
                // and the white title would not read on it.
                background: Rectangle {
                    implicitHeight: 26
                    radius: 6
                    color: promote.down ? Theme.strongEdge : Theme.separator
                    border.color: Theme.strongEdge
                }
                HelpTip { visible: parent.hovered; text: row.texts.promoteTooltip ?? "" }
                onClicked: row.promoteRequested()
            }
        }
    }

    // The confirmation and the error alert, over the row's panel. As a desktop alert does, each
    // takes Escape as its cancelling button and Return as its default one, before the panel
    // under it (which Escape would close) sees the key; inside the alert, as a modal popup lets
    // only its own shortcuts through.
    Popup {
        objectName: "promotionConfirmation"
        visible: row.modelData.confirming
        modal: true; closePolicy: Popup.NoAutoClose
        anchors.centerIn: Overlay.overlay
        width: 420
        padding: 20
        background: Rectangle { radius: 12; color: Theme.sheetFill; border.color: Theme.edge }
        ColumnLayout {
            width: parent.width
            spacing: 12
            Text { text: row.texts.promoteTitle ?? ""; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            Text { objectName: "confirmationText"; Layout.fillWidth: true; text: row.modelData.confirmation; color: row.secondary
                   font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
            Shortcut { sequence: "Escape"; enabled: row.modelData.confirming; onActivated: row.promotionCancelled() }
            Shortcut { sequences: ["Return", "Enter"]; enabled: row.modelData.confirming; onActivated: row.promotionConfirmed() }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                SheetButton { objectName: "promotionCancel"; text: row.texts.promoteCancel; onClicked: row.promotionCancelled() }
                SheetButton { objectName: "promotionAdd"; text: row.texts.promoteConfirm; prominent: true; onClicked: row.promotionConfirmed() }
            }
        }
    }
    Popup {
        objectName: "promotionError"
        visible: row.modelData.failed
        modal: true; closePolicy: Popup.NoAutoClose
        anchors.centerIn: Overlay.overlay
        width: 380
        padding: 20
        background: Rectangle { radius: 12; color: Theme.sheetFill; border.color: Theme.edge }
        ColumnLayout {
            width: parent.width
            spacing: 12
            Text { text: row.texts.errorTitle ?? ""; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            Text { objectName: "promotionErrorText"; Layout.fillWidth: true; text: row.modelData.errorMessage; color: row.secondary
                   font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
            // "OK" is both the cancelling and the default button.
            Shortcut { sequences: ["Escape", "Return", "Enter"]; enabled: row.modelData.failed; onActivated: row.errorDismissed() }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                SheetButton { objectName: "promotionErrorOk"; text: row.texts.errorOk; onClicked: row.errorDismissed() }
            }
        }
    }
}

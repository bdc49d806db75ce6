import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The project's scheduler in the large modal: the header with the next run and "Add Event",
// one row per event (or the empty state), the counts in the footer, and over it the event
// editor, the delete confirmation and the error alert. Each presentation takes a fresh panel
// from the host and gives it back when it goes; everything shown comes from that panel.
ModalScaffold {
    id: modal
    objectName: "schedulerModal"
    sizing: "expansive"
    cornerRadius: 16
    glassTint: Theme.glassTint
    required property SchedulerHost host
    readonly property var scheduler: host.open()
    readonly property var looks: scheduler ? scheduler.looks : ({})
    onDismissed: scheduler.close()
    Component.onCompleted: if (scheduler) scheduler.appear()
    Component.onDestruction: host.release(scheduler)

    // The platform's divider with white at 10 % behind it.
    component Divider: Rectangle { Layout.fillWidth: true; implicitHeight: Theme.dividerThickness; color: Theme.at(Theme.label, 0.1)
                                   PlatformDivider { anchors.fill: parent } }

    Item {
        implicitWidth: modal.panel.width
        implicitHeight: modal.panel.height

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.defaultPadding
                spacing: 12
                Symbol { objectName: "schedulerHeaderSymbol"; name: "calendar.badge.clock"; size: Theme.title2Size; color: modal.looks.accent }
                ColumnLayout {
                    spacing: 2
                    Text { text: modal.scheduler.texts.title; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                    Text {
                        objectName: "schedulerNextRun"
                        visible: text !== ""
                        text: modal.scheduler.nextRun
                        color: modal.looks.secondary; font.pixelSize: Theme.bodySize
                    }
                }
                Item { Layout.fillWidth: true }
                ContinuousRectangle {
                    objectName: "schedulerAddEvent"
                    implicitWidth: addRow.implicitWidth + 24; implicitHeight: addRow.implicitHeight + 12
                    radius: 8
                    color: modal.looks.accent
                    Row {
                        id: addRow
                        anchors.centerIn: parent
                        spacing: 4
                        Symbol { name: "plus"; size: 13; color: Theme.label; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: modal.scheduler.texts.addEvent; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                    }
                    MouseArea { anchors.fill: parent; onClicked: modal.scheduler.addEvent() }
                }
                Symbol {
                    objectName: "schedulerClose"
                    name: "xmark.circle.fill"; size: Theme.title2Size; color: modal.looks.secondary
                    MouseArea { anchors.fill: parent; onClicked: modal.scheduler.close() }
                }
            }
            Divider {}

            Flickable {
                objectName: "schedulerEventList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: modal.scheduler.rows.length > 0
                clip: true
                contentHeight: eventColumn.implicitHeight + 32
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Column {
                    id: eventColumn
                    x: 16; y: 16
                    width: parent.width - 32
                    spacing: modal.looks.rowSpacing
                    Repeater {
                        model: modal.scheduler.rows
                        delegate: ScheduleEventRow {
                            required property var modelData
                            width: eventColumn.width
                            row: modelData
                            looks: modal.looks
                            texts: modal.scheduler.texts
                            onToggled: modal.scheduler.toggle(modelData.id)
                            onRunRequested: modal.scheduler.run(modelData.id)
                            onEditRequested: modal.scheduler.edit(modelData.id)
                            onDeleteRequested: modal.scheduler.requestDeletion(modelData.id)
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "schedulerEmptyState"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: Theme.defaultPadding
                visible: modal.scheduler.rows.length === 0
                spacing: 16
                // The spacers fill the width too: a nested layout with no child that fills it
                // is never wider than its widest child, and would sit at the body's left edge.
                Item { Layout.fillWidth: true; Layout.fillHeight: true }
                Symbol { Layout.alignment: Qt.AlignHCenter; name: "calendar"; size: 48; color: modal.looks.secondary; opacity: 0.5 }
                Text { Layout.alignment: Qt.AlignHCenter; text: modal.scheduler.texts.emptyTitle; color: modal.looks.secondary; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: modal.scheduler.texts.emptyMessage
                    color: modal.looks.secondary; opacity: 0.8; font.pixelSize: Theme.bodySize
                }
                Rectangle {
                    objectName: "schedulerCreateFirst"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: firstRow.implicitWidth + 28; implicitHeight: firstRow.implicitHeight + 14
                    radius: 6
                    color: modal.looks.accent
                    Row {
                        id: firstRow
                        anchors.centerIn: parent
                        spacing: 6
                        Symbol { name: "plus.circle.fill"; size: 14; color: Theme.label; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: modal.scheduler.texts.createFirstEvent; color: Theme.label; font.pixelSize: Theme.emphasisSize; font.weight: Font.Medium }
                    }
                    MouseArea { anchors.fill: parent; onClicked: modal.scheduler.addEvent() }
                }
                Item { Layout.fillWidth: true; Layout.fillHeight: true }
            }
            Divider {}

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.defaultPadding
                spacing: 16
                Row {
                    spacing: 4
                    Symbol { name: "calendar"; size: 13; color: modal.looks.secondary; anchors.verticalCenter: parent.verticalCenter }
                    Text { objectName: "schedulerEventCount"; text: modal.scheduler.eventCount; color: modal.looks.secondary; font.pixelSize: Theme.bodySize }
                }
                Row {
                    spacing: 4
                    Symbol { name: "checkmark.circle"; size: 13; color: modal.looks.secondary; anchors.verticalCenter: parent.verticalCenter }
                    Text { objectName: "schedulerEnabledCount"; text: modal.scheduler.enabledCount; color: modal.looks.secondary; font.pixelSize: Theme.bodySize }
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    // The event editor and the alerts lie over the list, in the panel's frame: the editor's glass
    // shows the list beneath it blurred.
    sheets: [
        ScheduleEventEditorSheet {
            anchors.fill: parent
            visible: modal.scheduler.editorShowing
            scheduler: modal.scheduler
            looks: modal.looks
        },
        SchedulerAlert {
            objectName: "schedulerDeleteAlert"
            anchors.fill: parent
            visible: modal.scheduler.deletionMessage !== ""
            title: modal.scheduler.texts.deleteTitle
            message: modal.scheduler.deletionMessage
            cancelTitle: modal.scheduler.texts.cancelButton
            confirmTitle: modal.scheduler.texts.deleteButton
            destructive: true
            looks: modal.looks
            onCancelled: modal.scheduler.cancelDeletion()
            onConfirmed: modal.scheduler.confirmDeletion()
        },
        SchedulerAlert {
            objectName: "schedulerErrorAlert"
            anchors.fill: parent
            visible: modal.scheduler.error !== ""
            title: modal.scheduler.texts.errorTitle
            message: modal.scheduler.error
            confirmTitle: modal.scheduler.texts.okButton
            looks: modal.looks
            onCancelled: modal.scheduler.clearError()
            onConfirmed: modal.scheduler.clearError()
        }
    ]
}

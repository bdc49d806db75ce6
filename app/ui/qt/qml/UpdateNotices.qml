import QtQuick

// The floating update button for an optional update (with its details sheet) and the blocker
// of a required one, which covers the window and takes every click.
Item {
    id: notices
    anchors.fill: parent

    Rectangle {
        id: fab
        objectName: "updateFab"
        visible: shell.updateKind === "optional"
        anchors.top: parent.top; anchors.right: parent.right
        anchors.topMargin: shell.looks.fabTopPadding; anchors.rightMargin: shell.looks.fabTrailingPadding
        width: fabRow.implicitWidth + 24; height: 32; radius: 16
        color: Qt.rgba(0.133, 0.827, 0.933, 1)
        Row { id: fabRow; anchors.centerIn: parent; spacing: 6
            Symbol { name: "arrow.down.circle.fill"; color: "black" }
            Text { text: "Update available"; color: "black"; font.pixelSize: 13; font.weight: Font.DemiBold } }
        MouseArea { anchors.fill: parent; onClicked: shell.presentUpdateSheet() }
    }

    // The installation's progress or failure below the button, once the sheet has closed.
    GlassPanel {
        objectName: "updateProgressCard"
        visible: shell.updateKind === "optional" && shell.updateProgress !== "" && !shell.updateSheetPresented
        anchors.top: fab.bottom; anchors.right: parent.right
        anchors.topMargin: 8; anchors.rightMargin: shell.looks.fabTrailingPadding
        width: 300; height: progressText.implicitHeight + 20; cornerRadius: 10
        Text { id: progressText; x: 12; y: 10; width: parent.width - 24; wrapMode: Text.WordWrap
            text: shell.updateProgress; color: Qt.rgba(1, 1, 1, 0.85); font.pixelSize: 12 }
    }

    Rectangle {
        objectName: "updateSheet"
        visible: shell.updateSheetPresented && shell.updateKind === "optional"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        MouseArea { anchors.fill: parent }
        GlassPanel { width: 440; height: 260; anchors.centerIn: parent
            Column { x: 24; y: 20; width: parent.width - 48; spacing: 12
                Text { text: "Quarnel " + shell.updateVersion + " is available"; color: "white"; font.pixelSize: 18; font.weight: Font.DemiBold }
                Text { width: parent.width; text: shell.updateNotes; wrapMode: Text.WordWrap; color: Qt.rgba(1, 1, 1, 0.7); font.pixelSize: 13 }
                Row { spacing: 8
                    AckButton { label: "Later"; icon: "xmark"; onActivated: shell.dismissUpdate() }
                    AckButton { label: "Install Update"; icon: "arrow.down.circle"; onActivated: if (!shell.updateBusy) shell.installUpdate() } } } }
    }

    Rectangle {
        objectName: "updateBlocker"
        visible: shell.updateKind === "required"
        onVisibleChanged: if (visible) shell.viewShown("updateBlocker")
        Component.onCompleted: if (visible) shell.viewShown("updateBlocker")
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons }
        GlassPanel { width: 440; height: 220; anchors.centerIn: parent
            Column { x: 24; y: 20; width: parent.width - 48; spacing: 12
                Text { text: "Update Required"; color: "white"; font.pixelSize: 20; font.weight: Font.DemiBold }
                Text { width: parent.width; wrapMode: Text.WordWrap; color: Qt.rgba(1, 1, 1, 0.7); font.pixelSize: 13
                    text: "Quarnel " + shell.updateVersion + " is required to continue." }
                AckButton { label: "Update Now"; icon: "arrow.down.circle"; onActivated: if (!shell.updateBusy) shell.installUpdate() }
                Text { objectName: "updateBlockerProgress"; width: parent.width; wrapMode: Text.WordWrap
                    visible: text !== ""; text: shell.updateProgress; color: Qt.rgba(1, 1, 1, 0.7); font.pixelSize: 12 } } }
    }
}

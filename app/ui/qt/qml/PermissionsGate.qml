import QtQuick

// The local-network gate: one 540 × 720 card that passes once the permission works.
Item {
    id: gate
    objectName: "permissionsGate"
    property color accent
    Component.onCompleted: shell.startPermissionPolling()
    Component.onDestruction: shell.stopPermissionPolling()

    GlassPanel {
        objectName: "permissionsCard"
        width: 540; height: 720
        anchors.centerIn: parent
        Column {
            x: 24; y: 20; width: parent.width - 48; spacing: 16
            Row { spacing: 8
                Symbol { name: "lock.shield.fill"; size: 22; color: "#0a84ff" }
                Text { text: "Permission Required"; color: "white"; font.pixelSize: 22; font.weight: Font.DemiBold } }
            Text { width: parent.width; wrapMode: Text.WordWrap; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 13
                text: "Quarnel discovers and communicates with paired physical iOS and Android devices over your local network. This permission must be granted for the app to function." }
            Rectangle {
                width: parent.width; height: 150; radius: 12
                color: Qt.rgba(0, 0, 0, 0.3); border.color: Qt.rgba(1, 1, 1, 0.1)
                Row { x: 16; y: 16; spacing: 16
                    Rectangle { width: 40; height: 40; radius: 10
                        color: Qt.rgba(gate.accent.r, gate.accent.g, gate.accent.b, 0.12)
                        border.color: Qt.rgba(gate.accent.r, gate.accent.g, gate.accent.b, 0.25)
                        Symbol { anchors.centerIn: parent; name: "network"; size: 18; color: gate.accent } }
                    Column { width: 404; spacing: 4
                        Row { spacing: 6
                            Text { text: "Local Network"; color: "white"; font.pixelSize: 14; font.weight: Font.DemiBold }
                            Symbol { name: shell.localNetworkGranted ? "checkmark.circle.fill" : "xmark.circle.fill"; size: 12
                                color: shell.localNetworkGranted ? "#34c759" : "#ff3b30" } }
                        Text { width: parent.width; wrapMode: Text.WordWrap; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 13
                            text: "Required to discover and communicate with paired physical iOS and Android devices over Bonjour.\n\nClick Privacy & Security → Local Network and allow Quarnel to communicate with devices on your local network." }
                        AckButton { visible: !shell.localNetworkGranted
                            label: shell.localNetworkPolicyDenied ? "Reset & Retry" : "Open Settings"; icon: "arrow.up.right.square"
                            onActivated: shell.requestLocalNetworkPermission() } }
                }
            }
        }
    }
}

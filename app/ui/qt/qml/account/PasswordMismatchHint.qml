import QtQuick
import Quarnel

// Shown under a confirmation field that differs from the password.
Row {
    id: hint
    required property string message
    spacing: 4
    Symbol { name: "xmark.circle"; size: 13; color: Theme.red; anchors.verticalCenter: parent.verticalCenter }
    Text { text: hint.message; color: Theme.red; font.pixelSize: Theme.bodySize }
}

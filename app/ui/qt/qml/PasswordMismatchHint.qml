import QtQuick

// Shown under a confirmation field that differs from the password.
Row {
    spacing: 4
    Symbol { name: "xmark.circle"; size: 13; color: "#ff453a"; anchors.verticalCenter: parent.verticalCenter }
    Text { text: "Passwords don't match"; color: "#ff453a"; font.pixelSize: 13 }
}

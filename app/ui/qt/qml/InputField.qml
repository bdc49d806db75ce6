import QtQuick
import QtQuick.Controls

// The shared single-line field: plain text on a faint surface with a thin light outline.
TextField {
    id: field
    readonly property var looks: components.looks.inputField
    leftPadding: looks.padX; rightPadding: looks.padX
    topPadding: looks.padY; bottomPadding: looks.padY
    color: "white"
    placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
    selectionColor: components.looks.accent
    font.pixelSize: 13
    background: Rectangle {
        objectName: "inputFieldSurface"
        radius: field.looks.cornerRadius
        color: field.looks.fill
        border.color: field.looks.edge
        border.width: field.looks.edgeWidth
    }
}

import QtQuick
import QtQuick.Controls
import Quarnel

// The shared single-line field: plain text on a faint surface with a thin light outline.
TextField {
    id: field
    readonly property var looks: ComponentLooks.inputField
    leftPadding: looks.padX; rightPadding: looks.padX
    topPadding: looks.padY; bottomPadding: looks.padY
    color: Theme.label
    placeholderTextColor: Theme.quaternaryLabel
    selectionColor: ComponentLooks.accent
    font.pixelSize: Theme.bodySize
    background: ContinuousRectangle {
        objectName: "inputFieldSurface"
        radius: field.looks.cornerRadius
        color: field.looks.fill
        border.color: field.looks.edge
        border.width: field.looks.edgeWidth
    }
}

import QtQuick
import QtQuick.Controls
import Quarnel

// The pop-up menu in the window's dark appearance: the standard control draws a light surface
// that stands out of the dark glass. Its button takes the shared input look; its list, entries
// and headings are dark, the chosen entry in the accent.
ComboBox {
    id: picker
    readonly property var fieldLooks: ComponentLooks.inputField
    readonly property color menuFill: Theme.menuFill
    readonly property color muted: Theme.tertiaryLabel
    implicitHeight: 26
    font.pixelSize: Theme.bodySize
    palette.window: menuFill
    palette.base: menuFill
    palette.text: Theme.label
    palette.buttonText: Theme.label
    palette.highlight: ComponentLooks.accent
    palette.highlightedText: Theme.black
    palette.disabled.text: muted
    palette.shadow: Theme.black
    contentItem: Text {
        leftPadding: 8; rightPadding: picker.indicator.width + 12
        text: picker.displayText; font: picker.font; color: Theme.label
        verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight
    }
    indicator: Symbol {
        x: picker.width - width - 8; y: (picker.height - height) / 2
        name: "chevron.up.chevron.down"; size: 11; color: picker.muted
    }
    background: ContinuousRectangle {
        implicitWidth: 120
        radius: 6
        color: picker.pressed || picker.popup.visible ? Theme.at(Theme.label, 0.14) : picker.fieldLooks.fill
        border.color: picker.fieldLooks.edge
        border.width: picker.fieldLooks.edgeWidth
    }
}

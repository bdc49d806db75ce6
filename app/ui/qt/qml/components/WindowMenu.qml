import QtQuick
import QtQuick.Controls
import Quarnel

// A menu in the window's dark appearance, as its help tips are, where the desktop style would
// draw it light: the dark menu fill with a faint edge, the entries' titles and symbols in the
// label colour (dimmed while disabled), the pointed-at entry on the selection's blue. Its
// entries, submenus among them, take these colours from it: an entry that draws its own title
// reads `palette.windowText`.
Menu {
    id: menu
    palette.window: Theme.menuFill
    palette.base: Theme.menuFill
    palette.button: Theme.menuFill
    palette.text: Theme.label
    palette.windowText: Theme.label
    palette.buttonText: Theme.label
    palette.highlight: Theme.highlight
    palette.highlightedText: Theme.label
    palette.mid: Theme.edge
    palette.dark: Theme.edge
    palette.disabled.text: Theme.quaternaryLabel
    palette.disabled.windowText: Theme.quaternaryLabel
    palette.disabled.buttonText: Theme.quaternaryLabel
    background: Rectangle {
        objectName: "windowMenuBackground"
        implicitWidth: 200
        implicitHeight: 20
        color: Theme.menuFill
        radius: Theme.tooltipCornerRadius
        border.color: Theme.tooltipEdge
    }
}

import QtQuick
import QtQuick.Controls
import Quarnel

// A menu entry that draws its own marks: no check mark or submenu arrow images (they would be
// loaded for nothing, and leak their textures), and, when it is a divider, only the platform's
// divider across the menu. The entry's content is its contentItem, as for any MenuItem.
MenuItem {
    id: entry
    property bool isDivider: false
    enabled: !isDivider
    height: isDivider ? EditorLooks.editor.menuDividerHeight : implicitHeight
    indicator: null
    arrow: null
    background: Item {
        PlatformDivider {
            objectName: "menuEntryDivider"
            visible: entry.isDivider
            y: parent.height / 2; width: parent.width; height: Theme.dividerThickness
        }
    }
}

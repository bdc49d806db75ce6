import QtQuick
import Quarnel

// The platform's divider: a one-point rule in the separator colour between groups of a stack.
// Horizontal by default, as wide as its layout makes it; a vertical one stands between the items
// of a row, as tall as its layout makes it.
Rectangle {
    id: divider
    property bool vertical: false
    color: Theme.divider
    implicitWidth: vertical ? Theme.dividerThickness : 0
    implicitHeight: vertical ? 0 : Theme.dividerThickness
}

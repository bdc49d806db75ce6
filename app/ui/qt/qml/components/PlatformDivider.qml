import QtQuick
import Quarnel

// The platform's divider: a one-point rule in the separator colour, across a stack, or standing
// between the items of a row when `vertical`.
Rectangle {
    property bool vertical: false
    implicitWidth: vertical ? Theme.dividerThickness : 0
    implicitHeight: vertical ? 0 : Theme.dividerThickness
    color: Theme.divider
}

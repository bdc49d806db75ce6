import QtQuick
import QtQuick.Controls
import Quarnel

// The platform's own indeterminate progress indicator (never the accent-coloured ring), at the
// size a look names: Theme.smallestSpinnerSize for "the smallest control size",
// Theme.smallSpinnerSize for "small", the regular size otherwise. It turns only while shown.
BusyIndicator {
    id: spinner
    property real size: Theme.systemSpinnerSize
    padding: 0
    running: visible
    width: size; height: size
    implicitWidth: size; implicitHeight: size
}

import QtQuick
import QtQuick.Controls.Fusion.impl
import Quarnel

// The platform's own indeterminate progress indicator (never the accent-coloured ring), at the
// size a look names: Theme.smallestSpinnerSize for "the smallest control size",
// Theme.smallSpinnerSize for "small", the regular size otherwise. It turns only while shown.
// It is the toolkit's busy indicator as its style draws it (the style's own painted arc in the
// appearance's label colour, fading in and out over 250 ms, a turn a second, no padding), made without
// Qt Quick Controls: the requirements gate, often the window's first screen, shows it in its
// first frame, and the controls' libraries and their styles, loaded for it, kept that frame
// waiting about 14 ms (bench/README.md).
Item {
    id: spinner
    property real size: Theme.systemSpinnerSize
    // The dark appearance draws its indicator in the label colour; the toolkit's own palette is
    // the light one, whose black arc all but vanished on the window's dark surfaces.
    property color color: Theme.label
    readonly property bool running: visible
    readonly property alias turning: turn.running
    width: size; height: size
    implicitWidth: size; implicitHeight: size

    BusyIndicatorImpl {
        objectName: "platformSpinnerArc"
        anchors.fill: parent
        color: spinner.color
        running: spinner.running
        opacity: spinner.running ? 1 : 0
        Behavior on opacity { OpacityAnimator { duration: Theme.systemSpinnerFadeMs } }
        RotationAnimator on rotation {
            id: turn
            running: spinner.running
            from: 0
            to: 360
            duration: Theme.systemSpinnerTurnMs
            loops: Animation.Infinite
        }
    }
}

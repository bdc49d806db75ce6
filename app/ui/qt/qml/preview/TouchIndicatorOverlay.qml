import QtQuick

// The gestures of a running test over the device preview: one indicator per listed gesture,
// placed from its normalised coordinates, created fresh for each new gesture. It takes no
// pointer input.
Item {
    id: overlay
    // The gestures to draw: the shared components' touch indicator list.
    required property var indicators
    readonly property alias count: views.count
    function viewAt(i) { return views.itemAt(i) }
    enabled: false

    Repeater {
        id: views
        model: overlay.indicators
        delegate: Loader {
            required property string kind
            required property real pointX
            required property real pointY
            required property real fromX
            required property real fromY
            required property real toX
            required property real toY
            required property string direction
            readonly property point at: Qt.point(pointX * overlay.width, pointY * overlay.height)
            readonly property point start: Qt.point(fromX * overlay.width, fromY * overlay.height)
            readonly property point end: Qt.point(toX * overlay.width, toY * overlay.height)
            readonly property string swipe: direction
            sourceComponent: kind === "drag" ? dragView : kind === "scroll" ? scrollView : tapView
            Component {
                id: tapView
                TapIndicator { center: at }
            }
            Component {
                id: dragView
                DragIndicator { from: start; to: end }
            }
            Component {
                id: scrollView
                ScrollIndicator { center: at; direction: swipe }
            }
        }
    }
}

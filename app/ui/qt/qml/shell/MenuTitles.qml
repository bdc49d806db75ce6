import QtQuick

// The menu bar's titles as the window shows them until one is first clicked, drawn from plain Qt
// Quick items: the real bar (MainMenuBar.qml) needs Qt Quick Controls and its style, which load
// only then. The pixels are the Fusion style's own bar over the window's dark palette (the one
// MainMenuBar.qml gives the style): the bar's fill, each title 6 from its item's edges, and the
// bar's bottom line in the style's mix of the fill darkened and its outline lightened.
Rectangle {
    id: bar
    property var titles: []
    // A title was clicked: the real bar is made and opens that menu.
    signal titleClicked(int index)
    // The bar's fill and its titles' colour.
    required property color fill
    required property color ink

    // The style mixes colours on whole channel values: `factor` parts in a hundred of `a`,
    // the rest of `b`, each share rounded down on its own.
    function mixed(a, b, factor) {
        const share = (value, parts) => Math.floor(Math.round(value * 255) * parts / 100)
        return Qt.rgba((share(a.r, factor) + share(b.r, 100 - factor)) / 255,
                       (share(a.g, factor) + share(b.g, 100 - factor)) / 255,
                       (share(a.b, factor) + share(b.b, 100 - factor)) / 255, 1)
    }

    implicitHeight: Math.max(20, titleRow.implicitHeight)
    height: implicitHeight
    color: bar.fill
    // The arrow over the bar, as over the real one.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton; cursorShape: Qt.ArrowCursor }

    Row {
        id: titleRow
        Repeater {
            model: bar.titles
            Item {
                implicitWidth: label.implicitWidth + 12
                implicitHeight: Math.max(20, label.implicitHeight + 12)
                width: implicitWidth; height: implicitHeight
                Text { id: label; x: 6; y: 6; text: modelData; color: bar.ink }
                MouseArea { anchors.fill: parent; onClicked: bar.titleClicked(index) }
            }
        }
    }
    Rectangle {
        y: parent.height - height
        width: parent.width
        height: 1
        color: bar.mixed(Qt.darker(bar.fill, 1.2), Qt.lighter(Qt.darker(bar.fill, 1.4), 1.4), 60)
    }
}

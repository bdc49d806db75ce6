import QtQuick

// One line of text whose digits each stand in a cell as wide as the widest digit of its face,
// so that a count, a zoom or a time that changes keeps its width instead of jittering. Many
// desktops' faces draw proportional figures, and Qt 6.4 cannot ask a face for its tabular ones.
Item {
    id: line
    property string text
    property color color
    property font font
    // Where the line stands when the item is wider than it.
    property int horizontalAlignment: Text.AlignLeft
    readonly property real digitWidth: {
        let widest = 0
        for (let digit = 0; digit <= 9; ++digit) widest = Math.max(widest, metrics.advanceWidth(String(digit)))
        return widest
    }
    // The text as single digits and the runs between them.
    readonly property var pieces: line.text.match(/[0-9]|[^0-9]+/g) ?? []

    implicitWidth: runs.implicitWidth
    implicitHeight: metrics.height

    FontMetrics { id: metrics; font: line.font }

    Row {
        id: runs
        x: line.horizontalAlignment === Text.AlignHCenter ? (line.width - width) / 2
         : line.horizontalAlignment === Text.AlignRight ? line.width - width : 0
        Repeater {
            model: line.pieces
            Text {
                required property string modelData
                readonly property bool digit: modelData.length === 1 && modelData >= "0" && modelData <= "9"
                // The run's advance, spaces at its ends included (a text's own width leaves
                // out a trailing space).
                width: digit ? line.digitWidth : metrics.advanceWidth(modelData)
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                color: line.color
                font: line.font
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Quarnel

// A help text shown while the pointer rests on a control, drawn as the window's own dark tag
// rather than the desktop style's light box. Declared inside the control it explains, which
// becomes its parent: it shows centred above it, at once unless the control gives a delay, and a
// press closes it until the pointer comes back.
ToolTip {
    id: tip
    objectName: "helpTip"
    leftPadding: Theme.tooltipPadX; rightPadding: Theme.tooltipPadX
    topPadding: Theme.tooltipPadY; bottomPadding: Theme.tooltipPadY
    font.pixelSize: Theme.subheadlineSize
    contentWidth: Math.min(label.implicitWidth, Theme.tooltipMaxWidth)
    contentItem: Text {
        id: label
        text: tip.text
        font: tip.font
        color: Theme.label
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        objectName: "helpTipBackground"
        color: Theme.tooltipFill
        border.color: Theme.tooltipEdge
        radius: Theme.tooltipCornerRadius
    }
}

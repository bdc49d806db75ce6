import QtQuick
import QtQuick.Controls
import Quarnel

// A help text shown while the pointer rests on a control, drawn as the window's own dark tag
// rather than the desktop style's light box. Declared inside the control it explains, which
// becomes its parent: it shows centred above it after the window's tooltip delay (a control may
// give one of its own). A press on the control puts it away, or keeps one still waiting from
// showing, until the pointer leaves and comes back.
ToolTip {
    id: tip
    objectName: "helpTip"
    delay: Theme.tooltipDelayMs
    // The control's presses are read from its own pressed states: the control's itself when it
    // has one (a button, a pointer area) and those of the pointer areas among its children. The
    // tip takes no pointer event of its own, so the press, the click and the drag stay the
    // control's. The control's binding of `visible` outlives the close, and shows the tip again
    // once it turns off and on.
    Component.onCompleted: {
        const control = tip.parent
        if (!control) return
        for (const source of [control].concat(Array.from(control.children))) {
            if (source.pressed === undefined || source.pressedChanged === undefined) continue
            source.pressedChanged.connect(function() { if (source.pressed) tip.close() })
        }
    }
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

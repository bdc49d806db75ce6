import QtQuick
import QtQuick.Controls
import Quarnel

// A help text shown while the pointer rests on a control, drawn as the window's own dark tag
// rather than the desktop style's light box. Declared inside the control it explains, which
// becomes its parent: it shows centred above it after the window's tooltip delay (a control may
// give one of its own). A press on the control puts it away until the pointer leaves and comes
// back, and a press while it waits keeps it from showing after the press.
ToolTip {
    id: tip
    objectName: "helpTip"
    delay: Theme.tooltipDelayMs
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // When the control was last pressed: a tip coming within its delay of that was waiting then.
    property double pressedAt: 0
    onAboutToShow: if (Date.now() - tip.pressedAt < tip.delay) Qt.callLater(tip.close)
    // Over the control's own children, it notes the press and lets it through to them.
    readonly property Component pressWatch: Component {
        MouseArea {
            anchors.fill: parent
            z: Number.MAX_VALUE
            acceptedButtons: Qt.AllButtons
            onPressed: (mouse) => { tip.pressedAt = Date.now(); mouse.accepted = false }
        }
    }
    Component.onCompleted: if (tip.parent) pressWatch.createObject(tip.parent)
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

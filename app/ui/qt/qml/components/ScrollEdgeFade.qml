import QtQuick
import Quarnel

// Fades a vertical Flickable's content out toward an edge while content is hidden beyond it,
// each fade growing with the hidden amount up to `length`. Placed beside the Flickable with
// `target` set to it; it masks the target's layer where shader effects are drawn.
Item {
    id: fade
    property Flickable target
    property real length: 12
    readonly property var ramps: target
        ? ComponentMeasures.edgeRamps(target.contentY - target.originY, target.contentHeight, target.height, length)
        : ({ top: 0, bottom: 0 })
    // Stored only when they change, so scrolling inside a long list updates nothing further.
    readonly property real topRamp: ramps.top
    readonly property real bottomRamp: ramps.bottom
    x: target ? target.x : 0; y: target ? target.y : 0
    width: target ? target.width : 0; height: target ? target.height : 0
    enabled: false

    Item {
        id: mask
        anchors.fill: parent
        visible: false
        layer.enabled: true
        Column {
            anchors.fill: parent
            Rectangle {
                width: parent.width; height: fade.topRamp
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Theme.label }
                }
            }
            Rectangle { width: parent.width; height: Math.max(parent.height - fade.topRamp - fade.bottomRamp, 0); color: Theme.label }
            Rectangle {
                width: parent.width; height: fade.bottomRamp
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.label }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }
    }
    // The software renderer draws nothing of a layer with an effect: there the list goes
    // without its fade rather than vanishing, and the effects' module never loads.
    DrawnEffect {
        shown: fade.target !== null
        file: "ScrollEdgeMask.qml"
        onLoaded: {
            item.maskSource = mask
            fade.target.layer.enabled = true
            fade.target.layer.effect = item.effect
        }
    }
}

import QtQuick
import Quarnel

// A list's rows gliding to their new places on a spring (`move: SpringMove { spring: Theme.orderSpring }`);
// the first layout stands still while `enabled` is false. The row is marked as gliding while it
// runs: a view drops at once a row taken out in the middle of a transition of its own, so such a
// row is held and faded by the row itself.
Transition {
    id: move
    property var spring: Theme.orderSpring
    SequentialAnimation {
        PropertyAction { property: "gliding"; value: true }
        SpringAnimation {
            properties: "y"
            spring: move.spring.spring
            damping: move.spring.damping
            epsilon: Theme.springPixelEpsilon
        }
        PropertyAction { property: "gliding"; value: false }
    }
}

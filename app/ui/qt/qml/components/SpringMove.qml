import QtQuick
import Quarnel

// A list's rows moving to their new places with a spring (`move: SpringMove { spring: Theme.orderSpring }`);
// the first layout stands still while `enabled` is false.
Transition {
    id: move
    property var spring: Theme.orderSpring
    SpringAnimation {
        properties: "x,y"
        spring: move.spring.spring
        damping: move.spring.damping
        epsilon: Theme.springPixelEpsilon
    }
}

import QtQuick
import Quarnel

// How a view comes and goes: `progress` runs from 0 (gone) to 1 (shown) when `shown` turns on
// and back when it turns off, with an ease of its own length each way or with a spring, and
// `present` stays true until a leaving view has finished leaving. A view binds `visible` to
// `present` and its looks to the progress: `opacity: motion.progress` for a fade,
// `scale: motion.scale` for a scale from `fromScale`, `transform: Translate { x: motion.offset }`
// for a slide over `distance` (negative from the leading edge, as a side column). The first
// layout stands still unless `entersAnimated` (a column just opened slides in).
QtObject {
    id: presence
    property bool shown: false
    property int enterMs: Theme.quickMs
    property int leaveMs: Theme.quickMs
    property int enterEasing: Easing.InOutQuad
    property int leaveEasing: Easing.InOutQuad
    // A Theme spring (`Theme.layerSpring`) drives both ways in place of the eases.
    property var spring: null
    property real fromScale: 1
    property real distance: 0
    property bool entersAnimated: false
    // The length of that first entrance.
    property int openMs: enterMs
    property bool animated: ShellConstants.animations

    property real progress: 0
    readonly property bool present: shown || progress > 0
    readonly property bool moving: ease.running || springy.running
    readonly property real scale: fromScale + (1 - fromScale) * progress
    readonly property real offset: distance * (1 - progress)

    readonly property NumberAnimation ease: NumberAnimation {
        target: presence; property: "progress"
    }
    readonly property SpringAnimation springy: SpringAnimation {
        target: presence; property: "progress"; epsilon: Theme.springUnitEpsilon
    }

    property bool opening: false
    function run() {
        ease.stop()
        springy.stop()
        const to = shown ? 1 : 0
        if (!animated) { progress = to; return }
        if (spring) {
            springy.spring = spring.spring
            springy.damping = spring.damping
            springy.to = to
            springy.start()
            return
        }
        ease.from = progress
        ease.to = to
        ease.duration = opening ? openMs : shown ? enterMs : leaveMs
        ease.easing.type = shown ? enterEasing : leaveEasing
        ease.start()
    }
    onShownChanged: run()
    Component.onCompleted: {
        if (shown && entersAnimated) { opening = true; run(); opening = false }
        else progress = shown ? 1 : 0
    }
}

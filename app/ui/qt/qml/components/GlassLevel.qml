import QtQuick
import Quarnel

// Makes `modal` (an item drawn over the window's content: a modal, a progress overlay, a dialog
// layer, a floating panel) a level of its window's glass backdrop while it is shown, so that a
// glass shape drawn above it (a modal opened over it) shows it blurred, not what lies beneath
// it alone. The level is given back as the item hides or goes. A level costs nothing until a
// shape above it shows it (GlassBackdrop).
QtObject {
    id: enrolment
    property Item modal: null
    // Whether the item is shown as far as its owner knows (a modal still leaving is); it is a
    // level only while it is also visible.
    property bool shown: true
    readonly property var shownIn: modal !== null ? modal.Window.window : null
    readonly property var windowBackdrop: shownIn !== null && shownIn.glassBackdrop !== undefined ? shownIn.glassBackdrop : null
    readonly property bool layered: shown && modal !== null && modal.visible && windowBackdrop !== null
                                    && ShellConstants.shaderEffectsDrawn
    property var level: null
    function relayer() {
        const wanted = layered ? windowBackdrop : null
        if (level !== null && level.base !== wanted) {
            const gone = level
            level = null
            try { gone.base.removeLevel(gone) } catch (torn) {}
        }
        if (wanted !== null && level === null) level = wanted.addLevel(modal)
    }
    onLayeredChanged: relayer()
    onWindowBackdropChanged: relayer()
    Component.onCompleted: relayer()
    // A window's teardown may take the backdrop first.
    Component.onDestruction: if (level !== null) { try { level.base.removeLevel(level) } catch (torn) {} }
}

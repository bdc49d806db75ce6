import QtQuick

// Whether glass is on where `at` lies: the nearest ancestor of `at` with a `glassSwitch` (the
// editor's row) gives it, else it is on. The one lookup every glass shape's `glassEnabled`
// defaults to, so a shape moved under a switch follows it.
QtObject {
    property Item at: null
    readonly property bool on: {
        for (let above = at ? at.parent : null; above; above = above.parent)
            if (above.glassSwitch !== undefined) return above.glassSwitch
        return true
    }
}

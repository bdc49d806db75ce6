import QtQuick
import QtTest
import Quarnel

// The window a step is dragged out of: the editor of the example project at the screen's left.
// It prints where the WAIT tile is on the screen and waits for the editor's own drag to end as
// the pointer leaves the window, handing the step to the platform's drag (whose own loop runs
// until the drop, so the end shows once the other window has it), then stays until the check
// says the other window has read it.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "DragSource"
        when: windowShown

        function named(item, name) {
            if (!item) return null
            if (item.objectName === name && item.visible) return item
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) { var found = named(kids[i], name); if (found) return found }
            if (item.contentItem && item.contentItem !== item) return named(item.contentItem, name)
            return null
        }

        function test_aTileLeavesTheWindowInThePlatformsDrag() {
            root.Window.window.x = 0
            root.Window.window.y = 0
            tryVerify(function() { return root.mapToGlobal(0, 0).x === 0 }, 5000)
            var tile = named(screen, "tile_WAIT")
            verify(tile !== null)
            // The toolbox slides in from the leading edge: once it is in its place.
            var last = -1e9
            tryVerify(function() {
                var x = tile.mapToGlobal(0, 0).x, settled = x >= 0 && x === last
                last = x
                return settled
            }, 10000, "the toolbox in its place")
            var at = tile.mapToGlobal(20, 15)
            console.log("QUARNEL_DRAG_FROM " + Math.round(at.x) + " " + Math.round(at.y))
            tryVerify(function() { return WindowModels.editorScreen.drag.lastEnd === "cancel" }, 60000,
                      "the editor's drag ended at the window's edge")
            // The drop lands in the other window, not here.
            compare(editorFixture.savedStepTitles("Checkout").length, 0)
            console.log("QUARNEL_DRAG_LEFT")
            // The other window reads the step from here once it has the drop: up until the check
            // says it has it (a file "done" beside this one).
            tryVerify(function() {
                var request = new XMLHttpRequest()
                request.open("GET", Qt.resolvedUrl("done"), false)
                try { request.send() } catch (e) { return false }
                return request.responseText.indexOf("done") === 0
            }, 60000, "the other window has the step")
        }
    }
}

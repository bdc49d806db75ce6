import QtQuick
import QtTest
import Quarnel

// How the editor's views come and go, caught while they move: the suite dialog grows from the
// entry scale as its layer fades in, and the layer fades out over the quick ease-out, a referenced test's
// column slides in from the leading edge while fading in and leaves the same way, and the
// Theme's motion reads as the window's looks declare it.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }
    EditorOverlays { id: layers; overlays: WindowModels.editorOverlays }

    TestCase {
        name: "Motion"
        when: windowShown

        // Hidden items too: a view that has left is still there, only not shown.
        function find(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) {
                var found = find(kids[i], name)
                if (found) return found
            }
            return null
        }
        // Every value `read` gives each time `item` changes `property`, until `done`.
        function record(item, property, read) {
            var seen = []
            var handler = function() { seen.push(read()) }
            item[property + "Changed"].connect(handler)
            return { seen: seen, stop: function() { item[property + "Changed"].disconnect(handler) } }
        }

        function cleanup() {
            WindowModels.editorOverlays.suiteSheets.close()
            WindowModels.editorScreen.closeReferencedTest()
            tryVerify(function() { var l = find(layers, "suiteSheets"); return l === null || !l.visible })
            tryVerify(function() { return !find(screen, "referencedColumn").visible })
        }

        function test_theMotionLooks() {
            compare(Theme.entryScale, 0.9)
            compare(Theme.quickMs, 200)
            compare(Theme.scaffoldMs, 220)
            compare(Theme.shortMs, 250)
            compare(Theme.layoutMs, 300)
            compare(Theme.tileSpring.response, 0.55)
            compare(Theme.tileSpring.dampingFraction, 0.85)
            compare(Theme.orderSpring.response, 0.26)
            // Qt's constants, mapped once from the response and damping.
            verify(Theme.tileSpring.spring > 0 && Theme.tileSpring.spring < Theme.orderSpring.spring)
            verify(Theme.tileSpring.damping > 0 && Theme.tileSpring.damping < 1)
        }

        function test_theSuiteDialogGrowsInWithAFadeAndFadesOutOverTheQuickEaseOut() {
            WindowModels.editorOverlays.suiteSheets.showCreate()
            tryVerify(function() { return find(layers, "suiteSheets") !== null })
            var layer = find(layers, "suiteSheets")
            var dialog = find(layer, "suiteDialog")
            compare(layer.motion.fromScale, Theme.entryScale)
            compare(layer.motion.enterMs, Theme.quickMs)
            compare(layer.motion.leaveMs, Theme.quickMs)
            compare(layer.motion.leaveEasing, Easing.OutQuad)
            var coming = record(layer, "opacity", function() { return { opacity: layer.opacity, scale: dialog.scale } })
            verify(layer.visible)
            tryCompare(layer, "opacity", 1)
            coming.stop()
            compare(dialog.scale, 1)
            // Caught on the way: partly faded in, partly grown from 0.9.
            verify(coming.seen.some(function(s) {
                return s.opacity > 0.1 && s.opacity < 0.9 && s.scale > Theme.entryScale && s.scale < 1
            }), JSON.stringify(coming.seen))
            verify(coming.seen.every(function(s) { return s.scale >= Theme.entryScale - 1e-6 }))

            WindowModels.editorOverlays.suiteSheets.close()
            // The layer stays while its backdrop fades out; the dialog, whose form the model has
            // cleared, is gone at once.
            verify(layer.visible)
            verify(!dialog.visible)
            var going = record(layer, "opacity", function() { return layer.opacity })
            tryCompare(layer, "visible", false)
            going.stop()
            compare(layer.opacity, 0)
            verify(going.seen.some(function(o) { return o > 0.1 && o < 0.9 }), JSON.stringify(going.seen))
        }

        function test_aReferencedColumnSlidesInFromTheLeadingEdgeAndLeavesTheSameWay() {
            var column = find(screen, "referencedColumn")
            verify(!column.visible)
            compare(column.motion.enterMs, Theme.shortMs)
            var coming = record(column.motion, "progress", function() {
                return { offset: column.motion.offset, opacity: column.opacity, visible: column.visible }
            })
            WindowModels.editorScreen.openReferencedTest(editorFixture.testId("Log in"))
            verify(column.visible)
            tryCompare(column.motion, "progress", 1)
            coming.stop()
            compare(column.opacity, 1)
            compare(column.motion.offset, 0)
            // On its way it stands to the leading side of its place, partly faded in, and it
            // starts from beyond the row's leading edge.
            verify(coming.seen.some(function(s) {
                return s.visible && s.offset < -10 && s.opacity > 0.1 && s.opacity < 0.9
            }), JSON.stringify(coming.seen))
            verify(column.x + coming.seen[0].offset <= 0)

            WindowModels.editorScreen.closeReferencedTest()
            verify(column.visible)
            var going = record(column.motion, "progress", function() { return { offset: column.motion.offset, opacity: column.opacity } })
            tryCompare(column, "visible", false)
            going.stop()
            verify(going.seen.some(function(s) { return s.offset < -10 && s.opacity > 0.1 && s.opacity < 0.9 }), JSON.stringify(going.seen))
        }
    }
}

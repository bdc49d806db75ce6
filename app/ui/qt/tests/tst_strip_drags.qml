import QtQuick
import QtTest
import Quarnel

// Drags over a strip of far more columns than it keeps built: a column built while a step is
// held is a drop target at once, a column gone from the strip catches nothing where it stood,
// and a column's list keeps its scroll when the strip builds it again. Each drop is checked in
// the tests' files.
Item {
    id: root
    // Wide enough that a strip with its buffer filled (three columns either side) still keeps
    // its first column while the first column it had not built comes 20 points into view.
    width: 1360; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "StripDrags"
        when: windowShown

        readonly property var drag: WindowModels.editorScreen.drag
        property point pointer

        function all(item, name, into) {
            if (!item) return into
            if (item.objectName === name && item.visible) into.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) all(kids[i], name, into)
            if (item.contentItem && item.contentItem !== item) all(item.contentItem, name, into)
            return into
        }
        function named(item, name) { var found = all(item, name, []); return found.length > 0 ? found[0] : null }
        function strip() { return named(screen, "testColumns") }
        function column(test) { return named(screen, "column_" + test) }
        // The columns the strip has built now, by test name.
        function built() {
            var names = []
            var kids = strip().contentItem.children
            for (var i = 0; i < kids.length; ++i)
                if (kids[i].objectName.indexOf("column_") === 0) names.push(kids[i].name)
            return names
        }
        // A press 20 by 15 into `item`, held, then moves in steps to `to` (in the window).
        function press(item) {
            pointer = item.mapToItem(root, 20, 15)
            mousePress(root, pointer.x, pointer.y, Qt.LeftButton)
        }
        function moveTo(to) {
            var from = pointer
            for (var i = 1; i <= 24; ++i)
                mouseMove(root, from.x + (to.x - from.x) * i / 24, from.y + (to.y - from.y) * i / 24, -1, Qt.LeftButton)
            pointer = to
        }
        function release() { mouseRelease(root, pointer.x, pointer.y, Qt.LeftButton) }
        // The pointer stirred by a point at a time, as a hand holding a drag does, until the
        // drag targets `testId`: the session hit-tests on moves, and a strip that changed under
        // a still pointer is laid out and reported a moment later.
        function stirUntilTarget(testId) {
            var step = 0
            tryVerify(function() {
                step = 1 - step
                mouseMove(root, pointer.x, pointer.y + step, -1, Qt.LeftButton)
                return drag.activeTargetStackId === testId
            }, 5000, "the drag targets " + testId)
        }
        // Below a column's last row: a drop there joins the end of its test.
        function endOf(test) { var c = column(test); return c.mapToItem(root, 150, c.height - 60) }

        function init() {
            screen.forceActiveFocus()
            WindowModels.editorScreen.filterBar.searchText = ""
            strip().positionViewAtBeginning()
        }

        function test_aStepDropsOntoAColumnBuiltWhileItIsHeld() {
            var names = editorFixture.testNames()
            compare(names.length, 26)
            // Only a few screens' worth of the 26 columns stand built.
            verify(built().length < 12, built())
            // Held from the last column wholly in view, while the strip brings in the first it
            // had not built.
            var source = null
            for (var i = 0; i < names.length; ++i) {
                var c = column(names[i])
                // A column the strip has only just built may not be laid out yet (at the strip's
                // start, its list not sized): it is no place to hold a step from.
                var laidOut = c && named(c, "stepList") !== null && named(c, "stepList").height > 0
                if (laidOut && c.mapToItem(strip(), 0, 0).x + c.width <= strip().width) source = c
            }
            var target = names.filter(function(name) { return built().indexOf(name) < 0 })[0]
            verify(source !== null)
            verify(target !== undefined)
            press(named(source, "card"))
            moveTo(Qt.point(pointer.x + 30, pointer.y + 40))
            verify(drag.isDragging)
            // As the wheel moves it: the target's first 20 points into view, so little that no
            // column leaves the strip (none reports again for another's sake).
            var pitch = source.width + strip().spacing
            strip().contentX = names.indexOf(target) * pitch + 20 - strip().width
            tryVerify(function() { return column(target) !== null })
            verify(built().indexOf(names[0]) >= 0, "the first column still built")
            // The gesture's own row still stands, or nothing would hear the release.
            compare(column(source.name), source)
            moveTo(column(target).mapToItem(root, 10, column(target).height - 60))
            stirUntilTarget(editorFixture.testId(target))
            release()
            verify(!drag.isDragging)
            var saved = editorFixture.savedStepTitles(target)
            compare(saved.length, 17)
            compare(saved[16], "TAP")
            compare(editorFixture.savedStepTitles(source.name).length, 0)
        }

        function test_aColumnGoneFromTheStripCatchesNothingWhereItStood() {
            // A tile held over "Checkout", which the search then takes out of the strip: the
            // column after it moves into its place, and the drop goes there.
            press(named(screen, "tile_WAIT"))
            moveTo(endOf("Checkout"))
            tryCompare(drag, "activeTargetStackId", editorFixture.testId("Checkout"))
            WindowModels.editorScreen.filterBar.searchText = "Bench"
            tryVerify(function() { return column("Checkout") === null })
            var standing = built().filter(function(name) {
                var c = column(name), at = c.mapToItem(root, 0, 0)
                return pointer.x >= at.x && pointer.x < at.x + c.width
            })
            compare(standing.length, 1)
            stirUntilTarget(editorFixture.testId(standing[0]))
            release()
            compare(editorFixture.savedStepTitles(standing[0]).indexOf("WAIT") >= 0, true)
            compare(editorFixture.savedStepTitles("Checkout").length, 0)
        }

        function test_aColumnBuiltAgainKeepsItsListsScroll() {
            var list = named(column("Bench 0"), "stepList")
            verify(list.contentHeight > list.height + 100)
            list.contentY = 100
            strip().positionViewAtEnd()
            tryVerify(function() { return column("Bench 0") === null })
            strip().positionViewAtBeginning()
            tryVerify(function() { return column("Bench 0") !== null })
            list = named(column("Bench 0"), "stepList")
            compare(list.contentY, 100)
            list.contentY = 0
        }
    }
}

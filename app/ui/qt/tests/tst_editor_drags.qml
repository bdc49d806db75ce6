import QtQuick
import QtTest
import Quarnel

// Drags with real pointer events over the editor screen of the example project and a third,
// long test: the list scrolling while a tile is held near its bottom edge, and stopping when
// the tile leaves the zone; cancelled, the drag writes nothing.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "EditorDrags"
        when: windowShown

        function all(item, name, into) {
            if (!item) return into
            if (item.objectName === name && item.visible) into.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) all(kids[i], name, into)
            if (item.contentItem && item.contentItem !== item) all(item.contentItem, name, into)
            return into
        }
        function named(item, name) { var found = all(item, name, []); return found.length > 0 ? found[0] : null }
        // A press 20 by 15 into `item`, then moves in steps to `to` (in the window), and a
        // release there unless `hold`.
        function drag(item, to, hold) {
            var a = item.mapToItem(root, 20, 15)
            mousePress(root, a.x, a.y, Qt.LeftButton)
            for (var i = 1; i <= 24; ++i)
                mouseMove(root, a.x + (to.x - a.x) * i / 24, a.y + (to.y - a.y) * i / 24, -1, Qt.LeftButton)
            if (!hold) mouseRelease(root, to.x, to.y, Qt.LeftButton)
        }
        function cardOf(column, title, nth) { return named(all(column, "step_" + title, [])[nth || 0], "card") }

        function init() { screen.forceActiveFocus() }

        function test_aTileHeldNearAColumnsBottomEdgeScrollsIt() {
            var bench = named(screen, "column_Bench 0")
            var list = named(bench, "stepList")
            verify(list.contentHeight > list.height)
            compare(list.contentY, 0)
            var tile = named(screen, "tile_WAIT")
            drag(tile, list.mapToItem(root, 150, list.height - 12), true)
            verify(editorScreen.isDragging)
            tryCompare(editorScreen, "autoScrollStackId", editorFixture.testId("Bench 0"))
            tryVerify(function() { return list.contentY > 100 }, 3000)
            // Moving up out of the zone stops it.
            var middle = list.mapToItem(root, 150, list.height / 2)
            for (var i = 1; i <= 6; ++i) mouseMove(root, middle.x, middle.y - i, -1, Qt.LeftButton)
            tryCompare(editorScreen, "autoScrollSpeed", 0)
            keyClick(Qt.Key_Escape)
            verify(!editorScreen.isDragging)
            mouseRelease(root, middle.x, middle.y - 6, Qt.LeftButton)
            compare(editorFixture.savedStepTitles("Bench 0").length, 0)
        }
    }
}

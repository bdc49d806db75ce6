import QtQuick
import QtTest
import Quarnel

// A step dropped at the end of a test longer than its column: the column ends in its bottom
// rule and shows it at the list's lower edge once the drop is in.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "DropScroll"
        when: windowShown

        function all(item, name, into) {
            if (!item) return into
            if (item.objectName === name && item.visible && into.indexOf(item) < 0) into.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) all(kids[i], name, into)
            if (item.contentItem && item.contentItem !== item) all(item.contentItem, name, into)
            return into
        }
        function named(item, name) { var found = all(item, name, []); return found.length > 0 ? found[0] : null }

        // A step moved within its own test leaves the test as long as it was: the list stays
        // where the step was let go, with no glide to the moved step.
        function test_a_reordered_step_does_not_scroll_its_list() {
            var bench = named(screen, "column_Bench 0")
            var list = named(bench, "stepList")
            list.contentY = Math.round((list.contentHeight - list.height) / 2)
            var y0 = list.contentY
            var rows = all(bench, "step_TAP", [])
            var moved = null
            for (var i = 0; i < rows.length; ++i) {
                var top = rows[i].mapToItem(list, 0, 0).y
                if (top > list.height * 0.25 && top < list.height * 0.4 && (!moved || rows[i].rowIndex < moved.rowIndex)) moved = rows[i]
            }
            verify(moved !== null, "a row in the upper middle of the viewport")
            var id = moved.stepId, from = moved.rowIndex
            var below = null
            for (var j = 0; j < rows.length; ++j) if (rows[j].rowIndex === from + 2) below = rows[j]
            var card = named(moved, "card")
            var a = card.mapToItem(root, 20, 15)
            var to = named(below, "card").mapToItem(root, 20, 15)
            mousePress(root, a.x, a.y, Qt.LeftButton)
            for (var s = 1; s <= 24; ++s) mouseMove(root, a.x, a.y + (to.y - a.y) * s / 24, -1, Qt.LeftButton)
            tryCompare(WindowModels.editorScreen.drag, "activeTargetStackId", editorFixture.testId("Bench 0"))
            mouseRelease(root, a.x, to.y, Qt.LeftButton)
            compare(WindowModels.editorScreen.drag.lastEnd, "commit")
            tryVerify(function() {
                var now = all(bench, "step_TAP", [])
                for (var k = 0; k < now.length; ++k) if (now[k].stepId === id) return now[k].rowIndex !== from
                return false
            }, 3000, "the step moved")
            // Once the drag's end has settled (the ghost made by the drag has faded out).
            tryVerify(function() { var ghost = named(screen, "dragGhost"); return ghost === null || !ghost.visible }, 3000)
            compare(list.contentY, y0)
        }

        function test_a_step_dropped_last_brings_the_bottom_rule_into_view() {
            var bench = named(screen, "column_Bench 0")
            var list = named(bench, "stepList")
            var rule = named(bench, "bottomRule")
            verify(rule !== null, "the rule after the last step")
            verify(list.contentHeight > list.height)
            // Longer than its viewport, which meets the panel's top corners: the rows are cut to
            // the corners' curve where that can be drawn.
            compare(list.layer.enabled, ShellConstants.shaderEffectsDrawn)
            // The list carries its scroll indicator.
            var indicator = named(bench, "stepListScrollBar")
            verify(indicator !== null && indicator.flickable === list, "the list's scroll indicator")
            // Held near the lower edge until the list has scrolled to its end, then let go over
            // the lower half of the last row.
            var tile = named(screen, "tile_WAIT")
            var a = tile.mapToItem(root, 20, 15)
            var hold = list.mapToItem(root, 150, list.height - 12)
            mousePress(root, a.x, a.y, Qt.LeftButton)
            for (var i = 1; i <= 24; ++i)
                mouseMove(root, a.x + (hold.x - a.x) * i / 24, a.y + (hold.y - a.y) * i / 24, -1, Qt.LeftButton)
            tryVerify(function() { return list.contentY >= list.contentHeight - list.height - 1 }, 10000, "scrolled to the end")
            var rows = all(bench, "step_TAP", [])
            var last = rows[0]
            for (var r = 1; r < rows.length; ++r) if (rows[r].rowIndex > last.rowIndex) last = rows[r]
            var drop = last.mapToItem(root, 150, last.height * 0.8)
            for (var s = 1; s <= 6; ++s) mouseMove(root, hold.x, hold.y + (drop.y - hold.y) * s / 6, -1, Qt.LeftButton)
            mouseRelease(root, hold.x, drop.y, Qt.LeftButton)
            tryVerify(function() { return !WindowModels.editorScreen.drag.isDragging })
            var saved = editorFixture.savedStepTitles("Bench 0")
            compare(saved[saved.length - 1], "WAIT", "the tile became the last step")
            tryVerify(function() {
                var bottom = rule.mapToItem(list, 0, rule.height).y
                return !list.moving && bottom <= list.height && bottom > list.height - 40
            }, 3000, "the rule shows at the list's lower edge")
        }
    }
}

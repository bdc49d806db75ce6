import QtQuick
import QtTest
import Quarnel

// Drags with real pointer events over the editor screen of the example project and a third,
// long test: a step copied from one test into another, a step nested under its previous one
// and then moved among its siblings, and the list scrolling while a tile is held near its
// bottom edge. Each case checks the tests' files, not only the rows.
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

        // The rows of a column that stand for a drop's gap.
        function gapsIn(item, into) {
            if (!item) return into
            if (item.isPlaceholder === true && item.visible) into.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) gapsIn(kids[i], into)
            if (item.contentItem && item.contentItem !== item) gapsIn(item.contentItem, into)
            return into
        }

        function test_aStepDraggedIntoAnotherTestIsCopiedThere() {
            var login = named(screen, "column_Log in")
            var checkout = named(screen, "column_Checkout")
            var input = cardOf(login, "INPUT")
            verify(input !== null)
            compare(gapsIn(checkout, []).length, 0)
            // Below Checkout's last row: the step joins the end of that test.
            var end = checkout.mapToItem(root, 150, checkout.height - 120)
            drag(input, end, true)
            verify(WindowModels.editorScreen.drag.isDragging)
            tryCompare(WindowModels.editorScreen.drag, "activeTargetStackId", editorFixture.testId("Checkout"))
            verify(cardOf(login, "INPUT") !== null)
            mouseRelease(root, end.x, end.y, Qt.LeftButton)
            verify(!WindowModels.editorScreen.drag.isDragging)
            compare(gapsIn(checkout, []).length, 0)
            var saved = editorFixture.savedStepTitles("Checkout")
            compare(saved[saved.length - 1], "INPUT")
            // A copy with its own identity: the source test is neither changed nor written.
            verify(cardOf(login, "INPUT") !== null)
            compare(editorFixture.savedStepTitles("Log in").length, 0)
        }

        // A drag's end settles on its own spring: the ghost fades out where it was let go (it
        // keeps its card meanwhile), slower after a committed drop (response 0.38) than after a
        // cancel (0.22); the dragged step's own row, hidden as its gap, fades back in.
        function test_theDragsEndSettlesOnItsSpring() {
            var login = named(screen, "column_Log in")
            var ghost = named(screen, "dragGhost")
            function settle(end) {
                var input = cardOf(login, "INPUT")
                var to = input.mapToItem(root, 20, 15 + 60)
                drag(input, to, true)
                verify(WindowModels.editorScreen.drag.isDragging)
                var at = Qt.point(ghost.x, ghost.y), title = named(ghost, "ghostTitle").text
                var began = Date.now()
                end(to)
                verify(!WindowModels.editorScreen.drag.isDragging)
                verify(ghost.visible && ghost.opacity > 0.5, "the ghost is still there as the drag ends: " + ghost.opacity)
                compare(Qt.point(ghost.x, ghost.y), at)
                compare(named(ghost, "ghostTitle").text, title)
                var opacities = []
                tryVerify(function() { opacities.push(ghost.opacity); return !ghost.visible }, 3000, "the ghost fades out")
                verify(opacities.some(function(o) { return o > 0.05 && o < 0.85 }), "it fades: " + opacities)
                return Date.now() - began
            }
            var committed = settle(function(to) { mouseRelease(root, to.x, to.y, Qt.LeftButton) })
            compare(WindowModels.editorScreen.drag.lastEnd, "commit")
            var cancelled = settle(function(to) { keyClick(Qt.Key_Escape); mouseRelease(root, to.x, to.y, Qt.LeftButton) })
            compare(WindowModels.editorScreen.drag.lastEnd, "cancel")
            verify(cancelled < committed, "the cancel's spring is the quicker: " + cancelled + " ms against " + committed + " ms")
            tryCompare(named(login, "step_INPUT"), "opacity", 1)
        }

        // Where a dragged tile or step would land, the column shows an empty, clear gap, no
        // card: as tall as what is dragged, 48 points at least.
        function test_theDropsGapIsEmptyAndAsTallAsTheDraggedTileAtLeast48() {
            var login = named(screen, "column_Log in")
            var checkout = named(screen, "column_Checkout")
            var saved = editorFixture.savedStepTitles("Checkout")
            // Found when each drag begins: a drag that passed over a list has its rows built afresh.
            var cases = [
                { tag: "a toolbox tile", find: function() { return named(screen, "tile_WAIT") } },
                { tag: "a step of another test", find: function() { return cardOf(login, "INPUT") } },
            ]
            for (var i = 0; i < cases.length; ++i) {
                var c = cases[i]
                c.source = c.find()
                verify(c.source !== null, c.tag)
                var over = checkout.mapToItem(root, 150, checkout.height - 120)
                drag(c.source, over, true)
                // The list's rows are reached both as children and through the list's content.
                var gaps = function() { return gapsIn(checkout, []).filter(function(g, at, all) { return all.indexOf(g) === at }) }
                tryVerify(function() { return gaps().length === 1 }, 3000, c.tag + ": the gap")
                var gap = gaps()[0]
                var empty = named(gap, "placeholderGap")
                verify(empty !== null, c.tag)
                compare(named(gap, "card"), null, c.tag + ": no card in the gap")
                compare(empty.children.length, 0, c.tag + ": nothing drawn in it")
                compare(empty.width, gap.width - (gap.isChild ? EditorLooks.editor.childIndent : 0), c.tag)
                compare(empty.height, Math.max(48, c.source.height), c.tag)
                compare(gap.height, empty.height, c.tag + ": the row is the gap alone")
                keyClick(Qt.Key_Escape)
                mouseRelease(root, over.x, over.y, Qt.LeftButton)
                tryVerify(function() { return !WindowModels.editorScreen.drag.isDragging && gapsIn(checkout, []).length === 0 }, 3000)
            }
            // Cancelled drags leave the test as it was.
            compare(editorFixture.savedStepTitles("Checkout"), saved)
        }

        // A drag from elsewhere that passed over a list and left nothing in it has the list's
        // rows built afresh when it ends; a list that took the step, and one the drag never
        // reached, keep theirs.
        function test_aListADragOnlyPassedOverIsBuiltAfresh() {
            var checkout = named(screen, "column_Checkout")
            var bench = named(screen, "column_Bench 0")  // to the right, where the drag never goes
            var rowsOf = function(column) { return named(column, "stepRows") }
            var firstRow = function(column) { return rowsOf(column).itemAtIndex(0) }
            var checkoutRow = firstRow(checkout)
            var benchRow = firstRow(bench)
            verify(checkoutRow !== null && benchRow !== null)
            var over = checkout.mapToItem(root, 150, checkout.height - 120)
            drag(named(screen, "tile_WAIT"), over, true)
            tryCompare(WindowModels.editorScreen.drag, "activeTargetStackId", editorFixture.testId("Checkout"))
            keyClick(Qt.Key_Escape)
            mouseRelease(root, over.x, over.y, Qt.LeftButton)
            verify(!WindowModels.editorScreen.drag.isDragging)
            tryVerify(function() { return firstRow(checkout) !== null && firstRow(checkout) !== checkoutRow }, 3000,
                      "the list the drag passed over is built afresh")
            verify(rowsOf(checkout).hasInitiallyAppeared)
            verify(firstRow(bench) === benchRow, "a list the drag never reached keeps its rows")

            checkoutRow = firstRow(checkout)
            var count = rowsOf(checkout).count
            drag(named(screen, "tile_WAIT"), over, true)
            tryCompare(WindowModels.editorScreen.drag, "activeTargetStackId", editorFixture.testId("Checkout"))
            mouseRelease(root, over.x, over.y, Qt.LeftButton)
            tryVerify(function() { var saved = editorFixture.savedStepTitles("Checkout"); return saved[saved.length - 1] === "WAIT" })
            tryCompare(rowsOf(checkout), "count", count + 1)
            verify(firstRow(checkout) === checkoutRow, "the list that took the step keeps its rows")
        }

        function test_aNestedStepMovesAmongItsSiblings() {
            var checkout = named(screen, "column_Checkout")
            // "Execute on previous true" puts the check under "Pay now", after its retry.
            var assertCard = cardOf(checkout, "VISUAL ASSERT")
            mouseClick(assertCard, assertCard.width / 2, assertCard.height / 2, Qt.RightButton)
            var menu = all(checkout, "step_VISUAL ASSERT", [])[0].menu
            tryCompare(menu, "opened", true)
            menu.itemAt(0).triggered()
            tryVerify(function() {
                var saved = editorFixture.savedStepTitles("Checkout")
                return saved.indexOf("  VISUAL ASSERT") > saved.indexOf("  TAP") && saved.indexOf("  TAP") > 0
            })
            // Now drag it up over the retry: the two children change places.
            var retry = cardOf(checkout, "TAP", 1)
            assertCard = cardOf(checkout, "VISUAL ASSERT")
            compare(assertCard.mapToItem(root, 0, 0).x, retry.mapToItem(root, 0, 0).x)
            var onRetry = retry.mapToItem(root, 20, 15)
            drag(assertCard, onRetry, true)
            verify(WindowModels.editorScreen.drag.isDragging)
            tryVerify(function() { return cardOf(checkout, "VISUAL ASSERT").mapToItem(root, 0, 0).y
                                          < cardOf(checkout, "TAP", 1).mapToItem(root, 0, 0).y })
            mouseRelease(root, onRetry.x, onRetry.y, Qt.LeftButton)
            var saved = editorFixture.savedStepTitles("Checkout")
            var parent = saved.indexOf("TAP")
            compare(saved[parent + 1], "  VISUAL ASSERT")
            compare(saved[parent + 2], "  TAP")
        }

        // A test's stack is its panel below the header: a tile let go over another test's
        // header is over no test, and nothing is added there.
        function test_aTileLetGoOverATestsHeaderLandsNowhere() {
            var checkout = named(screen, "column_Checkout")
            var header = named(checkout, "header")
            var before = editorFixture.savedStepTitles("Checkout")
            var over = header.mapToItem(root, 150, header.height / 2)
            drag(named(screen, "tile_WAIT"), over, true)
            // The session hit-tests every few moves: a few more over the header.
            for (var i = 1; i <= 8; ++i) mouseMove(root, over.x + i, over.y, -1, Qt.LeftButton)
            verify(WindowModels.editorScreen.drag.isDragging)
            var target = WindowModels.editorScreen.drag.activeTargetStackId
            mouseRelease(root, over.x + 8, over.y, Qt.LeftButton)
            compare(target, "", "over no test")
            verify(!WindowModels.editorScreen.drag.isDragging)
            compare(editorFixture.savedStepTitles("Checkout"), before)
            // Just below the header the panel is the test's.
            var panel = named(checkout, "stepPanel")
            var inPanel = panel.mapToItem(root, 150, 30)
            drag(named(screen, "tile_WAIT"), inPanel, true)
            tryCompare(WindowModels.editorScreen.drag, "activeTargetStackId", editorFixture.testId("Checkout"))
            keyClick(Qt.Key_Escape)
            mouseRelease(root, inPanel.x, inPanel.y, Qt.LeftButton)
        }

        function test_aTileHeldNearAColumnsBottomEdgeScrollsIt() {
            var bench = named(screen, "column_Bench 0")
            var list = named(bench, "stepList")
            verify(list.contentHeight > list.height)
            compare(list.contentY, 0)
            var tile = named(screen, "tile_WAIT")
            drag(tile, list.mapToItem(root, 150, list.height - 12), true)
            verify(WindowModels.editorScreen.drag.isDragging)
            tryCompare(WindowModels.editorScreen.drag, "autoScrollStackId", editorFixture.testId("Bench 0"))
            tryVerify(function() { return list.contentY > 100 }, 3000)
            // Moving up out of the zone stops it.
            var middle = list.mapToItem(root, 150, list.height / 2)
            for (var i = 1; i <= 6; ++i) mouseMove(root, middle.x, middle.y - i, -1, Qt.LeftButton)
            tryCompare(WindowModels.editorScreen.drag, "autoScrollSpeed", 0)
            keyClick(Qt.Key_Escape)
            verify(!WindowModels.editorScreen.drag.isDragging)
            mouseRelease(root, middle.x, middle.y - 6, Qt.LeftButton)
            compare(editorFixture.savedStepTitles("Bench 0").length, 0)
        }
    }
}

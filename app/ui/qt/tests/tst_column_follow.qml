import QtQuick
import QtTest
import Quarnel

// A column follows what happens in its test: back to its top when the test's run starts and
// when it ends, and down to the newest step an authoring session writes (its last reasoning
// step, the step before a closing terminate-app step); an authored test without steps shows no
// drop invitation under the session's overlay; while a test runs the toolbar keeps only its
// add button. Over the example project with "Bench 0", a test longer than its column; the tests
// run in order.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "ColumnFollow"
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
        function column(name) { return named(screen, "column_" + name) }
        function toEnd(list) { list.contentY = list.contentHeight - list.height; verify(list.contentY > 100) }
        // The row of the step with that id, and whether its lower edge stands at the list's.
        function rowOf(bench, stepId) {
            var rows = all(bench, "step_TAP", []).concat(all(bench, "step_BUILT IN", []), all(bench, "step_REASONING", []))
            for (var i = 0; i < rows.length; ++i) if (rows[i].stepId === stepId) return rows[i]
            return null
        }
        function atLowerEdge(list, row) {
            var bottom = row.mapToItem(list, 0, row.height).y
            return bottom <= list.height && bottom > list.height - 40
        }

        // The strip keeps its columns while its tests stay the same: the search narrows it to
        // "Bench 0" alone, before and during the run.
        function test_a_aRunBringsItsColumnToTheTopAsItStartsAndAsItEnds() {
            WindowModels.editorScreen.filterBar.searchText = "Bench"
            tryVerify(function() { return column("Log in") === null && column("Bench 0") !== null })
            var bench = column("Bench 0")
            var list = named(bench, "stepList")
            verify(list.contentHeight > list.height)
            toEnd(list)
            editorFixture.setRun(["Bench 0"])
            tryVerify(function() { return list.contentY === 0 }, 3000, "at the top as the run starts")
            compare(column("Bench 0"), bench, "the same column")
            toEnd(list)
            editorFixture.setRun([])
            tryCompare(list, "contentY", 0, 3000, "at the top as the run ends")
            compare(column("Bench 0"), bench, "the same column")
            // Nothing else moves it.
            toEnd(list)
            var at = list.contentY
            WindowModels.editorScreen.isAddingTest = false
            wait(100)
            compare(list.contentY, at)
        }

        function test_b_anAuthoredColumnFollowsItsNewestStep() {
            var bench = column("Bench 0")
            var list = named(bench, "stepList")
            editorFixture.setAuthoringTest("Bench 0")
            wait(50)
            compare(column("Bench 0"), bench, "the same column")
            list.contentY = 0
            // A plain step: the last one comes into view.
            var tap = editorFixture.appendStep("Bench 0", "tap", "Tap Pay")
            tryVerify(function() { var row = rowOf(bench, tap); return row !== null && atLowerEdge(list, row) }, 3000,
                      "the new last step at the lower edge")
            // A closing terminate-app step: the step before it is the one shown.
            list.contentY = 0
            editorFixture.appendStep("Bench 0", "terminate")
            tryVerify(function() { return atLowerEdge(list, rowOf(bench, tap)) }, 3000, "the step before the terminate step")
            editorFixture.setAuthoringTest("")
            WindowModels.editorScreen.filterBar.searchText = ""
            tryVerify(function() { return column("Log in") !== null })
        }

        // The newest reasoning step is the one followed, whatever the session wrote after it (a
        // tap, a closing terminate-app step), until a later reasoning step takes over.
        function test_b_b_anAuthoredColumnFollowsItsNewestReasoningStep() {
            WindowModels.editorScreen.filterBar.searchText = "Bench"
            tryVerify(function() { return column("Log in") === null && column("Bench 0") !== null })
            var bench = column("Bench 0")
            var list = named(bench, "stepList")
            editorFixture.setAuthoringTest("Bench 0")
            wait(50)
            var written = {}
            var cases = [
                { kind: "reasoning", name: "first", shown: "first" },
                { kind: "tap", name: "tap", shown: "first" },
                { kind: "reasoning", name: "second", shown: "second" },
                { kind: "terminate", name: "end", shown: "second" },
            ]
            for (var i = 0; i < cases.length; ++i) {
                var c = cases[i]
                list.contentY = 0
                written[c.name] = editorFixture.appendStep("Bench 0", c.kind, "Look for " + c.name)
                tryVerify(function() { var row = rowOf(bench, written[c.shown]); return row !== null && atLowerEdge(list, row) }, 3000,
                          "after the " + c.name + " step, the " + c.shown + " step at the lower edge")
            }
            compare(column("Bench 0"), bench, "the same column")
            editorFixture.setAuthoringTest("")
            WindowModels.editorScreen.filterBar.searchText = ""
            tryVerify(function() { return column("Log in") !== null })
        }

        function test_c_anAuthoredTestWithoutStepsShowsNoDropInvitation() {
            WindowModels.editorScreen.isAddingTest = true
            verify(WindowModels.editorScreen.confirmNewTest("Blank"))
            tryVerify(function() { return column("Blank") !== null })
            verify(named(column("Blank"), "emptyDropSurface") !== null, "a plain empty test invites a drop")
            // A step held over it lights a 2-point white rim over its faint one, which fades
            // again when the drag ends. The columns after it glide aside as it comes: the drop
            // aims once they are at rest.
            var strip = named(screen, "testColumns")
            tryVerify(function() { return !strip.gliding }, 3000, "the strip at rest")
            strip.positionViewAtEnd()
            tryVerify(function() {
                var at = column("Blank").mapToItem(root, 0, 0)
                return at.x >= 0 && at.x + 300 <= root.width
            }, 3000, "the new column in sight")
            var surface = named(column("Blank"), "emptyDropSurface")
            var highlight = named(surface, "emptyDropHighlight")
            compare([highlight.opacity, highlight.border.width, surface.border.width], [0, 2, 1])
            var from = named(screen, "tile_WAIT").mapToItem(root, 20, 15)
            var to = surface.mapToItem(root, surface.width / 2, surface.height / 2)
            mousePress(root, from.x, from.y, Qt.LeftButton)
            for (var i = 1; i <= 24; ++i)
                mouseMove(root, from.x + (to.x - from.x) * i / 24, from.y + (to.y - from.y) * i / 24, -1, Qt.LeftButton)
            tryCompare(WindowModels.editorScreen.drag, "activeTargetStackId", editorFixture.testId("Blank"))
            tryCompare(highlight, "opacity", 0.65)
            compare(surface.border.width, 1, "the faint rim stays under it")
            keyClick(Qt.Key_Escape)
            mouseRelease(root, to.x, to.y, Qt.LeftButton)
            verify(!WindowModels.editorScreen.drag.isDragging)
            tryCompare(highlight, "opacity", 0)
            compare(editorFixture.savedStepTitles("Blank").length, 0)
            authoringFixture.startPanelSession()
            authoringFixture.showPanelSessionInColumn(editorFixture.testId("Blank"))
            tryVerify(function() { return named(column("Blank"), "authoringSlot") !== null }, 3000, "the session's overlay")
            compare(named(column("Blank"), "emptyDropSurface"), null)
            // Its delete button stays.
            verify(named(column("Blank"), "deleteTestButton") !== null)
            // The panel's fill takes the overlay in: it starts where the overlay does.
            var blank = column("Blank"), overlaySlot = named(blank, "authoringSlot")
            tryVerify(function() { return overlaySlot.height > 0 }, 3000, "the overlay shows")
            compare(named(blank, "stepPanel").mapToItem(blank, 0, 0).y, overlaySlot.mapToItem(blank, 0, 0).y)
            authoringFixture.showPanelSessionInColumn("")
            tryVerify(function() { return named(column("Blank"), "emptyDropSurface") !== null })
            // The invitation stands inside the surface's default padding: in a column narrower
            // than its text, the text wraps within it rather than running past the surface.
            blank = column("Blank")
            var drop = named(blank, "emptyDropSurface"), text = named(drop, "emptyDropText")
            blank.width = 200
            tryVerify(function() { return drop.width <= 200 })
            var left = text.mapToItem(drop, 0, 0).x, right = drop.width - text.mapToItem(drop, text.width, 0).x
            verify(left >= Theme.defaultPadding && right >= Theme.defaultPadding, left + " and " + right + " in from the edges")
            verify(text.lineCount > 1, "the text wraps")
            blank.width = 300
        }

        function test_d_whileATestRunsTheToolbarKeepsOnlyItsAddButton() {
            var slot = named(screen, "authoringButtonSlot")
            verify(slot.active, "the authoring button beside the toolbar")
            verify(named(screen, "authorWithAIButton") !== null)
            editorFixture.setRun(["Bench 0"])
            tryVerify(function() { return !slot.active }, 3000, "the authoring button goes while the test runs")
            compare(named(screen, "authorWithAIButton"), null)
            var toolbar = named(screen, "testsToolbar")
            verify(named(toolbar, "addTestButton") !== null)
            compare(named(toolbar, "addSuiteButton"), null)
            compare(named(toolbar, "aggregateAnalyticsButton"), null)
            editorFixture.setRun([])
            tryVerify(function() { return slot.active }, 3000, "and comes back when it ends")
        }

        // A step's description reads inline markdown only: a prompt that begins "# " or "1. "
        // shows as typed, line for line in the card's own face, with its bold still bold.
        function test_e_aDescriptionShowsBlockMarkupAsTyped() {
            var id = editorFixture.appendStep("Bench 0", "tap", "# Checkout\n1. Open the **cart**")
            var row = null
            tryVerify(function() { row = rowOf(column("Bench 0"), id); return row !== null })
            var text = named(row, "stepDescription")
            compare(text.textFormat, Text.RichText)
            verify(text.text.indexOf("# Checkout") >= 0, text.text)
            verify(text.text.indexOf("1. Open the <b>cart</b>") >= 0, text.text)
            // The prompt's two lines, the blank line and the tap's two settings: as tall as five
            // plain lines of the same face (no heading, no list, no paragraph gaps).
            var plain = createTemporaryQmlObject('import QtQuick; Text { font.family: "monospace"; text: "1\\n2\\n\\n4\\n5" }', root)
            plain.font.pixelSize = text.font.pixelSize
            plain.font.weight = text.font.weight
            verify(Math.abs(text.contentHeight - plain.contentHeight) <= 2, text.contentHeight + " / " + plain.contentHeight)
        }

        // A later step of a test longer than its column starts: the column brings that step to
        // its top, the gap above it still showing, with the steps still to run below it.
        function test_f_theRunningStepStandsAtTheColumnsTop() {
            WindowModels.editorScreen.filterBar.searchText = "Bench"
            tryVerify(function() { return column("Log in") === null && column("Bench 0") !== null })
            var bench = column("Bench 0")
            var list = named(bench, "stepList")
            editorFixture.setRun(["Bench 0"])
            tryCompare(list, "contentY", 0, 3000, "at the top as the run starts")
            var rows = all(bench, "step_TAP", [])
            var row = null
            for (var i = 0; i < rows.length; ++i) if (rows[i].description.startsWith("Step 12<")) row = rows[i]
            verify(row !== null, "the step's row")
            verify(row.mapToItem(list, 0, 0).y > list.height, "below the column's lower edge before it runs")
            verify(list.contentHeight - list.height > row.mapToItem(list.contentItem, 0, 0).y, "the column can bring it to its top")
            editorFixture.markRunning("Bench 0", "Step 12")
            tryVerify(function() { return Math.abs(row.mapToItem(list, 0, 0).y - bench.looks.rowSpacing) < 0.5 }, 3000,
                      "the running step at the column's top")
            editorFixture.setRun([])
            tryCompare(list, "contentY", 0, 3000, "at the top as the run ends")
            WindowModels.editorScreen.filterBar.searchText = ""
            tryVerify(function() { return column("Log in") !== null })
        }
    }
}

import QtQuick
import QtTest
import Quarnel

// The strip of test columns during a run: it narrows to the run's tests (the running test, or
// the execution stack outermost first, and a healing test last) and shows every test again
// when the run ends, its columns gliding to their places; it follows the run into a nested
// test at its trailing edge. The wheel scrolls it, but not from over the editor's overlays.
Item {
    id: root
    // Narrow enough that two columns do not fit side by side once the run hides the side
    // columns.
    width: 420; height: 900

    EditorScreen { id: screen; anchors.fill: parent }
    EditorOverlays { id: layers; overlays: WindowModels.editorOverlays }

    TestCase {
        name: "RunStrip"
        when: windowShown

        function all(item, name, into) {
            if (!item) return into
            if (item.objectName.indexOf(name) === 0 && item.visible && into.indexOf(item) < 0) into.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) all(kids[i], name, into)
            if (item.contentItem && item.contentItem !== item) all(item.contentItem, name, into)
            return into
        }
        function columnNames() {
            var strip = all(screen, "testColumns", [])[0]
            var names = []
            var columns = all(strip, "column_", [])
            columns.sort(function(a, b) { return a.x - b.x })
            for (var i = 0; i < columns.length; ++i) names.push(columns[i].objectName.substring(7))
            return names
        }
        function cleanup() {
            WindowModels.editorOverlays.closeRunHistory()
            editorFixture.setRun([])
            var strip = all(screen, "testColumns", [])[0]
            strip.forceLayout()
            tryVerify(function() { return !strip.gliding }, 3000, "the strip settled")
        }
        function column(strip, name) { return all(strip, "column_" + name, [])[0] }

        function test_a_run_narrows_the_strip_to_its_tests() {
            tryVerify(function() { return columnNames().length === 2 }, 3000, "both tests before the run")
            editorFixture.setRun(["Checkout"])
            tryVerify(function() { return JSON.stringify(columnNames()) === '["Checkout"]' }, 3000, "the running test alone")
            compare(all(screen, "noResults", []).length, 0, "a run is no empty search")
            editorFixture.setRun(["Checkout"], "Log in")
            tryVerify(function() { return JSON.stringify(columnNames()) === '["Checkout","Log in"]' }, 3000,
                      "the healing test last")
            editorFixture.setRun([])
            tryVerify(function() { return columnNames().length === 2 }, 3000, "every test again after the run")
        }

        function test_the_strip_follows_the_run_into_a_nested_test() {
            var strip = all(screen, "testColumns", [])[0]
            editorFixture.setRun(["Log in"])
            tryVerify(function() { return JSON.stringify(columnNames()) === '["Log in"]' })
            editorFixture.setRun(["Log in", "Checkout"])
            tryVerify(function() { return columnNames().length === 2 })
            var nested = all(strip, "column_Checkout", [])[0]
            tryVerify(function() {
                var right = nested.mapToItem(strip, nested.width, 0).x
                return !strip.moving && Math.abs(right - (strip.width - strip.rightMargin)) < 1.5
            }, 3000, "the nested test's column at the strip's trailing edge, inside its padding")
        }

        // The run takes the first column away and the running test's column, the same view,
        // glides from its place to the strip's start on the window's spring; when the run ends
        // the other column fades in where it stood and the running one glides back.
        function test_the_columns_glide_as_a_run_starts_and_ends() {
            var strip = all(screen, "testColumns", [])[0]
            tryVerify(function() { return columnNames().length === 2 && !strip.gliding })
            var names = columnNames()
            var second = column(strip, names[1])
            // Where a column is drawn along the strip's content.
            function drawnX(item) { return item.mapToItem(strip.contentItem, 0, 0).x }
            var from = drawnX(second)
            var start = drawnX(column(strip, names[0]))
            verify(from - start >= second.width, "the second column after the first")
            editorFixture.setRun([names[1]])
            // The strip takes the change at its next layout, which sets the glide off.
            strip.forceLayout()
            var seen = []
            tryVerify(function() { seen.push(drawnX(second)); return !strip.gliding }, 3000, "the glide settles")
            compare(column(strip, names[1]), second, "the same column, not one made anew")
            compare(columnNames(), [names[1]])
            var to = drawnX(second)
            verify(to < from - second.width / 2, "at the strip's start: " + to)
            verify(seen.some(function(x) { return x > to + 2 && x < from - 2 }), "partway on its way: " + seen.join(" "))

            editorFixture.setRun([])
            strip.forceLayout()
            var fades = []
            var back = null
            tryVerify(function() {
                back = column(strip, names[0])
                if (back) fades.push(back.opacity)
                return back !== undefined && !strip.gliding
            }, 3000, "the glide back settles")
            compare(column(strip, names[1]), second, "still the same column")
            compare(drawnX(second), from)
            compare(back.opacity, 1)
            verify(fades.some(function(o) { return o > 0.02 && o < 0.98 }), "the column that came faded in: " + fades.join(" "))
        }

        // Over the run history's overlay the wheel scrolls the overlay's own lists and nothing
        // behind it: over its detail and its header the strip stays where it was. First, before
        // any run has set the strip's follow of it going.
        function test_0_the_wheel_over_the_run_history_leaves_the_strip() {
            var strip = all(screen, "testColumns", [])[0]
            tryVerify(function() { return columnNames().length === 2 })
            verify(strip.contentWidth > strip.width, "the columns do not fit")
            var start = strip.contentX
            compare(start, strip.clampedContentX(-strip.contentWidth), "at the strip's start")
            WindowModels.editorOverlays.openRunHistory(editorFixture.testId("Checkout"))
            var history = null
            tryVerify(function() { history = all(layers, "runHistoryView", [])[0]; return history !== undefined })
            // The middle of the strip lies under the history's detail (no run chosen yet), and
            // its upper part under the history's header.
            var detail = all(history, "emptyDetail", [])[0].parent
            var middle = strip.mapToItem(root, strip.width / 2, strip.height / 2)
            var points = [middle, Qt.point(middle.x, history.mapToItem(root, 0, 30).y)]
            verify(detail.contains(detail.mapFromItem(root, points[0].x, points[0].y)), "the detail over the strip's middle")
            verify(strip.contains(strip.mapFromItem(root, points[1].x, points[1].y)), "the history's header over the strip")
            for (var p = 0; p < points.length; ++p)
                for (var i = 0; i < 4; ++i) mouseWheel(root, points[p].x, points[p].y, 0, -120)
            wait(50)
            compare(strip.contentX, start, "the strip stays behind the overlay")
            WindowModels.editorOverlays.closeRunHistory()
            var historyLayer = all(layers, "historyLayer", [])[0]
            tryVerify(function() { return historyLayer.item === null }, 3000, "the history's layer gone")
            // Once it has closed, the same wheel scrolls the strip.
            mouseWheel(root, points[0].x, points[0].y, 0, -120)
            tryVerify(function() { return strip.contentX > start })
            for (i = 0; i < 20; ++i) mouseWheel(strip, strip.width / 2, strip.height / 2, 0, 120)
            tryCompare(strip, "contentX", start)
        }

        // The wheel scrolls the strip to either end and no further, each end inside the padding.
        function test_the_wheel_stops_inside_the_strips_padding() {
            var strip = all(screen, "testColumns", [])[0]
            tryVerify(function() { return columnNames().length === 2 })
            var first = function() { return all(strip, "column_" + columnNames()[0], [])[0] }
            var last = function() { return all(strip, "column_" + columnNames()[1], [])[0] }
            verify(strip.contentWidth > strip.width, "the columns do not fit")
            for (var i = 0; i < 20; ++i) mouseWheel(strip, strip.width / 2, strip.height / 2, 0, -120)
            tryVerify(function() { return Math.abs(last().mapToItem(strip, last().width, 0).x - (strip.width - strip.rightMargin)) < 1.5 },
                      1000, "the last column " + strip.rightMargin + " inside the trailing edge")
            for (i = 0; i < 20; ++i) mouseWheel(strip, strip.width / 2, strip.height / 2, 0, 120)
            tryVerify(function() { return Math.abs(first().mapToItem(strip, 0, 0).x - strip.leftMargin) < 1.5 },
                      1000, "the first column " + strip.leftMargin + " inside the leading edge, at " + first().mapToItem(strip, 0, 0).x)
        }
    }
}

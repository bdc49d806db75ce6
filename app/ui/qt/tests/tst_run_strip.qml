import QtQuick
import QtTest
import Quarnel

// The strip of test columns during a run: it narrows to the run's tests (the running test, or
// the execution stack outermost first, and a healing test last) and shows every test again
// when the run ends; it follows the run into a nested test at its trailing edge.
Item {
    id: root
    // Narrow enough that two columns do not fit side by side once the run hides the side
    // columns.
    width: 420; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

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
        function cleanup() { editorFixture.setRun([]) }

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

import QtQuick
import QtTest
import Quarnel

// The test report column after a run, with real clicks over the editor screen of the example
// project ("Log in", then "Checkout") and the stand-in device: it is the strip's leftmost
// column, lists the test that ran with its status and duration, opens the test's recording in
// the playback overlay, and its trash button clears the results and closes it. The tests run
// in order over one project.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "TestReport"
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
        function report() { return named(screen, "testReport") }
        function column(name) { return named(screen, "column_" + name) }
        function text(item) {
            var texts = []
            function walk(node) {
                if (!node || !node.visible) return
                if (node.text !== undefined && typeof node.text === "string" && node.text !== "") texts.push(node.text)
                for (var i = 0; i < node.children.length; ++i) walk(node.children[i])
            }
            walk(item)
            return texts
        }

        function init() { screen.forceActiveFocus() }

        function test_0_noReportBeforeARun() {
            tryVerify(function() { return column("Checkout") !== null })
            compare(report(), null)
        }

        function test_1_aRunOpensTheReportAsTheLeftmostColumn() {
            editorFixture.connectDevice(true)
            mouseClick(named(column("Checkout"), "runButton"))
            tryVerify(function() { return report() !== null }, 3000, "the report shows once the run starts")
            var pane = report()
            var strip = named(screen, "testColumns")
            var running = column("Checkout")
            verify(pane.mapToItem(strip, 0, 0).x < running.mapToItem(strip, 0, 0).x, "left of the test columns")
            tryVerify(function() { return Math.abs(pane.mapToItem(strip, 0, 0).x - strip.leftMargin) < 0.5 }, 3000, "in view at the strip's start")
            compare(pane.width, 290)
            verify(named(pane, "reportRow_Checkout") !== null, "the running test is listed")
            // The pane's 8 around the header and the rows; the default padding of 16 inside each.
            var row = named(pane, "reportRow_Checkout")
            var content = named(row, "reportRowContent")
            compare([content.x, content.y, row.width - content.width - content.x], [16, 16, 16])
            compare(row.height, content.implicitHeight + 32)
            // Inside the editor's row glass is off: the row is its white 8 % fill, flat, with no
            // glass layer and so no light edge.
            compare(row.glassEnabled, false)
            var flat = named(row, "materialFlat")
            verify(flat !== null, "the flat fill")
            verify(Qt.colorEqual(flat.color, Qt.rgba(1, 1, 1, 0.08)), "white at 8 % " + flat.color)
            compare(named(row, "glassSurface"), null, "no glass layer")
            var title = named(pane, "testReportTitle")
            compare(title.mapToItem(pane, 0, 0).x, 8 + 16)
            var clear = named(pane, "testReportClear")
            compare(pane.width - clear.mapToItem(pane, clear.width, 0).x, 8 + 16)
            compare(title.parent.height, Math.max(title.implicitHeight, clear.height) + 32)
            compare(named(pane, "reportRow_Log in"), null, "a single run lists its test alone")
            compare(named(pane, "reportDuration"), null, "no duration before it ends")

            editorFixture.storeCapture("Checkout")
            editorFixture.finishRun()
            tryVerify(function() { return named(pane, "reportDuration") !== null }, 3000)
            compare(named(pane, "reportDuration").text, "Duration: 01:05")
            // The finished test's status symbol stands in the body style; the trash in the
            // primary colour of a plain button.
            var status = named(named(pane, "reportRow_Checkout"), "reportStatusSymbol")
            compare([status.visible, status.size], [true, Theme.bodySize])
            verify(Qt.colorEqual(clear.color, Theme.label), "the trash's colour")
            var row = named(pane, "reportRow_Checkout")
            verify(text(row).indexOf("Checkout") >= 0)
            // A name too long for the row wraps over as many lines as it needs, the row growing
            // with it and the status staying beside it, the default spacing apart.
            var name = named(row, "reportName")
            var before = row.height
            name.text = "Checkout with a saved card, a promotion code and the express delivery option"
            tryVerify(function() { return name.lineCount > 2 }, 2000, "wraps: " + name.lineCount)
            verify(name.contentWidth <= name.width + 0.5, "inside the row")
            tryVerify(function() { return row.height > before }, 2000, "the row grows")
            compare(named(row, "reportStatus").x - (name.x + name.width), Theme.defaultSpacing)
            name.text = "Checkout"
            verify(named(row, "reportButton_recording") !== null, "a captured test offers its recording")
            compare(named(row, "reportButton_history"), null, "no stored runs, no history")
            // The run is over: every column is back, the report still before them.
            tryVerify(function() { return column("Log in") !== null })
            verify(report() !== null)
            tryVerify(function() { return Math.abs(pane.mapToItem(strip, 0, 0).x - strip.leftMargin) < 0.5 }, 3000,
                      "still in view once the strip is rebuilt")
            // The toolbox is back in front of the strip: click only once that layout is drawn.
            var toolbox = named(screen, "toolbox")
            tryVerify(function() { return toolbox !== null && toolbox.visible })
            waitForRendering(screen)
            verify(pane.mapToItem(screen, 0, 0).x >= toolbox.mapToItem(screen, 0, 0).x + toolbox.width)
            editorFixture.connectDevice(false)
        }

        // With the report before them the columns are wider than the strip: the wheel, turned
        // over a column, scrolls the strip sideways to the last column's far edge and back, and
        // the strip has its scroll bar.
        function test_1b_theWheelScrollsTheStripPastTheReport() {
            root.width = 900
            var strip = named(screen, "testColumns")
            verify(report() !== null)
            tryVerify(function() { return strip.contentWidth > strip.width })
            verify(strip.contentWidth > strip.width, strip.contentWidth + " in " + strip.width)
            verify(named(screen, "stripScrollBar") !== null)
            var start = strip.contentX
            var login = column("Log in")
            for (var i = 0; i < 12; ++i) mouseWheel(login, 150, login.height - 60, 0, -120)
            tryVerify(function() { return strip.contentX > start }, 2000, "the strip moved on")
            // Each end stops with the strip's padding before its column.
            tryVerify(function() { return Math.abs(strip.contentX - (strip.originX + strip.contentWidth + strip.rightMargin - strip.width)) < 1 }, 3000,
                      "at the strip's far end")
            for (var j = 0; j < 24; ++j) mouseWheel(strip, strip.width / 2, strip.height - 20, 0, 120)
            tryVerify(function() { return Math.abs(strip.contentX - (strip.originX - strip.leftMargin)) < 1 }, 3000, "back at the report")
            root.width = 1300
        }

        // A search that keeps no test leaves the report where it stands: the no-results card
        // takes the columns' place after it, 20 on, centred in the strip's height inside its
        // padding; with the search cleared the columns come back after the report.
        function test_1c_theReportStaysBeforeTheNoResultsCard() {
            var strip = named(screen, "testColumns")
            var pane = report()
            verify(pane !== null)
            WindowModels.editorScreen.filterBar.searchText = "no such test"
            tryVerify(function() { return named(screen, "noResults") !== null }, 3000, "the card shows")
            compare(report(), pane, "the report stays")
            compare(column("Log in"), null)
            var card = named(screen, "noResults")
            waitForRendering(screen)
            var at = card.mapToItem(strip, 0, 0), paneAt = pane.mapToItem(strip, 0, 0)
            compare(Math.round(at.x - (paneAt.x + pane.width)), 20)
            var area = strip.parent
            var middle = card.mapToItem(area, 0, card.height / 2).y
            fuzzyCompare(middle, area.height / 2, 0.5, "centred in the strip's height")
            verify(card.mapToItem(area, 0, 0).y >= 16, "inside the padding")
            WindowModels.editorScreen.filterBar.searchText = ""
            tryVerify(function() { return column("Log in") !== null && named(screen, "noResults") === null })
            verify(report() !== null)
        }

        function test_2_recordingOpensThePlaybackOverlay() {
            compare(WindowModels.editorOverlays.playback, null)
            mouseClick(named(named(report(), "reportRow_Checkout"), "reportButton_recording"))
            tryVerify(function() { return WindowModels.editorOverlays.playback !== null }, 3000, "the capture's playback opens")
            WindowModels.editorOverlays.closePlayback()
            compare(WindowModels.editorOverlays.playback, null)
            // A test without a stored capture opens nothing.
            WindowModels.editorOverlays.openRecording(editorFixture.testId("Log in"))
            compare(WindowModels.editorOverlays.playback, null)
        }

        function test_3_theTrashClearsTheResultsAndClosesTheReport() {
            var clear = named(report(), "testReportClear")
            verify(clear !== null)

            mouseClick(clear)
            tryVerify(function() { return report() === null }, 3000, "the report closes")
            var strip = named(screen, "testColumns")
            tryVerify(function() { return strip.contentX <= strip.originX + 0.5 && column("Log in") !== null })
            // Without the report the no-results card stands at the strip's leading padding.
            WindowModels.editorScreen.filterBar.searchText = "no such test"
            tryVerify(function() { return named(screen, "noResults") !== null }, 3000, "the card shows")
            waitForRendering(screen)
            var card = named(screen, "noResults")
            compare(Math.round(card.mapToItem(strip.parent, 0, 0).x), 16)
            WindowModels.editorScreen.filterBar.searchText = ""
            tryVerify(function() { return column("Log in") !== null })
        }
    }
}

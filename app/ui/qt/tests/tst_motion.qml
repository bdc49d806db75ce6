import QtQuick
import QtTest
import Quarnel

// How the editor's views come and go, caught while they move: the suite dialog grows from the
// entry scale as its layer fades in, and fades out with it over the quick ease-out, a referenced test's
// column slides in from the leading edge while fading in and leaves the same way, the runtime
// scaffold's steps leave over the scaffold's ease, an authored test's steps come and go on the
// tile spring, a closed edit column slides out, and the Theme's motion reads as the window's
// looks declare it.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }
    EditorOverlays { id: layers; overlays: WindowModels.editorOverlays }

    readonly property var looks: EditorLooks.editor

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
            // A view that has gone takes its signal with it.
            return { seen: seen, stop: function() { if (item[property + "Changed"]) item[property + "Changed"].disconnect(handler) } }
        }

        function cleanup() {
            editorFixture.setAuthoringTest("")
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
            compare(Theme.windowSpring.response, 0.5)
            compare(Theme.windowSpring.dampingFraction, 1)
            compare(Theme.orderSpring.response, 0.26)
            // Qt's constants, mapped once from the response and damping.
            verify(Theme.tileSpring.spring > 0 && Theme.tileSpring.spring < Theme.orderSpring.spring)
            verify(Theme.tileSpring.damping > 0 && Theme.tileSpring.damping < 1)
        }

        // Every step row under `item`, those leaving too.
        function stepRows(item, into) {
            if (!item) return into
            if (item.objectName && item.objectName.indexOf("step_") === 0 && item.stepId !== undefined) into.push(item)
            var kids = item.children || []
            for (var i = 0; i < kids.length; ++i) stepRows(kids[i], into)
            return into
        }
        function rowOf(column, stepId) {
            var rows = stepRows(column, [])
            for (var i = 0; i < rows.length; ++i) if (rows[i].stepId === stepId) return rows[i]
            return null
        }
        function scaffoldRows(column) { return stepRows(column, []).filter(function(r) { return r.isRuntimeScaffold === true }) }

        // Where `item` stands once it has held still for a tenth of a second.
        function settled(item) {
            var last = item.y, still = 0
            for (var k = 0; k < 300 && still < 6; ++k) {
                wait(16)
                if (Math.abs(item.y - last) < 0.01) ++still
                else { still = 0; last = item.y }
            }
            return item.y
        }
        // How many places strictly between `from` and `to` the row was seen at: one could be a
        // layout in two passes, a glide passes through many.
        function partway(seen, from, to) {
            var places = {}
            seen.forEach(function(y) { if (y > from + 2 && y < to - 2) places[Math.round(y)] = true })
            return Object.keys(places).length
        }
        function rootRowAt(column, index) {
            return stepRows(column, []).filter(function(r) { return !r.isChild && !r.leaving && r.rowIndex === index })[0]
        }

        // A step's reason of failure, and the healing strip that takes its place, open under its
        // card frame by frame: the row below is caught at several places on its way down as one
        // opens and on its way back up as it closes.
        function test_theRowBelowGlidesAsAFooterOpensAndClosesUnderAStep() {
            var column = find(screen, "column_Log in")
            var failing = rootRowAt(column, 0)
            var below = rootRowAt(column, 1)
            verify(failing && below)
            var cases = [
                { tag: "the failure footer",
                  open: function() { editorFixture.markFailed("Log in", "Email", "The field \"Email\" was not found on the screen.") },
                  close: function() { editorFixture.markFailed("Log in", "Email", "") } },
                { tag: "the healing strip",
                  open: function() { editorFixture.markRunning("Log in", "Email"); healingFixture.beginIncident("Log in", 0) },
                  close: function() { healingFixture.endIncident() } },
            ]
            for (var i = 0; i < cases.length; ++i) {
                var c = cases[i]
                var closedY = below.y
                var opening = record(below, "y", function() { return below.y })
                c.open()
                tryVerify(function() { return below.y > closedY + 20 }, 3000, c.tag + " open")
                var openY = settled(below)
                opening.stop()
                verify(openY > closedY + 20, c.tag + ": " + closedY + " to " + openY)
                verify(partway(opening.seen, closedY, openY) >= 3, c.tag + " opening: " + JSON.stringify(opening.seen))

                var closing = record(below, "y", function() { return below.y })
                c.close()
                tryVerify(function() { return Math.abs(below.y - closedY) < 0.5 }, 3000, c.tag + " back in place")
                settled(below)
                closing.stop()
                verify(partway(closing.seen, closedY, openY) >= 3, c.tag + " closing: " + JSON.stringify(closing.seen))
            }
            editorFixture.markFailed("Log in", "Email", "")
        }

        function test_theRuntimeScaffoldsStepsLeaveOverTheScaffoldsEase() {
            var column = find(screen, "column_Log in")
            editorFixture.insertScaffold("Log in")
            // They come in fading and growing together over the scaffold's ease.
            var grown = { seen: [] }
            var coming = null
            for (var k = 0; k < 300; ++k) {
                wait(16)
                coming = scaffoldRows(column)[0]
                if (coming) grown.seen.push({ appear: coming.appear, scale: coming.scale })
                if (coming && coming.appear === 1 && coming.scale === 1 && grown.seen.length > 2) break
            }
            verify(grown.seen.some(function(s) { return s.appear > 0.1 && s.appear < 0.9 }), JSON.stringify(grown.seen))
            verify(grown.seen.every(function(s) { return Math.abs(s.scale - (looks.rowEntryScale + (1 - looks.rowEntryScale) * s.appear)) < 0.01 }),
                   JSON.stringify(grown.seen))
            var leaving = coming
            var started = Date.now()
            var going = record(leaving, "appear", function() {
                return { t: Date.now() - started, appear: leaving.appear, scale: leaving.scale, leaving: leaving.leaving, visible: leaving.visible }
            })
            editorFixture.removeScaffold("Log in")
            tryVerify(function() { return scaffoldRows(column).length === 0 }, 3000, "the scaffold's rows gone")
            going.stop()
            // Caught on its way out: still shown, partly faded and shrunk, taking no part in a drag.
            verify(going.seen.some(function(s) {
                return s.visible && s.leaving && s.appear > 0.1 && s.appear < 0.9 && s.scale < 1 && s.scale > looks.rowEntryScale
            }), JSON.stringify(going.seen))
        }

        function test_anAuthoredTestsStepsComeAndGoOnTheTileSpring() {
            editorFixture.setAuthoringTest("Checkout")
            tryCompare(WindowModels.editorScreen, "authoringTestId", editorFixture.testId("Checkout"))
            // The strip narrows to the test being written: its column is built anew.
            tryVerify(function() { return find(screen, "column_Log in") === null && find(screen, "column_Checkout") !== null })
            var column = find(screen, "column_Checkout")
            var started = Date.now()
            var id = editorFixture.appendStep("Checkout", "tap", "the basket")
            // Sampled frame by frame: the view may build the new row more than once before it
            // shows it.
            var coming = { seen: [] }
            var row = null
            for (var k = 0; k < 300; ++k) {
                wait(16)
                row = rowOf(column, id)
                if (row) coming.seen.push({ t: Date.now() - started, appear: row.appear })
                if (row && row.appear > 0.999 && coming.seen.length > 2) break
            }
            verify(row !== null && row.appear > 0.999, "the row came in")
            // The spring is still settling after the column's own 0.3 s fade would have ended.
            verify(coming.seen.some(function(s) { return s.appear > 0.1 && s.appear < 0.9 }), JSON.stringify(coming.seen))
            verify(coming.seen.some(function(s) { return s.t > Theme.layoutMs && s.appear < 0.99 }), JSON.stringify(coming.seen))

            started = Date.now()
            var going = record(row, "appear", function() {
                return { t: Date.now() - started, appear: row.appear, leaving: row.leaving, visible: row.visible }
            })
            editorFixture.removeStep("Checkout", id)
            tryVerify(function() { return rowOf(column, id) === null }, 3000, "the step's row gone")
            going.stop()
            verify(going.seen.some(function(s) { return s.visible && s.leaving && s.appear > 0.1 && s.appear < 0.9 }), JSON.stringify(going.seen))
            verify(going.seen.some(function(s) { return s.t > Theme.layoutMs && s.appear > 0.01 }), JSON.stringify(going.seen))
            editorFixture.setAuthoringTest("")
            tryCompare(WindowModels.editorScreen, "authoringTestId", "")
            tryVerify(function() { return find(screen, "column_Log in") !== null })
        }

        function test_anEditColumnThatClosesSlidesOutToTheLeadingEdge() {
            editorFixture.addTemplateInstance("Checkout")
            verify(editorFixture.editTemplate())
            tryVerify(function() { var c = find(screen, "editColumn_template"); return c !== null && c.motion.progress === 1 })
            var column = find(screen, "editColumn_template")
            var going = record(column.motion, "progress", function() {
                return { offset: column.motion.offset, opacity: column.opacity, visible: column.visible, closing: column.closing }
            })
            mouseClick(find(column, "editColumnCancel"))
            tryVerify(function() { return find(screen, "editColumn_template") === null }, 3000, "the column gone")
            going.stop()
            verify(going.seen.some(function(s) {
                return s.visible && s.closing && s.offset < -10 && s.opacity > 0.1 && s.opacity < 0.9
            }), JSON.stringify(going.seen))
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

            WindowModels.editorOverlays.suiteSheets.name = "Smoke run"
            WindowModels.editorOverlays.suiteSheets.close()
            // The dialog fades out with its layer, still showing what it showed, though the model
            // cleared its form as it closed.
            compare(WindowModels.editorOverlays.suiteSheets.name, "")
            verify(layer.visible)
            verify(dialog.visible)
            var going = record(layer, "opacity", function() {
                return { opacity: layer.opacity, name: find(dialog, "suiteNameField").text,
                         title: find(dialog, "suiteSheetTitle").text, form: find(dialog, "suiteCreate").visible }
            })
            tryCompare(layer, "visible", false)
            going.stop()
            compare(layer.opacity, 0)
            verify(going.seen.some(function(s) { return s.opacity > 0.1 && s.opacity < 0.9 }), JSON.stringify(going.seen))
            verify(going.seen.every(function(s) { return s.name === "Smoke run" && s.title === "Create Suite" && s.form }),
                   JSON.stringify(going.seen))
            // Opened again, it shows the fresh form.
            WindowModels.editorOverlays.suiteSheets.showCreate()
            tryCompare(layer, "opacity", 1)
            compare(find(dialog, "suiteNameField").text, "")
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
            // Read from the motion itself: on a loaded machine the first frame seen can already be
            // partway.
            verify(column.x + column.motion.distance <= 0)

            WindowModels.editorScreen.closeReferencedTest()
            verify(column.visible)
            var going = record(column.motion, "progress", function() { return { offset: column.motion.offset, opacity: column.opacity } })
            tryCompare(column, "visible", false)
            going.stop()
            verify(going.seen.some(function(s) { return s.offset < -10 && s.opacity > 0.1 && s.opacity < 0.9 }), JSON.stringify(going.seen))
        }
    }
}

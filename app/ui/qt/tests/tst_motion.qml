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

    // A list to scroll and the drag session's answers the auto-scroll host reads: a column that
    // is not the one the session scrolls, so only the test's own frames move it.
    Component { id: flickableStandIn; Flickable { width: 100; height: 100; contentHeight: 1000 } }
    Component {
        id: dragStandIn
        QtObject {
            property real speed: 0
            readonly property bool isDragging: true
            readonly property string autoScrollStackId: "another"
            readonly property real autoScrollSpeed: 0
            function autoScrollSpeedFor(stackId) { return speed }
        }
    }
    Component { id: scrollHost; ScrollViewDragAutoScrollHost {} }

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
            editorFixture.setRun([])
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

        // How long a row glided, from its first move to its last, in what `record` saw of it.
        function glideSpan(seen) { return seen.length < 2 ? 0 : seen[seen.length - 1].t - seen[0].t }

        function test_theRuntimeScaffoldsStepsLeaveOverTheScaffoldsEase() {
            var column = find(screen, "column_Log in")
            // The test's own first step makes room for the scaffold over the same ease.
            var authored = rootRowAt(column, 0)
            verify(authored !== undefined, "the test's first row")
            var authoredId = authored.stepId
            settled(authored)
            var started = Date.now()
            var pushed = record(authored, "y", function() { return { t: Date.now() - started, y: authored.y } })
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
            settled(authored)
            pushed.stop()
            verify(pushed.seen.length > 3, JSON.stringify(pushed.seen))
            verify(glideSpan(pushed.seen) <= Theme.scaffoldMs + 200, JSON.stringify(pushed.seen))
            var leaving = coming
            var started = Date.now()
            var going = record(leaving, "appear", function() {
                return { t: Date.now() - started, appear: leaving.appear, scale: leaving.scale, leaving: leaving.leaving, visible: leaving.visible }
            })
            var closing = record(authored, "y", function() { return { t: Date.now() - started, y: authored.y } })
            editorFixture.removeScaffold("Log in")
            tryVerify(function() { return scaffoldRows(column).length === 0 }, 3000, "the scaffold's rows gone")
            going.stop()
            // Caught on its way out: still shown, partly faded and shrunk, taking no part in a drag.
            verify(going.seen.some(function(s) {
                return s.visible && s.leaving && s.appear > 0.1 && s.appear < 0.9 && s.scale < 1 && s.scale > looks.rowEntryScale
            }), JSON.stringify(going.seen))
            // And the test's own first step closes up over the same ease.
            settled(authored)
            closing.stop()
            verify(closing.seen.length > 3, JSON.stringify(closing.seen))
            verify(glideSpan(closing.seen) <= Theme.scaffoldMs + 200, JSON.stringify(closing.seen))
            compare(rowOf(column, authoredId), authored)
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

        // Sampled frame by frame from the moment it was put in: the view may build a new row more
        // than once before it shows it.
        function watchComing(column, id) {
            var started = Date.now()
            var coming = { seen: [], row: null }
            for (var k = 0; k < 300; ++k) {
                wait(16)
                coming.row = rowOf(column, id)
                if (coming.row) coming.seen.push({ t: Date.now() - started, appear: coming.row.appear, opacity: coming.row.opacity, scale: coming.row.scale })
                if (coming.row && coming.row.appear > 0.999 && Math.abs(coming.row.scale - 1) < 0.001 && coming.seen.length > 20) break
            }
            return coming
        }

        // A step put into a test that nobody is writing comes in on the list's spring, fading
        // and growing from 85 % about its top; one taken out shrinks back and fades while the
        // rows after it close up over its place, and only then goes.
        function test_aStepOfAnyTestComesAndGoesOnTheListsSpringAboutItsTop() {
            var column = find(screen, "column_Log in")
            var first = editorFixture.appendStep("Log in", "tap", "the banner")
            var coming = watchComing(column, first)
            var row = coming.row
            verify(row !== null && row.appear > 0.999, "the row came in")
            compare(row.transformOrigin, Item.Top)
            verify(coming.seen.some(function(s) { return s.appear > 0.1 && s.appear < 0.9 }), JSON.stringify(coming.seen))
            var astray = coming.seen.filter(function(s) {
                return Math.abs(s.scale - (looks.rowEntryScale + (1 - looks.rowEntryScale) * s.appear)) > 0.01 || Math.abs(s.opacity - Math.min(1, s.appear)) > 0.001
            })
            compare(JSON.stringify(astray), "[]", "fading and growing together")
            // Still settling after a fixed 0.3 s fade would have ended.
            verify(coming.seen.some(function(s) { return s.t > Theme.layoutMs && s.appear < 0.99 }), JSON.stringify(coming.seen))

            var second = editorFixture.appendStep("Log in", "tap", "the footer")
            var after = watchComing(column, second).row
            verify(after !== null)
            var fromY = settled(after)
            var toY = row.y
            var started = Date.now()
            var going = record(row, "opacity", function() {
                return { t: Date.now() - started, opacity: row.opacity, scale: row.scale, leaving: row.leaving, visible: row.visible }
            })
            // The row after it, and how far the leaving row still shows at each of its places.
            var closing = record(after, "y", function() {
                var shows = row.opacity
                return { y: after.y, leavingOpacity: typeof shows === "number" ? shows : 0 }
            })
            var scaled = record(row, "scale", function() { return { scale: row.scale, appear: row.appear } })
            editorFixture.removeStep("Log in", first)
            tryVerify(function() { return rowOf(column, first) === null }, 3000, "the step's row gone")
            going.stop(); scaled.stop()
            // Caught on its way out, fading and shrinking together, taking no press.
            verify(going.seen.some(function(s) {
                return s.visible && s.leaving && s.opacity > 0.1 && s.opacity < 0.9 && s.scale < 1 && s.scale > looks.rowEntryScale
            }), JSON.stringify(going.seen))
            verify(scaled.seen.length > 3, JSON.stringify(scaled.seen))
            verify(scaled.seen.every(function(s) { return Math.abs(s.scale - (looks.rowEntryScale + (1 - looks.rowEntryScale) * s.appear)) < 0.01 }),
                   JSON.stringify(scaled.seen))
            verify(going.seen.some(function(s) { return s.t > Theme.layoutMs && s.opacity > 0.01 }), JSON.stringify(going.seen))
            // The row after it glides up into its place.
            tryVerify(function() { return Math.abs(after.y - toY) < 0.5 }, 3000, "the row after it in its place")
            settled(after)
            closing.stop()
            verify(partway(closing.seen.map(function(s) { return s.y }), toY, fromY) >= 3, JSON.stringify(closing.seen))
            // It sets off while the leaving row still shows, not once the row has faded away.
            verify(closing.seen.some(function(s) { return s.y < fromY - 2 && s.leavingOpacity > 0.5 }), JSON.stringify(closing.seen))
            editorFixture.removeStep("Log in", second)
            tryVerify(function() { return rowOf(column, second) === null }, 3000)
        }

        // What an exploration puts in to show it is judging a step, and the wait it adds before
        // that step, stand in the test at once; the tile still leaves as any row does.
        function test_theEvaluatingTileAndTheWaitBeforeItComeInWithoutMotion() {
            editorFixture.setAuthoringTest("Checkout")
            tryCompare(WindowModels.editorScreen, "authoringTestId", editorFixture.testId("Checkout"))
            tryVerify(function() { return find(screen, "column_Log in") === null && find(screen, "column_Checkout") !== null })
            var column = find(screen, "column_Checkout")
            settled(column)
            var tile = editorFixture.appendEvaluatingTile("Checkout")
            var coming = watchComing(column, tile)
            verify(coming.row !== null, "the evaluating tile's row")
            verify(coming.seen.length > 20 && coming.seen.every(function(s) { return s.appear === 1 && s.opacity === 1 && s.scale === 1 }),
                   JSON.stringify(coming.seen))
            // The tile the wait goes in before moves down at once, not on the list's glide.
            var tileFrom = settled(coming.row)
            var pushed = record(coming.row, "y", function() { return coming.row.y })
            var wait = editorFixture.insertPrecedingWait("Checkout", tile, "Payment shows")
            verify(wait !== "", "the wait went in")
            var waiting = watchComing(column, wait)
            verify(waiting.row !== null && waiting.row.rowIndex === coming.row.rowIndex - 1, "the wait's row, before the tile")
            verify(waiting.seen.length > 20 && waiting.seen.every(function(s) { return s.appear === 1 && s.opacity === 1 && s.scale === 1 }),
                   JSON.stringify(waiting.seen))
            var tileTo = settled(coming.row)
            pushed.stop()
            verify(tileTo > tileFrom + 2, "the tile moved down: " + tileFrom + " -> " + tileTo)
            compare(partway(pushed.seen, tileFrom, tileTo), 0, JSON.stringify(pushed.seen))

            var row = coming.row
            var going = record(row, "opacity", function() { return { opacity: row.opacity, scale: row.scale, leaving: row.leaving, visible: row.visible } })
            editorFixture.removeStep("Checkout", tile)
            tryVerify(function() { return rowOf(column, tile) === null }, 3000, "the tile's row gone")
            going.stop()
            verify(going.seen.some(function(s) { return s.visible && s.leaving && s.opacity > 0.1 && s.opacity < 0.9 && s.scale < 1 }),
                   JSON.stringify(going.seen))
            editorFixture.removeStep("Checkout", wait)
            tryVerify(function() { return rowOf(column, wait) === null }, 3000)
            editorFixture.setAuthoringTest("")
            tryCompare(WindowModels.editorScreen, "authoringTestId", "")
            tryVerify(function() { return find(screen, "column_Log in") !== null })
        }

        // The auto-scroll host moves its list only by more than a twentieth of a point a frame:
        // a crawl that would nudge it by slivers leaves it where it is.
        function test_theAutoScrollSkipsAFramesMoveOfAtMostATwentiethOfAPoint() {
            var list = createTemporaryObject(flickableStandIn, root)
            var drag = createTemporaryObject(dragStandIn, root)
            var host = createTemporaryObject(scrollHost, list, { target: list, drag: drag, stackId: "list" })
            verify(host !== null)
            var cases = [
                { tag: "a sliver", speed: 3, moves: false },      // 0.048 point in 16 ms
                { tag: "a sliver up", speed: -3, moves: false },
                { tag: "just over", speed: 3.2, moves: true },    // 0.0512 point
                { tag: "a crawl up", speed: -40, moves: true },
            ]
            for (var i = 0; i < cases.length; ++i) {
                var c = cases[i]
                list.contentY = 100
                drag.speed = c.speed
                host.lastTimestamp = 0
                var steps = host.steps
                host.tick(10)
                host.tick(10.016)
                compare(host.steps - steps, c.moves ? 1 : 0, c.tag)
                fuzzyCompare(list.contentY, c.moves ? 100 + c.speed * 0.016 : 100, 1e-6, c.tag)
            }
        }

        function test_anEditColumnThatClosesSlidesOutToTheLeadingEdge() {
            editorFixture.addTemplateInstance("Checkout")
            verify(editorFixture.editTemplate())
            tryVerify(function() { var c = find(screen, "editColumn_template"); return c !== null && c.motion.progress === 1 })
            var column = find(screen, "editColumn_template")
            var shownRows = stepRows(column, []).filter(function(r) { return r.visible }).length
            verify(shownRows > 0, "the column shows its steps")
            // Nothing it draws reads a model that has gone while it leaves.
            failOnWarning(/TypeError|null|undefined/)
            var going = record(column, "opacity", function() {
                return { offset: column.motion.offset, opacity: column.opacity, scale: column.scale, visible: column.visible,
                         closing: column.closing, steps: column.steps !== null,
                         rows: stepRows(column, []).filter(function(r) { return r.visible }).length }
            })
            mouseClick(find(column, "editColumnCancel"))
            tryVerify(function() { return find(screen, "editColumn_template") === null }, 3000, "the column gone")
            going.stop()
            verify(going.seen.some(function(s) {
                return s.visible && s.closing && s.offset < -10 && s.opacity > 0.1 && s.opacity < 0.9
            }), JSON.stringify(going.seen))
            // Its steps stay on it to the end of its leave: the column is not scaled, only slid and
            // faded (once faded out it shows nothing, whether its steps are still there or not).
            verify(going.seen.length > 3 && going.seen.every(function(s) { return s.scale === 1 && (!s.visible || s.opacity === 0 || (s.steps && s.rows === shownRows)) }),
                   JSON.stringify(going.seen))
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

        // The toolbox's two arrangements of its tiles cross-fade while its width moves, both
        // ways; the tiles' symbols are semibold in either.
        function test_theToolboxsArrangementsCrossFadeWhenItNarrowsAndWidens() {
            var toolbox = find(screen, "toolbox")
            var expanded = find(toolbox, "toolboxExpandedTiles"), compact = find(toolbox, "toolboxCompactTiles")
            verify(expanded !== null && compact !== null)
            compare([expanded.opacity, compact.opacity], [1, 0])
            compare(find(expanded, "tileSymbol").font.weight, Font.DemiBold)
            var between = function(seen) { return seen.some(function(v) { return v > 0 && v < 1 }) }
            var steps = [{ toCompact: true, shown: compact, hidden: expanded }, { toCompact: false, shown: expanded, hidden: compact }]
            for (var i = 0; i < steps.length; ++i) {
                var step = steps[i]
                var fadingIn = record(step.shown, "opacity", function() { return steps[i].shown.opacity })
                var fadingOut = record(step.hidden, "opacity", function() { return steps[i].hidden.opacity })
                mouseClick(find(toolbox, "compactSwitch"))
                tryCompare(step.shown, "opacity", 1)
                tryCompare(step.hidden, "opacity", 0)
                fadingIn.stop(); fadingOut.stop()
                verify(between(fadingIn.seen), "the arrangement shown fades in: " + fadingIn.seen)
                verify(between(fadingOut.seen), "the arrangement left fades out: " + fadingOut.seen)
                compare(step.hidden.visible, false)
                tryCompare(toolbox, "width", step.toCompact ? 160 : 280)
                if (step.toCompact) compare(find(compact, "compactTileSymbol").font.weight, Font.DemiBold)
            }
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

        // A run takes every side column away over the run's length, the referenced test's
        // column too, and brings it back the same way; opened by itself it keeps its own.
        function test_aReferencedColumnLeavesAndComesBackWithARunOverTheRunsLength() {
            var column = find(screen, "referencedColumn")
            var ease = column.motion.ease
            WindowModels.editorScreen.openReferencedTest(editorFixture.testId("Log in"))
            tryVerify(function() { return ease.running && ease.duration === Theme.shortMs }, 2000, "opening: " + ease.duration)
            tryCompare(column.motion, "progress", 1)

            editorFixture.setRun(["Checkout"])
            tryVerify(function() { return ease.running && ease.duration === Theme.layoutMs }, 2000, "leaving for the run: " + ease.duration)
            tryCompare(column, "visible", false)

            editorFixture.setRun([])
            tryVerify(function() { return ease.running && ease.duration === Theme.layoutMs }, 2000, "back after the run: " + ease.duration)
            tryCompare(column.motion, "progress", 1)
            compare(column.opacity, 1)

            WindowModels.editorScreen.closeReferencedTest()
            tryVerify(function() { return ease.running && ease.duration === Theme.shortMs }, 2000, "closing: " + ease.duration)
        }
    }
}

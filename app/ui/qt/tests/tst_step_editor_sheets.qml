import QtQuick
import QtTest
import Quarnel

// The step editor sheets over the editor screen of the example project, driven with real mouse
// and key events: a step without an editor opened as its row's double-click asks shows the
// unsupported text and no buttons, and its backdrop closes it; what is typed into the delay,
// drag and condition editors reaches the step, and the test file holds it after Save and
// Cancel as each editor's buttons say, and not after a backdrop dismiss; the run blocker of an
// unbound parameter closes on Return, "OK", its close button and its backdrop.
Item {
    id: root
    width: 1300; height: 1000

    EditorScreen { id: screen; anchors.fill: parent }
    OverlayHost { id: overlays }

    TestCase {
        name: "StepEditorSheets"
        when: windowShown

        function named(item, name) {
            if (!item) return null
            if (item.objectName === name && item.visible) return item
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) {
                var found = named(kids[i], name)
                if (found) return found
            }
            if (item.contentItem && item.contentItem !== item) return named(item.contentItem, name)
            return null
        }
        function sheet() { return named(overlays, "stepEditorSheet") }
        function open(title, testName) {
            var row = named(named(screen, "column_" + (testName ?? "Log in")), "step_" + title)
            verify(row !== null, "a row titled " + title)
            // What the row's double-click asks of the screen.
            editorScreen.requestEdit(row.testId, row.stepId)
            tryVerify(function() { return sheet() !== null }, 3000, "the editor sheet opened on " + title)
            // The sheet's rows come with the model's next turn.
            tryVerify(function() { return named(sheet(), "editorTitle") !== null || named(sheet(), "unsupportedText") !== null })
        }
        function closed() { tryVerify(function() { return sheet() === null }, 3000, "the sheet closed") }
        function clickBackdrop() { mouseClick(overlays, 30, 30) }
        // Clicks into the field, selects what it holds and types `text` key by key, as a person
        // does: after each key the loop turns until the model has heard it and told the sheet,
        // and the next key goes to whatever has the focus by then.
        function typeInto(name, text) {
            var field = named(sheet(), name)
            verify(field !== null, "a field " + name)
            mouseClick(field)
            tryVerify(function() { return field.activeFocus }, 3000, name + " has the focus")
            keyClick(Qt.Key_A, Qt.ControlModifier)
            var keys = text === "" ? [Qt.Key_Backspace] : text.split("")
            for (var i = 0; i < keys.length; ++i) {
                var heard = false
                var hear = function() { heard = true }
                editorSheets.changed.connect(hear)
                keyClick(keys[i])
                tryVerify(function() { return heard }, 3000, "the model heard key " + i + " of " + text)
                editorSheets.changed.disconnect(hear)
            }
            var shown = named(sheet(), name)
            verify(shown !== null, name + " still shows")
            compare(shown.text, text)
            verify(shown.activeFocus, name + " kept the focus while typing")
        }

        function initTestCase() {
            // A reuse step is a placeholder no test file can hold: a test that has one fails every
            // save, so it goes to a test whose file these cases do not read.
            verify(sheetsFixture.addStep("Checkout", "reuse", "REUSE"))
            verify(sheetsFixture.addStep("Log in", "delay", "PAUSE"))
            verify(sheetsFixture.addStep("Log in", "drag", "SLIDE"))
            verify(sheetsFixture.addStep("Log in", "condition", "CHECK"))
            tryVerify(function() {
                var column = named(screen, "column_Log in")
                return named(named(screen, "column_Checkout"), "step_REUSE") !== null
                    && ["PAUSE", "SLIDE", "CHECK"].every(function(title) { return named(column, "step_" + title) !== null })
            }, 3000, "the added steps show")
            // The cases below read the test file back; it must hold the added steps to begin with.
            var stored = editorFixture.savedStepTitles("Log in")
            verify(["PAUSE", "SLIDE", "CHECK"].every(function(title) { return stored.indexOf(title) >= 0 }), "stored: " + stored.join(", "))
        }

        function test_aStepWithoutAnEditorShowsTheUnsupportedText() {
            open("REUSE", "Checkout")
            compare(named(sheet(), "unsupportedText").text, "Unsupported interaction type")
            compare(named(sheet(), "saveButton"), null)
            compare(named(sheet(), "cancelButton"), null)
            clickBackdrop()
            closed()
        }

        // Save and Cancel both store what was typed; the backdrop keeps it in memory and stores
        // nothing, and the sheet opened again shows it.
        function test_theDelayIsStoredBySaveAndCancelAndKeptByTheBackdrop() {
            var ways = [{close: "saveButton", typed: "2.5", live: 2.5, saved: 2.5, prompt: "2.5 seconds"},
                        {close: "cancelButton", typed: "7", live: 7, saved: 7, prompt: "7.0 seconds"},
                        {close: "backdrop", typed: "1e1", live: 10, saved: 7, prompt: "7.0 seconds"}]
            for (var i = 0; i < ways.length; ++i) {
                var way = ways[i]
                open("PAUSE")
                typeInto("field_seconds", way.typed)
                compare(sheetsFixture.liveStep("Log in", "PAUSE").seconds, way.live, "typing " + way.typed)
                if (way.close === "backdrop") clickBackdrop()
                else mouseClick(named(sheet(), way.close))
                closed()
                compare(sheetsFixture.liveStep("Log in", "PAUSE").seconds, way.live, way.close)
                var saved = sheetsFixture.savedStep("Log in", "PAUSE")
                compare(saved.seconds, way.saved, way.close)
                compare(saved.prompt, way.prompt, way.close)
            }
            open("PAUSE")
            compare(named(sheet(), "field_seconds").text, "10.0")
            clickBackdrop()
            closed()
        }

        // Texts no prefix of which is a number of seconds: the field shows them, the step keeps
        // its seconds, and Save stores those.
        function test_aDelayThatIsNoFiniteNumberIsRefused() {
            open("PAUSE")
            typeInto("field_seconds", "3")
            var texts = ["inf", "-inf", "infinity", "nan", "-3", "3 ", ""]
            for (var i = 0; i < texts.length; ++i) {
                typeInto("field_seconds", texts[i])
                compare(sheetsFixture.liveStep("Log in", "PAUSE").seconds, 3, "typing '" + texts[i] + "'")
            }
            mouseClick(named(sheet(), "saveButton"))
            closed()
            var saved = sheetsFixture.savedStep("Log in", "PAUSE")
            compare(saved.seconds, 3)
            compare(saved.prompt, "3.0 seconds")
        }

        // Stored points show with two decimals and Save stores what shows; Cancel drops typed
        // coordinates; a coordinate that is no finite number is stored as 0.5.
        function test_hardcodedDragPointsAreRoundedBySave() {
            open("SLIDE")
            compare(named(sheet(), "field_fromX").text, "0.33")
            compare(named(sheet(), "field_fromY").text, "0.50")
            compare(named(sheet(), "field_toX").text, "0.50")
            mouseClick(named(sheet(), "saveButton"))
            closed()
            var saved = sheetsFixture.savedStep("Log in", "SLIDE")
            compare([saved.fromX, saved.fromY, saved.toX, saved.toY], [0.33, 0.5, 0.5, 0.5])
            compare(saved.prompt, "Hardcoded Drag")

            var typing = [["field_fromX", "0.256"], ["field_fromY", "1.2"], ["field_toX", "1e999"], ["field_toY", "-0.1"]]
            var closes = ["cancelButton", "saveButton"]
            for (var c = 0; c < closes.length; ++c) {
                open("SLIDE")
                for (var t = 0; t < typing.length; ++t) typeInto(typing[t][0], typing[t][1])
                mouseClick(named(sheet(), closes[c]))
                closed()
                saved = sheetsFixture.savedStep("Log in", "SLIDE")
                var points = [saved.fromX, saved.fromY, saved.toX, saved.toY]
                if (closes[c] === "cancelButton") compare(points, [0.33, 0.5, 0.5, 0.5], "after Cancel")
                else compare(points, [0.256, 1.2, 0.5, -0.1], "after Save")
            }
        }

        // The condition's Cancel writes its summary into the prompt as Save does.
        function test_theConditionsCancelWritesItsSummary() {
            open("CHECK")
            typeInto("field_lhs", "$flag")
            typeInto("field_rhs", "true")
            mouseClick(named(sheet(), "segment_op_1"))
            tryVerify(function() {
                var rows = editorSheets.stepEditor.rows ?? []
                return rows.some(function(row) { return row.key === "op" && row.selected === 1 })
            }, 3000, "the operator is \u2260")
            verify(sheetsFixture.liveStep("Log in", "CHECK").prompt !== "$flag \u2260 true", "typing left the prompt alone")
            mouseClick(named(sheet(), "cancelButton"))
            closed()
            compare(sheetsFixture.savedStep("Log in", "CHECK").prompt, "$flag \u2260 true")
        }

        function test_theRunBlockerClosesOnReturnOkAndTheBackdrop() {
            sheetsFixture.useUsernameParameter("Log in")
            var blocker = function() { return named(overlays, "runBlockerSheet") }
            var ways = ["return", "ok", "close", "backdrop"]
            for (var i = 0; i < ways.length; ++i) {
                verify(editorSheets.checkRunBlockers(editorFixture.testId("Log in")))
                tryVerify(function() { return blocker() !== null && named(blocker(), "blockerTitle") !== null })
                verify(named(blocker(), "blockerMessage").text.indexOf("username") >= 0, named(blocker(), "blockerMessage").text)
                if (ways[i] === "return") keyClick(Qt.Key_Return)
                else if (ways[i] === "ok") mouseClick(named(blocker(), "blockerOk"))
                else if (ways[i] === "close") mouseClick(named(blocker(), "blockerClose"))
                else mouseClick(overlays, 30, 30)
                tryVerify(function() { return blocker() === null }, 3000, "closed by " + ways[i])
                compare(editorSheets.runBlocker.title, undefined)
            }
        }
    }
}

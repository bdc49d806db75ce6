import QtQuick
import QtTest
import Quarnel

// The step editor sheets over the editor screen of the example project, driven with real mouse
// and key events: a step without an editor opened as its row's double-click asks shows the
// unsupported text and no buttons, and its backdrop closes it; the run blocker of an unbound
// parameter closes on Return, "OK", its close button and its backdrop.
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
        function open(title) {
            var row = named(named(screen, "column_Log in"), "step_" + title)
            verify(row !== null, "a row titled " + title)
            // What the row's double-click asks of the screen.
            editorScreen.requestEdit(row.testId, row.stepId)
            tryVerify(function() { return sheet() !== null }, 3000, "the editor sheet opened on " + title)
            // The sheet's rows come with the model's next turn.
            tryVerify(function() { return named(sheet(), "editorTitle") !== null || named(sheet(), "unsupportedText") !== null })
        }
        function closed() { tryVerify(function() { return sheet() === null }, 3000, "the sheet closed") }
        function clickBackdrop() { mouseClick(overlays, 30, 30) }

        function initTestCase() {
            verify(sheetsFixture.addStep("Log in", "reuse", "REUSE"))
            tryVerify(function() { return named(named(screen, "column_Log in"), "step_REUSE") !== null }, 3000,
                      "the added steps show")
        }

        function test_aStepWithoutAnEditorShowsTheUnsupportedText() {
            open("REUSE")
            compare(named(sheet(), "unsupportedText").text, "Unsupported interaction type")
            compare(named(sheet(), "saveButton"), null)
            compare(named(sheet(), "cancelButton"), null)
            clickBackdrop()
            closed()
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

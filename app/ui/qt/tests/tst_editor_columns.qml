import QtQuick
import QtTest
import Quarnel

// The edit columns beside the toolbox over the example project with a template "Sign in": the
// template's column and its push (the singular and the plural question, and "Push aborted"
// when a test run is claimed meanwhile), and an instance's column opened from its row's menu,
// cancelled, then saved into the test's file.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "EditorColumns"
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
        function saveTemplate() {
            tryVerify(function() { return named(screen, "editColumn_template") !== null })
            var column = named(screen, "editColumn_template")
            mouseClick(named(column, "editColumnSave"))
            tryVerify(function() { return named(screen, "editColumn_template") === null })
            tryVerify(function() { return named(screen, "pushConfirmation") !== null })
        }

        function init() {
            screen.forceActiveFocus()
            editorFixture.setForeignTestRuns(0)
        }

        function test_aTemplatePushAsksAndARunClaimedMeanwhileAbortsIt() {
            editorFixture.addTemplateInstance("Checkout")
            var areaBefore = named(screen, "testArea").width
            verify(editorFixture.editTemplate())
            // The column list builds a column opened at its next layout.
            tryVerify(function() { return named(screen, "editColumn_template") !== null })
            var column = named(screen, "editColumn_template")
            compare(named(column, "editColumnTitle").text, "Edit Template")
            compare(named(column, "editColumnSubtitle").text, "Sign in")
            verify(named(column, "modifiedBadge") === null)
            tryVerify(function() { return named(column, "step_TAP") !== null })
            tryVerify(function() { return named(column, "step_KEYBOARD TYPE") !== null })
            compare(column.width, 300)
            // The column's 300 and the main row's default spacing (8) before the test area.
            tryCompare(named(screen, "testArea"), "width", areaBefore - 308)
            // One template at a time: the open one stays.
            verify(!editorFixture.editTemplate())
            compare(all(screen, "editColumn_template", []).length, 1)

            // One instance: the singular question; Skip leaves the tests as they are.
            saveTemplate()
            compare(named(screen, "alertTitle").text, "Push update to existing instances?")
            verify(named(screen, "alertMessage").text.indexOf("1 existing instance can receive this update. ") === 0)
            mouseClick(named(screen, "pushSkip"))
            tryVerify(function() { return named(screen, "pushConfirmation") === null })

            // Two instances: the plural; a run claimed before the push goes through aborts it.
            editorFixture.addTemplateInstance("Log in")
            verify(editorFixture.editTemplate())
            saveTemplate()
            verify(named(screen, "alertMessage").text.indexOf("2 existing instances can receive this update. ") === 0)
            editorFixture.setForeignTestRuns(1)
            mouseClick(named(screen, "pushConfirm"))
            tryCompare(named(screen, "alertTitle"), "text", "Push aborted")
            compare(named(screen, "alertMessage").text,
                    "A test started running before push could complete. The template has been saved; you can push again once runs finish.")
            mouseClick(named(screen, "pushAbortedOk"))
            tryVerify(function() { return named(screen, "pushConfirmation") === null })
            compare(editorFixture.savedStepTitles("Log in").length, 0)
            // While a run is claimed the template cannot be opened at all.
            verify(!editorFixture.editTemplate())

            // With no run the push writes both tests.
            editorFixture.setForeignTestRuns(0)
            verify(editorFixture.editTemplate())
            saveTemplate()
            mouseClick(named(screen, "pushConfirm"))
            tryVerify(function() { return named(screen, "pushConfirmation") === null })
            compare(editorFixture.savedStepTitles("Log in"), ["TAP", "INPUT", "TAP", "SIGN IN"])
            var checkout = editorFixture.savedStepTitles("Checkout")
            compare(checkout[checkout.length - 1], "SIGN IN")
        }

        // The step's right-click menu takes the window's dark appearance, as its help tips do:
        // the dark menu fill, every entry's title and symbol in the label colour, Delete too.
        function test_theStepMenuIsDrawnDark() {
            editorFixture.addTemplateInstance("Checkout")
            var checkout = named(screen, "column_Checkout")
            var rows = all(checkout, "step_SIGN IN", [])
            verify(rows.length > 0)
            var row = rows[rows.length - 1]
            var card = named(row, "card")
            var list = named(checkout, "stepList")
            list.contentY = Math.max(0, list.contentHeight - list.height)
            mouseClick(card, card.width / 2, card.height / 2, Qt.RightButton)
            tryCompare(row.menu, "opened", true)
            compare(row.menu.background.color, Theme.menuFill)
            var titles = []
            for (var i = 0; i < row.menu.count; ++i) {
                var entry = row.menu.itemAt(i)
                if (entry.text === "") continue
                titles.push(entry.text)
                compare(entry.palette.windowText, Theme.label, entry.text)
            }
            verify(titles.indexOf("Delete") >= 0, JSON.stringify(titles))
            row.menu.close()
            tryCompare(row.menu, "visible", false)
        }

        function test_anInstanceColumnOpensFromItsRowAndCancelsOrSaves() {
            editorFixture.addTemplateInstance("Checkout")
            var checkout = named(screen, "column_Checkout")
            function openFromMenu() {
                var rows = all(checkout, "step_SIGN IN", [])
                verify(rows.length > 0)
                var row = rows[rows.length - 1]
                var card = named(row, "card")
                // The newest step stands last: bring the list's end into view before pressing it.
                var list = named(checkout, "stepList")
                list.contentY = Math.max(0, list.contentHeight - list.height)
                mouseClick(card, card.width / 2, card.height / 2, Qt.RightButton)
                tryCompare(row.menu, "opened", true)
                var entry = null
                for (var i = 0; i < row.menu.count; ++i)
                    if (row.menu.itemAt(i).text === "Edit Steps") entry = row.menu.itemAt(i)
                verify(entry !== null)
                // The entry shows its symbol before its title.
                var symbol = named(entry, "stepMenuSymbol")
                verify(symbol !== null, "the entry's symbol")
                compare(symbol.name, "pencil.circle")
                entry.triggered()
                tryVerify(function() { return named(screen, "editColumn_instance") !== null })
                return named(screen, "editColumn_instance")
            }
            var column = openFromMenu()
            compare(named(column, "editColumnTitle").text, "Edit Instance")
            compare(named(column, "editColumnSubtitle").text, "Sign in")
            tryVerify(function() { return named(column, "step_TAP") !== null })
            tryVerify(function() { return named(column, "step_KEYBOARD TYPE") !== null })
            mouseClick(named(column, "editColumnCancel"))
            tryVerify(function() { return named(screen, "editColumn_instance") === null })

            column = openFromMenu()
            mouseClick(named(column, "editColumnSave"))
            tryVerify(function() { return named(screen, "editColumn_instance") === null })
            verify(editorFixture.savedStepTitles("Checkout").indexOf("SIGN IN") >= 0)
        }

        // The repeat-until row between the panel's header and its steps: with no final visual
        // check or wait step its switch cannot be turned on and its caption asks for one; with one,
        // the switch turns the loop on, the stepper counts the rounds within 1 to 25, and Save
        // keeps both in the test's file.
        function test_theRepeatRowLoopsAnInstanceUntilItsLastStepPasses() {
            editorFixture.addTemplateInstance("Log in")
            var login = named(screen, "column_Log in")
            var rows = []
            tryVerify(function() { rows = all(login, "step_SIGN IN", []); return rows.length > 0 })
            var row = rows[rows.length - 1]
            var card = named(row, "card")
            mouseClick(card, card.width / 2, card.height / 2, Qt.RightButton)
            tryCompare(row.menu, "opened", true)
            for (var i = 0; i < row.menu.count; ++i)
                if (row.menu.itemAt(i).text === "Edit Steps") row.menu.itemAt(i).triggered()
            var column = null
            tryVerify(function() { column = named(screen, "editColumn_instance"); return column !== null })
            var repeat = named(column, "repeatUntilRow")
            verify(repeat !== null, "the row over a user-defined step")
            var header = named(column, "editColumnTitle")
            verify(repeat.mapToItem(column, 0, 0).y >= header.mapToItem(column, 0, header.height).y, "below the header")
            verify(repeat.mapToItem(column, 0, repeat.height).y <= named(column, "editColumnSteps").mapToItem(column, 0, 0).y,
                   "above the steps")
            var toggle = named(column, "repeatUntilSwitch")
            verify(!toggle.enabled, "the last step is a keyboard step")
            compare(named(column, "repeatCaption").text, "Add a final visual check or wait step \u2014 its pass is the loop's exit condition.")
            compare(named(column, "repeatRoundsStepper"), null)
            mouseClick(toggle)
            verify(!toggle.checked)

            editorFixture.appendWaitToInstance("Log in")
            tryVerify(function() { return toggle.enabled }, 3000, "a final wait step enables the switch")
            compare(named(column, "repeatCaption"), null)
            mouseClick(toggle)
            tryVerify(function() { return toggle.checked })
            compare(named(column, "repeatRoundsLabel").text, "Max rounds: 5")
            compare(named(column, "repeatCaption").text,
                    "Re-runs the whole sequence until the last step passes. Stops early if a round makes no progress; fails if the cap is hit.")
            var up = named(column, "repeatRoundsUp"), down = named(column, "repeatRoundsDown")
            mouseClick(up)
            tryCompare(named(column, "repeatRoundsLabel"), "text", "Max rounds: 6")
            for (var d = 0; d < 7; ++d) mouseClick(down)
            tryCompare(named(column, "repeatRoundsLabel"), "text", "Max rounds: 1")
            mouseClick(up)
            tryCompare(named(column, "repeatRoundsLabel"), "text", "Max rounds: 2")

            mouseClick(named(column, "editColumnSave"))
            tryVerify(function() { return named(screen, "editColumn_instance") === null })
            verify(editorFixture.savedInstanceRepeats("Log in").indexOf("on 2") >= 0, editorFixture.savedInstanceRepeats("Log in").join(", "))
        }
    }
}

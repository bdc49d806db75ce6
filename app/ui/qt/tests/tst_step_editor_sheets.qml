import QtQuick
import QtTest
import Quarnel

// The step editor sheets over the editor screen of the example project, driven with real mouse
// and key events: every editor opens from its step row's double-click, and what is typed into
// it reaches the step and the test file after Save and Cancel as each editor's buttons say, and
// not after a backdrop dismiss; a step without an editor shows the unsupported text and no
// buttons, and its backdrop closes it; the delay, drag and condition editors' numbers and
// summaries; the run blocker of an unbound parameter closes on Return, "OK", its close button
// and its backdrop.
Item {
    id: root
    width: 1300; height: 1000

    EditorScreen { id: screen; anchors.fill: parent }
    OverlayHost { id: overlays; models: WindowModels }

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
        // The shown text item of `item` that reads `text`.
        function withText(item, text) {
            if (!item || !item.visible) return null
            if (item.text === text && item.font !== undefined) return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = withText(item.children[i], text)
                if (found) return found
            }
            if (item.contentItem && item.contentItem !== item) return withText(item.contentItem, text)
            return null
        }
        // Scrolls the test's step list with the wheel until the whole row shows and the list
        // has come to rest, as a person brings a step into view before double-clicking it (a
        // press on a list still moving only stops it).
        function reveal(row, testName) {
            var list = named(named(screen, "column_" + testName), "stepList")
            verify(list !== null, "the step list of " + testName)
            tryVerify(function() {
                if (list.moving) return false
                var top = row.mapToItem(list, 0, 0).y
                if (top >= 0 && top + row.height <= list.height) return true
                mouseWheel(list, list.width / 2, list.height / 2, 0, top < 0 ? 120 : -120)
                return false
            }, 5000, "the row shows in its list")
        }
        // Double-clicks the step's card with the mouse and waits for its editor's rows.
        function open(title, testName) {
            testName = testName ?? "Log in"
            // The list makes rows only near its view: a step further down has no row until
            // the list has been scrolled towards it (downwards first, then back up).
            var list = named(named(screen, "column_" + testName), "stepList")
            verify(list !== null, "the step list of " + testName)
            var row = null
            var down = true
            tryVerify(function() {
                row = named(list, "step_" + title)
                if (row !== null) return true
                if (list.moving) return false
                if (down && list.atYEnd) down = false
                // Five notches at a time, as a person spins the wheel towards a far step.
                mouseWheel(list, list.width / 2, list.height / 2, 0, down ? -600 : 600)
                return false
            }, 20000, "a row titled " + title)
            reveal(row, testName)
            mouseDoubleClickSequence(named(row, "card"))
            tryVerify(function() { return sheet() !== null }, 3000, "the editor sheet opened on " + title)
            // The sheet's rows come with the model's next turn.
            tryVerify(function() { return named(sheet(), "editorTitle") !== null || named(sheet(), "unsupportedText") !== null })
            // It zooms in as it is made: its fields are measured and clicked where they come to rest.
            tryVerify(function() { return sheet().settled }, 3000, "the sheet has come in")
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
                WindowModels.editorSheets.stepEditorChanged.connect(hear)
                keyClick(keys[i])
                tryVerify(function() { return heard }, 3000, "the model heard key " + i + " of " + text)
                WindowModels.editorSheets.stepEditorChanged.disconnect(hear)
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
            // One step of every other kind that has an editor, as the toolbox makes them, beside
            // the example's own tap and keyboard steps. The run-test step runs "Checkout", which
            // asks for $amount.
            verify(sheetsFixture.addStep("Checkout", "tap", "PAY", "Pay $amount"))
            var added = [["scroll", "SCROLL", "Order list"], ["visualAssert", "VISUAL ASSERT", "Do you see Orders?"],
                         ["builtIn", "BUILT IN", "Corner Shop"], ["runTest", "RUN TEST", "Checkout"],
                         ["delay", "HOLD", ""], ["waitToLoad", "WAIT UNTIL", "Orders show"],
                         ["autoDrag", "DRAG", "slider"], ["userDefined", "FIND STORE", "Search $city"],
                         ["condition", "CONDITION", ""]]
            for (var a = 0; a < added.length; ++a)
                verify(sheetsFixture.addStep("Log in", added[a][0], added[a][1], added[a][2]), added[a][1])
            tryVerify(function() {
                var column = named(screen, "column_Log in")
                return named(named(screen, "column_Checkout"), "step_REUSE") !== null
                    && ["PAUSE", "SLIDE", "CHECK", "CONDITION"].every(function(title) { return named(column, "step_" + title) !== null })
            }, 3000, "the added steps show")
            // The cases below read the test file back; it must hold the added steps to begin with.
            var stored = editorFixture.savedStepTitles("Log in")
            verify(["PAUSE", "SLIDE", "CHECK", "SCROLL", "RUN TEST", "FIND STORE", "CONDITION"].every(function(title) {
                return stored.indexOf(title) >= 0 }), "stored: " + stored.join(", "))
        }

        function valueAt(map, path) {
            var parts = path.split(".")
            for (var i = 0; i < parts.length && map !== undefined; ++i) map = map[parts[i]]
            return map
        }

        // Every editor the sheet opens, from a step of the example project's test: the row is
        // double-clicked, one field typed into, and the sheet closed by Save, then Cancel, then
        // its backdrop, each with its own text. `saved` is what the test file holds after each,
        // `live` what the step holds in memory; where Cancel also writes a summary, or Save
        // does and Cancel does not, `prompt` is the stored prompt after each. Values typed into
        // view state (parameter values) are dropped by Cancel and the backdrop.
        function test_everyEditorOpensFromItsRowAndStoresWhatWasTyped() {
            var cases = [
                {title: "TAP", editor: "Edit Tap Interaction", field: "field_prompt", read: "prompt",
                 typed: ["Email address", "E-mail", "Mail"], saved: ["Email address", "E-mail", "E-mail"],
                 live: ["Email address", "E-mail", "Mail"]},
                {title: "INPUT", editor: "Edit Input Interaction", field: "field_prompt", read: "prompt",
                 typed: ["grace", "ada99", "x"], saved: ["grace", "ada99", "ada99"], live: ["grace", "ada99", "x"]},
                {title: "SCROLL", editor: "Edit Scroll Interaction", field: "field_prompt", read: "prompt",
                 typed: ["Orders", "Past orders", "Returns"], saved: ["Orders", "Past orders", "Past orders"],
                 live: ["Orders", "Past orders", "Returns"]},
                {title: "VISUAL ASSERT", editor: "Edit Visual Assert Interaction", field: "field_prompt", read: "prompt",
                 typed: ["Is Orders shown?", "Orders?", "No"], saved: ["Is Orders shown?", "Orders?", "Orders?"],
                 live: ["Is Orders shown?", "Orders?", "No"]},
                {title: "BUILT IN", editor: "Select Built-In Interaction", field: "field_details", read: "prompt",
                 typed: ["Shop", "Corner", "Cart"], saved: ["Shop", "Corner", "Corner"], live: ["Shop", "Corner", "Cart"]},
                {title: "RUN TEST", editor: "Select Test to Run", field: "field_param:amount", read: "arguments.amount",
                 typed: ["12", "15", "20"], saved: ["12", "12", "12"], live: ["12", "12", "12"]},
                {title: "HOLD", editor: "Edit Delay Interaction", field: "field_seconds", read: "seconds",
                 typed: ["4", "6", "8"], saved: [4, 6, 6], live: [4, 6, 8]},
                // A wait-until step's row reads "WAIT" whatever its stored title.
                {title: "WAIT UNTIL", row: "WAIT", editor: "Edit Wait Until Interaction", field: "field_maxWait", read: "totalSeconds",
                 typed: ["12", "1.5", "30"], saved: [12, 1.5, 1.5], live: [12, 1.5, 30],
                 prompt: ["Up to 12.0 seconds \u2014 until Orders show", "Up to 1.5 seconds \u2014 until Orders show",
                          "Up to 1.5 seconds \u2014 until Orders show"]},
                {title: "DRAG", editor: "Edit Drag Interaction", field: "field_what", read: "what",
                 typed: ["thumb", "handle", "knob"], saved: ["thumb", "handle", "handle"], live: ["thumb", "handle", "knob"],
                 prompt: ["Drag thumb", "Drag thumb", "Drag thumb"]},
                {title: "FIND STORE", editor: "Edit User Defined Interaction", field: "field_param:city", read: "arguments.city",
                 typed: ["Leeds", "York", "Bath"], saved: ["Leeds", "Leeds", "Leeds"], live: ["Leeds", "Leeds", "Leeds"]},
                {title: "CONDITION", editor: "Edit Condition", field: "field_lhs", read: "lhs",
                 typed: ["$a", "$b", "$c"], saved: ["$a", "$b", "$b"], live: ["$a", "$b", "$c"],
                 prompt: ["$a == ", "$b == ", "$b == "]},
            ]
            var closes = ["saveButton", "cancelButton", "backdrop"]
            for (var c = 0; c < cases.length; ++c) {
                var each = cases[c]
                for (var w = 0; w < closes.length; ++w) {
                    var what = each.title + " closed by " + closes[w]
                    open(each.row ?? each.title)
                    compare(named(sheet(), "editorTitle").text, each.editor, what)
                    typeInto(each.field, each.typed[w])
                    if (closes[w] === "backdrop") clickBackdrop()
                    else mouseClick(named(sheet(), closes[w]))
                    closed()
                    var saved = sheetsFixture.savedStep("Log in", each.title)
                    compare(valueAt(saved, each.read), each.saved[w], what + ": stored")
                    compare(valueAt(sheetsFixture.liveStep("Log in", each.title), each.read), each.live[w], what + ": in memory")
                    if (each.prompt) compare(saved.prompt, each.prompt[w], what + ": stored prompt")
                }
            }
        }

        // The run-test step picks its test from the project's hierarchical test menu: a submenu
        // per suite, "Unassigned" for the rest, "(N params)" after a test with parameters and a
        // checkmark on the test it runs.
        function test_theRunTestStepPicksFromTheHierarchicalTestMenu() {
            verify(editorFixture.createSuite("Payments", "Checkout") !== "")
            open("RUN TEST")
            var control = named(sheet(), "testMenu_test")
            verify(control !== null, "the run-test editor shows the test menu")
            compare(named(control, "menuFaceText").text, "Checkout")
            mouseClick(named(control, "menuFace"))
            var menu = control.menu
            tryVerify(function() { return menu.opened })
            compare(menu.itemAt(0).entry.title, "\u2014 None \u2014")
            var payments = menu.menuAt(1)
            compare(payments.title, "Payments")
            var checkout = payments.itemAt(0)
            compare(checkout.entry.title, "Checkout")
            compare(checkout.entry.detail, "(1 params)")
            verify(checkout.entry.checked)
            var unassigned = menu.menuAt(3)
            compare(unassigned.title, "Unassigned")
            verify(unassigned.itemAt(0).entry.title !== "Checkout")
            compare(unassigned.itemAt(0).entry.checked, false)
            // "— None —" clears the choice; Checkout, from its suite's submenu, makes it again.
            // (The entries are triggered as the menu's own click would: a click into a popup
            // of the offscreen window does not reach its items.)
            menu.itemAt(0).triggered()
            menu.close()
            // The rows are made again (the parameters go): look the face up afresh.
            var face = function() { return named(named(sheet(), "testMenu_test"), "menuFaceText") }
            tryVerify(function() { return face() !== null && face().text === "\u2014 Select \u2014" })
            compare(sheetsFixture.liveStep("Log in", "RUN TEST").referencedTestId, undefined)
            control = named(sheet(), "testMenu_test")
            mouseClick(named(control, "menuFace"))
            tryVerify(function() { return control.menu.opened })
            payments = control.menu.menuAt(1)
            compare(payments.itemAt(0).entry.checked, false)
            payments.itemAt(0).triggered()
            control.menu.close()
            tryVerify(function() { return face() !== null && face().text === "Checkout" })
            compare(sheetsFixture.liveStep("Log in", "RUN TEST").referencedTestName, "Checkout")
            mouseClick(named(sheet(), "saveButton"))
            closed()
        }

        function test_aStepWithoutAnEditorShowsTheUnsupportedText() {
            open("REUSE", "Checkout")
            compare(named(sheet(), "unsupportedText").text, "Unsupported interaction type")
            compare(named(sheet(), "saveButton"), null)
            compare(named(sheet(), "cancelButton"), null)
            var state = WindowModels.editorSheets.stepEditor
            verify(state.shown && state.unsupported, "the sheet's record tells a step without an editor")
            compare(state.editor, "")
            clickBackdrop()
            closed()
            verify(!WindowModels.editorSheets.stepEditor.shown, "a closed sheet's record tells it")
            compare(WindowModels.editorSheets.stepEditor.unsupported, false)
        }

        // The sheet names the open editor and lays its rows out at that editor's width.
        function test_theSheetTellsTheEditorAndItsWidth_data() {
            return [{tag: "delay", title: "PAUSE", editor: "DelayInteractionEditor", width: 400},
                    {tag: "run test", title: "RUN TEST", editor: "RunTestInteractionEditor", width: 420}]
        }
        // The editor's width holds its own default margin around its rows, and the sheet puts
        // its default margin around the editor: the rows stand 32 in from the panel's edges.
        function test_theSheetTellsTheEditorAndItsWidth(data) {
            open(data.title)
            var state = WindowModels.editorSheets.stepEditor
            verify(state.shown && !state.unsupported)
            compare(state.editor, data.editor)
            compare(state.text, "")
            compare(state.maxWidth, data.width)
            var rows = named(sheet(), "stepEditorRows")
            var panel = named(sheet(), "modalPanel")
            compare(rows.width, data.width - 32)
            var at = rows.mapToItem(panel, 0, 0)
            var end = rows.mapToItem(panel, rows.width, rows.height)
            compare([at.x, at.y, panel.width - end.x, panel.height - end.y].map(Math.round), [32, 32, 32, 32])
            // The editor stands in the sheet's stack, centred, at the platform's default spacing.
            compare(named(sheet(), "stepEditorStack").spacing, Theme.defaultSpacing)
            clickBackdrop()
            closed()
        }

        // The parameters of the run-test and user-defined editors are one group: the heading,
        // its note and each "$name" over its field 12 apart, the group 8 further from the rows
        // around it than the rows are from each other; "$name" and the "function" symbol in the
        // platform's blue. The user-defined editor's template card holds its rows at the default
        // margin.
        function test_theParametersAreOneGroupInTheBlue_data() {
            return [{tag: "run test", title: "RUN TEST", name: "amount", symbol: false},
                    {tag: "user defined", title: "FIND STORE", name: "city", symbol: true}]
        }
        function test_theParametersAreOneGroupInTheBlue(data) {
            open(data.title)
            var block = named(sheet(), "section_parameters")
            verify(block !== null, "the parameters' heading")
            var label = named(sheet(), "parameterName_param:" + data.name)
            verify(label !== null, "the parameter's name")
            compare(label.text, "$" + data.name)
            compare(String(label.color), String(Theme.blue))
            compare(label.font.family, "monospace")
            var symbol = named(block, "sectionSymbol")
            compare(symbol !== null, data.symbol)
            if (data.symbol) {
                compare(symbol.name, "function")
                compare(String(symbol.color), String(Theme.blue))
                compare(symbol.size, Theme.bodySize, "in the body style, as the heading")
            }
            compare(block.spacing, 12)
            var rows = named(sheet(), "stepEditorRows")
            var heading = block.parent, field = label.parent.parent
            var shown = []
            for (var i = 0; i < rows.children.length; ++i)
                if (rows.children[i].visible && rows.children[i].height > 0) shown.push(rows.children[i])
            var first = shown.indexOf(heading), last = shown.indexOf(field)
            verify(first > 0 && last === first + 1, "the field follows the heading")
            var gap = function(a, b) { return Math.round(b.y - (a.y + a.height)) }
            compare(gap(shown[first - 1], heading), 16 + 8, "above the group")
            compare(gap(heading, field), 12, "inside the group")
            compare(gap(field, shown[last + 1]), 8 + 16, "below the group")
            if (data.symbol) {
                var card = named(sheet(), "templateCard"), cardRows = named(card, "templateCardRows")
                compare([cardRows.x, cardRows.y], [16, 16])
                compare(card.height, cardRows.implicitHeight + 32)
                compare(named(card, "templateCardSymbol").size, Theme.bodySize, "the stack in the body style")
                // On the system gray at 10 %, as wide as its rows: not stretched across the sheet.
                verify(Qt.colorEqual(card.color, Qt.rgba(0x98 / 255, 0x98 / 255, 0x9d / 255, 0.1)), "the card's fill " + card.color)
                compare(card.width, cardRows.implicitWidth + 32)
                verify(card.width < rows.width, "the card keeps its content's width")
                // Its first row: the symbol and the name the platform's default spacing apart.
                compare(named(card, "templateCardTitleRow").spacing, 8)
            }
            // The divider before the parameters: the platform's, one point in the separator colour.
            var divider = named(sheet(), "dividerRow")
            verify(divider !== null, "the divider row")
            compare(divider.height, 1)
            verify(Qt.colorEqual(divider.color, Theme.divider), "the divider's colour " + divider.color)
            verify(Qt.colorEqual(divider.color, Qt.rgba(1, 1, 1, 0.1)))
            clickBackdrop()
            closed()
        }

        // As the desktop's dialogs: the sheet opens with its first field taking the keys, Return
        // presses Save and Escape presses Cancel (every field of these editors is one line, so
        // Return never makes a new line). Typed with no click into the field.
        function test_returnSavesAndEscapeCancelsFromTheFirstField_data() {
            return [
                {tag: "tap", title: "TAP", field: "field_prompt", read: "prompt", typed: ["Sign up", "Register"],
                 saved: ["Sign up", "Register"]},
                {tag: "run test", title: "RUN TEST", field: "field_param:amount", read: "arguments.amount", typed: ["31", "47"],
                 saved: ["31", "31"]},
                {tag: "user defined", title: "FIND STORE", field: "field_param:city", read: "arguments.city",
                 typed: ["Hull", "Ely"], saved: ["Hull", "Hull"]},
            ]
        }
        function test_returnSavesAndEscapeCancelsFromTheFirstField(data) {
            var keys = [Qt.Key_Return, Qt.Key_Escape]
            for (var k = 0; k < keys.length; ++k) {
                var what = data.title + (k === 0 ? " by Return" : " by Escape")
                screen.forceActiveFocus()
                var before = root.Window.activeFocusItem
                open(data.title)
                var field = named(sheet(), data.field)
                verify(field !== null, what + ": " + data.field)
                tryVerify(function() { return field.activeFocus }, 3000, what + ": the first field has the keys")
                keyClick(Qt.Key_A, Qt.ControlModifier)
                var text = data.typed[k]
                for (var i = 0; i < text.length; ++i) {
                    var heard = false
                    var hear = function() { heard = true }
                    WindowModels.editorSheets.stepEditorChanged.connect(hear)
                    keyClick(text[i])
                    tryVerify(function() { return heard }, 3000, what + ": key " + i)
                    WindowModels.editorSheets.stepEditorChanged.disconnect(hear)
                }
                compare(named(sheet(), data.field).text, text, what)
                keyClick(keys[k])
                closed()
                compare(valueAt(sheetsFixture.savedStep("Log in", data.title), data.read), data.saved[k], what + ": stored")
                // The keys go back to where they were before the sheet.
                compare(root.Window.activeFocusItem, before, what + ": the keys are back")
            }
        }

        // With a tap position remembered for its prompt, the tap editor shows the stored-memory
        // row 4 points further from the rows around it than the rows are from each other.
        function test_theStoredMemoryRowStandsApart() {
            sheetsFixture.rememberTapPosition("Log in", sheetsFixture.liveStep("Log in", "TAP").prompt)
            open("TAP")
            var memory = named(sheet(), "toggle_memory")
            if (!memory.checked) mouseClick(memory)
            var stored = null
            tryVerify(function() { stored = named(sheet(), "memoryStoredRow"); return stored !== null }, 3000, "the stored-memory row")
            var row = stored.parent, rows = row.parent
            // The gaps around it, read once the rows' layout has taken the new row in (its next
            // polish).
            var gaps = function() {
                var shown = []
                for (var i = 0; i < rows.children.length; ++i)
                    if (rows.children[i].visible && rows.children[i].height > 0) shown.push(rows.children[i])
                var at = shown.indexOf(row)
                if (at <= 0 || at >= shown.length - 1) return [at]
                return [Math.round(row.y - (shown[at - 1].y + shown[at - 1].height)),
                        Math.round(shown[at + 1].y - (row.y + row.height))]
            }
            tryVerify(function() { return gaps()[0] === 20 && gaps()[1] === 20 }, 3000, JSON.stringify(gaps()))
            compare(named(stored, "memoryStoredSymbol").size, Theme.bodySize, "the brain in the body style, as its text")
            // The symbol, the text and the space after it the platform's default spacing apart.
            compare(stored.spacing, 8)
            clickBackdrop()
            closed()
        }

        // The referenced test's header grows with a name of two lines and cuts a longer one after
        // the second; the steps start under it.
        function test_theReferencedTestsHeaderHoldsATwoLineName() {
            var id = editorFixture.testId("Checkout")
            var rename = function(text) {
                verify(WindowModels.editorSheets.openEditTest(id))
                WindowModels.editorSheets.setEditTestText("name", text)
                WindowModels.editorSheets.saveEditTest()
            }
            WindowModels.editorScreen.openReferencedTest(id)
            var header = null, name = null
            tryVerify(function() {
                header = named(screen, "referencedHeader"); name = named(screen, "referencedName")
                return header !== null && name !== null && name.text === "Checkout"
            })
            var oneLine = header.height
            rename("Checkout with the saved card, the promotion code of the spring sale and a gift note for the courier")
            tryVerify(function() { return name.lineCount === 2 })
            verify(name.truncated, "cut after the second line")
            // The header block lays its lines out before the next frame.
            tryVerify(function() { return header.height > oneLine }, 3000, "the header grew")
            verify(name.y + name.height <= header.height, "the name inside its header")
            rename("Checkout")
            tryCompare(name, "text", "Checkout")
            tryVerify(function() { return named(overlays, "editTestDialog") === null })
            WindowModels.editorScreen.closeReferencedTest()
        }

        // The edit-test dialog lists the parameters the test's steps ask for ("Pay $amount"), each
        // with the value typed for it, and a value set by the model shows in its field.
        function test_theEditTestDialogListsTheTestsParameters() {
            verify(WindowModels.editorSheets.openEditTest(editorFixture.testId("Checkout")))
            var field = null
            tryVerify(function() { field = named(overlays, "param_amount"); return field !== null }, 3000, "the parameter's field")
            var parameters = WindowModels.editorSheets.editTest.parameters
            compare(parameters.length, 1)
            compare(parameters[0].name, "amount")
            compare(parameters[0].value, "")
            compare(field.text, "")
            // "Edit Test" in the large-title style; the headings in the secondary colour.
            var title = named(overlays, "editTestTitle")
            compare([title.font.pixelSize, title.font.weight], [Theme.largeTitleSize, Theme.largeTitleWeight])
            compare(named(overlays, "nameHeading").color, Theme.secondaryLabel)
            // The fields take the scroll area's whole width: no inset at its trailing edge.
            var fields = named(overlays, "editTestFields")
            compare(fields.width, fields.parent.width)
            WindowModels.editorSheets.setEditTestText("param:amount", "12")
            tryCompare(field, "text", "12")
            compare(WindowModels.editorSheets.editTest.parameters[0].value, "12")
            mouseClick(named(overlays, "editTestCancel"))
            tryVerify(function() { return named(overlays, "editTestDialog") === null }, 3000, "the dialog closed")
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

        // The start's and the end's fields stand side by side, 20 apart, centred on one line,
        // each group its label above its x and y.
        function test_hardcodedDragPointsSitSideBySide() {
            open("SLIDE")
            var from = named(sheet(), "field_fromX"), fromY = named(sheet(), "field_fromY")
            var to = named(sheet(), "field_toX")
            var fromRight = fromY.mapToItem(sheet(), fromY.width, 0)
            var toLeft = to.mapToItem(sheet(), 0, 0)
            compare(Math.round(toLeft.x - fromRight.x), 20, "20 between the groups")
            compare(Math.round(toLeft.y), Math.round(from.mapToItem(sheet(), 0, 0).y), "on one line")
            compare(from.width, 60)
            mouseClick(named(sheet(), "cancelButton"))
            closed()
        }

        // The notes under an editor's rows, each in its own style, in the secondary colour: the
        // drag's and the run-test step's in the body style, the condition's in the caption style.
        function test_theEditorsNotesTakeTheirOwnStyle_data() {
            return [
                {tag: "drag", title: "SLIDE", text: "Coordinates are normalized (0.0 - 1.0)", size: Theme.bodySize},
                {tag: "run test", title: "RUN TEST",
                 text: "Number of times to run the referenced test. Trumps the test's own run count. Stops on first failure.",
                 size: Theme.bodySize},
                {tag: "condition", title: "CHECK",
                 text: "Add Run Test children to branch (green = condition true, red = condition false). With no children this is a "
                       + "plain assertion that fails the test when the condition is not met. Values are trimmed and compared "
                       + "case-insensitively.",
                 size: Theme.captionSize},
                // Pulled 4 up towards the pickers: 12 under the row above, where the rows are 16 apart.
                {tag: "scroll's auto mode", title: "SCROLL", text: "Auto mode: Quarnel controls both direction and speed.",
                 size: Theme.captionSize, gapAbove: 12},
                {tag: "user-defined hint", title: "FIND STORE",
                 text: "\u{1F4A1} Use the pencil button to edit this instance. Right-click the template in the toolbox to edit the root.",
                 size: Theme.bodySize, inset: 4},
            ]
        }
        function test_theEditorsNotesTakeTheirOwnStyle(data) {
            open(data.title)
            var note = withText(sheet(), data.text)
            verify(note !== null, "the note")
            compare(note.font.pixelSize, data.size)
            compare(String(note.color), String(Theme.secondaryLabel))
            // The note's row in the sheet's column of rows, and the row above it.
            var row = note.parent.parent
            var rows = row.parent
            if (data.gapAbove !== undefined) {
                var above = null
                for (var i = 0; i < rows.children.length; ++i) {
                    var each = rows.children[i]
                    if (each === row) break
                    if (each.visible && each.height > 0) above = each
                }
                compare(Math.round(row.y - (above.y + above.height)), data.gapAbove)
            }
            if (data.inset !== undefined) {
                compare(Math.round(row.x), data.inset)
                compare(Math.round(rows.width - (row.x + row.width)), data.inset)
            }
            clickBackdrop()
            closed()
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

        // The sheet's own menu and switch, clicked as a person does: the command menu's entry
        // chooses the command (its title becomes the prompt), the position-memory switch turns
        // memory off, and Save stores both.
        function test_theBuiltInMenuAndTheMemorySwitchTakeClicks() {
            open("BUILT IN")
            var menu = named(sheet(), "picker_command")
            verify(menu !== null, "the command menu")
            mouseClick(menu)
            tryVerify(function() { return menu.popup.opened }, 3000, "the command menu opened")
            var entry = null
            tryVerify(function() {
                var kids = menu.popup.contentItem.contentItem.children
                for (var i = 0; i < kids.length; ++i)
                    if (kids[i].text === "Go Home" && kids[i].visible) entry = kids[i]
                return entry !== null
            }, 3000, "the menu lists Go Home")
            mouseClick(entry)
            tryVerify(function() { return sheetsFixture.liveStep("Log in", "BUILT IN").command === "goHome" }, 3000, "Go Home chosen")
            tryVerify(function() { return named(sheet(), "field_details") === null }, 3000, "Go Home takes no details")
            mouseClick(named(sheet(), "saveButton"))
            closed()
            var saved = sheetsFixture.savedStep("Log in", "BUILT IN")
            compare(saved.command, "goHome")
            compare(saved.prompt, "Go Home")

            open("TAP")
            var memory = named(sheet(), "toggle_memory")
            verify(memory !== null && memory.checked, "position memory starts on")
            // Its label: the title and its symbol in the body style over the help, 2 apart.
            var label = named(sheet(), "switchLabel_memory")
            compare(label.spacing, 2)
            compare(named(label, "trailingSymbol").font.pixelSize, Theme.bodySize)
            mouseClick(memory)
            tryVerify(function() { return sheetsFixture.liveStep("Log in", "TAP").memoryEnabled === false }, 3000, "memory off")
            mouseClick(named(sheet(), "saveButton"))
            closed()
            compare(sheetsFixture.savedStep("Log in", "TAP").memoryEnabled, false)
        }

        // The condition's Cancel writes its summary into the prompt as Save does.
        function test_theConditionsCancelWritesItsSummary() {
            open("CHECK")
            typeInto("field_lhs", "$flag")
            typeInto("field_rhs", "true")
            mouseClick(named(sheet(), "segment_op_1"))
            tryVerify(function() {
                var rows = WindowModels.editorSheets.stepEditorRows
                for (var i = 0; i < rows.rowCount(); ++i) {
                    var at = rows.index(i, 0)
                    if (rows.data(at, StepEditorRowList.KeyRole) === "op") return rows.data(at, StepEditorRowList.SelectedRole) === 1
                }
                return false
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
                verify(WindowModels.editorSheets.checkRunBlockers(editorFixture.testId("Log in")))
                tryVerify(function() { return blocker() !== null && named(blocker(), "blockerTitle") !== null })
                verify(named(blocker(), "blockerMessage").text.indexOf("username") >= 0, named(blocker(), "blockerMessage").text)
                compare(named(blocker(), "blockerClose").color, Theme.secondaryLabel)
                // The reason's symbol padded 10 on a square of the accent at 15 %.
                var tile = named(blocker(), "blockerIconTile")
                compare(tile.radius, 0)
                compare(named(tile, "blockerIcon").font.weight, Font.DemiBold)
                compare(tile.color, Qt.rgba(ComponentLooks.accent.r, ComponentLooks.accent.g, ComponentLooks.accent.b, 0.15))
                if (ways[i] === "return") keyClick(Qt.Key_Return)
                else if (ways[i] === "ok") mouseClick(named(blocker(), "blockerOk"))
                else if (ways[i] === "close") mouseClick(named(blocker(), "blockerClose"))
                else mouseClick(overlays, 30, 30)
                tryVerify(function() { return blocker() === null }, 3000, "closed by " + ways[i])
                compare(WindowModels.editorSheets.runBlocker.title, "")
            }
        }
    }
}

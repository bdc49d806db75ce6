import QtQuick
import QtQuick.Controls
import QtTest
import Quarnel

// Step cards and the toolbox as a person meets them with the mouse: a user-defined step's
// pencil opens its edit column, its badge turns from the stack to the orange pencil once it is
// changed, remembered steps wear the memory badge, a run-test step's open button explains
// itself; the toolbox's compact switch names what it does and the search can be cleared with
// its button; a tile drags from the press itself while a step needs 4 points of travel, and a
// dragged step's row is a gap over its own column; the ghost of a step with children fans them
// out behind its tile and reports its height.
Item {
    id: root
    width: 1500; height: 1000

    EditorScreen { id: screen; anchors.fill: parent }
    OverlayHost { id: overlays; models: WindowModels }

    TestCase {
        name: "StepCards"
        when: windowShown
        // The window's own help text declared inside `item`.
        function helpTip(item) {
            for (var i = 0; i < item.data.length; ++i) if (item.data[i].objectName === "helpTip") return item.data[i]
            return null
        }

        function all(item, name, into) {
            if (!item) return into
            if (item.objectName === name && item.visible && into.indexOf(item) < 0) into.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) all(kids[i], name, into)
            if (item.contentItem && item.contentItem !== item) all(item.contentItem, name, into)
            return into
        }
        function named(item, name) { var found = all(item, name, []); return found.length > 0 ? found[0] : null }
        function column(testName) { return named(screen, "column_" + testName) }
        function row(testName, title) {
            var rows = all(column(testName), "step_" + title, [])
            verify(rows.length > 0, "a row " + title + " in " + testName)
            return rows[rows.length - 1]
        }
        function instanceColumns() { return all(screen, "editColumn_instance", []) }

        function initTestCase() {
            editorFixture.addTemplateInstance("Checkout")
            verify(sheetsFixture.addStep("Log in", "runTest", "RUN TEST", "Checkout"))
            tryVerify(function() { return named(column("Checkout"), "step_SIGN IN") !== null
                                          && named(column("Log in"), "step_RUN TEST") !== null })
        }
        function cleanup() {
            if (WindowModels.editorScreen.drag.isDragging) mouseRelease(root, 5, 5, Qt.LeftButton)
            while (instanceColumns().length > 0) {
                mouseClick(named(instanceColumns()[0], "editColumnCancel"))
                tryVerify(function() { return instanceColumns().length === 0 })
            }
        }

        function test_a_user_defined_cards_pencil_opens_its_column_and_its_badge_follows_changes() {
            var signIn = row("Checkout", "SIGN IN")
            var pencil = named(signIn, "editUserDefinedButton")
            verify(pencil !== null, "the pencil on the user-defined card")
            compare(helpTip(pencil).text, "Edit user defined steps")
            var card = named(signIn, "card")
            verify(pencil.mapToItem(card, 0, 0).y > card.height / 2, "in the bottom-trailing corner")
            compare(named(row("Checkout", "BUILT IN"), "editUserDefinedButton"), null, "none on other steps")
            verify(named(signIn, "templateBadge") !== null)
            compare(named(signIn, "modifiedTemplateBadge"), null)

            mouseClick(pencil)
            tryVerify(function() { return instanceColumns().length === 1 }, 3000, "the instance column opened")
            // A step taken out marks the instance changed from its template.
            var inColumn = named(instanceColumns()[0], "step_KEYBOARD TYPE")
            var inCard = named(inColumn, "card")
            mouseClick(inCard, inCard.width / 2, inCard.height / 2, Qt.RightButton)
            tryCompare(inColumn.menu, "opened", true)
            var remove = null
            for (var i = 0; i < inColumn.menu.count; ++i)
                if (inColumn.menu.itemAt(i).text === "Delete") remove = inColumn.menu.itemAt(i)
            remove.triggered()
            inColumn.menu.close()
            mouseClick(named(instanceColumns()[0], "editColumnSave"))
            tryVerify(function() { return instanceColumns().length === 0 })
            tryVerify(function() {
                var r = row("Checkout", "SIGN IN")
                return named(r, "modifiedTemplateBadge") !== null && named(r, "templateBadge") === null
            }, 3000, "the orange pencil alone")
        }

        function test_remembered_steps_wear_the_memory_badge_and_the_run_test_button_explains_itself() {
            // The example's taps are remembered; its keyboard step is not.
            verify(named(row("Log in", "TAP"), "memoryBadge") !== null)
            compare(named(row("Log in", "TAP"), "memoryBadge").font.weight, Font.Medium)
            compare(named(row("Log in", "INPUT"), "memoryBadge"), null)
            var open = named(row("Log in", "RUN TEST"), "openReferenced")
            verify(open !== null)
            compare(helpTip(open).text, "Open referenced test")
        }

        function test_the_compact_switch_names_what_it_does() {
            var toggle = named(named(screen, "toolbox"), "compactSwitch")
            compare(helpTip(toggle).text, "Narrow toolbox to make room for tests")
            mouseClick(toggle)
            tryCompare(WindowModels.editorScreen.toolbox, "compact", true)
            compare(helpTip(toggle).text, "Expand toolbox")
            mouseClick(toggle)
            tryCompare(WindowModels.editorScreen.toolbox, "compact", false)
        }

        function test_the_search_clears_with_its_button() {
            var toolbox = named(screen, "toolbox")
            compare(named(toolbox, "clearSearch"), null, "no clear button without a search")
            var field = named(toolbox, "toolboxSearch")
            mouseClick(field)
            keyClick("z"); keyClick("z"); keyClick("z")
            tryCompare(WindowModels.editorScreen.toolbox, "searchText", "zzz")
            var clear = named(toolbox, "clearSearch")
            verify(clear !== null)
            mouseClick(clear)
            tryCompare(WindowModels.editorScreen.toolbox, "searchText", "")
            compare(field.text, "")
            compare(named(toolbox, "clearSearch"), null)
        }

        function test_a_tile_drags_at_the_press_and_a_step_after_four_points() {
            var tile = named(named(screen, "toolbox"), "tile_TAP")
            verify(tile !== null)
            mousePress(tile, 20, 15, Qt.LeftButton)
            verify(WindowModels.editorScreen.drag.isDragging, "a tile's drag begins at the press")
            mouseRelease(tile, 20, 15, Qt.LeftButton)
            tryVerify(function() { return !WindowModels.editorScreen.drag.isDragging })

            var card = named(row("Log in", "INPUT"), "card")
            var p = card.mapToItem(root, 20, 15)
            mousePress(root, p.x, p.y, Qt.LeftButton)
            mouseMove(root, p.x + 2, p.y + 2.5, -1, Qt.LeftButton)
            verify(!WindowModels.editorScreen.drag.isDragging, "3.2 points is still a click")
            mouseMove(root, p.x + 3, p.y + 3, -1, Qt.LeftButton)
            verify(WindowModels.editorScreen.drag.isDragging, "4.2 points drags")
            // Over its own column the dragged row is a gap of its size.
            for (var m = 1; m <= 4; ++m) mouseMove(root, p.x + 3, p.y + 3 + m * 3, -1, Qt.LeftButton)
            tryVerify(function() { return row("Log in", "INPUT").opacity === 0 }, 3000, "the dragged row hidden")
            mouseRelease(root, p.x + 3, p.y + 3, Qt.LeftButton)
            tryVerify(function() { return !WindowModels.editorScreen.drag.isDragging })
            // It comes back on the drag end's spring.
            tryCompare(row("Log in", "INPUT"), "opacity", 1)
        }

        function test_the_ghost_fans_out_a_steps_children_and_reports_its_height() {
            // "Pay now" holds the nested "Retry payment".
            var pay = null
            var rows = all(column("Checkout"), "step_TAP", [])
            for (var i = 0; i < rows.length; ++i) if (!rows[i].isChild && rows[i].description.indexOf("Pay now") >= 0) pay = rows[i]
            verify(pay !== null)
            var card = named(pay, "card")
            var p = card.mapToItem(root, 20, 15)
            mousePress(root, p.x, p.y, Qt.LeftButton)
            for (var s = 1; s <= 6; ++s) mouseMove(root, p.x + 10 * s, p.y + 20 * s, -1, Qt.LeftButton)
            tryVerify(function() { return WindowModels.editorScreen.drag.isDragging })
            var ghost = named(screen, "dragGhost")
            tryCompare(all(ghost, "ghostFanCard", []), "length", 1)
            var tile = named(ghost, "ghostTile")
            var fan = all(ghost, "ghostFanCard", [])[0]
            compare(fan.y + fan.height - tile.height, 10, "the card shows 10 points below the tile")
            compare(fan.x, 24)
            compare(ghost.scale, 1.05)
            tryVerify(function() { return WindowModels.editorScreen.drag.ghostHeight >= tile.height - 0.5 }, 3000, "the measured height reached the session")
            // Let go where it was picked up: a click's distance, so nothing moves.
            for (var b = 5; b >= 0; --b) mouseMove(root, p.x + 10 * b, p.y + 20 * b, -1, Qt.LeftButton)
            mouseRelease(root, p.x, p.y, Qt.LeftButton)
            tryVerify(function() { return !WindowModels.editorScreen.drag.isDragging })

            // A user-defined step is its tile alone.
            var signIn = named(row("Checkout", "SIGN IN"), "card")
            var q = signIn.mapToItem(root, 20, 15)
            mousePress(root, q.x, q.y, Qt.LeftButton)
            for (var t = 1; t <= 6; ++t) mouseMove(root, q.x + 5 * t, q.y + 5 * t, -1, Qt.LeftButton)
            tryVerify(function() { return WindowModels.editorScreen.drag.isDragging })
            compare(all(named(screen, "dragGhost"), "ghostFanCard", []).length, 0)
            mouseRelease(root, q.x, q.y, Qt.LeftButton)
            tryVerify(function() { return !WindowModels.editorScreen.drag.isDragging })
        }

        // The ghost is the step's own card lifted off the column: the same rim, badges and the
        // still glow of a step that has run.
        function test_the_ghost_draws_the_steps_card_with_its_badges_and_run_glow() {
            function holdGhostOf(card) {
                var p = card.mapToItem(root, 20, 15)
                mousePress(root, p.x, p.y, Qt.LeftButton)
                for (var s = 1; s <= 6; ++s) mouseMove(root, p.x + 5 * s, p.y + 5 * s, -1, Qt.LeftButton)
                tryVerify(function() { return WindowModels.editorScreen.drag.isDragging })
                return p
            }
            function letGo(p) {
                mouseRelease(root, p.x, p.y, Qt.LeftButton)
                tryVerify(function() { return !WindowModels.editorScreen.drag.isDragging })
            }
            // A step with children is drawn from its copy, which has not run.
            var pay = null
            var rows = all(column("Checkout"), "step_TAP", [])
            for (var i = 0; i < rows.length; ++i) if (!rows[i].isChild && rows[i].description.indexOf("Pay now") >= 0) pay = rows[i]
            verify(pay !== null && pay.memoryBadge, "a remembered tap step")
            var p = holdGhostOf(named(pay, "card"))
            var ghost = named(screen, "dragGhost")
            verify(named(ghost, "ghostEdge") !== null, "the card's gradient rim")
            verify(named(ghost, "ghostMemoryBadge") !== null, "the memory badge")
            compare(named(ghost, "ghostTemplateBadge"), null)
            letGo(p)

            // A step dragged by itself keeps the glow of its last run.
            editorFixture.markFailed("Log in", "INPUT", "Field not found")
            tryCompare(row("Log in", "INPUT"), "status", "failed")
            p = holdGhostOf(named(row("Log in", "INPUT"), "card"))
            ghost = named(screen, "dragGhost")
            compare(named(ghost, "ghostMemoryBadge"), null, "typing remembers nothing")
            var rim = named(ghost, "ghostGlowRim")
            verify(rim !== null, "a failed step's glow")
            compare(Qt.colorEqual(rim.border.color, EditorLooks.editor.failedGlow), true)
            compare(rim.border.width, 0.5)
            verify(named(ghost, "ghostGlowHalo") !== null)
            letGo(p)
            editorFixture.markFailed("Log in", "INPUT", "")

            // A user-defined step wears the stack, or the orange pencil once changed, as its card.
            var signIn = row("Checkout", "SIGN IN")
            var q = holdGhostOf(named(signIn, "card"))
            ghost = named(screen, "dragGhost")
            compare(named(ghost, "ghostTemplateBadge") !== null, !signIn.modifiedBadge, "the stack badge")
            compare(named(ghost, "ghostModifiedTemplateBadge") !== null, signIn.modifiedBadge, "the pencil badge")
            compare(named(ghost, "ghostGlowRim"), null, "no glow on a step that has not run")
            letGo(q)
        }
    }
}

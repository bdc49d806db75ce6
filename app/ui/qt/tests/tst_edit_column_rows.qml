import QtQuick
import QtTest
import Quarnel

// The rows inside the edit columns act as rows of a test, driven with real mouse and key
// events: a double-click on a row of a template's column or of a user-defined step's column
// opens the step editor on that embedded step, and Save writes it into the row (and, for an
// instance, marks it changed from its template; the column's own Save puts it in the test's
// file); the row menu deletes a step and drills down into a nested user-defined step, whose
// edit marks the outer step too; a row dragged within its column moves there.
Item {
    id: root
    width: 1500; height: 1000

    EditorScreen { id: screen; anchors.fill: parent }
    OverlayHost { id: overlays; models: WindowModels }

    TestCase {
        name: "EditColumnRows"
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
        function sheet() { return named(overlays, "stepEditorSheet") }
        function columns() { return all(screen, "editColumn_instance", []) }
        // A column that opens slides in; a person clicks it once it stands still.
        function settled() { return columns().every(function(c) { return !c.motion.moving }) }
        // The instance column of the template so named.
        function byName(name) {
            var open = columns()
            for (var i = 0; i < open.length; ++i)
                if (named(open[i], "editColumnSubtitle").text === name) return open[i]
            return null
        }
        function rowIn(column, title) {
            var row = named(column, "step_" + title)
            verify(row !== null, "a row " + title + " in " + column.objectName)
            return row
        }
        // Right-clicks the card and takes the entry of the menu it opened.
        function choose(row, entryText) {
            var card = named(row, "card")
            mouseClick(card, card.width / 2, card.height / 2, Qt.RightButton)
            tryCompare(row.menu, "opened", true)
            var entry = null
            for (var i = 0; i < row.menu.count; ++i)
                if (row.menu.itemAt(i).text === entryText) entry = row.menu.itemAt(i)
            verify(entry !== null, "the menu offers " + entryText)
            entry.triggered()
            row.menu.close()
        }
        // The row's own step editor, by a double-click on its card; `text` typed into the prompt
        // and saved.
        function editPrompt(row, text) {
            mouseDoubleClickSequence(named(row, "card"))
            tryVerify(function() { return sheet() !== null && named(sheet(), "field_prompt") !== null }, 3000,
                      "the step editor opened on " + row.objectName)
            var field = named(sheet(), "field_prompt")
            mouseClick(field)
            tryVerify(function() { return field.activeFocus })
            keyClick(Qt.Key_A, Qt.ControlModifier)
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
            tryVerify(function() { return named(sheet(), "field_prompt").text === text }, 3000, "typed")
            mouseClick(named(sheet(), "saveButton"))
            tryVerify(function() { return sheet() === null }, 3000, "the sheet closed")
        }
        function openInstance(testName, title) {
            var rows = all(named(screen, "column_" + testName), "step_" + title, [])
            verify(rows.length > 0, "a row " + title + " in " + testName)
            choose(rows[rows.length - 1], "Edit Steps")
            tryVerify(function() { return columns().length > 0 }, 3000, "the instance column")
            tryVerify(settled, 3000, "the instance column in place")
            return columns()[0]
        }
        function closeAll() {
            while (columns().length > 0) {
                var before = columns().length
                mouseClick(named(columns()[0], "editColumnCancel"))
                tryVerify(function() { return columns().length < before })
            }
        }

        function initTestCase() {
            verify(sheetsFixture.addStep("Log in", "nestedUserDefined", "NESTED", "outer words"))
            tryVerify(function() { return named(named(screen, "column_Log in"), "step_NESTED") !== null })
        }
        function cleanup() { closeAll() }

        function test_a_template_columns_row_opens_its_editor_and_takes_the_edit() {
            editorFixture.addTemplateInstance("Checkout")
            verify(editorFixture.editTemplate())
            tryVerify(function() { return named(screen, "editColumn_template") !== null })
            var column = named(screen, "editColumn_template")
            editPrompt(rowIn(column, "TAP"), "the email field")
            tryVerify(function() { return rowIn(column, "TAP").description.indexOf("the email field") >= 0 }, 3000,
                      "the row shows the edit")
            compare(named(column, "modifiedBadge"), null, "editing the template marks nothing")
            mouseClick(named(column, "editColumnCancel"))
            tryVerify(function() { return named(screen, "editColumn_template") === null })
        }

        function test_an_instance_rows_edit_marks_it_and_the_columns_save_writes_it() {
            var column = openInstance("Log in", "NESTED")
            compare(named(column, "modifiedBadge"), null)
            editPrompt(rowIn(column, "OUTER TAP"), "edited outer")
            tryVerify(function() { return named(columns()[0], "modifiedBadge") !== null }, 3000, "modified from its template")
            // The same panel changed in place: its delegate, and the scroll of its steps, stay.
            verify(columns()[0] === column, "the panel is not made anew")
            verify(rowIn(columns()[0], "OUTER TAP").description.indexOf("edited outer") >= 0)
            mouseClick(named(columns()[0], "editColumnSave"))
            tryVerify(function() { return columns().length === 0 })
            var saved = JSON.stringify(sheetsFixture.savedStep("Log in", "NESTED"))
            verify(saved.indexOf("edited outer") >= 0, "the test's file holds the edit: " + saved)
        }

        function test_a_nested_step_drills_down_and_its_edit_marks_the_outer_step() {
            var outer = openInstance("Log in", "NESTED")
            choose(rowIn(outer, "INNER"), "Edit Steps")
            tryVerify(function() { return columns().length === 2 }, 3000, "a second column")
            tryVerify(settled, 3000, "the second column in place")
            var inner = byName("Inner")
            verify(inner !== null)
            tryVerify(function() {
                return inner.mapToItem(root, 0, 0).x > byName("NESTED").mapToItem(root, 0, 0).x
            }, 3000, "right of the first")
            editPrompt(rowIn(inner, "DEEP TAP"), "edited deep")
            tryVerify(function() { return named(byName("Inner"), "modifiedBadge") !== null }, 3000, "the nested instance is marked")
            mouseClick(named(byName("NESTED"), "editColumnSave"))
            tryVerify(function() { return columns().length === 0 }, 3000, "saving the outer column closes both")
            var saved = JSON.stringify(sheetsFixture.savedStep("Log in", "NESTED"))
            verify(saved.indexOf("edited deep") >= 0, "the nested edit is in the test's file")
        }

        // A nested user-defined row carries the card's edit button, which opens its column
        // beside this one; a tap row has none.
        function test_a_nested_rows_edit_button_opens_its_column() {
            var outer = openInstance("Log in", "NESTED")
            verify(named(rowIn(outer, "OUTER TAP"), "editUserDefinedButton") === null, "a tap has no edit button")
            var button = named(rowIn(outer, "INNER"), "editUserDefinedButton")
            verify(button !== null, "the nested step's edit button")
            mouseClick(button)
            tryVerify(function() { return columns().length === 2 }, 3000, "a second column")
            tryVerify(function() { return byName("Inner") !== null }, 3000, "the nested step's column")
        }

        function test_the_columns_header_footer_rows_and_empty_state_wear_their_looks() {
            var column = openInstance("Log in", "NESTED")
            var title = named(column, "editColumnTitle")
            compare(title.font.pixelSize, Theme.headlineSize)
            verify(Qt.colorEqual(named(column, "editColumnSubtitle").color, Theme.secondaryLabel))
            // The header pads its lines 16 on every side and is square at its bottom edge.
            var header = named(column, "editColumnHeader")
            var titleRow = title.parent
            var titleAt = titleRow.mapToItem(header, 0, 0)
            compare([titleAt.x, titleAt.y], [16, 16])
            var lines = titleRow.parent
            compare(header.height, lines.implicitHeight + 32)
            // The icon and the title the platform's default spacing apart; the template's name
            // in full, wrapping over lines rather than cut.
            var icon0 = named(column, "editColumnIcon")
            compare(title.mapToItem(header, 0, 0).x - icon0.mapToItem(header, icon0.width, 0).x, 8)
            var subtitle = named(column, "editColumnSubtitle")
            compare(subtitle.elide, Text.ElideNone)
            compare(subtitle.wrapMode, Text.Wrap)
            // Its black at 50 % lies once everywhere: the square bottom is no darker than the top.
            var shot = grabImage(root)
            function shade(item, y) { var p = item.mapToItem(root, item.width / 2, y); return shot.pixel(p.x, p.y) }
            var top = shade(header, 4), bottom = shade(header, header.height - 4)
            verify(Qt.colorEqual(top, bottom), "header fill " + top + " at the top, " + bottom + " at the bottom")
            // The repeat-until row pads its lines 16 at the sides and 10 above and below.
            var repeat = named(column, "repeatUntilRow")
            var toggle = named(column, "repeatUntilSwitch")
            compare(repeat.mapToItem(column, 0, 0).x + repeat.width - toggle.mapToItem(column, toggle.width, 0).x, 16)
            // Cancel and Save share the footer evenly, 16 apart, on black at 50 %.
            var footer = named(column, "editColumnFooter")
            verify(footer !== null, "the footer's band")
            verify(Qt.colorEqual(footer.color, Qt.rgba(0, 0, 0, 0.5)))
            var footerTop = shade(footer, 4), footerBottom = shade(footer, footer.height - 4)
            verify(Qt.colorEqual(footerTop, footerBottom), "footer fill " + footerTop + " at the top, " + footerBottom + " at the bottom")
            var cancel = named(column, "editColumnCancel"), save = named(column, "editColumnSave")
            compare(cancel.width, save.width)
            compare(save.mapToItem(column, 0, 0).x - cancel.mapToItem(column, cancel.width, 0).x, 16)
            compare(cancel.mapToItem(column, 0, 0).x, 16)
            compare([cancel.prominent, save.prominent], [false, true])
            // The steps stand 12 apart, in a stack 16 inside the list on every side; the list
            // fills the panel between the row above it and the footer.
            var first = rowIn(column, "OUTER TAP"), second = rowIn(column, "INNER")
            compare(second.mapToItem(column, 0, 0).y - first.mapToItem(column, 0, first.height).y, 12)
            var list = named(column, "editColumnSteps")
            var above = repeat.visible ? repeat : header
            compare(list.mapToItem(column, 0, 0).y, above.mapToItem(column, 0, above.height).y)
            compare(list.mapToItem(column, 0, list.height).y, footer.mapToItem(column, 0, 0).y)
            var firstAt = first.mapToItem(list.contentItem, 0, 0)
            compare([firstAt.x, firstAt.y, list.width - (firstAt.x + first.width)], [16, 16, 16])
            var last = named(column, "editColumnRows").itemAtIndex(named(column, "editColumnRows").count - 1)
            compare(list.contentHeight - last.mapToItem(list.contentItem, 0, last.height).y, 16)
            // Deleting marks the instance: the badge is white, a 12-point pencil and body text.
            choose(rowIn(column, "INNER"), "Delete")
            tryVerify(function() { return named(columns()[0], "modifiedBadge") !== null }, 3000, "modified from its template")
            column = columns()[0]
            var icon = named(column, "modifiedIcon"), text = named(column, "modifiedText")
            verify(icon !== null && text !== null, "the badge's icon and text")
            compare([icon.size, text.font.pixelSize], [12, Theme.bodySize])
            verify(Qt.colorEqual(icon.color, "white") && Qt.colorEqual(text.color, "white"))
            // With no steps left, the empty state: a 40-point tray, body texts 16 apart, 40 below
            // the top of the stack, as wide as the stack.
            choose(rowIn(column, "OUTER TAP"), "Delete")
            tryVerify(function() { return named(columns()[0], "editColumnEmpty") !== null }, 3000, "the empty state")
            var empty = named(columns()[0], "editColumnEmpty")
            var tray = named(empty, "editEmptySymbol"), drop = named(empty, "editEmptyTitle"), hint = named(empty, "editEmptyHint")
            verify(tray !== null && drop !== null && hint !== null, "the empty state's parts")
            // In the system gray (#98989d), not a mid grey.
            verify([tray.color, drop.color].every(function(c) { return Qt.colorEqual(c, "#98989d") }), tray.color + " " + drop.color)
            compare(tray.size, 40)
            compare([drop.font.pixelSize, hint.font.pixelSize, drop.font.weight], [Theme.bodySize, Theme.bodySize, Font.Normal])
            fuzzyCompare(hint.opacity, 0.7, 0.001)
            compare(drop.y - (tray.y + tray.height), 16)
            compare(hint.y - (drop.y + drop.height), 16)
            var emptyList = named(columns()[0], "editColumnSteps")
            var emptyAt = empty.mapToItem(emptyList.contentItem, 0, 0)
            compare([emptyAt.x, emptyAt.y], [16, 56])
            compare(empty.width, emptyList.width - 32)
            compare(emptyList.contentHeight, 16 + 40 + empty.height + 16)
        }

        function test_the_row_menu_deletes_and_a_drag_moves_within_the_column() {
            var column = openInstance("Log in", "NESTED")
            // Dragged below the second row: the first row moves after it.
            var first = named(rowIn(column, "OUTER TAP"), "card")
            var second = rowIn(column, "INNER")
            var from = first.mapToItem(root, 20, 15)
            var to = second.mapToItem(root, 20, second.height + 30)
            mousePress(root, from.x, from.y, Qt.LeftButton)
            for (var i = 1; i <= 24; ++i)
                mouseMove(root, from.x + (to.x - from.x) * i / 24, from.y + (to.y - from.y) * i / 24, -1, Qt.LeftButton)
            // While a step of this column is dragged, its list does not scroll.
            verify(WindowModels.editorScreen.drag.isDragging, "the step's drag began")
            verify(!named(column, "editColumnSteps").interactive, "the list held still under its own step's drag")
            mouseRelease(root, to.x, to.y, Qt.LeftButton)
            tryVerify(function() {
                var c = columns()[0]
                var a = named(c, "step_OUTER TAP"), b = named(c, "step_INNER")
                return a !== null && b !== null && a.rowIndex > b.rowIndex && !WindowModels.editorScreen.drag.isDragging
            }, 3000, "the dragged row sits after the other")

            choose(rowIn(columns()[0], "INNER"), "Delete")
            tryVerify(function() { return named(columns()[0], "step_INNER") === null }, 3000, "the row went")
            mouseClick(named(columns()[0], "editColumnCancel"))
            tryVerify(function() { return columns().length === 0 })
            // Cancelled: the test keeps both steps in their first order.
            column = openInstance("Log in", "NESTED")
            verify(rowIn(column, "OUTER TAP").rowIndex < rowIn(column, "INNER").rowIndex)
        }

        // Every value `read` gives each time `item` changes `property`, until stopped.
        function record(item, property, read) {
            var seen = []
            var handler = function() { seen.push(read()) }
            item[property + "Changed"].connect(handler)
            return { seen: seen, stop: function() { if (item[property + "Changed"]) item[property + "Changed"].disconnect(handler) } }
        }

        // A step deleted inside the column fades out on the list's order spring, taking no
        // press, while the row after it closes up over its place at the same time; only then
        // does it go.
        function test_a_deleted_row_fades_out_while_the_row_after_it_closes_up() {
            var column = openInstance("Log in", "NESTED")
            wait(100)
            var leaving = rowIn(column, "OUTER TAP"), after = rowIn(column, "INNER")
            var fromY = after.y, toY = leaving.y
            var started = Date.now()
            var going = record(leaving, "opacity", function() {
                return { t: Date.now() - started, opacity: leaving.opacity, leaving: leaving.leaving, visible: leaving.visible,
                         enabled: leaving.enabled, scale: leaving.scale }
            })
            var closing = record(after, "y", function() {
                var shows = leaving.opacity
                return { y: after.y, leavingOpacity: typeof shows === "number" ? shows : 0 }
            })
            choose(leaving, "Delete")
            tryVerify(function() { return named(columns()[0], "step_OUTER TAP") === null }, 3000, "the row went")
            going.stop()
            tryVerify(function() { return Math.abs(after.y - toY) < 0.5 }, 3000, "the row after it in its place")
            closing.stop()
            verify(columns()[0] === column, "the panel is not made anew")
            verify(going.seen.some(function(s) { return s.visible && s.leaving && !s.enabled && s.opacity > 0.1 && s.opacity < 0.9 }),
                   JSON.stringify(going.seen))
            verify(going.seen.every(function(s) { return s.scale === 1 }), "it fades, not shrinks: " + JSON.stringify(going.seen))
            var between = {}
            closing.seen.forEach(function(s) { if (s.y > toY + 2 && s.y < fromY - 2) between[Math.round(s.y)] = true })
            verify(Object.keys(between).length >= 3, "the row after it glides: " + JSON.stringify(closing.seen))
            verify(closing.seen.some(function(s) { return s.y < fromY - 2 && s.leavingOpacity > 0.5 }),
                   "it sets off while the leaving row still shows: " + JSON.stringify(closing.seen))
        }

        // Held near the lower edge of an edit column longer than its list, a dragged tile
        // scrolls that column, frame by frame.
        function test_z_an_edit_column_scrolls_while_a_drag_nears_its_edge() {
            var column = openInstance("Log in", "NESTED")
            root.height = 330
            var list = named(column, "editColumnSteps")
            tryVerify(function() { return list.contentHeight > list.height + 20 }, 3000, "a list longer than its column")
            // The list carries its scroll indicator.
            var indicator = named(column, "editColumnScrollBar")
            verify(indicator !== null && indicator.flickable === list, "the list's scroll indicator")
            list.contentY = 0
            var host = named(list, "autoScrollHost")
            verify(host !== null, "the column's auto-scroll host")
            var tile = named(screen, "tile_TAP")
            var a = tile.mapToItem(root, 20, 15)
            var hold = list.mapToItem(root, list.width / 2, list.height - 4)
            mousePress(root, a.x, a.y, Qt.LeftButton)
            for (var i = 1; i <= 24; ++i)
                mouseMove(root, a.x + (hold.x - a.x) * i / 24, a.y + (hold.y - a.y) * i / 24, -1, Qt.LeftButton)
            tryVerify(function() { return list.contentY > 0 && host.steps > 1 }, 5000, "the list scrolled towards its end")
            // A tile dragged in from the toolbox leaves the list scrollable.
            verify(list.interactive, "the list stays scrollable under a drag from elsewhere")
            mouseMove(root, a.x, a.y, -1, Qt.LeftButton)
            mouseRelease(root, a.x, a.y, Qt.LeftButton)
            tryVerify(function() { return !WindowModels.editorScreen.drag.isDragging })
            root.height = 1000
        }
    }
}

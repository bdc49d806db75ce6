import QtQuick
import QtTest
import Quarnel

// The editor screen over the example project: the toolbox's two widths, the columns and their
// rows, a tile dragged into a test with real pointer events (and the test's file afterwards),
// Escape's order, a row's menu and the running step; the suite tabs, the search and the status
// chips narrowing the columns, and the no-results card.
Item {
    id: root
    width: 1300; height: 900
    property int escapesThrough: 0
    Keys.onEscapePressed: escapesThrough++

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "Editor"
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
        function centre(item) { return item.mapToItem(root, item.width / 2, item.height / 2) }
        // A press on `from`, moves to `to` in steps, and (unless `hold`) a release there.
        function drag(from, to, hold) {
            var a = from.mapToItem(root, 20, 15)
            var b = to
            mousePress(root, a.x, a.y, Qt.LeftButton)
            for (var i = 1; i <= 20; ++i)
                mouseMove(root, a.x + (b.x - a.x) * i / 20, a.y + (b.y - a.y) * i / 20, -1, Qt.LeftButton)
            if (!hold) mouseRelease(root, b.x, b.y, Qt.LeftButton)
        }

        function init() { screen.forceActiveFocus() }
        // The suite selection and the filter are the process's: every case starts with both
        // at rest.
        function cleanup() {
            WindowModels.editorScreen.filterBar.showsPopover = false
            WindowModels.editorScreen.filterBar.clearFilters()
            WindowModels.editorScreen.suiteBar.tapAll()
        }
        function type(text) { for (var i = 0; i < text.length; ++i) keyClick(text[i]) }

        // The tile list fades at an edge only while tiles are hidden beyond it; a resting tile is
        // its resting surface alone, and the step cards of the test stacks carry the light edge.
        function test_toolboxListFadesAtItsHiddenEdgesAndCardsCarryTheLightEdge() {
            var toolbox = named(screen, "toolbox")
            var fade = named(toolbox, "toolboxEdgeFade")
            verify(fade !== null)
            var list = fade.target
            verify(list !== null)
            compare(fade.length, 12)
            compare(Qt.rect(fade.x, fade.y, fade.width, fade.height), Qt.rect(list.x, list.y, list.width, list.height))
            // A short window, so that the tiles run past the list's lower edge.
            root.height = 360
            tryVerify(function() { return list.contentHeight > list.height + 24 })
            list.contentY = 0
            compare(fade.topRamp, 0)
            compare(fade.bottomRamp, 12)
            list.contentY = 5
            compare(fade.topRamp, 5)
            list.contentY = list.contentHeight - list.height
            compare(fade.topRamp, 12)
            compare(fade.bottomRamp, 0)
            list.contentY = 0
            root.height = 900
            // The resting surface: white at 6 % under a 1-point outline of white at 8 %, radius 8,
            // with no gradient rim over it (a built-in tile and a template tile alike).
            var tile = named(toolbox, "tile_TAP")
            compare(tile.radius, 8)
            compare([tile.color.r, tile.color.g, tile.color.b], [1, 1, 1])
            fuzzyCompare(tile.color.a, 0.06, 0.002)
            fuzzyCompare(tile.border.color.a, 0.08, 0.002)
            compare(tile.border.width, 1)
            var rims = []
            var collect = function(item) {
                if (item.cornerRadius !== undefined && typeof item.requestPaint === "function") rims.push(item)
                for (var i = 0; i < item.children.length; ++i) collect(item.children[i])
            }
            collect(tile)
            compare(rims.length, 0, "no rim over a resting tile")
            // The steps of the test stacks wear the gradient edge over their 8-point cards.
            var card = named(screen, "card")
            var cardEdge = named(card, "cardEdge")
            verify(cardEdge !== null)
            compare(cardEdge.cornerRadius, 8)
            compare(Qt.size(cardEdge.width, cardEdge.height), Qt.size(card.width, card.height))
        }

        // An expanded tile is at least 64 high, and the types whose visual memory is on from the
        // start (tap, scroll, visual assert) carry the memory badge; keyboard typing does not.
        function test_expandedTilesShowTheMemoryBadgeOfTheirType() {
            var toolbox = named(screen, "toolbox")
            var cases = [["TAP", true], ["SCROLL", true], ["VISUAL ASSERT", true], ["KEYBOARD TYPE", false],
                         ["WAIT", false], ["DRAG", false]]
            for (var i = 0; i < cases.length; ++i) {
                var tile = named(toolbox, "tile_" + cases[i][0])
                verify(tile !== null, cases[i][0])
                verify(tile.height >= 64, cases[i][0] + " is " + tile.height + " high")
                compare(named(tile, "tileMemoryBadge") !== null, cases[i][1], cases[i][0])
            }
        }

        function test_toolboxSwitchesBetweenItsTwoWidths() {
            var toolbox = named(screen, "toolbox")
            compare(toolbox.width, 280)
            compare(EditorLooks.editor.toolboxSwitchMs, 280)
            mouseClick(named(toolbox, "compactSwitch"))
            tryCompare(toolbox, "width", 160)
            verify(named(toolbox, "tile_TAP").width === 60)
            mouseClick(named(toolbox, "compactSwitch"))
            tryCompare(toolbox, "width", 280)
        }

        function test_eachTestIsAColumnWithItsRowsFooterAndBadge() {
            var login = named(screen, "column_Log in")
            var checkout = named(screen, "column_Checkout")
            verify(login && checkout)
            compare(login.width, 300)
            compare(checkout.width, 300)
            verify(checkout.x > login.x)
            // The failed step's reason under it; the nested step's badge red for its failed branch.
            var footer = named(checkout, "failureFooter")
            verify(footer !== null)
            verify(named(login, "failureFooter") === null)
            var badge = named(checkout, "branchBadge")
            verify(badge !== null)
            fuzzyCompare(badge.color.r, EditorLooks.editor.branchFailed.r, 0.01)
            // The dot drawn at 90 % and read aloud as itself; the reason's icon in a 16-point frame.
            compare(badge.scale, 0.9)
            compare(badge.Accessible.name, "\u2B24")
            var icon = named(footer, "failureFooterIcon")
            compare([icon.width, icon.height], [16, 16])
        }

        function test_aTileDraggedIntoATestIsSavedThere() {
            var tile = named(screen, "tile_WAIT")
            var checkout = named(screen, "column_Checkout")
            var before = editorFixture.savedStepTitles("Checkout")
            // Into the panel below the header: the header is no part of the test's stack.
            var into = named(checkout, "stepPanel").mapToItem(root, 150, 40)
            drag(tile, into, true)
            verify(WindowModels.editorScreen.drag.isDragging)
            verify(named(screen, "dragGhost").visible)
            compare(WindowModels.editorScreen.drag.activeTargetStackId, editorFixture.testId("Checkout"))
            mouseRelease(root, into.x, into.y, Qt.LeftButton)
            verify(!WindowModels.editorScreen.drag.isDragging)
            // The test's folder now holds its four steps (one nested) and the new one.
            var saved = editorFixture.savedStepTitles("Checkout")
            compare(before.length, 0)
            compare(saved.length, 5)
            verify(saved.indexOf("WAIT") >= 0)
        }

        function test_escapeCancelsTheDragThenClosesThePeekThenTravelsOn() {
            WindowModels.editorScreen.openReferencedTest(editorFixture.testId("Log in"))
            verify(named(screen, "referencedColumn") !== null)
            // The peek holds the test's own column, its header with the title and Run as in the strip.
            var peek = named(named(screen, "referencedColumn"), "referencedTestColumn")
            verify(peek !== null)
            verify(named(peek, "header") !== null)
            compare(named(peek, "testTitle").text, "Log in")
            verify(named(peek, "runButton") !== null)
            var tile = named(screen, "tile_TAP")
            drag(tile, Qt.point(900, 500), true)
            verify(WindowModels.editorScreen.drag.isDragging)
            keyClick(Qt.Key_Escape)
            verify(!WindowModels.editorScreen.drag.isDragging)
            compare(WindowModels.editorScreen.referencedTestName, "Log in")
            mouseRelease(root, 900, 500, Qt.LeftButton)
            var through = root.escapesThrough
            keyClick(Qt.Key_Escape)
            compare(WindowModels.editorScreen.referencedTestId, "")
            compare(root.escapesThrough, through)
            keyClick(Qt.Key_Escape)
            compare(root.escapesThrough, through + 1)
        }

        function test_aRightClickOnAStepOpensItsMenu() {
            var row = named(named(screen, "column_Checkout"), "step_VISUAL ASSERT")
            verify(row !== null)
            var card = named(row, "card")
            mouseClick(card, card.width / 2, card.height / 2, Qt.RightButton)
            var menu = row.menu
            tryCompare(menu, "opened", true)
            var titles = []
            for (var i = 0; i < menu.count; ++i) titles.push(menu.itemAt(i).text)
            compare(titles, ["Execute on previous true", "Execute on previous false", "", "Delete"])
            menu.close()
        }

        function test_theRunningStepIsMarked() {
            editorFixture.markRunning("Checkout", "Pay now")
            var glow = named(named(named(screen, "column_Checkout"), "step_TAP"), "glow")
            // Its glow pulses: the rim widens from its resting half point and back.
            tryVerify(function() { return glow !== null && glow.visible && glow.pulses && named(glow, "glowRim").border.width > 1 })
            verify(WindowModels.editorScreen.runningStepId !== "")
        }

        function test_suiteTabsNarrowTheColumns() {
            verify(named(screen, "suiteRow") !== null)
            var all = named(screen, "suiteTab_All")
            var smoke = named(screen, "suiteTab_Smoke")
            compare(all.look.count, 2)
            compare(smoke.look.count, 1)
            mouseClick(smoke)
            tryVerify(function() { return named(screen, "column_Checkout") === null })
            verify(named(screen, "column_Log in") !== null)
            verify(named(screen, "suiteTab_Smoke").look.semibold)
            mouseClick(named(screen, "suiteTab_All"))
            tryVerify(function() { return named(screen, "column_Checkout") !== null })
            verify(named(screen, "column_Log in") !== null)
        }

        function test_searchNarrowsTheColumnsAndNoMatchOffersToClear() {
            var input = named(screen, "testSearchInput")
            compare(input.placeholderText, "Search tests...")
            verify(named(screen, "clearFilters") === null)
            mouseClick(input)
            type("check")
            tryVerify(function() { return named(screen, "column_Log in") === null })
            verify(named(screen, "column_Checkout") !== null)
            compare(WindowModels.editorScreen.filterBar.badge, "1")
            verify(named(screen, "filterBadge") !== null)
            verify(named(screen, "clearFilters") !== null)
            verify(named(screen, "clearTestSearch") !== null)
            // The filter symbol in the title-2 style; the Clear button's mark in its title's body style.
            compare(named(screen, "filterSymbol").size, Theme.title2Size)
            compare(named(screen, "clearFiltersMark").size, Theme.bodySize)
            // A search that keeps nothing: the card offers the way back, which clears both.
            type("zz")
            tryVerify(function() { return named(screen, "noResults") !== null })
            verify(named(screen, "column_Log in") === null && named(screen, "column_Checkout") === null)
            verify(named(screen, "noResultsSuiteHint") === null)
            compare(named(screen, "noResultsTitle").color, Theme.secondaryLabel)
            mouseClick(named(screen, "noResultsClearFilters"))
            tryVerify(function() { return named(screen, "column_Log in") !== null && named(screen, "column_Checkout") !== null })
            compare(input.text, "")
            verify(named(screen, "noResults") === null)
            verify(named(screen, "clearFilters") === null)
        }

        function test_statusChipsInTheFilterPopover() {
            var bar = named(screen, "testFilterBar")
            mouseClick(named(bar, "filterButton"))
            tryCompare(bar.popover, "opened", true)
            var chips = WindowModels.editorScreen.filterBar.chips
            compare(chips.map(function(c) { return c.title }), ["All", "Passed", "Failed", "Not Run"])
            compare(chips[0].selected, true)
            compare(named(bar.popover.contentItem, "filterResultLine").text, "Showing 2 of 2 tests")
            verify(named(bar.popover.contentItem, "clearAllFilters") === null)
            mouseClick(named(bar.popover.contentItem, "filterChip_notRun"))
            tryVerify(function() { return named(screen, "column_Checkout") === null })
            verify(named(screen, "column_Log in") !== null)
            // The popover stays open and follows: one of two, and "Clear All" to go back.
            verify(bar.popover.opened)
            compare(named(bar.popover.contentItem, "filterResultLine").text, "Showing 1 of 2 tests")
            compare(WindowModels.editorScreen.filterBar.badge, "1")
            mouseClick(named(bar.popover.contentItem, "clearAllFilters"))
            tryVerify(function() { return named(screen, "column_Checkout") !== null })
            compare(WindowModels.editorScreen.filterBar.badge, "")
        }

        function test_aSuiteWithNoMatchHintsAtAll() {
            mouseClick(named(screen, "suiteTab_Smoke"))
            WindowModels.editorScreen.filterBar.searchText = "checkout"
            tryVerify(function() { return named(screen, "noResults") !== null })
            // The suite hint wins over the clear button, even with a search set.
            verify(named(screen, "noResultsSuiteHint") !== null)
            verify(named(screen, "noResultsClearFilters") === null)
        }
    }
}

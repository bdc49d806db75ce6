import QtQuick
import QtTest
import Quarnel

// The buttons and menus of the editor that open its panels, clicked as a person clicks them:
// a test header's analytics menu (its analytics, its run history), the toolbar's analytics of
// the listed tests and its new suite, and the suite row's create button and tab menu (edit,
// analytics, delete). The overlays are the editor's own, over its project "Corner Shop" with
// the tests "Log in" (in the suite "Smoke") and "Checkout".
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }
    EditorOverlays { id: layers; overlays: WindowModels.editorOverlays }
    // A screen over the same editor that the last case takes out of the window, as a closed
    // project or a sign-out takes the window's screen.
    Loader { id: leavingScreen; anchors.fill: parent; active: false; sourceComponent: EditorScreen {} }

    TestCase {
        name: "EditorButtons"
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
        // The item of a menu whose text is `title`, once the menu has opened.
        // A menu lays its entries out at the first frame after it opens; until then they are
        // stacked at its top, where a click lands on the last of them. A person clicks only what
        // was drawn: wait for that frame.
        function menuItem(menu, title) {
            tryCompare(menu, "opened", true)
            tryVerify(function() {
                return menu.count > 1 && menu.itemAt(menu.count - 1).mapToItem(null, 0, 0).y > menu.itemAt(0).mapToItem(null, 0, 0).y
            })
            for (var i = 0; i < menu.count; ++i)
                if (menu.itemAt(i).text === title) return menu.itemAt(i)
            return null
        }
        function click(item) { mouseClick(item, item.width / 2, item.height / 2) }
        // A click on the menu's entry; the menu is gone before the next click (while it fades,
        // its overlay takes the clicks).
        function choose(menu, entry) {
            click(entry)
            tryCompare(menu, "visible", false)
        }

        function cleanup() {
            WindowModels.editorOverlays.suiteSheets.close()
            WindowModels.editorOverlays.closeProjectAnalytics()
            WindowModels.editorOverlays.closeSuiteAnalytics()
            WindowModels.editorOverlays.closeTestAnalytics()
            WindowModels.editorOverlays.closeRunHistory()
            WindowModels.editorScreen.suiteBar.tapAll()
            tryVerify(function() { return named(layers, "suiteSheets") === null })
        }

        // The folder button's menu puts the test in a suite and a badge shows it; the badge's
        // cross takes it out. The self-healing menu's pick is written to the test's file.
        function test_0_aTestHeadersSuiteMenuBadgesAndSelfHealingMenu() {
            var checkout = named(screen, "column_Checkout")
            verify(named(checkout, "suiteBadges") === null)
            var healing = named(checkout, "selfHealingButton")
            var healingMenu = null
            for (var k = 0; k < healing.data.length; ++k)
                if (healing.data[k].objectName === "selfHealingMenu") healingMenu = healing.data[k]
            click(healing)
            var perStep = menuItem(healingMenu, "Per Step")
            verify(perStep !== null)
            choose(healingMenu, perStep)
            tryVerify(function() { return editorFixture.savedSelfHealingMode("Checkout") === "perStep" }, 3000, "the file")
            verify(named(healing, "selfHealingLabel").text.indexOf("Per Step") >= 0)
            var button = named(checkout, "suiteActionButton")
            function suiteMenu() {
                for (var k = 0; k < button.data.length; ++k)
                    if (button.data[k].objectName === "suiteMembershipMenu") return button.data[k]
                return null
            }
            click(button)
            tryCompare(suiteMenu(), "opened", true)  // one entry: nothing to stack
            var smoke = null
            for (var i = 0; i < suiteMenu().count; ++i)
                if (suiteMenu().itemAt(i).objectName === "suiteEntry_Smoke") smoke = suiteMenu().itemAt(i)
            verify(smoke !== null)
            verify(named(smoke, "memberCheck") === null)
            // The entry is chosen from the keyboard, as the menu offers it.
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(suiteMenu(), "visible", false)
            tryVerify(function() { return named(checkout, "suiteBadge_Smoke") !== null }, 3000, "the badge")
            compare(editorFixture.suitesOf("Checkout"), ["Smoke"])
            // Reopened, the entry checks the membership at its trailing edge, past a flexible gap.
            click(button)
            tryCompare(suiteMenu(), "opened", true)
            smoke = null
            for (var j = 0; j < suiteMenu().count; ++j)
                if (suiteMenu().itemAt(j).objectName === "suiteEntry_Smoke") smoke = suiteMenu().itemAt(j)
            var check = named(smoke, "memberCheck")
            verify(check !== null && check.visible)
            var content = smoke.contentItem
            compare(check.mapToItem(content, check.width, 0).x, content.width)
            keyClick(Qt.Key_Escape)
            tryCompare(suiteMenu(), "visible", false)

            // The badge's dot narrows the list as its text does: the whole inner row takes the tap.
            var dot = named(named(checkout, "suiteBadge_Smoke"), "badgeDot")
            click(dot)
            tryVerify(function() { return !WindowModels.editorScreen.suiteBar.allTab.semibold }, 3000, "Smoke chosen")
            WindowModels.editorScreen.suiteBar.tapAll()
            tryVerify(function() { return WindowModels.editorScreen.suiteBar.allTab.semibold }, 3000, "All again")

            click(named(named(checkout, "suiteBadge_Smoke"), "removeBadge"))
            tryVerify(function() { return named(checkout, "suiteBadge_Smoke") === null }, 3000, "the badge went")
            compare(editorFixture.suitesOf("Checkout"), [])

        }

        function test_1_aTestHeadersMenuOpensItsAnalyticsAndItsRunHistory() {
            var checkout = named(screen, "column_Checkout")
            var button = named(checkout, "analyticsMenuButton")
            verify(button !== null)
            compare(button.height, EditorLooks.editor.analyticsMenuHeight)
            var cases = [
                {item: EditorLooks.editor.analyticsItem, view: "testAnalyticsView", close: "analyticsClose"},
                {item: EditorLooks.editor.runHistoryItem, view: "runHistoryView", close: "historyClose"},
            ]
            for (var c of cases) {
                click(button)
                var menu = null
                for (var k = 0; k < button.data.length; ++k)
                    if (button.data[k].objectName === "analyticsMenu") menu = button.data[k]
                var entry = menuItem(menu, c.item)
                verify(entry !== null, c.item)
                choose(menu, entry)
                tryVerify(function() { return named(layers, c.view) !== null }, 5000, c.item)
                if (c.view === "runHistoryView") compare(named(layers, "historyTestName").text, "Checkout")
                click(named(layers, c.close))
                tryVerify(function() { return named(layers, c.view) === null })
            }
        }

        function test_2_theToolbarOpensTheListedTestsAnalyticsAndANewSuite() {
            var analytics = named(screen, "aggregateAnalyticsButton")
            compare(analytics.width, EditorLooks.editor.aggregateAnalyticsFrame)
            click(analytics)
            tryVerify(function() { return named(layers, "projectAnalyticsView") !== null })
            compare(named(layers, "projectAnalyticsSubtitle").text, "2 tests")
            click(named(layers, "projectAnalyticsClose"))
            tryVerify(function() { return named(layers, "projectAnalyticsView") === null })
            // With a suite chosen, only its tests.
            click(named(screen, "suiteTab_Smoke"))
            tryCompare(WindowModels.editorScreen.columns, "count", 1)
            click(analytics)
            tryVerify(function() { return named(layers, "projectAnalyticsView") !== null })
            compare(named(layers, "projectAnalyticsSubtitle").text, "1 tests")
            click(named(layers, "projectAnalyticsClose"))

            click(named(screen, "addSuiteButton"))
            tryVerify(function() { return named(layers, "suiteSheets") !== null })
            compare(WindowModels.editorOverlays.suiteSheets.sheet, "create")
        }

        function test_3_theSuiteRowCreatesAndItsTabMenuEditsShowsAndDeletes() {
            click(named(screen, "createSuiteButton"))
            tryVerify(function() { return named(layers, "suiteSheets") !== null })
            compare(WindowModels.editorOverlays.suiteSheets.sheet, "create")
            WindowModels.editorOverlays.suiteSheets.close()

            function openMenuOfSmoke() {
                var tab = named(screen, "suiteTab_Smoke")
                mouseClick(tab, tab.width / 2, tab.height / 2, Qt.RightButton)
                var found = null
                tryVerify(function() {
                    found = findMenu(screen)
                    return found !== null && found.opened
                })
                return found
            }
            var cases = [
                {entry: "Edit Suite", check: function() { return WindowModels.editorOverlays.suiteSheets.sheet === "edit" }},
                {entry: "View Analytics", check: function() { return named(layers, "suiteAnalyticsView") !== null }},
                {entry: "Delete Suite", check: function() { return WindowModels.editorOverlays.suiteSheets.sheet === "delete" }},
            ]
            for (var c of cases) {
                var opened = openMenuOfSmoke()
                var entry = menuItem(opened, c.entry)
                verify(entry !== null, c.entry)
                if (c.entry === "Delete Suite") {
                    // A divider before it: the platform's.
                    var rule = named(entry, "suiteMenuDivider")
                    verify(rule !== null && rule.visible, "the divider before Delete Suite")
                    verify(Qt.colorEqual(rule.color, Theme.divider), "the divider " + rule.color)
                }
                choose(opened, entry)
                tryVerify(c.check, 5000, c.entry)
                if (c.entry === "Edit Suite") {
                    compare(WindowModels.editorOverlays.suiteSheets.name, "Smoke")
                    // The dialog lies over the analytics the next entry opens: it goes first.
                    click(named(layers, "suiteCancel"))
                    tryVerify(function() { return named(layers, "suiteSheets") === null })
                }
                if (c.entry === "View Analytics") {
                    compare(named(layers, "suiteTitle").text, "Smoke")
                    click(named(layers, "suiteAnalyticsClose"))
                    tryVerify(function() { return named(layers, "suiteAnalyticsView") === null })
                }
            }
            // The deletion keeps the suite's test in the project.
            click(named(layers, "suiteDeleteConfirm"))
            tryVerify(function() { return editorFixture.suiteNames().indexOf("Smoke") < 0 })
            compare(editorFixture.testNames().length, 2)
        }

        // The suite row's menu is a child of the row, found by its name.
        function findMenu(item) {
            for (var column = named(item, "suiteTabs"); column; column = column.parent)
                for (var i = 0; i < column.data.length; ++i)
                    if (column.data[i].objectName === "suiteMenu") return column.data[i]
            return null
        }

        // A parent with a sub-suite and eight more suites than the window is wide: the header's
        // menu nests the sub-suite under its parent, the tabs wear their looks, and the row
        // scrolls to the last tab, which a click then selects.
        function test_4_theSuiteRowsTabsScrollAndTheMenuNestsSubSuites() {
            verify(editorFixture.createSuite("Mobile", "Log in") !== "")
            verify(editorFixture.createSubSuite("Mobile Fast", "Mobile", "Log in") !== "")
            for (var n = 1; n <= 8; ++n) verify(editorFixture.createSuite("Regression pass number " + n, "Checkout") !== "")
            tryVerify(function() { return named(screen, "suiteTab_Regression pass number 8") !== null }, 3000, "the last tab")
            var mobileDot = named(screen, "suiteTab_Mobile").look.dot
            verify(mobileDot !== undefined && mobileDot !== "", "the suite's colour for its dot")

            var checkout = named(screen, "column_Checkout")
            var button = named(checkout, "suiteActionButton")
            var menu = null
            for (var k = 0; k < button.data.length; ++k)
                if (button.data[k].objectName === "suiteMembershipMenu") menu = button.data[k]
            click(button)
            tryCompare(menu, "opened", true)
            var names = []
            var parentEntry = null
            for (var i = 0; i < menu.count; ++i) {
                names.push(menu.itemAt(i).objectName)
                if (menu.itemAt(i).objectName === "suiteSubmenuEntry_Mobile") parentEntry = menu.itemAt(i)
            }
            verify(parentEntry !== null && parentEntry.subMenu !== null, "the parent's submenu in " + names)
            verify(names.indexOf("suiteEntry_Mobile Fast") < 0, "the sub-suite only in its parent's submenu")
            verify(Qt.colorEqual(named(parentEntry, "suiteSubmenuDot").color, mobileDot))
            var sub = parentEntry.subMenu
            compare(sub.count, 3)
            compare([sub.itemAt(0).objectName, sub.itemAt(1).isDivider, sub.itemAt(2).objectName],
                    ["suiteEntry_Mobile", true, "suiteEntry_Mobile Fast"])
            // The divider entry draws the platform's divider (its submenu stays closed here).
            var rule = sub.itemAt(1).background.children[0]
            compare(rule.objectName, "menuEntryDivider")
            verify(Qt.colorEqual(rule.color, Theme.divider), "the divider " + rule.color)
            compare(rule.height, Theme.dividerThickness)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)

            // The tab's chrome: padded 14 by 8, radius 10, the dot, the count's pill, the chevron.
            var looks = EditorLooks.editor
            tryVerify(function() { return named(screen, "suiteTab_Mobile").x > 0 }, 3000, "the tabs laid out")
            var mobile = named(screen, "suiteTab_Mobile")
            var title = named(mobile, "suiteTabTitle")
            compare(mobile.radius, 10)
            compare([mobile.width, mobile.height], [title.parent.implicitWidth + 28, title.parent.implicitHeight + 16])
            compare(title.font.weight, Font.Medium)
            var dot = named(mobile, "suiteTabDot")
            verify(dot !== null, "the colour dot")
            compare([dot.width, dot.height, dot.radius], [10, 10, 5])
            verify(Qt.colorEqual(dot.color, mobileDot))
            compare(named(named(screen, "suiteTab_All"), "suiteTabDot"), null)
            var pill = named(mobile, "suiteTabCount")
            var count = pill.children[0]
            compare([pill.width, pill.height, pill.radius], [count.implicitWidth + 12, count.implicitHeight + 4, 8])
            compare([count.font.pixelSize, count.font.weight], [12, Font.Medium])
            var chevron = named(mobile, "suiteTabChevron")
            compare([chevron.size, chevron.font.weight], [9, Font.DemiBold])
            fuzzyCompare(chevron.opacity, 0.7, 0.001)
            // The bar pads its first row 12 by 8 inside its own scrolled area.
            var firstRow = named(screen, "suiteTabsRow")
            var allTab = named(screen, "suiteTab_All")
            var allAt = allTab.mapToItem(firstRow, 0, 0)
            compare([allAt.x, allAt.y], [12, 8])
            compare(firstRow.height, allTab.height + 16)
            // Selected, the parent's title is semibold and the chip of the second row has its dot.
            click(mobile)
            tryVerify(function() { var chip = named(screen, "suiteTab_All Mobile"); return chip !== null && named(chip, "suiteTabDot") !== null },
                      3000, "the parent chip's dot")
            // The second row follows the first with no gap of the bar's own and pads its tabs 12
            // at the sides and 8 below, none above.
            var secondRow = named(screen, "subSuiteTabsRow")
            var chip = named(screen, "suiteTab_All Mobile")
            tryVerify(function() { return chip.width > 0 && secondRow.height > 8 }, 3000, "the chip laid out")
            var chipAt = chip.mapToItem(secondRow, 0, 0)
            compare([chipAt.x, chipAt.y], [12, 0])
            compare(secondRow.height, chip.height + 8)
            compare(secondRow.y, firstRow.y + firstRow.height)
            compare(named(named(screen, "suiteTab_Mobile"), "suiteTabTitle").font.weight, Font.DemiBold)
            WindowModels.editorScreen.suiteBar.tapAll()

            // The last tab lies past the row's edge until the row is scrolled.
            var bar = named(screen, "suiteTabsRow")
            function right() { var last = named(screen, "suiteTab_Regression pass number 8"); return last.mapToItem(bar, last.width, 0).x }
            // The tabs are laid out at the first frame after they were made anew.
            tryVerify(function() { return named(screen, "suiteTab_Regression pass number 8").x > 0 }, 3000, "the tabs laid out")
            verify(right() > bar.width, "the last tab starts out of sight")
            for (var turns = 0; turns < 40 && right() > bar.width; ++turns) mouseWheel(bar, bar.width / 2, bar.height / 2, 0, -120)
            verify(right() <= bar.width, "the row scrolled to the last tab")
            click(named(screen, "suiteTab_Regression pass number 8"))
            tryVerify(function() { var tab = named(screen, "suiteTab_Regression pass number 8"); return tab !== null && tab.look.semibold },
                      3000, "the last tab selected")
        }

        // The overlays and the suite sheets belong to the screen: once it left the window, none
        // of them shows, and none comes back when a screen shows again over the next project.
        function test_5_theScreenLeavingClosesItsOverlaysAndSuiteSheets() {
            var overlays = WindowModels.editorOverlays
            leavingScreen.active = true
            tryVerify(function() { return leavingScreen.status === Loader.Ready })
            overlays.openTestAnalytics(editorFixture.testId("Checkout"))
            overlays.openProjectAnalytics()
            overlays.suiteSheets.showCreate()
            tryVerify(function() { return named(layers, "testAnalyticsView") !== null }, 5000)
            verify(overlays.projectAnalytics !== null)
            compare(overlays.suiteSheets.sheet, "create")

            leavingScreen.active = false
            compare(overlays.testAnalytics, null)
            compare(overlays.projectAnalytics, null)
            compare(overlays.suiteSheets.sheet, "")
            tryVerify(function() {
                return named(layers, "testAnalyticsView") === null && named(layers, "projectAnalyticsView") === null
                    && named(layers, "suiteSheets") === null
            })
            leavingScreen.active = true
            tryVerify(function() { return leavingScreen.status === Loader.Ready })
            compare(overlays.testAnalytics, null)
            compare(overlays.projectAnalytics, null)
            leavingScreen.active = false
        }
    }
}

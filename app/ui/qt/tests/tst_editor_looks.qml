import QtQuick
import QtTest
import Quarnel

// The editor's looks value by value over the example project ("Log in" in the suite "Smoke",
// "Checkout"): the text styles the screens name, the toolbox, a test's column and header, the
// strip and its toolbar, a step card's glow and title, the trash badge, the window's own dark
// help texts, and the keys of the editor's alerts and the suite sheet.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }
    EditorOverlays { id: layers; overlays: WindowModels.editorOverlays }

    TestCase {
        name: "EditorLooks"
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
        // As `named`, shown or not.
        function made(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) {
                var found = made(kids[i], name)
                if (found) return found
            }
            return null
        }
        function helpTipOf(item) {
            for (var i = 0; i < item.data.length; ++i)
                if (item.data[i].objectName === "helpTip") return item.data[i]
            return null
        }
        function same(a, b) { return Math.abs(a.r - b.r) < 0.003 && Math.abs(a.g - b.g) < 0.003 && Math.abs(a.b - b.b) < 0.003 && Math.abs(a.a - b.a) < 0.003 }
        function verifyColour(actual, expected, what) {
            verify(same(actual, expected), what + ": " + actual + " is not " + expected)
        }
        function init() { screen.forceActiveFocus() }
        function cleanup() { root.width = 1300 }

        // The desktop's own styles, size and weight.
        function test_a_textStyles_data() {
            return [
                {tag: "large title", size: Theme.largeTitleSize, weight: Theme.largeTitleWeight, want: 26, wantWeight: Font.Normal},
                {tag: "title", size: Theme.titleSize, weight: Theme.titleWeight, want: 22, wantWeight: Font.Normal},
                {tag: "title 2", size: Theme.title2Size, weight: Theme.title2Weight, want: 17, wantWeight: Font.Normal},
                {tag: "title 3", size: Theme.title3Size, weight: Theme.title3Weight, want: 15, wantWeight: Font.Normal},
                {tag: "headline", size: Theme.headlineSize, weight: Theme.headlineWeight, want: 13, wantWeight: Font.Bold},
                {tag: "body", size: Theme.bodySize, weight: Theme.bodyWeight, want: 13, wantWeight: Font.Normal},
                {tag: "callout", size: Theme.calloutSize, weight: Theme.calloutWeight, want: 12, wantWeight: Font.Normal},
                {tag: "subheadline", size: Theme.subheadlineSize, weight: Theme.subheadlineWeight, want: 11, wantWeight: Font.Normal},
                {tag: "footnote", size: Theme.footnoteSize, weight: Theme.footnoteWeight, want: 10, wantWeight: Font.Normal},
                {tag: "caption", size: Theme.captionSize, weight: Theme.captionWeight, want: 10, wantWeight: Font.Normal},
            ]
        }
        function test_a_textStyles(data) {
            compare(data.size, data.want)
            compare(data.weight, data.wantWeight)
        }

        // Expanded tiles stack 20 apart; the switch is 13 semibold in the secondary colour; the
        // search row lies on its black 30 % backdrop of radius 8, 12 in from the sides and bottom.
        function test_b_toolbox() {
            var toolbox = named(screen, "toolbox")
            var tap = named(toolbox, "tile_TAP"), scroll = named(toolbox, "tile_SCROLL")
            compare(named(toolbox, "toolboxTiles").spacing, 20)
            compare(scroll.y - (tap.y + tap.height), 20)
            var toggle = named(toolbox, "compactSwitch")
            compare(toggle.font.pixelSize, 13)
            compare(toggle.font.weight, Font.DemiBold)
            verifyColour(toggle.color, Theme.secondaryLabel, "switch")
            var search = named(toolbox, "toolboxSearchRow")
            verifyColour(search.color, Qt.rgba(0, 0, 0, 0.3), "search backdrop")
            compare(search.radius, 8)
            compare(search.x, 12)
            compare(toolbox.width - (search.x + search.width), 12)
            compare(toolbox.height - (search.y + search.height), 12)
            var field = named(search, "toolboxSearch")
            verify(field.mapToItem(search, 0, 0).x >= 12)
            compare(named(tap, "tileTitle").font.weight, Font.ExtraBold)  // heavy
            // Nothing matching: the tray, the message and its hint in the secondary colour,
            // centred between the header and the search row.
            WindowModels.editorScreen.toolbox.searchText = "no such tile"
            tryVerify(function() { return named(toolbox, "toolboxNoMatch") !== null })
            var empty = named(toolbox, "toolboxNoMatch")
            var header = named(toolbox, "toolboxHeader")
            var above = empty.mapToItem(toolbox, 0, 0).y - (header.mapToItem(toolbox, 0, 0).y + header.height)
            var below = search.mapToItem(toolbox, 0, 0).y - (empty.mapToItem(toolbox, 0, 0).y + empty.height)
            verify(above > 100, "the empty state is not pinned under the header: " + above)
            fuzzyCompare(above, below, 1)
            verifyColour(named(empty, "noMatchSymbol").color, Theme.secondaryLabel, "tray")
            var text = named(empty, "noMatchText"), hint = named(empty, "noMatchHint")
            verifyColour(text.color, Theme.secondaryLabel, "message")
            verifyColour(hint.color, Theme.at(Theme.secondaryLabel, 0.7), "hint")
            compare([text.font.pixelSize, hint.font.pixelSize], [Theme.bodySize, Theme.bodySize])
            WindowModels.editorScreen.toolbox.searchText = ""
        }

        // The default margin of 16 where the screen's pieces take it: around the toolbox's
        // header row and around its body's stack of tiles, and inside the tests' strip.
        function test_b_defaultMargin_data() {
            var toolbox = function() { return named(screen, "toolbox") }
            var header = function() { return named(toolbox(), "toolboxHeader") }
            var body = function() { return named(toolbox(), "toolboxBody") }
            var tiles = function() { return named(toolbox(), "toolboxTiles") }
            var title = function() { return named(toolbox(), "toolboxTitle") }
            var toggle = function() { return named(toolbox(), "compactSwitch") }
            var column = function() { return named(screen, "column_Log in") }
            return [
                {tag: "toolbox header, leading", measure: function() { return title().mapToItem(header(), 0, 0).x }},
                {tag: "toolbox header, trailing", measure: function() { return header().width - toggle().mapToItem(header(), toggle().width, 0).x }},
                {tag: "toolbox header, top and bottom", measure: function() {
                    return (header().height - Math.max(title().implicitHeight, toggle().implicitHeight)) / 2 }},
                {tag: "toolbox body, leading", measure: function() { return tiles().mapToItem(body().contentItem, 0, 0).x }},
                {tag: "toolbox body, top", measure: function() { return tiles().mapToItem(body().contentItem, 0, 0).y }},
                {tag: "toolbox body, trailing", measure: function() { return body().width - tiles().mapToItem(body(), tiles().width, 0).x }},
                {tag: "toolbox body, bottom", measure: function() {
                    var user = named(toolbox(), "userDefinedSection")
                    var last = user !== null ? user : tiles()
                    return body().contentHeight - last.mapToItem(body().contentItem, 0, last.height).y }},
                {tag: "tests strip, leading", measure: function() { return column().mapToItem(named(screen, "testColumns").parent, 0, 0).x }},
                {tag: "tests strip, top", measure: function() { return column().mapToItem(named(screen, "testColumns").parent, 0, 0).y }},
            ]
        }
        function test_b_defaultMargin(data) {
            named(screen, "toolboxBody").contentY = 0
            fuzzyCompare(data.measure(), 16, 0.5)
        }

        // The tile list has its scroll indicator, shown while tiles lie beyond its edges and
        // not while they all fit; an expanded tile's title keeps to one line, shrinking to 80 %
        // before it is cut.
        function test_b_toolboxScrollIndicatorAndTileTitles() {
            var toolbox = named(screen, "toolbox")
            var body = named(toolbox, "toolboxBody")
            var bar = named(toolbox, "toolboxScrollBar")
            verify(bar !== null)
            compare(bar.flickable, body)
            var handle = bar.children[0]
            root.height = 360
            tryVerify(function() { return body.contentHeight > body.height })
            tryVerify(function() { return handle.opacity > 0.5 }, 2000, "the indicator shows")
            verify(handle.height < bar.height, "the handle is the shown share")
            root.height = 2000
            tryVerify(function() { return body.contentHeight <= body.height })
            tryVerify(function() { return handle.opacity === 0 }, 3000, "no indicator while every tile shows")
            root.height = 900
            var title = named(named(toolbox, "tile_KEYBOARD TYPE"), "tileTitle")
            compare(title.maximumLineCount, 1)
            compare(title.fontSizeMode, Text.HorizontalFit)
            compare(title.minimumPixelSize, Math.floor(13 * 0.8))
            compare(title.elide, Text.ElideRight)
            compare(title.font.pixelSize, 13)
            // The tile's row stays inside its 14-point insets, however long the title.
            var tile = title.parent.parent
            verify(title.mapToItem(tile, title.width, 0).x <= tile.width - 14 + 0.5)
        }

        // The referenced test's column: "Referenced test" in the headline style, the test's
        // name in the secondary colour.
        function test_b_referencedColumnHeader() {
            WindowModels.editorScreen.openReferencedTest(editorFixture.testId("Log in"))
            tryVerify(function() { return named(screen, "referencedTitle") !== null })
            var title = named(screen, "referencedTitle")
            compare(title.font.pixelSize, Theme.headlineSize)
            compare(title.font.weight, Theme.headlineWeight)
            verifyColour(named(screen, "referencedName").color, Theme.secondaryLabel, "name")
            // The header block in the platform's 16-point margin: the title row's symbol and title
            // 8 apart, the close button at the trailing margin on the same line, the name 4 below.
            var header = named(screen, "referencedHeader"), name = named(screen, "referencedName")
            var block = named(header, "referencedBlock")
            // The block lays its lines out before the next frame.
            tryVerify(function() { return header.height === block.implicitHeight + 32 && name.y > 0 }, 3000, "the header laid out")
            var symbol = named(header, "referencedSymbol"), close = named(header, "closeReferenced")
            var symbolAt = symbol.mapToItem(header, 0, 0), titleAt = title.mapToItem(header, 0, 0)
            var closeAt = close.mapToItem(header, 0, 0), nameAt = name.mapToItem(header, 0, 0)
            var row = named(header, "referencedTitleRow"), rowAt = row.mapToItem(header, 0, 0)
            compare(rowAt.x, 16); compare(rowAt.y, 16)
            compare(titleAt.x, symbolAt.x + symbol.width + 8)
            compare(closeAt.x + close.width, header.width - 16)
            fuzzyCompare(closeAt.y + close.height / 2, titleAt.y + title.height / 2, 0.5)
            compare(nameAt.y, rowAt.y + row.height + 4)
            compare(header.height, nameAt.y + name.height + 16)
            WindowModels.editorScreen.closeReferencedTest()
            tryVerify(function() { return !made(screen, "referencedColumn").visible })
        }

        // Rows 12 apart; the header's shade rounded at the top, black 70 % to 70 % of its
        // height and gone 20 points below it; the panel black 40 % right under the header.
        function test_c_testColumn() {
            var column = named(screen, "column_Checkout")
            var rows = []
            var stack = named(column, "stepRows")
            compare(stack.spacing, 12)
            var header = named(column, "header")
            var shade = named(header, "headerShade")
            compare(shade.height, header.height + 20)
            var top = named(shade, "headerShadeTop")
            compare(top.radius, 10)
            verifyColour(top.color, Qt.rgba(0, 0, 0, 0.7), "shade top")
            // Solid to 70 %: the rounded top reaches the fade, which runs from there to the end.
            var fade = named(shade, "headerShadeFade")
            compare(fade.mapToItem(shade, 0, 0).y, shade.height * 0.7)
            compare(top.parent.height, shade.height * 0.7)
            compare(fade.mapToItem(shade, 0, fade.height).y, shade.height)
            var stops = fade.gradient.stops
            compare(stops.length, 2)
            verifyColour(stops[0].color, Qt.rgba(0, 0, 0, 0.7), "shade at 70 %")
            compare(stops[1].color.a, 0)
            var panel = named(column, "stepPanel")
            verifyColour(panel.color, Qt.rgba(0, 0, 0, 0.4), "panel")
            compare(panel.radius, 20)
            compare(panel.mapToItem(column, 0, 0).y, header.height)
            compare(panel.mapToItem(column, 0, panel.height).y, column.height)
        }

        // The strip's columns 20 apart inside its padding; the toolbar leads with the add
        // button, the authoring slot and a 24-point divider, then the analytics and new suite.
        function test_d_stripAndToolbar() {
            var a = named(screen, "column_Log in"), b = named(screen, "column_Checkout")
            var left = a.x < b.x ? a : b, right = a.x < b.x ? b : a
            compare(right.x - (left.x + left.width), 20)
            // The padding on all four edges of the strip's area.
            var area = left.parent.parent.parent
            var at = left.mapToItem(area, 0, 0)
            compare(Qt.point(at.x, at.y), Qt.point(16, 16))
            compare(left.height, area.height - 32)
            var toolbar = named(screen, "testsToolbar")
            var order = ["addTestButton", "authoringButtonSlot", "toolbarFirstDivider", "aggregateAnalyticsButton", "addSuiteButton", "toolbarDivider"]
            var xs = order.map(function(name) { return made(toolbar, name).mapToItem(toolbar, 0, 0).x })
            for (var i = 1; i < xs.length; ++i) verify(xs[i] >= xs[i - 1], order[i] + " after " + order[i - 1])
            compare(named(toolbar, "toolbarFirstDivider").height, 24)
            // Both are the platform's divider, standing upright.
            for (var name of ["toolbarFirstDivider", "toolbarDivider"]) {
                verify(Qt.colorEqual(named(toolbar, name).color, Theme.divider), name + " " + named(toolbar, name).color)
                compare(named(toolbar, name).width, Theme.dividerThickness, name)
            }
        }

        // A narrower window takes its room out of the search field, down to 150 points; what
        // still does not fit is cut at the panel's edge, never drawn over what stands beside it.
        function test_d_aNarrowToolbarShrinksItsSearchField() {
            var toolbar = named(screen, "testsToolbar")
            var bar = named(toolbar, "testFilterBar"), field = named(bar, "testSearchField")
            verify(bar !== null && field !== null, "the filter bar shows")
            compare(field.width, 250)
            verify(toolbar.clip)
            var barEnd = function() { return bar.mapToItem(toolbar, bar.width, 0).x }
            // The window made 50 points narrower than the whole row needs.
            var slack = toolbar.width - 10 - barEnd()
            root.width = 1300 - slack - 50
            tryVerify(function() { return field.width < 250 }, 1000, "the field at " + field.width + " in " + toolbar.width)
            verify(field.width >= 150, "the field keeps its minimum")
            // The row lays itself out again at the next frame.
            tryVerify(function() { return barEnd() <= toolbar.width - 10 + 0.5 }, 1000, "the row ends " + barEnd() + " inside " + toolbar.width)
            root.width = 500
            tryCompare(field, "width", 150)
            root.width = 1300
            tryCompare(field, "width", 250)
        }

        // The run state's glow is a soft shadow of radius 9 in the run colour, pulsing between
        // 0.6 and 1 while the step runs and still at 0.6 once it ran; the title has its shadow
        // and the self-healing switch sits in the title's row.
        function test_e_stepCardGlowAndTitle() {
            var card = named(named(screen, "column_Checkout"), "step_TAP")
            var title = named(card, "cardTitle")
            compare(title.font.weight, Font.ExtraBold)  // heavy
            // A soft shadow under the title, black at 60 %, blurred by 1 and 1 down: no hard copy
            // of the glyphs. (The offscreen platform draws no shader effects: a window under
            // Xvfb shows it.)
            compare(title.style, Text.Normal)
            var shadow = made(card, "cardTitleShadow")
            verify(shadow !== null)
            compare(shadow.file, "CardTitleShadow.qml")
            compare(shadow.properties.source, title)
            compare(shadow.properties.radius, 1)
            compare(shadow.properties.verticalOffset, 1)
            verifyColour(shadow.properties.color, Qt.rgba(0, 0, 0, 0.6), "title shadow")
            compare(Qt.rect(shadow.x, shadow.y, shadow.width, shadow.height),
                    Qt.rect(title.mapToItem(shadow.parent, 0, 0).x, title.mapToItem(shadow.parent, 0, 0).y, title.width, title.height))
            var slot = made(card, "selfHealingSlot")
            verify(slot.parent === title.parent, "the switch's place follows the badges in the title's row")
            var toggle = made(card, "selfHealingStepToggle")
            compare(toggle.mapToItem(card, 0, 0), slot.mapToItem(card, 0, 0))
            editorFixture.markRunning("Checkout", "Pay now")
            var halo = null
            tryVerify(function() { halo = named(card, "glowHalo"); return halo !== null })
            compare(halo.glowRadius, 9)
            verify(halo.opacity >= 0.6 - 1e-6 && halo.opacity <= 1 + 1e-6)
            tryVerify(function() { return halo.opacity > 0.95 }, 4000, "a pulse reaches full strength")
            verifyColour(halo.color, EditorLooks.editor.runningGlow, "running")
            editorFixture.finishRun()
        }

        // Dragged out of its test over empty space, a step shows the system gray's trash on a
        // 100-point black 55 % disc with a 2-point ring in that gray at 50 % around the 80-point
        // symbol, centred on the screen; the symbol's frame is padded by the default padding.
        function test_f_trashBadge() {
            var badge = made(screen, "removalBadge")
            compare([badge.width, badge.height], [80 + 2 * Theme.defaultPadding, 80 + 2 * Theme.defaultPadding])
            var disc = made(badge, "removalDisc")
            compare([disc.width, disc.radius], [100, 50])
            verifyColour(disc.color, Qt.rgba(0, 0, 0, 0.55), "disc")
            var ring = made(badge, "removalRing")
            compare(ring.width, 80)
            compare(ring.border.width, 2)
            verifyColour(ring.border.color, Qt.rgba(0x98 / 255, 0x98 / 255, 0x9d / 255, 0.5), "the system gray's ring")
            verifyColour(made(badge, "removalSymbol").color, Qt.color("#98989d"), "the system gray's trash")
            compare(made(badge, "removalSymbol").font.pixelSize, 80)
            verifyColour(made(badge, "removalSymbol").color, Theme.gray, "the trash in the system gray")
            var centre = badge.mapToItem(screen, badge.width / 2, badge.height / 2)
            compare(centre.x, screen.width / 2)
            compare(centre.y, screen.height / 2)
        }

        // The toolbar's help texts show in the window's own dark tag.
        function test_g_helpTextsAreTheWindowsOwnDarkTag() {
            var addSuite = named(screen, "addSuiteButton")
            var tip = helpTipOf(addSuite)
            verify(tip !== null, "the new suite button's help is the window's own")
            mouseMove(addSuite, addSuite.width / 2, addSuite.height / 2)
            tryVerify(function() { return tip.visible }, 3000)
            compare(tip.text, EditorLooks.editor.addSuiteHelp)
            verifyColour(tip.background.color, Theme.tooltipFill, "tag")
            verify(tip.background.color.a > 0.9 && tip.background.color.r < 0.3, "dark, not the desktop's light box")
            compare(tip.background.radius, Theme.tooltipCornerRadius)
            verifyColour(tip.contentItem.color, Theme.label, "text")
            mouseMove(root, 5, 5)
            tryVerify(function() { return !tip.visible })
        }

        // The window is dark: the system colours in their dark values (red #ff453a, not the light
        // #ff3b30; green #30d158; gray #98989d, not a mid grey), each at the opacity its look gives.
        function test_h_darkSystemColours_data() {
            var checkout = function() { return named(screen, "column_Checkout") }
            return [
                {tag: "Run", item: function() { return named(checkout(), "runButton") }, property: "color", want: "#30d158", opacity: 1},
                {tag: "branch badge of a failed branch", item: function() { return named(checkout(), "branchBadge") }, property: "color", want: "#ff453a", opacity: 0.95},
                {tag: "failure footer's fill", item: function() { return named(checkout(), "failureFooter") }, property: "color", want: "#ff453a", opacity: 0.08},
                {tag: "failure footer's outline", item: function() { return named(checkout(), "failureFooter") }, property: "border.color", want: "#ff453a", opacity: 0.25},
                {tag: "failure footer's text", item: function() { return named(checkout(), "failureFooterText") }, property: "color", want: "#ff453a", opacity: 0.95},
                {tag: "scroll area's outline", item: function() { return named(checkout(), "stepScrollArea") }, property: "border.color", want: "#98989d", opacity: 0.2},
                {tag: "drag handle", item: function() { return named(checkout(), "dragHandleSymbol") }, property: "color", want: "#98989d", opacity: 1},
                {tag: "bottom rule", item: function() { var rule = named(checkout(), "bottomRule"); return rule.children[0] }, property: "color", want: "#98989d", opacity: 1},
            ]
        }
        function test_h_darkSystemColours(data) {
            var item = data.item()
            verify(item !== null, data.tag)
            var colour = data.property === "border.color" ? item.border.color : item[data.property]
            var want = Qt.color(data.want)
            verifyColour(colour, Qt.rgba(want.r, want.g, want.b, data.opacity), data.tag)
        }

        // A test's panel stacks its scroll area and the delete button the platform's default
        // spacing (8) apart; inside the scroll area the 1-point top anchor and a 10-point gap
        // come first, then the steps' list in the default padding (16) on every edge.
        function test_h_stepListPaddingAndPanelSpacing() {
            var column = named(screen, "column_Checkout")
            var area = named(column, "stepScrollArea"), rows = named(column, "stepRows")
            var deleteRow = named(column, "deleteRow")
            var areaAt = area.mapToItem(column, 0, 0)
            compare(deleteRow.mapToItem(column, 0, 0).y, areaAt.y + area.height + 8)
            var rowsAt = rows.mapToItem(area, 0, 0)
            var list = named(column, "stepList")
            compare(rowsAt.x, 16)
            compare(rowsAt.y + list.contentY, 1 + 10 + 16)
            compare(area.width - (rowsAt.x + rows.width), 16)
            // The content's end: the bottom rule, then the padding.
            var rule = named(column, "bottomRule")
            compare(list.contentHeight - rule.mapToItem(list.contentItem, 0, rule.height).y + list.anchors.margins, 16)
        }

        // A long title wraps inside its card, the row's other items centred on it; a short one
        // keeps its one line.
        function test_h_aLongStepTitleWrapsInsideItsCard() {
            var longTitle = "A VERY LONG STEP TITLE THAT CANNOT FIT ON ONE LINE OF A CARD"
            editorFixture.appendStep("Log in", "titled", longTitle)
            var card = null
            tryVerify(function() { card = named(named(screen, "column_Log in"), "step_" + longTitle); return card !== null })
            var title = named(card, "cardTitle"), row = named(card, "titleRow")
            tryVerify(function() { return title.lineCount > 1 }, 2000, "the title wraps: " + title.lineCount)
            var titleEnd = title.mapToItem(card, title.width, 0).x
            verify(titleEnd <= card.width - 12 + 0.5, "inside the card's 12-point inset: " + titleEnd + " of " + card.width)
            fuzzyCompare(title.y + title.height / 2, row.height / 2, 0.5)
            var slot = made(card, "selfHealingSlot")
            fuzzyCompare(slot.y + slot.height / 2, row.height / 2, 0.5)
            var shortCard = named(named(screen, "column_Checkout"), "step_TAP")
            compare(named(shortCard, "cardTitle").lineCount, 1)
        }

        // Escape cancels an alert and the suite sheet, Return presses the default button.
        function test_z_alertsAndSheetsTakeTheirKeys() {
            var button = named(named(screen, "column_Checkout"), "deleteTestButton")
            mouseClick(button)
            tryVerify(function() { return named(screen, "testDeletionAlert") !== null })
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return named(screen, "testDeletionAlert") === null })
            verify(named(screen, "column_Checkout") !== null)

            var sheets = WindowModels.editorOverlays.suiteSheets
            sheets.showCreate()
            tryVerify(function() { return named(layers, "suiteSheets") !== null })
            keyClick(Qt.Key_Return)   // no name yet: Create is off, the sheet stays
            compare(sheets.sheet, "create")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return named(layers, "suiteSheets") === null })
            sheets.showCreate()
            tryVerify(function() { return named(layers, "suiteSheets") !== null })
            sheets.name = "Nightly"
            keyClick(Qt.Key_Enter)
            tryVerify(function() { return editorFixture.suiteNames().indexOf("Nightly") >= 0 }, 3000)
            tryVerify(function() { return named(layers, "suiteSheets") === null })

            mouseClick(named(named(screen, "column_Checkout"), "deleteTestButton"))
            tryVerify(function() { return named(screen, "testDeletionAlert") !== null })
            keyClick(Qt.Key_Return)
            tryVerify(function() { return named(screen, "column_Checkout") === null }, 3000)
        }
    }
}

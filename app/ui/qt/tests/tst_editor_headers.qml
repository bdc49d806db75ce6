import QtQuick
import QtTest
import Quarnel

// The test header's handle and the column's foot, with real pointer events over the editor
// screen of the example project ("Log in", then "Checkout"): a header dragged by its handle
// onto another test's header takes that test's place in the files on disk; while a test is
// being healed no handle drags, and a test without steps shows the healing placeholder; the
// delete button wiggles when its confirmation opens and again when it is answered; a header
// dropped on a suite tab joins that suite.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "EditorHeaders"
        when: windowShown

        function all(item, name, into) {
            if (!item) return into
            if (item.objectName === name && item.visible) into.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) all(kids[i], name, into)
            if (item.contentItem && item.contentItem !== item) all(item.contentItem, name, into)
            return into
        }
        function named(item, name) { var found = all(item, name, []); return found.length > 0 ? found[0] : null }
        function columnX(name) { return named(screen, "column_" + name).mapToItem(root, 0, 0).x }
        function strip() { return named(screen, "testColumns") }
        // Presses the handle of `from`'s header and moves in steps to the middle of `onto`'s
        // header; lets go there unless `hold`.
        function dragHeader(from, onto, hold) {
            var handle = named(named(screen, "column_" + from), "dragHandle")
            var header = named(named(screen, "column_" + onto), "header")
            var a = handle.mapToItem(root, handle.width / 2, handle.height / 2)
            var b = header.mapToItem(root, header.width / 2, header.height / 2)
            mousePress(root, a.x, a.y, Qt.LeftButton)
            for (var i = 1; i <= 20; ++i)
                mouseMove(root, a.x + (b.x - a.x) * i / 20, a.y + (b.y - a.y) * i / 20, -1, Qt.LeftButton)
            if (!hold) mouseRelease(root, b.x, b.y, Qt.LeftButton)
            return b
        }

        // Each test presses handles where the columns stand: once the last test's changes have
        // glided to rest.
        function init() {
            screen.forceActiveFocus()
            strip().forceLayout()
            tryVerify(function() { return !strip().gliding }, 3000, "the strip at rest")
        }

        // The title row keeps the header's padding as the rows under it do: the handle 12 in
        // from the leading edge, the title 4 after the handle, the Run/Stop 12 in from the
        // trailing edge.
        function test_0_theTitleRowStandsInsideTheHeadersPadding() {
            var header = named(named(screen, "column_Checkout"), "header")
            var handle = named(header, "dragHandle"), title = named(header, "testTitle"), run = named(header, "runButton")
            verify(handle !== null && title !== null && run !== null)
            var handleAt = handle.mapToItem(header, 0, 0), titleAt = title.mapToItem(header, 0, 0), runAt = run.mapToItem(header, 0, 0)
            compare(handleAt.x, 12)
            compare(titleAt.x, handleAt.x + handle.width + 4)
            compare(runAt.x + run.width, header.width - 12)
            verify(titleAt.x + title.width <= runAt.x - 4)
        }

        function test_1_aHeaderDroppedOnAnotherTakesItsPlaceOnDisk() {
            verify(columnX("Log in") < columnX("Checkout"))
            var at = dragHeader("Log in", "Checkout", true)
            var preview = named(screen, "testDragPreview")
            verify(preview !== null)
            compare(named(preview, "testDragPreviewName").text, "Log in")
            // The preview follows the pointer, held by its handle.
            fuzzyCompare(preview.mapToItem(root, preview.Drag.hotSpot.x, 0).x, at.x, 1)
            // One flag for the screen: every header draws the blue outline while one is hovered.
            verify(WindowModels.editorScreen.testReorderTargeted)
            verify(named(named(screen, "column_Checkout"), "reorderOutline") !== null)
            compare(editorFixture.savedTestOrder().length, 0)
            mouseRelease(root, at.x, at.y, Qt.LeftButton)
            verify(!WindowModels.editorScreen.testReorderTargeted)
            // The reorder comes on a later turn; every test is saved with its new place. The two
            // columns glide past each other: the next drag aims at where they come to rest.
            tryVerify(function() { return editorFixture.savedTestOrder().join("|") === "Checkout|Log in" })
            tryVerify(function() { return columnX("Checkout") < columnX("Log in") && !strip().gliding }, 3000,
                      "the columns at rest in their new order")
            compare(named(screen, "testDragPreview"), null)
            compare(named(named(screen, "column_Checkout"), "reorderOutline"), null)
            // Dragged back up, it lands right before the target.
            dragHeader("Log in", "Checkout", false)
            tryVerify(function() { return columnX("Log in") < columnX("Checkout") })
            compare(editorFixture.savedTestOrder(), ["Log in", "Checkout"])
        }

        function test_2_theDeleteButtonWigglesWhenAskedAndAgainWhenAnswered() {
            var checkout = named(screen, "column_Checkout")
            var button = named(checkout, "deleteTestButton")
            var other = named(named(screen, "column_Log in"), "deleteTestButton")
            compare(button.wiggles, 0)
            // The trash symbol is drawn thin.
            compare(button.font.weight, Font.Thin)
            mouseClick(button)
            tryVerify(function() { return named(screen, "testDeletionAlert") !== null })
            compare(button.wiggles, 1)
            tryVerify(function() { return Math.abs(button.rotation) > 1 })
            tryCompare(button, "rotation", 0)
            mouseClick(named(screen, "testDeletionCancel"))
            tryVerify(function() { return named(screen, "testDeletionAlert") === null })
            compare(button.wiggles, 2)
            compare(other.wiggles, 0)
        }

        function test_3_whileATestIsHealedNoHandleDragsAndItsEmptyColumnAnalyses() {
            var before = editorFixture.savedTestOrder()
            editorFixture.healEmptyTest("Healed")
            tryVerify(function() { return named(screen, "column_Healed") !== null })
            var healed = named(screen, "column_Healed")
            verify(WindowModels.editorScreen.isAnyTestActive)
            verify(named(healed, "healingAnalysingState") !== null)
            compare(named(healed, "emptyDropSurface"), null)
            compare(named(healed, "deleteTestButton"), null)
            compare(named(healed, "healingHint").text, "Healing steps will appear here")
            var title = named(healed, "healingTitle")
            compare(title.text, "Quarnel analysing failure")
            tryCompare(title, "text", "Quarnel analysing failure.")
            tryCompare(title, "text", "Quarnel analysing failure...")
            tryCompare(title, "text", "Quarnel analysing failure")
            // The handle is drawn, but a drag of it carries nothing and moves nothing.
            verify(named(named(screen, "column_Checkout"), "dragHandle") !== null)
            var at = dragHeader("Checkout", "Log in", true)
            compare(named(screen, "testDragPreview"), null)
            mouseRelease(root, at.x, at.y, Qt.LeftButton)
            wait(50)
            compare(editorFixture.savedTestOrder(), ["Healed"].concat(before))
            editorFixture.endHealing()
            tryVerify(function() { return named(named(screen, "column_Healed"), "emptyDropSurface") !== null })
            compare(named(screen, "healingAnalysingState"), null)
            verify(named(named(screen, "column_Healed"), "deleteTestButton") !== null)
        }

        // A test header dragged by its handle onto a suite tab joins that suite: the tab grows
        // and wears a white border while the drag is over it; "All" takes no drop.
        function test_4_aTestDroppedOnASuiteTabJoinsThatSuite() {
            var smoke = named(screen, "suiteTab_Smoke")
            verify(smoke !== null, "the suite row shows the example's suite")
            compare(editorFixture.suitesOf("Checkout"), [])
            compare(smoke.look.count, 1)
            var handle = named(named(screen, "column_Checkout"), "dragHandle")
            var a = handle.mapToItem(root, handle.width / 2, handle.height / 2)
            function dragTo(tab, release) {
                var b = tab.mapToItem(root, tab.width / 2, tab.height / 2)
                mousePress(root, a.x, a.y, Qt.LeftButton)
                for (var i = 1; i <= 20; ++i)
                    mouseMove(root, a.x + (b.x - a.x) * i / 20, a.y + (b.y - a.y) * i / 20, -1, Qt.LeftButton)
                return b
            }
            // Over "All": nothing is targeted and the drop changes nothing.
            var all = named(screen, "suiteTab_All")
            var overAll = dragTo(all)
            compare(WindowModels.editorScreen.suiteBar.dropTargetId, "")
            mouseRelease(root, overAll.x, overAll.y, Qt.LeftButton)
            wait(50)
            compare(editorFixture.suitesOf("Checkout"), [])

            var over = dragTo(smoke)
            tryCompare(WindowModels.editorScreen.suiteBar, "dropTargetId", editorFixture.suiteId("Smoke"))
            // The scale, the border's width (1 to 2) and its colour animate side by side; either
            // may land first.
            var widths = []
            tryVerify(function() { widths.push(smoke.border.width); return smoke.border.width === 2 }, 1000)
            verify(widths.some(function(w) { return w > 1 && w < 2 }), "the border's width eases: " + widths)
            tryCompare(smoke, "scale", 1.05)
            tryVerify(function() { return String(smoke.border.color) === "#ffffff" }, 1000, "the targeted tab's border turns white")
            mouseRelease(root, over.x, over.y, Qt.LeftButton)
            tryCompare(WindowModels.editorScreen.suiteBar, "dropTargetId", "")
            tryVerify(function() { return editorFixture.suitesOf("Checkout").indexOf("Smoke") >= 0 })
            tryVerify(function() { var tab = named(screen, "suiteTab_Smoke"); return tab !== null && tab.look.count === 2 })
            tryCompare(named(screen, "suiteTab_Smoke"), "scale", 1)
        }

        // Choosing a tab fades the tabs' contents to their new opacities over the selection's
        // ease instead of switching them; the dashed create button's outline is the window's
        // continuous one.
        function test_5_aSelectionChangeFadesTheTabsContents() {
            var all = named(screen, "suiteTab_All"), smoke = named(screen, "suiteTab_Smoke")
            var content = named(all, "suiteTabContent"), smokeContent = named(smoke, "suiteTabContent")
            var before = content.opacity, smokeBefore = smokeContent.opacity
            mouseClick(smoke)
            var seen = [], smokeSeen = []
            tryVerify(function() {
                seen.push(content.opacity); smokeSeen.push(smokeContent.opacity)
                return all.look.contentOpacity !== before && content.opacity === all.look.contentOpacity
                       && smokeContent.opacity === smoke.look.contentOpacity
            }, 1000)
            verify(before !== content.opacity && smokeBefore !== smokeContent.opacity, "the contents' opacities change with the selection")
            verify(seen.some(function(o) { return o !== before && o !== content.opacity }), "it fades: " + seen)
            verify(smokeSeen.some(function(o) { return o !== smokeBefore && o !== smokeContent.opacity }), "the chosen tab's too: " + smokeSeen)
            mouseClick(all)
            tryCompare(content, "opacity", before)
            var create = named(screen, "createSuiteButton")
            var outline = create.children[0].data[0].pathElements[0]
            compare(outline.objectName, "createSuiteOutline")
            compare(outline.path, ContinuousCorners.svgPath(0.5, 0.5, create.width - 1, create.height - 1, EditorLooks.editor.createSuiteRadius))
        }
    }
}

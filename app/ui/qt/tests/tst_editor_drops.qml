import QtQuick
import QtTest
import Quarnel

// Drops from outside the editor's own drag, over the editor screen of the example project
// ("Log in", then "Checkout"): files from the file manager onto the editor or a column go to the
// agents' import folder when they are tests an agent wrote, and the others are turned away in a
// notice; a step dropped on a column's background is appended to that test. The drags are the
// platform's, made here by an item that carries what a file manager or another window would.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    // What is dragged: files (`urls`) or a step's text (`payload`).
    Rectangle {
        id: carried
        width: 20; height: 20; color: "white"
        property var urls: undefined
        property var payload: undefined
        Drag.dragType: Drag.Internal
        Drag.hotSpot.x: 10; Drag.hotSpot.y: 10
    }

    TestCase {
        name: "EditorDrops"
        when: windowShown

        readonly property string authored: '{"version": "1.0", "createdAt": "2026-03-14T09:26:53Z", "projectName": "Shop", '
            + '"tests": [{"name": "Buy", "description": "", "index": 0, "interactions": [{"type": "tap", "description": "Buy"}]}]}'

        function all(item, name, into) {
            if (!item) return into
            if (item.objectName === name && item.visible) into.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) all(kids[i], name, into)
            if (item.contentItem && item.contentItem !== item) all(item.contentItem, name, into)
            return into
        }
        function named(item, name) { var found = all(item, name, []); return found.length > 0 ? found[0] : null }
        // Carries `what` to the point and lets go there.
        function dropAt(x, y, keys, urls, payload) {
            carried.urls = urls
            carried.payload = payload
            carried.Drag.keys = keys
            carried.x = 5; carried.y = 5
            carried.Drag.active = true
            carried.x = x - 10; carried.y = y - 10
            wait(50)
            var accepted = carried.Drag.drop()
            carried.Drag.active = false
            return accepted
        }
        function inColumn(name) {
            var list = named(named(screen, "column_" + name), "stepList")
            return list.mapToItem(root, list.width / 2, list.height - 40)
        }

        function test_0_aTestFileOnTheEditorGoesToTheImporterAndTheRestAreTurnedAway() {
            var good = editorFixture.writeDownload("checkout.json", authored)
            var notes = editorFixture.writeDownload("notes.txt", "milk, eggs")
            // Over the empty space right of the columns.
            dropAt(1250, 450, ["text/uri-list"], [good, notes], undefined)
            // The notice comes once every file has been dealt with.
            tryVerify(function() { return named(screen, "fileDropNotice") !== null }, 3000)
            compare(editorFixture.importedFiles(), ["checkout.quarnel.json"])
            var notice = named(screen, "fileDropNotice")
            compare(named(notice, "fileDropNoticeTitle").text, "Not a test file")
            verify(named(notice, "fileDropNoticeMessage").text.indexOf("\u201Cnotes.txt\u201D is not a test written by an agent") === 0,
                   named(notice, "fileDropNoticeMessage").text)
            mouseClick(named(notice, "fileDropNoticeOk"))
            verify(named(screen, "fileDropNotice") === null)
        }

        function test_1_aTestFileOnAColumnGoesThereToo() {
            var good = editorFixture.writeDownload("basket.quarnel.json", authored)
            var at = inColumn("Checkout")
            dropAt(at.x, at.y, ["text/uri-list"], [good], undefined)
            tryVerify(function() { return editorFixture.importedFiles().indexOf("basket.quarnel.json") >= 0 }, 3000)
            compare(editorFixture.savedStepTitles("Checkout").length, 0)  // nothing of it went into the test
        }

        function test_2_aStepDroppedOnAColumnsBackgroundIsAppendedToThatTest() {
            compare(editorFixture.savedStepTitles("Log in").length, 0)  // never saved in this run yet
            var at = inColumn("Log in")
            verify(dropAt(at.x, at.y, ["public.json"], undefined, editorFixture.tilePayload(0)))
            // Appended on a later turn, and the test saved with it.
            var saved = function() { return editorFixture.savedStepTitles("Log in") }
            tryVerify(function() { return saved().length > 0 }, 3000)
            compare(saved()[saved().length - 1], "VISUAL ASSERT")
            // The column's list makes the new row at its next layout.
            tryVerify(function() { return named(named(screen, "column_Log in"), "step_VISUAL ASSERT") !== null }, 3000)
            // Something that is no step is refused and changes nothing.
            var count = saved().length
            verify(!dropAt(at.x, at.y, ["public.json"], undefined, "shopping list"))
            wait(100)
            compare(saved().length, count)
        }

        // Steps and test headers dragged from another window or program come through the
        // platform's drag: a step as its stored JSON, a header as its plain text.
        function test_3_aStepFromAnotherProgramJoinsTheTestItIsDroppedOn() {
            var at = inColumn("Checkout")
            var saved = function() { return editorFixture.savedStepTitles("Checkout") }
            var cases = [{ format: "public.json", tile: 0, title: "VISUAL ASSERT" },
                         { format: "application/json", tile: 1, title: "TAP" }]
            for (var c = 0; c < cases.length; ++c) {
                var count = saved().length
                verify(editorFixture.dropFromOutside(root, at.x, at.y, cases[c].format, editorFixture.tilePayload(cases[c].tile)),
                       cases[c].format + " is taken")
                tryVerify(function() { return saved().length > count && saved()[saved().length - 1] === cases[c].title }, 3000,
                          cases[c].format + " appends the step")
            }
            // Only a step's own type is taken, and only a step: the program it came from is told
            // the drop did not go through.
            var refused = [{ format: "text/plain", data: editorFixture.tilePayload(0) },
                           { format: "public.json", data: "shopping list" }]
            for (var r = 0; r < refused.length; ++r) {
                var before = saved().length
                verify(!editorFixture.dropFromOutside(root, at.x, at.y, refused[r].format, refused[r].data),
                       refused[r].format + " " + refused[r].data + " is refused")
                wait(100)
                compare(saved().length, before)
            }
        }

        function test_4_aTestHeaderFromAnotherWindowTakesTheTargetsPlace() {
            var header = named(named(screen, "column_Log in"), "header")
            var at = header.mapToItem(root, header.width / 2, header.height / 2)
            var payload = WindowModels.editorScreen.testDragPayload(editorFixture.testId("Checkout"))
            verify(payload !== "")
            verify(editorFixture.dropFromOutside(root, at.x, at.y, "public.plain-text", payload))
            tryVerify(function() { return editorFixture.savedTestOrder().join("|") === "Checkout|Log in" }, 3000)
        }
    }
}

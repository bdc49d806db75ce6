import QtQuick
import QtTest
import Quarnel

// The window the step is dropped on: the editor of the example project, right of the source
// window. It prints where the Checkout column's list is on the screen and waits for the
// dropped step to be saved as that test's last.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "DragTarget"
        when: windowShown

        function named(item, name) {
            if (!item) return null
            if (item.objectName === name && item.visible) return item
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) { var found = named(kids[i], name); if (found) return found }
            if (item.contentItem && item.contentItem !== item) return named(item.contentItem, name)
            return null
        }

        function test_aStepFromTheOtherWindowJoinsTheTest() {
            root.Window.window.x = 1400
            root.Window.window.y = 0
            tryVerify(function() { return root.mapToGlobal(0, 0).x === 1400 }, 5000)
            var list = named(named(screen, "column_Checkout"), "stepList")
            verify(list !== null)
            // The strip settles once the toolbox has slid in beside it.
            var last = -1e9
            tryVerify(function() {
                var x = list.mapToGlobal(0, 0).x, settled = x >= 1400 && x === last
                last = x
                return settled
            }, 10000, "the column in its place")
            var at = list.mapToGlobal(list.width / 2, list.height - 40)
            console.log("QUARNEL_DROP_AT " + Math.round(at.x) + " " + Math.round(at.y))
            tryVerify(function() {
                var saved = editorFixture.savedStepTitles("Checkout")
                return saved.length > 0 && saved[saved.length - 1] === "WAIT"
            }, 60000, "the dropped step saved as Checkout's last")
            console.log("QUARNEL_DROP_TAKEN")
            // Shown until the check has its picture (a file "done" beside this one).
            tryVerify(function() {
                var request = new XMLHttpRequest()
                request.open("GET", Qt.resolvedUrl("done"), false)
                try { request.send() } catch (e) { return false }
                return request.responseText.indexOf("done") === 0
            }, 60000, "the check is done")
        }
    }
}

import QtQuick
import QtTest
import Quarnel

// The folder picker's panel as a person uses it: folders listed as people read them, a click
// goes in, the way up comes back, the prompt chooses the folder shown, the backdrop cancels,
// and a new folder is made only where the request allows it.
Item {
    id: root
    readonly property var folderPanel: WindowModels.folderPanel
    width: 1200; height: 840

    FolderPanelDialog { id: dialog; panel: folderPanel }

    TestCase {
        name: "FolderPanel"
        when: windowShown

        function rowNames() {
            var list = findChild(dialog, "folderList")
            var names = []
            for (var i = 0; i < list.count; ++i) names.push(list.itemAtIndex(i).modelData)
            return names
        }
        function clickRow(name) {
            var list = findChild(dialog, "folderList")
            for (var i = 0; i < list.count; ++i) {
                var row = list.itemAtIndex(i)
                if (row.modelData === name) { mouseClick(row); return }
            }
            fail("no row " + name)
        }
        function basename(path) { return path.substring(path.lastIndexOf("/") + 1) }

        function test_browseAndChoose() {
            fixture.presentFolderPanel(false)
            tryCompare(dialog, "opacity", 1)
            verify(dialog.visible)
            compare(rowNames(), ["Checkout flow", "Onboarding", "payments", "Settings"])
            verify(!findChild(dialog, "newFolderName").visible)

            clickRow("Onboarding")
            compare(basename(folderPanel.path), "Onboarding")
            compare(rowNames(), [])
            mouseClick(findChild(dialog, "folderUp"))
            compare(basename(folderPanel.path), "Recordings")
            clickRow("payments")
            mouseClick(findChild(dialog, "folderChoose"))
            verify(!folderPanel.presented)
            compare(fixture.folderPanelAnswer(), "payments")
            // It leaves with the modal's motion, then hides.
            tryCompare(dialog, "visible", false)
        }

        function test_backdropAndCancelAnswerNothing() {
            fixture.presentFolderPanel(false)
            tryCompare(dialog, "opacity", 1)
            mouseClick(root, 20, 20)  // the dimmed backdrop, outside the panel
            verify(!folderPanel.presented)
            compare(fixture.folderPanelAnswer(), "")
            fixture.presentFolderPanel(false)
            mouseClick(findChild(dialog, "folderCancel"))
            compare(fixture.folderPanelAnswer(), "")
        }

        function test_newFolder() {
            fixture.presentFolderPanel(true)
            var field = findChild(dialog, "newFolderName")
            verify(field.visible)
            mouseClick(findChild(dialog, "newFolderButton"))  // no name yet
            verify(findChild(dialog, "folderFailure").text.indexOf("not a folder name") >= 0)
            field.text = "Nightly"
            mouseClick(findChild(dialog, "newFolderButton"))
            compare(findChild(dialog, "folderFailure").text, "")
            compare(basename(folderPanel.path), "Nightly")
            compare(field.text, "")
            mouseClick(findChild(dialog, "folderChoose"))
            compare(fixture.folderPanelAnswer(), "Nightly")
        }
    }
}

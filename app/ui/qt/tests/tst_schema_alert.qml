import QtQuick
import QtTest
import Quarnel

// The alert of a document newer than this build, over the window.
Item {
    id: root
    readonly property ShellModel shell: WindowModels.shell
    width: 1200; height: 1000

    SchemaAlert { id: alert; model: WindowModels.schemaAlert }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "SchemaAlert"
        when: windowShown

        function test_1_okClosesTheAlertAndEscapeToo() {
            verify(!alert.visible)
            fixture.reportTooNewDocument()
            tryVerify(() => alert.visible)
            // Laid out and drawn before it is clicked: a click before its first frame finds no button.
            waitForRendering(alert)
            compare(find(alert, "schemaAlertTitle").text, "Update Quarnel to open this file")
            verify(find(alert, "schemaAlertMessage").text.length > 0)
            compare(alert.model.buttons, ["Check for updates", "OK"])
            mouseClick(find(alert, "schemaAlertButton1"))
            tryVerify(() => !alert.visible)
            fixture.reportTooNewDocument()
            tryVerify(() => alert.visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !alert.visible)
            compare(fixture.calls().filter(call => call === "refresh configuration"), [])
        }

        function test_2_checkForUpdatesFetchesTheConfigurationAndShowsTheUpdate() {
            verify(shell.updateKind !== "optional")
            fixture.offerUpdate()
            fixture.reportTooNewDocument()
            tryVerify(() => alert.visible)
            mouseClick(find(alert, "schemaAlertButton0"))
            verify(!alert.visible)
            tryCompare(shell, "updateKind", "optional")
            compare(fixture.calls().filter(call => call === "refresh configuration"), ["refresh configuration"])
        }

        function test_3_returnAnswersCheckForUpdates() {
            fixture.reportTooNewDocument()
            tryVerify(() => alert.visible)
            const before = fixture.calls().filter(call => call === "refresh configuration").length
            keyClick(Qt.Key_Return)
            tryVerify(() => !alert.visible)
            tryCompare(fixture.calls().filter(call => call === "refresh configuration"), "length", before + 1)
        }
    }
}

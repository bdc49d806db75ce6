import QtQuick
import QtTest
import Quarnel

Item {
    id: root
    readonly property ShellModel shell: WindowModels.shell
    width: 1200; height: 1000
    property int clicksBeneath: 0

    MouseArea { anchors.fill: parent; onClicked: root.clicksBeneath++ }
    UpdateNotices { id: notices; shell: WindowModels.shell }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "UpdateBlocker"
        when: windowShown

        function test_requiredUpdateBlocksEveryClick() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            verify(find(notices, "updateBlocker").visible)
            verify(!find(notices, "updateFab").visible)
            compare(fixture.calls().filter(call => call.startsWith("view ")), ["view app_update_blocker"])
            mouseClick(root, 20, 500)
            mouseClick(root, 1100, 30)
            compare(root.clicksBeneath, 0)
            shell.dismissUpdate()  // a required update cannot be put off
            compare(shell.updateKind, "required")
        }

        function test_theBlockerOffersTheDownloadAndQuitQuarnelAndNothingElse() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            const blocker = find(notices, "updateBlocker")
            compare(find(blocker, "updateTitle").text, shell.updateNotice.title)
            verify(["Update required", "Update required to continue"].indexOf(find(blocker, "updateTitle").text) >= 0)
            compare(find(blocker, "updatePrimary").text, "Download update")
            const quit = find(blocker, "updateSecondary")
            compare(quit.text, "Quit Quarnel")
            verify(find(blocker, "newVersion").text.endsWith(")"))  // always with the build
            // The blocker's panel is glass without a tint; the floating button, absent here,
            // is the glass button (tint 0.15, 0.3 pressed) that says what it is.
            compare(find(blocker, "updateBlockerPanel").hasTint, false)
            const fab = find(notices, "updateFab")
            compare(fab.tintStrength, 0.15)
            compare(fab.accessibleName, "Quarnel update available")
            compare(fab.accessibleHint, "Opens update details")
            mouseClick(quit)
            compare(fixture.calls().filter(call => call === "quit").length, 1)
            compare(root.clicksBeneath, 0)
        }

        function test_aFailedInstallationSaysWhyInTheBlocker() {
            shell.startCoordinators()
            tryCompare(shell, "updateKind", "required", 2000)
            const progress = find(notices, "updateBlockerProgress")
            verify(!progress.visible)
            fixture.failUpdate("The update's signature does not match the release key; nothing was installed.")
            verify(progress.visible)
            compare(progress.text, "The update's signature does not match the release key; nothing was installed.")
            verify(!shell.updateBusy)  // the user may try again
        }
    }
}

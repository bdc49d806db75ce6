import QtQuick
import QtTest
import Quarnel

// The project screen signed in, over a root holding "Shop" and "Banking", none open.
Item {
    id: root
    width: 1200; height: 1000

    ProjectScreen { id: screen; anchors.fill: parent }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "ProjectScreen"
        when: windowShown

        function type(text) {
            for (let i = 0; i < text.length; ++i) keyClick(text.charAt(i) === " " ? Qt.Key_Space : text.charAt(i))
        }

        function test_1_landingShowsTheLogoAndThreeActionsWithTheirGlyphs() {
            compare(projectScreen.face, "actions")
            verify(fixture.calls().indexOf("shown") >= 0)
            verify(find(screen, "logo").visible)
            compare(find(screen, "workRow").visible, false)
            for (const kind of ["newProject", "openProject", "settings"]) {
                const action = find(screen, "action-" + kind)
                verify(action, kind)
                compare(action.width, 115)
                // A symbol without a mapping would draw nothing.
                verify(find(action, "glyph").text !== "", kind)
            }
        }

        function test_2_aNewProjectIsCreatedWithItsNameAsTyped() {
            mouseClick(find(screen, "action-newProject"))
            const popover = find(screen, "newProjectPopover")
            tryCompare(popover, "visible", true)
            compare(popover.width, 300)
            compare(popover.height, 200)
            const create = find(popover, "confirmButton")
            mouseClick(create)  // nothing happens without a name
            verify(popover.visible)
            compare(projectScreen.face, "actions")
            mouseClick(find(popover, "nameField"))
            type(" Lab ")
            keyClick(Qt.Key_Return)  // Return only ends editing
            verify(popover.visible)
            mouseClick(create)
            tryCompare(projectScreen, "face", "project")
            compare(projectScreen.projectName, " Lab ")
            compare(popover.visible, false)
            compare(fixture.projectFolders(), [" Lab ", "Banking", "Shop"])
            verify(find(screen, "workRow").visible)
            compare(find(screen, "logo").visible, false)
            // The toolbar's compact row: name, project settings, scheduler, then the actions.
            const kinds = projectScreen.toolbarItems.map(item => item.kind)
            compare(kinds, ["projectName", "projectSettings", "testScheduler", "spacer", "newProject", "openProject", "settings"])
            for (const item of projectScreen.toolbarItems) {
                if (item.symbol === undefined) continue
                verify(find(find(screen, "action-" + item.kind), "glyph").text !== "", item.symbol)
            }
        }

        function test_3_aCancelledNameIsNotKeptForTheNextDialog() {
            mouseClick(find(screen, "action-newProject"))
            const popover = find(screen, "newProjectPopover")
            tryCompare(popover, "visible", true)
            type("Scratch")
            compare(popover.name, "Scratch")
            mouseClick(find(popover, "cancelButton"))
            tryCompare(popover, "visible", false)
            compare(fixture.projectFolders(), [" Lab ", "Banking", "Shop"])
            compare(projectScreen.projectName, " Lab ")
            mouseClick(find(screen, "action-newProject"))
            tryCompare(popover, "visible", true)
            compare(popover.name, "")
            mouseClick(find(popover, "cancelButton"))
        }

        function test_4_openingAChosenProjectLoadsIt() {
            mouseClick(find(screen, "action-openProject"))
            const popover = find(screen, "openProjectPopover")
            tryCompare(popover, "visible", true)
            compare(projectScreen.openProjectEntries.map(entry => entry.title), ["Choose...", " Lab ", "Banking", "Shop"])
            const open = find(popover, "openButton")
            compare(open.enabled, false)
            mouseClick(find(popover, "projectMenu"))
            const banking = find(popover, "projectEntry-Banking")
            tryVerify(() => banking.y > 0)  // the opened menu is laid out
            mouseClick(banking)
            compare(projectScreen.openProjectSelection, "Banking")
            compare(open.enabled, true)
            mouseClick(open)
            compare(popover.visible, false)
            tryCompare(projectScreen, "projectName", "Banking", 5000)
            tryCompare(find(screen, "loadingOverlay"), "visible", false, 5000)
        }
    }
}

import QtQuick
import QtTest
import Quarnel

// The toolbox's saved templates, with real pointer events over the editor of the example
// project: a test saved as a template with the save-as-template sheet shows as a tile at once,
// and the tile dragged into another test puts an instance of the template there, on disk too.
Item {
    id: root
    width: 1300; height: 1000

    EditorScreen { id: screen; anchors.fill: parent }
    OverlayHost { id: overlays }

    TestCase {
        name: "EditorTemplates"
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
        function click(item) { mouseClick(item, item.width / 2, item.height / 2) }

        function test_aTemplateSavedFromATestIsATileThatDragsInAnInstance() {
            var toolbox = named(screen, "toolbox")
            compare(named(toolbox, "userDefinedSection"), null)  // no template yet

            // What the header's save-as-template asks of the sheets; its name starts as the test's.
            verify(editorSheets.openSaveAsTemplate(editorFixture.testId("Checkout")))
            tryVerify(function() { return named(overlays, "saveAsTemplateSheet") !== null }, 3000, "the sheet opened")
            var save = named(overlays, "templateSave")
            tryCompare(save, "enabled", true)
            click(save)
            tryVerify(function() { return named(overlays, "saveAsTemplateSheet") === null }, 3000, "the sheet closed")

            var tile = null
            tryVerify(function() { tile = named(toolbox, "template_CHECKOUT"); return tile !== null }, 3000,
                      "the template's tile shows without a restart")
            verify(named(toolbox, "userDefinedSection") !== null)
            compare(editorScreen.toolboxTemplates[0].help, "Drag & Drop into test \u2022 3 steps")

            // Pressed and moved in steps to below the last row of "Log in", released there.
            var login = named(screen, "column_Log in")
            var from = tile.mapToItem(root, 30, tile.height / 2)
            var to = login.mapToItem(root, 150, login.height - 120)
            mousePress(root, from.x, from.y, Qt.LeftButton)
            for (var i = 1; i <= 24; ++i)
                mouseMove(root, from.x + (to.x - from.x) * i / 24, from.y + (to.y - from.y) * i / 24, -1, Qt.LeftButton)
            verify(editorScreen.isDragging)
            compare(editorScreen.ghostTitle, "CHECKOUT")
            tryCompare(editorScreen, "activeTargetStackId", editorFixture.testId("Log in"))
            mouseRelease(root, to.x, to.y, Qt.LeftButton)
            verify(!editorScreen.isDragging)
            var saved = editorFixture.savedStepTitles("Log in")
            compare(saved[saved.length - 1], "CHECKOUT")
            compare(editorFixture.savedInstanceOf("Log in", saved.length - 1), "Checkout")
            // The tile stays for the next drag.
            verify(named(toolbox, "template_CHECKOUT") !== null)
        }
    }
}

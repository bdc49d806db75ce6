import QtQuick
import QtTest
import Quarnel

// The toolbox's saved templates, with real pointer events over the editor of the example
// project: a test saved as a template with the save-as-template sheet shows as a tile at once,
// the tile dragged into another test puts an instance of the template there, on disk too, and
// the template's column sets its repeat-until row, which Save keeps in the template's file.
Item {
    id: root
    width: 1300; height: 1000

    EditorScreen { id: screen; anchors.fill: parent }
    OverlayHost { id: overlays; models: WindowModels }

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
            verify(WindowModels.editorSheets.openSaveAsTemplate(editorFixture.testId("Checkout")))
            tryVerify(function() { return named(overlays, "saveAsTemplateSheet") !== null }, 3000, "the sheet opened")
            var save = named(overlays, "templateSave")
            tryCompare(save, "enabled", true)
            verify(named(overlays, "replaceCheckBox").checked)  // the test's steps give way to the template
            click(save)
            tryVerify(function() { return named(overlays, "saveAsTemplateSheet") === null }, 3000, "the sheet closed")
            // The step that now runs the template is the test's own: its card offers to edit its steps.
            var checkout = named(screen, "column_Checkout")
            tryVerify(function() { return named(checkout, "editUserDefinedButton") !== null }, 3000,
                      "the replacing step's edit button")

            var tile = null
            tryVerify(function() { tile = named(toolbox, "template_CHECKOUT"); return tile !== null }, 3000,
                      "the template's tile shows without a restart")
            reveal(tile)
            verify(named(toolbox, "userDefinedSection") !== null)
            compare(WindowModels.editorScreen.toolbox.templates[0].help, "Drag & Drop into test \u2022 3 steps")
            compare(String(named(toolbox, "projectOnlyLabel").color), String(Theme.secondaryLabel))
            // The heading sits between its two rules the platform's default spacing apart, the
            // rules taking what is left.
            var heading = named(toolbox, "userDefinedHeading")
            compare(heading.spacing, 8)
            // "USER DEFINED" in the system gray.
            verify(Qt.colorEqual(heading.children[1].color, Theme.gray), "heading " + heading.children[1].color)
            var rules = [heading.children[0], heading.children[2]]
            compare(rules[0].width, rules[1].width)
            fuzzyCompare(rules[0].width * 2 + heading.children[1].width + 16, heading.width, 0.01)
            // "Project only" reads before its switch.
            verify(named(toolbox, "projectOnlyLabel").x < named(toolbox, "projectOnlySwitch").x)

            // Pressed and moved in steps to below the last row of "Log in", released there.
            var login = named(screen, "column_Log in")
            var from = tile.mapToItem(root, 30, tile.height / 2)
            var to = login.mapToItem(root, 150, login.height - 120)
            mousePress(root, from.x, from.y, Qt.LeftButton)
            for (var i = 1; i <= 24; ++i)
                mouseMove(root, from.x + (to.x - from.x) * i / 24, from.y + (to.y - from.y) * i / 24, -1, Qt.LeftButton)
            verify(WindowModels.editorScreen.drag.isDragging)
            compare(WindowModels.editorScreen.drag.ghostTitle, "CHECKOUT")
            tryCompare(WindowModels.editorScreen.drag, "activeTargetStackId", editorFixture.testId("Log in"))
            mouseRelease(root, to.x, to.y, Qt.LeftButton)
            verify(!WindowModels.editorScreen.drag.isDragging)
            var saved = editorFixture.savedStepTitles("Log in")
            compare(saved[saved.length - 1], "CHECKOUT")
            compare(editorFixture.savedInstanceOf("Log in", saved.length - 1), "Checkout")
            // The tile stays for the next drag.
            verify(named(toolbox, "template_CHECKOUT") !== null)
        }

        // The menu is a popup: no item's child, but in its parent's data.
        function templateMenu(item) {
            if (!item) return null
            if (item.objectName === "templateMenu") return item
            var kids = item.data || []
            for (var i = 0; i < kids.length; ++i) {
                var found = templateMenu(kids[i])
                if (found) return found
            }
            return null
        }
        // A menu lays its entries out at the first frame after it opens; until then they are
        // stacked at its top. A person clicks only what was drawn: wait for that frame.
        // Scrolls the toolbox's list until `tile` is in view, as a person scrolls to it.
        function reveal(tile) {
            var list = named(named(screen, "toolbox"), "toolboxEdgeFade").target
            var y = tile.mapToItem(list.contentItem, 0, 0).y
            list.contentY = Math.max(0, Math.min(y - 20, list.contentHeight - list.height))
            waitForRendering(list)
        }
        function openMenuOf(tile, menu) {
            reveal(tile)
            mouseClick(tile, tile.width / 2, tile.height / 2, Qt.RightButton)
            tryCompare(menu, "opened", true)
            tryVerify(function() {
                return menu.count > 1 && menu.itemAt(menu.count - 1).mapToItem(null, 0, 0).y > menu.itemAt(0).mapToItem(null, 0, 0).y
            })
        }
        // While the menu fades its overlay takes the clicks: it is gone before the next one.
        // The alert, once its buttons were laid out side by side (until then they are stacked).
        function shownAlert() {
            var alert = null
            tryVerify(function() {
                alert = named(screen, "templateAlert")
                if (alert === null) return false
                var cancel = named(alert, "templateDeleteCancel"), confirm = named(alert, "templateDeleteConfirm")
                return cancel !== null && confirm !== null && cancel.mapToItem(null, 0, 0).x + cancel.width <= confirm.mapToItem(null, 0, 0).x
            })
            return alert
        }
        function choose(menu, entry) {
            click(entry)
            tryCompare(menu, "visible", false)
        }

        // The template's column from its tile's menu, laid out (its switch placed in its row).
        function openTemplateColumn() {
            var menu = templateMenu(screen)
            openMenuOf(named(named(screen, "toolbox"), "template_CHECKOUT"), menu)
            compare(menu.itemAt(0).text, "Edit Steps")
            choose(menu, menu.itemAt(0))
            var column = null
            tryVerify(function() { column = named(screen, "editColumn_template"); return column !== null }, 3000,
                      "the template's edit column")
            tryVerify(function() { var toggle = named(column, "repeatUntilSwitch"); return toggle !== null && toggle.width > 0 })
            return column
        }

        // Runs after the first test, whose saved template ends with a visual check: the template's
        // column turns "repeat until the last step passes" on and sets the cap on rounds, Save
        // stores both in the template's file and the next opening shows them; Cancel keeps none
        // of its changes.
        function test_aaTheSaveAsSheetsTitleCheckBoxAndSpacing() {
            verify(WindowModels.editorSheets.openSaveAsTemplate(editorFixture.testId("Checkout")))
            tryVerify(function() { return named(overlays, "saveAsTemplateSheet") !== null }, 3000, "the sheet opened")
            var sheet = named(overlays, "saveAsTemplateSheet")
            // Measured where it comes to rest, once it has zoomed in.
            tryVerify(function() { return sheet.settled }, 3000, "the sheet has come in")
            var title = named(sheet, "templateSheetTitle")
            verify(title !== null, "the title")
            compare(title.font.pixelSize, Theme.largeTitleSize)
            var field = named(sheet, "templateNameField")
            compare(field.mapToItem(sheet, 0, 0).y - title.mapToItem(sheet, 0, title.height).y, 18)
            // The check box's label: the text over its caption, 4 apart; a click on it toggles.
            var box = named(sheet, "replaceCheckBox")
            verify(box !== null && named(box, "replaceCheckMark") !== null, "the check box")
            var text = named(box, "replaceText"), caption = named(box, "replaceCaption")
            compare(caption.mapToItem(box, 0, 0).y - text.mapToItem(box, 0, text.height).y, 4)
            compare(caption.mapToItem(box, 0, 0).x, text.mapToItem(box, 0, 0).x)
            verify(Qt.colorEqual(caption.color, Theme.secondaryLabel))
            compare([text.font.pixelSize, caption.font.pixelSize], [Theme.bodySize, Theme.captionSize])
            verify(box.checked)
            click(caption)
            tryCompare(box, "checked", false)
            click(named(sheet, "templateCancel"))
            tryVerify(function() { return named(overlays, "saveAsTemplateSheet") === null }, 3000, "the sheet closed")
        }

        function test_abTheTemplatesRepeatRowIsSavedWithTheTemplate() {
            compare(editorFixture.savedTemplateRepeat("Checkout"), "off 5")
            var column = openTemplateColumn()
            compare(named(column, "editColumnTitle").text, "Edit Template")
            verify(named(column, "repeatUntilRow") !== null, "the row over the template's steps")
            var toggle = named(column, "repeatUntilSwitch")
            verify(toggle.enabled, "the last step is a visual check")
            verify(!toggle.checked)
            compare(named(column, "repeatRoundsStepper"), null)
            mouseClick(toggle)
            tryVerify(function() { return toggle.checked })
            compare(named(column, "repeatRoundsLabel").text, "Max rounds: 5")
            var up = named(column, "repeatRoundsUp")
            for (var i = 0; i < 3; ++i) mouseClick(up)
            tryCompare(named(column, "repeatRoundsLabel"), "text", "Max rounds: 8")
            click(named(column, "editColumnSave"))
            tryVerify(function() { return named(screen, "editColumn_template") === null })
            compare(editorFixture.savedTemplateRepeat("Checkout"), "on 8")
            // The tests holding an instance are offered the update; pushed, the instance that the
            // first test dropped into "Log in" loops as the template does.
            var push = null
            tryVerify(function() { push = named(screen, "pushConfirm"); return push !== null }, 3000, "the push question")
            click(push)
            tryVerify(function() { return named(screen, "pushConfirmation") === null })
            var repeats = editorFixture.savedInstanceRepeats("Log in")
            compare(repeats[repeats.length - 1], "on 8")

            // Opened again, the column carries the saved settings; turned off and cancelled, the
            // template keeps them.
            column = openTemplateColumn()
            toggle = named(column, "repeatUntilSwitch")
            verify(toggle.checked)
            compare(named(column, "repeatRoundsLabel").text, "Max rounds: 8")
            mouseClick(toggle)
            tryVerify(function() { return !toggle.checked })
            click(named(column, "editColumnCancel"))
            tryVerify(function() { return named(screen, "editColumn_template") === null })
            compare(editorFixture.savedTemplateRepeat("Checkout"), "on 8")
            column = openTemplateColumn()
            verify(named(column, "repeatUntilSwitch").checked)
            click(named(column, "editColumnCancel"))
            tryVerify(function() { return named(screen, "editColumn_template") === null })
        }

        // The "Project only" help explains the whole toggle: the pointer on its label shows it as
        // on its switch. Runs while the template saved above keeps the section shown.
        function test_acTheProjectOnlyHelpShowsOverItsLabelAndItsSwitch() {
            var helpText = "Show only this project's reusable steps plus app-agnostic ones. Turn off to browse every project's UDIs."
            // The tip of that text, wherever within the toggle it is declared.
            var helpIn = function(item) {
                var objects = item.data || []
                for (var i = 0; i < objects.length; ++i) {
                    if (objects[i].text === helpText && objects[i].delay !== undefined) return objects[i]
                    var found = helpIn(objects[i])
                    if (found) return found
                }
                return null
            }
            var label = named(named(screen, "toolbox"), "projectOnlyLabel")
            var toggle = label.parent
            reveal(toggle)
            var help = helpIn(toggle)
            verify(help !== null)
            var parts = [label, named(toggle, "projectOnlySwitch")]
            for (var i = 0; i < parts.length; ++i) {
                var part = parts[i]
                // From a spot beside the toggle, the pointer crosses onto the part in steps, as
                // a person's does.
                var away = toggle.mapToItem(root, toggle.width + 40, toggle.height / 2)
                mouseMove(root, away.x, away.y)
                tryCompare(help, "visible", false, 3000, "no help away from the toggle")
                var on = part.mapToItem(root, part.width / 2, part.height / 2)
                for (var s = 1; s <= 4; ++s)
                    mouseMove(root, away.x + (on.x - away.x) * s / 4, away.y + (on.y - away.y) * s / 4)
                tryCompare(help, "opened", true, 5000, "the help over " + part.objectName)
            }
            var gone = toggle.mapToItem(root, toggle.width + 40, toggle.height / 2)
            mouseMove(root, gone.x, gone.y)
            tryCompare(help, "visible", false, 3000)
        }

        // Runs after the test above, whose saved template it edits and deletes.
        function test_bATemplateTilesMenuEditsPausesWhileTestsRunAndDeletesOnceConfirmed() {
            var toolbox = named(screen, "toolbox")
            var tile = named(toolbox, "template_CHECKOUT")
            reveal(tile)
            verify(tile !== null)
            var menu = templateMenu(screen)
            openMenuOf(tile, menu)
            compare(menu.count, 3)
            compare(menu.itemAt(0).text, "Edit Steps")
            verify(menu.itemAt(0).enabled)
            compare(menu.itemAt(2).text, "Delete")
            choose(menu, menu.itemAt(0))
            tryVerify(function() { return named(screen, "editColumn_template") !== null }, 3000, "the template's edit column")
            click(named(named(screen, "editColumn_template"), "editColumnCancel"))
            tryVerify(function() { return named(screen, "editColumn_template") === null })

            // Another instance runs a test: editing pauses, deleting stays.
            editorFixture.setForeignTestRuns(1)
            tryVerify(function() { return WindowModels.editorScreen.templateMenu()[0].title === "Edit Steps (paused — tests running)" },
                      3000, "the once-a-second look saw the run")
            openMenuOf(tile, menu)
            compare(menu.itemAt(0).text, "Edit Steps (paused — tests running)")
            verify(!menu.itemAt(0).enabled)
            verify(menu.itemAt(2).enabled)
            menu.close()
            tryCompare(menu, "visible", false)
            editorFixture.setForeignTestRuns(0)
            tryVerify(function() { return WindowModels.editorScreen.templateMenu()[0].enabled }, 3000)

            // Delete asks; Cancel keeps the tile, Delete removes it.
            openMenuOf(tile, menu)
            choose(menu, menu.itemAt(2))
            var alert = shownAlert()
            compare(named(alert, "templateAlertTitle").text, "Delete User Defined Template?")
            compare(named(alert, "templateAlertMessage").text,
                    "Are you sure you want to delete 'Checkout'? Existing instances in tests will continue to work.")
            click(named(alert, "templateDeleteCancel"))
            tryVerify(function() { return named(screen, "templateAlert") === null })
            verify(named(toolbox, "template_CHECKOUT") !== null)

            openMenuOf(tile, menu)
            choose(menu, menu.itemAt(2))
            alert = shownAlert()
            click(named(alert, "templateDeleteConfirm"))
            tryVerify(function() { return named(toolbox, "template_CHECKOUT") === null }, 3000, "the tile went")
            compare(WindowModels.editorScreen.toolbox.templates.length, 0)
            // The instance dropped into "Log in" by the test above stays.
            var saved = editorFixture.savedStepTitles("Log in")
            compare(saved[saved.length - 1], "CHECKOUT")
        }

        // A test header's edit button and title menu open their sheets; the column's delete
        // button asks first and then takes the test and its folder.
        function test_cATestHeaderEditsSavesAsTemplateAndTheColumnDeletes() {
            var checkout = named(screen, "column_Checkout")
            click(named(checkout, "editTestButton"))
            tryVerify(function() { return named(overlays, "editTestDialog") !== null }, 3000, "the edit dialog")
            click(named(overlays, "editTestCancel"))
            tryVerify(function() { return named(overlays, "editTestDialog") === null })
            // A rename shows in the column's header at once.
            click(named(checkout, "editTestButton"))
            var nameField = null
            tryVerify(function() { nameField = named(overlays, "testNameField"); return nameField !== null })
            click(nameField)
            keyClick(Qt.Key_End)
            keyClick("s")
            click(named(overlays, "editTestSave"))
            tryVerify(function() { return named(overlays, "editTestDialog") === null })
            tryVerify(function() { return named(screen, "column_Checkouts") !== null }, 3000, "the renamed header")
            compare(named(named(screen, "column_Checkouts"), "testTitle").text, "Checkouts")
            checkout = named(screen, "column_Checkouts")
            // A description typed in the dialog gives the header its button and popover.
            verify(named(checkout, "descriptionButton") === null)
            click(named(checkout, "editTestButton"))
            var descriptionField = null
            tryVerify(function() { descriptionField = named(overlays, "testDescriptionField"); return descriptionField !== null })
            // The shared input field's padding (12 at the sides, 10 above and below); two lines
            // high while short, growing to five, then scrolling inside its field.
            compare([descriptionField.leftPadding, descriptionField.rightPadding, descriptionField.topPadding, descriptionField.bottomPadding],
                    [12, 12, 10, 10])
            var descriptionScroll = named(overlays, "testDescriptionScroll")
            var line = descriptionField.font.pixelSize
            var emptyHeight = descriptionScroll.height
            verify(emptyHeight >= 2 * line + 20 && emptyHeight < 3 * line + 20, "two lines high: " + emptyHeight)
            click(descriptionField)
            var typed = descriptionField.text
            descriptionField.text = typed + "1\n2\n3\n4\n5\n6\n7\n8"
            descriptionField.cursorPosition = descriptionField.length
            tryVerify(function() { return descriptionScroll.height > emptyHeight })
            var fiveLines = descriptionScroll.height
            verify(fiveLines < 6 * line + 20, "at most five lines high: " + fiveLines)
            var flick = descriptionScroll.contentItem
            tryVerify(function() { return flick.contentY > 0 }, 2000, "the last line scrolled into view")
            descriptionField.text = typed
            keyClick(Qt.Key_End)
            keyClick("x")
            click(named(overlays, "editTestSave"))
            var described = null
            tryVerify(function() { described = named(checkout, "descriptionButton"); return described !== null }, 3000, "the description button")
            var popover = null
            for (var d = 0; d < described.data.length; ++d)
                if (described.data[d].objectName === "descriptionPopover") popover = described.data[d]
            click(described)
            tryCompare(popover, "opened", true)
            verify(named(popover.contentItem, "descriptionText").text.endsWith("x"))
            compare(named(popover.contentItem, "descriptionHeading").color, Theme.secondaryLabel)
            popover.close()
            tryCompare(popover, "visible", false)

            var title = named(checkout, "testTitle")
            var menu = null
            for (var k = 0; k < title.data.length; ++k)
                if (title.data[k].objectName === "titleMenu") menu = title.data[k]
            mouseClick(title, 10, title.height / 2, Qt.RightButton)
            tryCompare(menu, "opened", true)
            compare(menu.itemAt(0).text, "Save as User Defined")
            choose(menu, menu.itemAt(0))
            tryVerify(function() { return named(overlays, "saveAsTemplateSheet") !== null }, 3000, "the save-as sheet")
            click(named(overlays, "templateCancel"))
            tryVerify(function() { return named(overlays, "saveAsTemplateSheet") === null })

            var folder = editorFixture.testFolder("Log in")
            verify(editorFixture.folderExists(folder))
            var alertOf = function() {
                var alert = null
                tryVerify(function() {
                    alert = named(screen, "testDeletionAlert")
                    if (alert === null) return false
                    var cancel = named(alert, "testDeletionCancel"), confirm = named(alert, "testDeletionConfirm")
                    return cancel.mapToItem(null, 0, 0).x + cancel.width <= confirm.mapToItem(null, 0, 0).x
                })
                return alert
            }
            click(named(named(screen, "column_Log in"), "deleteTestButton"))
            var alert = alertOf()
            compare(named(alert, "testDeletionTitle").text, "Delete Test")
            compare(named(alert, "testDeletionMessage").text,
                    "Are you sure you want to delete the test \"Log in\"? This action cannot be undone.")
            click(named(alert, "testDeletionCancel"))
            tryVerify(function() { return named(screen, "testDeletionAlert") === null })
            verify(named(screen, "column_Log in") !== null)

            click(named(named(screen, "column_Log in"), "deleteTestButton"))
            click(named(alertOf(), "testDeletionConfirm"))
            tryVerify(function() { return named(screen, "column_Log in") === null }, 3000, "the column went")
            compare(editorFixture.testNames().indexOf("Log in"), -1)
            tryVerify(function() { return !editorFixture.folderExists(folder) }, 3000, "the folder went")
        }
    }
}

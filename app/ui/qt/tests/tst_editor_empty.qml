import QtQuick
import QtTest
import Quarnel

// A project without tests shows the placeholder card instead of columns; its circle and its
// add button open the new-test sheet, whose name becomes a test saved in the project's folder.
// The tests run in order over one project.
Item {
    id: root
    width: 1300; height: 900
    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "EditorEmpty"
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
        function sheet() { return named(screen, "newTestSheet") }
        function typeName(text) {
            var field = named(sheet(), "nameField")
            mouseClick(field)
            field.selectAll()
            keyClick(Qt.Key_Backspace)
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
            compare(field.text, text)
        }

        function test_0_theEmptyProjectShowsThePlaceholderWithBothWaysToATest() {
            var placeholder = named(screen, "emptyTestsPlaceholder")
            verify(placeholder !== null)
            compare(placeholder.width, 300)
            verify(placeholder.height >= 300)
            verify(!named(screen, "testColumns"))
            verify(!named(screen, "noResults"))
            // The hint in the secondary colour at 70 %, "or" at 11 points and 50 %.
            var or = named(placeholder, "placeholderOr")
            compare(or.font.pixelSize, 11)
            compare(String(or.color), String(Theme.at(Theme.secondaryLabel, 0.5)))
            compare(String(named(placeholder, "placeholderHint").color), String(Theme.at(Theme.secondaryLabel, 0.7)))
            // "No Tests Yet" at 18 points, semibold, in the rounded face.
            var title = named(placeholder, "placeholderTitle")
            compare([title.font.pixelSize, title.font.weight], [18, Font.DemiBold])
            compare(title.font.family, Theme.roundedFamily)
            compare(title.fontInfo.family, "Quicksand")
            verify(named(placeholder, "authorWithAIButton") !== null)
            // The add button sits in the card's bottom leading corner.
            var add = named(placeholder, "placeholderAddTestButton")
            verify(add !== null)
            var corner = add.mapToItem(placeholder, 0, add.height)
            compare(corner.x, 10)
            compare(corner.y, placeholder.height - 10)
            // With the card, the window's floating authoring button is not shown twice.
            // Not in the toolbar either, which a project without tests does not show.
            var slot = named(screen, "authoringButtonSlot")
            verify(slot === null || !slot.active)
        }

        // The create button's circle is lit from its top leading corner to its bottom trailing
        // one, white at 8 % to 3 %; its symbol runs from white at 60 % at the top to 30 % at the
        // bottom. (The offscreen platform draws no shader effects: a window under Xvfb shows them.)
        function test_0_theCreateButtonsCircleAndSymbolAreDrawnThroughTheirGradients() {
            var circle = named(screen, "createTestCircle")
            var cases = [
                { name: "createCircleFill", top: 0.08, bottom: 0.03, end: Qt.point(80, 80) },
                { name: "createSymbolFill", top: 0.6, bottom: 0.3 },
            ]
            for (var i = 0; i < cases.length; ++i) {
                var fill = named(circle, cases[i].name)
                verify(fill !== null, cases[i].name)
                verify(fill.source !== null && !fill.source.visible, cases[i].name + " draws its shape through the gradient")
                var stops = fill.gradient.stops
                compare(stops.length, 2, cases[i].name)
                compare([stops[0].position, stops[1].position], [0, 1], cases[i].name)
                var colours = [stops[0].color, stops[1].color]
                for (var k = 0; k < 2; ++k)
                    compare([colours[k].r, colours[k].g, colours[k].b], [1, 1, 1], cases[i].name)
                fuzzyCompare(colours[0].a, cases[i].top, 0.005, cases[i].name + " at the top")
                fuzzyCompare(colours[1].a, cases[i].bottom, 0.005, cases[i].name + " at the bottom")
                compare(fill.start, Qt.point(0, 0), cases[i].name)
                compare(fill.end, cases[i].end !== undefined ? cases[i].end : Qt.point(0, fill.height), cases[i].name)
            }
        }

        function test_1_theCircleSaysWhatItDoesAndOpensTheSheetThatCancelCloses() {
            var circle = named(screen, "createTestCircle")
            mouseMove(circle, 40, 40)
            tryVerify(function() { return circle.showsHelp })
            compare(circle.helpText, "Add a new test")
            // The circle's square corners are not the button.
            mouseClick(circle, 2, 2)
            verify(!WindowModels.editorScreen.isAddingTest)
            mouseClick(circle, 40, 40)
            verify(WindowModels.editorScreen.isAddingTest)
            var dialog = named(sheet(), "newTestDialog")
            compare(dialog.title, "Test name")
            // The heading in the large-title style: its size at the style's regular weight.
            var heading = named(dialog, "nameDialogTitle")
            compare(heading.text, "Test name")
            compare(heading.font.pixelSize, Theme.largeTitleSize)
            compare(heading.font.weight, Theme.largeTitleWeight)
            compare(named(dialog, "nameField").placeholderText, "Enter test name")
            typeName("Abandoned")
            mouseClick(named(dialog, "cancelButton"))
            verify(!WindowModels.editorScreen.isAddingTest)
            verify(sheet() === null)
            compare(editorFixture.testNames().length, 0)
            // Opened again, the field starts empty, not with the abandoned text.
            mouseClick(named(screen, "placeholderAddTestButton"))
            verify(WindowModels.editorScreen.isAddingTest)
            compare(named(sheet(), "nameField").text, "")
            mouseClick(named(sheet(), "cancelButton"))
        }

        function test_2_anEmptyNameKeepsTheSheetAndADoubleClickMakesOneTest() {
            mouseClick(named(screen, "placeholderAddTestButton"))
            var confirm = named(sheet(), "confirmButton")
            mouseClick(confirm)
            verify(WindowModels.editorScreen.isAddingTest)
            compare(editorFixture.testNames().length, 0)
            typeName("Shop Tests")
            mouseDoubleClickSequence(confirm)
            verify(!WindowModels.editorScreen.isAddingTest)
            compare(editorFixture.testNames(), ["Shop Tests"])
            // The placeholder gives way to the new test's column, saved in the project's folder.
            tryVerify(function() { return named(screen, "column_Shop Tests") !== null })
            verify(named(screen, "emptyTestsPlaceholder") === null)
            verify(editorFixture.folderExists(editorFixture.testFolder("Shop Tests")))
            // A test without steps has no Run.
            verify(named(named(screen, "column_Shop Tests"), "runButton") === null)
        }

        function test_3_theToolbarsAddButtonTakesNamesOfSpacesAndTakenNamesAsTyped() {
            var add = named(named(screen, "testsToolbar"), "addTestButton")
            verify(add !== null)
            var names = ["  ", "Shop Tests"]
            for (var i = 0; i < names.length; ++i) {
                mouseClick(add)
                typeName(names[i])
                mouseClick(named(sheet(), "confirmButton"))
                verify(!WindowModels.editorScreen.isAddingTest)
            }
            // New tests go in front of the list.
            compare(editorFixture.testNames(), ["Shop Tests", "  ", "Shop Tests"])
        }

        // Return or Enter in the field confirms the sheet and Escape cancels it, as on a desktop.
        function test_4_theSheetTakesEnterAndEscape() {
            var add = named(named(screen, "testsToolbar"), "addTestButton")
            mouseClick(add)
            typeName("Dropped")
            keyClick(Qt.Key_Escape)
            verify(!WindowModels.editorScreen.isAddingTest)
            mouseClick(add)
            compare(named(sheet(), "nameField").text, "")
            keyClick(Qt.Key_Return)
            verify(WindowModels.editorScreen.isAddingTest, "an empty name keeps the sheet")
            typeName("Entered")
            keyClick(Qt.Key_Enter)
            verify(!WindowModels.editorScreen.isAddingTest)
            compare(editorFixture.testNames(), ["Entered", "Shop Tests", "  ", "Shop Tests"])
        }
    }
}

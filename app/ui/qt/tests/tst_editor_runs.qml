import QtQuick
import QtTest
import Quarnel

// The Run/Stop of the test headers and the cycle chip of run-test steps, with real clicks over
// the editor screen of the example project ("Log in" in the suite "Smoke", then "Checkout")
// and a stand-in device that the tests connect. The tests run in order over one project.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "EditorRuns"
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
        function column(name) { return named(screen, "column_" + name) }
        function runButton(name) { return named(column(name), "runButton") }
        // The chip of the test's run-test rows, whichever carries it: a column that stays keeps
        // its rows' views, which are not in the rows' order among the list's children.
        function cycleChip(testName) {
            var rows = all(column(testName), "step_RUN TEST", [])
            for (var i = 0; i < rows.length; ++i) {
                var chip = named(rows[i], "cycleWarningIcon")
                if (chip) return chip
            }
            return null
        }

        // Each test points and clicks where the columns stand: once the last test's run has
        // glided them to rest.
        function init() {
            screen.forceActiveFocus()
            var strip = named(screen, "testColumns")
            strip.forceLayout()
            tryVerify(function() { return !strip.gliding }, 3000, "the strip at rest")
        }

        function test_0_suiteBadgesStandAboveTheActionRow() {
            var header = named(column("Log in"), "header")
            var badges = named(header, "suiteBadges")
            var actions = named(header, "headerActions")
            verify(badges !== null && actions !== null)
            verify(badges.y + badges.height <= actions.y, badges.y + " / " + actions.y)
        }

        function test_1_aTestWithoutStepsHasNoRunUntilItGetsOne() {
            WindowModels.editorScreen.isAddingTest = true
            verify(WindowModels.editorScreen.confirmNewTest("Empty"))
            tryVerify(function() { return column("Empty") !== null })
            compare(runButton("Empty"), null)
            verify(runButton("Log in") !== null)
            editorFixture.addRunTestStep("Empty", "Log in")
            tryVerify(function() { return runButton("Empty") !== null })
        }

        function test_2_withoutADeviceRunIsRefusedAndTheButtonSettlesAQuarterSecond() {
            var run = runButton("Checkout")
            mouseClick(run)
            compare(editorFixture.runCount(), 0)
            verify(!run.enabled)
            tryVerify(function() { return run.enabled }, 1000)
        }

        function test_3_aDoubleClickStartsNoStopAndOtherColumnsShowTheirTitleOnly() {
            editorFixture.connectDevice(true)
            mouseDoubleClickSequence(runButton("Checkout"))
            compare(editorFixture.runCount(), 1)
            compare(editorFixture.cancelCount(), 0)
            var stop = runButton("Checkout")
            compare(stop.name, "stop.circle.fill")
            verify(!stop.enabled)
            // The strip holds the tests taking part: a plain run shows its own column alone, once
            // the strip has taken the change at its next layout.
            tryVerify(function() { return column("Log in") === null }, 3000, "the other test's column gone")
            // The add button stays in the toolbar while the test runs.
            verify(named(named(screen, "testsToolbar"), "addTestButton") !== null)
            tryVerify(function() { return stop.enabled }, 1000)
            mouseClick(stop)
            compare(editorFixture.cancelCount(), 1)
            tryVerify(function() { return runButton("Checkout") && runButton("Checkout").name === "play.circle.fill" })
            tryVerify(function() { return named(column("Log in"), "headerActions") !== null })
            editorFixture.connectDevice(false)
            wait(300)  // the settle after the stop
        }

        function test_4_theTestAIAuthorsHasNoRun() {
            editorFixture.setAuthoringTest("Checkout")
            tryVerify(function() { return column("Checkout") !== null && runButton("Checkout") === null })
            // While AI authors, the strip shows the authored test alone.
            tryVerify(function() { return column("Log in") === null }, 3000, "the other test's column gone")
            editorFixture.setAuthoringTest("")
            tryVerify(function() { return runButton("Checkout") !== null && runButton("Log in") !== null })
        }

        function test_4b_aNestedTestOfTheRunShowsItsTitleOnly() {
            // "Checkout" runs "Empty", which runs "Log in" now: the middle test is nested.
            editorFixture.setRun(["Checkout", "Empty", "Log in"])
            tryVerify(function() { return column("Empty") !== null })
            var nested = column("Empty")
            verify(named(nested, "testTitle") !== null)
            var gone = ["dragHandle", "headerActions", "suiteBadges", "runButton", "deleteTestButton"]
            for (var i = 0; i < gone.length; ++i) compare(named(nested, gone[i]), null, gone[i])
            compare(runButton("Checkout").name, "stop.circle.fill")
            editorFixture.setRun([])
            tryVerify(function() { return named(column("Log in"), "headerActions") !== null })
        }

        function test_5_aRunTestStepThatClosesACycleCarriesTheChipAndItsMessage() {
            // The runs above left the test report open before the columns, which pushes
            // Checkout's column past the window's edge; its trash button closes it. The end of a
            // run scrolls the strip nowhere: back to its start, where the report is.
            named(screen, "testColumns").positionViewAtBeginning()
            if (WindowModels.testReport.shown) mouseClick(named(screen, "testReportClear"))
            tryVerify(function() { return !WindowModels.testReport.shown })
            named(screen, "testColumns").positionViewAtBeginning()
            editorFixture.addRunTestStep("Checkout", "Checkout")
            tryVerify(function() { return cycleChip("Checkout") !== null })
            var chip = cycleChip("Checkout")
            // The open button beside it: its symbol semibold on its dark face.
            var open = named(named(column("Checkout"), "step_RUN TEST"), "openReferenced")
            compare(named(open, "cardButtonFace").font.weight, Font.DemiBold)
            // The chip and the open button of its card make one row: the chip 6 before the
            // button, the two centred on one line.
            var card = chip.parent.parent
            var beside = named(card, "openReferenced")
            var chipAt = chip.mapToItem(card, 0, 0), besideAt = beside.mapToItem(card, 0, 0)
            compare(chipAt.x + chip.width + 6, besideAt.x)
            fuzzyCompare(chipAt.y + chip.height / 2, besideAt.y + beside.height / 2, 0.5)
            tryVerify(function() { var at = chip.mapToItem(root, chip.width, 0); return at.x > chip.width && at.x <= root.width }, 3000,
                      "the chip in the window")
            mouseMove(chip, chip.width / 2, chip.height / 2)
            tryVerify(function() { return chip.showsHelp })
            compare(chip.helpText, "Cycle detected")
            verify(!chip.popover.visible)
            mouseClick(chip)
            tryVerify(function() { return chip.popover.opened })
            compare(named(chip.popover.contentItem, "cycleMessage").text,
                    "Adding reference 'Checkout' \u2192 'Checkout' creates a cycle:\nCheckout \u2192 Checkout")
            // The title in the headline style, the note under the message in the secondary colour.
            var title = named(chip.popover.contentItem, "cycleTitle")
            compare([title.font.pixelSize, title.font.weight], [Theme.headlineSize, Theme.headlineWeight])
            compare(named(chip.popover.contentItem, "cycleNote").color, Theme.secondaryLabel)
            // Its lines are 360 wide, inside the platform's default margin, 10 apart.
            compare(chip.popover.availableWidth, 360)
            compare([chip.popover.leftPadding, chip.popover.topPadding, chip.popover.rightPadding, chip.popover.bottomPadding],
                    [16, 16, 16, 16])
            compare(chip.popover.contentItem.spacing, 10)
            mouseClick(chip)
            tryVerify(function() { return !chip.popover.visible })
        }

        function test_6_theChipFollowsReferencesAddedInOtherTests() {
            // "Empty" runs "Log in", which runs nothing yet: no cycle.
            compare(cycleChip("Empty"), null)
            editorFixture.addRunTestStep("Log in", "Empty")
            tryVerify(function() { return cycleChip("Empty") !== null })
            compare(cycleChip("Empty").message,
                    "Adding reference 'Empty' \u2192 'Log in' creates a cycle:\nLog in \u2192 Empty \u2192 Log in")
        }
    }
}

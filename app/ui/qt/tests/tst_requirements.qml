import QtQuick
import QtQuick.Controls
import QtTest
import Quarnel

Item {
    id: root
    readonly property ShellModel shell: WindowModels.shell
    width: 1200; height: 1000

    RequirementsGate { id: gate; anchors.fill: parent; accent: Qt.rgba(0.133, 0.827, 0.933, 1) }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    TestCase {
        name: "RequirementsGate"
        when: windowShown

        function test_1_cardIsCentredAtItsFixedSize() {
            // Each appearance of the gate is reported once.
            compare(fixture.calls().filter(call => call.startsWith("view ")), ["view min_requirements_gate"])
            const card = find(gate, "requirementsCard")
            compare(card.width, 540)
            compare(card.height, 820)
            const origin = card.mapToItem(root, 0, 0)
            compare(origin.x, (1200 - 540) / 2)
            compare(origin.y, (1000 - 820) / 2)
        }

        // The introduction is the blue card (radius 8, blue 8 %, outlined blue 20 %); the chips
        // are accent 10 % / 30 % when chosen and white 4 % / 8 % when not; the sections lead with
        // their platform symbol; the body texts are in the body style.
        function test_1b_theGatesLooks() {
            const near = (a, b) => Math.abs(a.r - b.r) < 0.003 && Math.abs(a.g - b.g) < 0.003 && Math.abs(a.b - b.b) < 0.003 && Math.abs(a.a - b.a) < 0.003
            const intro = find(gate, "introCard")
            compare(intro.radius, 8)
            verify(near(intro.color, Theme.at(Theme.blue, 0.08)), "fill " + intro.color)
            verify(near(intro.border.color, Theme.at(Theme.blue, 0.2)), "outline " + intro.border.color)
            compare(find(intro, "introHeading").font.pixelSize, Theme.bodySize)
            const accent = gate.accent
            const ios = find(gate, "chip-ios"), android = find(gate, "chip-android")
            const chosen = gate.shell.iosEnabled ? ios : android
            const other = chosen === ios ? android : ios
            if (!gate.shell.iosEnabled || !gate.shell.androidEnabled) {
                verify(near(chosen.color, Qt.rgba(accent.r, accent.g, accent.b, 0.1)), "chosen fill " + chosen.color)
                verify(near(chosen.border.color, Qt.rgba(accent.r, accent.g, accent.b, 0.3)), "chosen outline")
                verify(near(other.color, Qt.rgba(1, 1, 1, 0.04)), "other fill")
                verify(near(other.border.color, Qt.rgba(1, 1, 1, 0.08)), "other outline")
            }
            compare(find(ios, "chipLabel").font.pixelSize, Theme.bodySize)
            const header = find(gate, "androidHeader")
            verify(header !== null)
            compare(header.children[0].text, ShellConstants.glyph("cpu"))
            // The section's symbol and name, and an unchosen chip's label, in the secondary grey.
            verify(near(header.children[0].color, Theme.secondaryLabel), "section symbol " + header.children[0].color)
            verify(near(header.children[1].color, Theme.secondaryLabel), "section name " + header.children[1].color)
            if (!gate.shell.iosEnabled || !gate.shell.androidEnabled)
                verify(near(find(other, "chipLabel").color, Theme.secondaryLabel), "unchosen chip " + find(other, "chipLabel").color)
            compare(find(find(gate, "androidSection"), "rowTitle").font.pixelSize, Theme.bodySize)
        }

        // The card's measures that follow from its paddings: a chip is its label inset 10 above and
        // below; the scroll area takes the card below the header and its divider; the footer
        // note's text takes the row beside its symbol; a row's marks are the dark window's green
        // and red.
        function test_1c_paddingsAndMarks() {
            const card = find(gate, "requirementsCard")
            const header = find(gate, "requirementsHeader")
            const scroll = find(gate, "requirementsScroll")
            compare(scroll.y, header.height + 1)
            compare(scroll.y + scroll.height, card.height)
            for (const key of ["ios", "android"]) {
                const chip = find(gate, "chip-" + key)
                const label = find(chip, "chipRow"), mark = find(chip, "chipMark")
                compare(chip.height, Math.max(label.implicitHeight, mark.implicitHeight) + 20, key)
            }
            const footer = find(gate, "footerNote")
            const note = find(footer, "footerText")
            compare(note.x + note.width, footer.width)
            verify(gate.shell.iosEnabled && gate.shell.androidEnabled)  // every row is made
            const marks = []
            const collect = item => {
                if (item.objectName === "statusSatisfied" || item.objectName === "statusMissing") marks.push(item)
                for (let i = 0; i < item.children.length; ++i) collect(item.children[i])
            }
            collect(gate)
            verify(marks.length >= 10, "two marks a row")
            for (const mark of marks)
                compare(String(mark.color), String(mark.objectName === "statusSatisfied" ? Theme.green : Theme.red), mark.objectName)
            verify(marks.some(mark => mark.visible && mark.objectName === "statusMissing"))  // the fixture's Android tools
            // A row still being checked, or installing, turns the platform's spinner at the smallest
            // control size.
            const spinners = []
            const collectSpinners = item => {
                if (item.objectName === "statusSpinner" || item.objectName === "installingSpinner") spinners.push(item)
                for (let i = 0; i < item.children.length; ++i) collectSpinners(item.children[i])
            }
            collectSpinners(gate)
            verify(spinners.length >= 10, "a status and an installing spinner a row")
            for (const spinner of spinners) {
                verify(spinner instanceof PlatformSpinner, spinner.objectName + " is the platform's spinner")
                compare([spinner.width, spinner.height], [Theme.smallestSpinnerSize, Theme.smallestSpinnerSize], spinner.objectName)
            }
            // Below the header the platform's divider, over white at 10 %, inset 16 either side.
            const divider = find(gate, "requirementsDivider")
            verify(Qt.colorEqual(divider.color, Theme.divider), "divider " + divider.color)
            verify(Qt.colorEqual(divider.parent.color, Qt.rgba(1, 1, 1, 0.1)), "behind it " + divider.parent.color)
            compare(divider.height, Theme.dividerThickness)
            compare([divider.parent.x, divider.parent.width], [16, card.width - 32])
        }

        function test_2_chipsKeepOnePlatform() {
            const ios = find(gate, "chip-ios"), android = find(gate, "chip-android")
            verify(find(gate, "iosSection").visible && find(gate, "androidSection").visible)
            mouseClick(android)
            compare(shell.androidEnabled, false)
            compare(find(gate, "androidSection").visible, false)
            mouseClick(ios)  // the only platform left stays on, and the gate never counts as passed
            compare(shell.iosEnabled, true)
            compare(fixture.calls().indexOf("track min_requirements_satisfied"), -1)
            mouseClick(android)
            compare(shell.androidEnabled, true)
        }

        function test_3_rowButtonActsThenAcknowledgesForAWhile() {
            mouseClick(find(gate, "chip-ios"))  // brings the Android rows into view
            const button = find(gate, "action-copyAdb")
            waitForRendering(gate)
            verify(button.visible)
            // A plain button: the pointer over it leaves its white 10 % as it is.
            mouseMove(button)
            tryCompare(find(button, "ackButtonArea"), "containsMouse", true)
            compare(button.color.a.toFixed(2), "0.10")
            mouseClick(button)
            verify(fixture.calls().indexOf("copy brew install --cask android-platform-tools") >= 0)
            compare(button.acked, true)
            wait(1000)
            mouseClick(button)  // a second press does not extend the first acknowledgement
            compare(button.acked, true)
            tryCompare(button, "acked", false, 1500)
            mouseClick(find(gate, "chip-ios"))
            compare(shell.iosEnabled, true)
        }

        function test_4_theGatesPassInOrder() {
            compare(shell.content, "requirementsGate")
            mouseClick(find(gate, "chip-ios"))
            fixture.installAndroidTools()
            tryCompare(shell, "content", "permissionsGate", 5000)
            fixture.grantPermission()
            tryCompare(shell, "content", "projects", 2000)
            verify(fixture.calls().indexOf("track min_requirements_satisfied") >= 0)
            verify(fixture.calls().indexOf("track permissions_granted") >= 0)
        }
    }
}

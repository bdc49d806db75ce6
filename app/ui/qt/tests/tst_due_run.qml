import QtQuick
import QtTest
import Quarnel

// The project "Shop" open; the schedule monitor raises a prompt for the event "Nightly" of
// the project "Banking" (two tests by name).
Item {
    id: root
    width: 1400; height: 1000

    ProjectScreen { id: screen; anchors.fill: parent }

    function find(item, name) {
        if (!item) return null
        if (item.objectName === name && item.visible) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function card() { return find(screen, "dueRunCard") }
    function value(label) { return find(find(card(), "dueRow_" + label), "dueRowValue").text }

    TestCase {
        name: "DueRun"
        when: windowShown

        function raise(platform) {
            fixture.raiseDueRun(platform)
            tryVerify(() => card() !== null)
            tryCompare(find(screen, "dueRunLayer"), "opacity", 1)
            // The card grows in beside the fade; a click while it grows lands off its target.
            tryCompare(card(), "scale", 1)
        }
        // The snooze button, then the card's layout with the options row in or out: the main
        // row moves when the row comes or goes.
        function toggleSnooze() {
            const skip = find(card(), "dueSkip")
            const before = skip.mapToItem(card(), 0, 0).y
            mouseClick(find(card(), "dueSnooze"))
            tryVerify(() => skip.mapToItem(card(), 0, 0).y !== before)
        }
        function init() { fixture.setSchedulerExecuting(false) }
        function findHidden(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findHidden(item.children[i], name)
                if (found) return found
            }
            return null
        }
        function cleanup() {
            if (fixture.dueRunPending()) WindowModels.dueRunDialog.skip()
            tryVerify(() => card() === null)
        }

        function test_1_thePromptShowsItsProjectScheduleAndTarget() {
            raise("android")
            const title = find(card(), "dueRunTitle")
            compare(title.text, "Scheduled Run Due")
            compare(title.font.pixelSize, Theme.headlineSize)
            compare(title.font.weight, Theme.headlineWeight)
            compare(value("Project"), "Banking")
            compare(value("Schedule"), "Nightly")
            compare(value("Target"), "2 Tests")
            compare(find(find(card(), "dueRow_Target"), "dueRowSymbol").name, "phone.and.waveform")
            compare(find(card(), "dueNoticeText").text, "Switching will load this project and start the scheduled tests.")
            compare(find(card(), "snoozeOptions"), null)
            // The backdrop only keeps the click from the window below.
            mouseClick(find(screen, "dueRunBackdrop"), 20, 20)
            verify(fixture.dueRunPending())
            verify(card())
        }

        function test_2_skipClosesTheDialog() {
            raise("iOS")
            compare(find(find(card(), "dueRow_Target"), "dueRowSymbol").name, "iphone")
            mouseClick(find(card(), "dueSkip"))
            tryVerify(() => card() === null)
            verify(!fixture.dueRunPending())
        }

        function test_3_aSnoozeOptionClosesItAndTheNextPromptStartsWithTheRowHidden() {
            raise("android")
            toggleSnooze()
            const options = find(card(), "snoozeOptions")
            verify(options)
            compare(find(card(), "snoozeChevron").name, "chevron.up")
            verify(find(options, "snooze_5 min") && find(options, "snooze_15 min") && find(options, "snooze_30 min")
                   && find(options, "snooze_1 hour"))
            // The row is laid out in a polish of its own, which a busy machine may not have run
            // yet: the second option stands beside the first once it has.
            const option = find(options, "snooze_15 min")
            tryVerify(() => option.x > 0 && option.width > 0)
            // Small bordered buttons: the desktop's small control height and title size.
            for (const label of ["5 min", "15 min", "30 min", "1 hour"]) {
                const button = find(options, "snooze_" + label)
                compare([button.height, button.font.pixelSize], [Theme.smallControlHeight, Theme.smallControlFontSize], label)
            }
            mouseClick(option)
            tryVerify(() => card() === null)
            verify(!fixture.dueRunPending())
            raise("android")
            compare(find(card(), "snoozeOptions"), null)
        }

        function test_3b_theSnoozeOptionsMoveInFromTheTopOnThePressedSpring() {
            raise("android")
            const row = findHidden(card(), "snoozeOptions")
            compare(row.motion.spring.response, 0.25)
            compare(row.motion.spring.dampingFraction, 0.8)
            const seen = []
            const note = () => seen.push({ progress: row.motion.progress, opacity: row.opacity, offset: row.transform[0].y })
            row.motion.progressChanged.connect(note)
            mouseClick(find(card(), "dueSnooze"))
            tryVerify(() => !row.motion.moving && row.motion.progress > 0.99)
            row.motion.progressChanged.disconnect(note)
            // On its way it stands above its place, partly faded in.
            verify(seen.some(s => s.offset < -1 && s.opacity > 0.1 && s.opacity < 0.9), JSON.stringify(seen))
            mouseClick(find(card(), "dueSkip"))
            tryVerify(() => card() === null)
        }

        function test_4_aRunThatStartedShowsOnTheRedrawAndBlocksSwitching() {
            raise("android")
            fixture.setSchedulerExecuting(true)
            // Not redrawn yet: the card keeps what it read when it opened.
            verify(find(card(), "dueSwitchAndRun").enabled)
            toggleSnooze()
            tryCompare(find(card(), "dueSwitchAndRun"), "enabled", false)
            compare(find(card(), "dueNoticeText").text, "A test is currently running. Wait for it to complete before switching.")
            mouseClick(find(card(), "dueSwitchAndRun"))
            verify(fixture.dueRunPending())
            verify(fixture.calls().every(c => !c.startsWith("switch to")), fixture.calls().join("; "))
        }

        function test_5_switchAndRunHandsTheProjectToTheWindow() {
            raise("iOS")
            mouseClick(find(card(), "dueSwitchAndRun"))
            tryVerify(() => card() === null)
            verify(fixture.calls().indexOf("switch to Banking") >= 0)
        }

        // The badge's "calendar.badge.clock" at 22 and medium weight, in orange.
        function test_6_theBadgesSymbolIsMedium() {
            raise("android")
            const symbol = find(card(), "dueRunBadgeSymbol")
            compare(symbol.name, "calendar.badge.clock")
            compare(symbol.size, 22)
            compare(symbol.font.weight, Font.Medium)
            verify(Qt.colorEqual(symbol.color, Theme.orange))
        }

        // The due-run card and the agent import's card lie on the thinnest material under the
        // layer's backdrop, no tint over it, radius 16, with its light edge, and what lies
        // under the layer shows through it. A white plate slid under the layer brightens the
        // card by a share of what it brightens the bare backdrop beside it.
        function test_7_theCardsAreOnTheTranslucentGlass_data() {
            return [
                { tag: "due run", name: "dueRunCard", layer: "dueRunLayer", backdrop: "dueRunBackdrop", passes: 1 - Theme.thinnestMaterialFlat.a,
                  open: () => raise("android"), close: () => WindowModels.dueRunDialog.skip() },
                { tag: "import", name: "importCard", layer: "importProgressLayer", backdrop: "importBackdrop", passes: 1 - Theme.thinnestMaterialFlat.a,
                  open: () => fixture.advanceImport("detect"),
                  close: () => { fixture.advanceImport("cancel"); WindowModels.importProgress.buttonPressed() } },
            ]
        }
        function test_7_theCardsAreOnTheTranslucentGlass(data) {
            data.open()
            tryVerify(() => find(screen, data.name) !== null)
            const layer = find(screen, data.layer)
            tryCompare(layer, "opacity", 1)
            const glass = find(screen, data.name)
            tryCompare(glass, "scale", 1)
            compare(glass.cornerRadius, 16)
            verify(glass.drawsSurface && glass.glassEnabled && !glass.hasTint, "the glass surface alone")
            verify(glass.thinnest, "the thinnest material")
            compare(glass.veil, find(layer, data.backdrop).color)
            // Beside the content, inside the card's edge; and the backdrop 40 to its left.
            const onCard = glass.mapToItem(screen, 6, 40)
            const onBackdrop = glass.mapToItem(screen, -40, 40)
            const plate = Qt.createQmlObject("import QtQuick; Rectangle { color: \"white\" }", layer.parent)
            plate.z = layer.z - 1
            plate.x = onBackdrop.x - 10; plate.y = onBackdrop.y - 10; plate.width = onCard.x - onBackdrop.x + 20; plate.height = 20
            plate.visible = false
            waitForRendering(screen)
            const dark = grabImage(screen)
            plate.visible = true
            waitForRendering(screen)
            const lit = grabImage(screen)
            plate.destroy()
            const gain = (image, p) => image.pixel(p.x, p.y).g
            const through = (gain(lit, onCard) - gain(dark, onCard)) / (gain(lit, onBackdrop) - gain(dark, onBackdrop))
            // Where nothing is blurred (the software renderer of these tests, which draws no
            // shadow under the card either) the glass's stand-in passes 8 % of what lies under
            // it, the thinnest material's 6 % (read from a few levels of 8-bit pixels); the panel fill
            // they replace passed 4 %.
            verify(Math.abs(through - data.passes) < 0.02, "through the card " + through + ", want " + data.passes)
            data.close()
            tryVerify(() => find(screen, data.name) === null)
        }
    }
}

import QtQuick
import QtTest
import Quarnel

// The project "Shop" open with the scheduler over a real scheduler service; runs go through a
// scripted preparation to the window's tests, and the editor lists stand-in devices.
Item {
    id: root
    // The window's model, as the program hands it to the screens.
    readonly property var projectScreen: WindowModels.projectScreen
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
    function modal() { return find(screen, "schedulerModal") }
    function row(name) { return find(modal(), "scheduleRow_" + name) }
    function editor() { return find(modal(), "scheduleEditor") }
    function stored(name) { return JSON.parse(schedulerFixture.storedEvent(name) || "{}") }

    Component { id: rowComponent; ScheduleEventRow {} }
    Component { id: menuHost; Column { width: 380; property alias menu: hosted; ScheduleEditorMenu { id: hosted } } }

    TestCase {
        name: "Scheduler"
        when: windowShown

        function typeText(text) { for (const c of text) keyClick(c) }
        function openModal() {
            mouseClick(find(screen, "action-testScheduler"))
            tryVerify(() => modal() !== null)
            return modal()
        }
        function cleanup() {
            projectScreen.dismissOverlay("scheduler")
            tryVerify(() => modal() === null)
        }

        function test_1_anEmptyScheduleShowsItsEmptyStateAndCreatesAnEvent() {
            openModal()
            tryVerify(() => schedulerFixture.viewsShown().join() === "schedule")
            const empty = find(modal(), "schedulerEmptyState")
            verify(empty)
            // Centred across the body, within its margins, not at its left edge.
            const panel = modal().panel
            fuzzyCompare(empty.width, panel.width - 32, 1)
            const first = find(modal(), "schedulerCreateFirst")
            fuzzyCompare(first.mapToItem(panel, first.width / 2, 0).x, panel.width / 2, 1)
            compare(find(modal(), "schedulerEventCount").text, "0 events")
            compare(find(modal(), "schedulerEnabledCount").text, "0 enabled")
            verify(!find(modal(), "schedulerNextRun"))
            // The header's symbol and its close button stand in the title-2 style.
            compare(find(modal(), "schedulerHeaderSymbol").size, Theme.title2Size)
            compare(find(modal(), "schedulerClose").size, Theme.title2Size)

            mouseClick(find(modal(), "schedulerCreateFirst"))
            tryVerify(() => editor() !== null)
            compare(find(editor(), "scheduleEditorTitle").text, "New Schedule Event")
            compare(find(editor(), "scheduleEditorClose").size, Theme.title2Size)
            // The project works on Android: so does its new event, until another is chosen.
            verify(find(find(editor(), "scheduleEditorPlatform"), "platformSegment_android").isSelected)
            const save = find(editor(), "scheduleEditorSave")
            compare(save.valid, false)
            mouseClick(save)  // disabled: nothing is stored
            compare(schedulerFixture.storedEventNames().length, 0)

            mouseClick(find(editor(), "scheduleEditorName"))
            typeText("   ")
            compare(save.valid, false)  // only spaces
            typeText("Nightly ")
            tryCompare(save, "valid", true)
            // The trigger, the interval and the day buttons lie below the fold.
            const scroll = find(editor(), "scheduleEditorScroll")
            function toEnd() {
                scroll.contentY = Math.max(0, scroll.contentHeight - scroll.height)
                waitForRendering(scroll)
            }
            toEnd()
            mouseClick(find(find(editor(), "scheduleEditorTrigger"), "segment_Recurring"))
            tryVerify(() => find(editor(), "scheduleEditorRecurring") !== null)
            toEnd()
            mouseClick(find(find(editor(), "scheduleEditorInterval"), "segment_Weekly"))
            tryVerify(() => find(editor(), "scheduleEditorDay_2") !== null)
            toEnd()
            mouseClick(find(editor(), "scheduleEditorDay_2"))
            waitForRendering(scroll)  // the day buttons are laid out again
            mouseClick(find(editor(), "scheduleEditorDay_6"))
            waitForRendering(scroll)
            mouseClick(save)
            tryVerify(() => editor() === null)
            tryVerify(() => row("Nightly") !== null)

            const event = stored("Nightly")
            compare(event.name, "Nightly")  // trimmed
            compare(event.targetPlatform, "android")
            compare(event.trigger.recurring._0.intervalType, "weekly")
            compare(JSON.stringify(event.trigger.recurring._0.daysOfWeek.sort()), "[2,6]")
            compare(find(modal(), "schedulerEventCount").text, "1 event")
            compare(find(modal(), "schedulerEnabledCount").text, "1 enabled")
            verify(find(modal(), "schedulerNextRun").text.startsWith("Next run: "))
        }

        // A menu's label keeps to one line and may take its stack's width (the section's 380): a
        // long choice is cut only where that stack ends, not at a width of the menu's own.
        function test_1a_aMenusLabelIsOneLineAsWideAsItsStack() {
            const host = createTemporaryObject(menuHost, root)
            const menu = host.menu, face = find(menu, "menuFace"), label = find(menu, "menuFaceText")
            menu.text = "Checkout with a saved card and a promotion code"
            tryVerify(() => face.width > 320, 2000, "wider than a fixed cap: " + face.width)
            compare(label.width, label.implicitWidth, "the whole choice shows")
            compare(label.lineCount, 1)
            menu.text = "Checkout with a saved card, a promotion code, the express delivery option and a gift note for the courier"
            tryVerify(() => label.width < label.implicitWidth, 2000, "cut where its stack ends")
            tryVerify(() => Math.abs(face.width - host.width) < 1, 2000, "as wide as its stack: " + face.width)
            compare(label.lineCount, 1)
        }

        // The event editor takes Escape for Cancel and Return for Save once the form is valid.
        function test_1b_theEditorTakesEscapeAndReturn() {
            openModal()
            mouseClick(find(modal(), "schedulerAddEvent"))
            tryVerify(() => editor() !== null)
            keyClick(Qt.Key_Escape)
            tryVerify(() => editor() === null)
            verify(modal() !== null, "only the editor closed")
            mouseClick(find(modal(), "schedulerAddEvent"))
            tryVerify(() => editor() !== null)
            keyClick(Qt.Key_Return)  // no name yet: nothing is saved
            verify(editor() !== null)
            mouseClick(find(editor(), "scheduleEditorName"))
            typeText("Hourly")
            tryCompare(find(editor(), "scheduleEditorSave"), "valid", true)
            keyClick(Qt.Key_Return)
            tryVerify(() => editor() === null)
            tryVerify(() => row("Hourly") !== null)
        }

        // A long name, target label and trigger text have no line limit: they wrap within the
        // card, left of the buttons, instead of running under them.
        function test_2a_longRowTextsWrapWithinTheCard() {
            schedulerFixture.seedEvents()
            openModal()
            tryVerify(() => row("Nightly") !== null)
            const shown = row("Nightly")
            const longText = "A nightly smoke run over the whole checkout and the account pages, every night"
            const data = Object.assign({}, shown.row, {
                name: longText, targetText: "Test: " + longText, triggerText: "Every weekday at 03:00 " + longText,
                pinnedName: "Pixel 7", enabled: true })
            const card = createTemporaryObject(rowComponent, root, { row: data, looks: shown.looks, texts: shown.texts, width: 520 })
            waitForRendering(card)
            const buttonsLeft = find(card, "scheduleRowRun").mapToItem(card, 0, 0).x
            for (const part of ["scheduleRowName", "scheduleRowTarget", "scheduleRowTrigger"]) {
                const text = find(card, part)
                verify(text.lineCount > 1, part + " wraps: " + text.lineCount)
                const right = text.mapToItem(card, text.width, 0).x
                verify(right <= buttonsLeft, part + " ends at " + right + ", the buttons begin at " + buttonsLeft)
            }
            // A flexible space of at least the default spacing stands before the buttons, 12 apart
            // on each side: the texts' column ends 32 short of them.
            const column = find(card, "scheduleRowName").parent.parent
            compare(buttonsLeft - column.mapToItem(card, column.width, 0).x, 12 + Theme.defaultSpacing + 12)
            // The detail line's marks and the pin stay centred on it once its texts wrap.
            const detail = find(card, "scheduleRowTarget").parent
            const middle = detail.height / 2
            verify(detail.height > find(card, "scheduleRowPlatform").height * 1.5, "the detail line wraps: " + detail.height)
            const marks = Array.from(detail.children).filter(c => c.objectName === "scheduleRowSeparator" || c.objectName === "scheduleRowPin")
            verify(marks.length >= 2, "separators in the line")
            for (const mark of marks)
                if (mark.visible) fuzzyCompare(mark.y + mark.height / 2, middle, 0.5, mark.objectName)
            // The name in the primary colour.
            verify(Qt.colorEqual(find(card, "scheduleRowName").color, Theme.label), "name " + find(card, "scheduleRowName").color)
            verify(card.height > shown.height, "the card grows with its lines")
            // A short row keeps its texts on one line each.
            const shortCard = createTemporaryObject(rowComponent, root, { row: shown.row, looks: shown.looks, texts: shown.texts, width: 900 })
            waitForRendering(shortCard)
            for (const part of ["scheduleRowName", "scheduleRowTarget", "scheduleRowTrigger"])
                compare(find(shortCard, part).lineCount, 1, part)
        }

        function test_2_rowsShowTheirBadgesAndAGonePinShowsNotFound() {
            schedulerFixture.seedEvents()
            openModal()
            tryVerify(() => row("Weekly") !== null)
            compare(find(modal(), "schedulerEventCount").text, "3 events")
            compare(find(modal(), "schedulerEnabledCount").text, "2 enabled")
            // An infrastructure failure outranks the passed status.
            compare(find(row("Smoke on push"), "scheduleRowBadge").children[0].children[1].text, "Infrastructure")
            compare(find(row("Nightly"), "scheduleRowBadge").children[0].children[1].text, "Passed")
            verify(find(row("Nightly"), "scheduleRowPin"))
            verify(find(row("Nightly"), "scheduleRowNext"))
            verify(!find(row("Weekly"), "scheduleRowNext"))  // disabled
            compare(row("Weekly").opacity, 0.7)
            compare(find(row("Weekly"), "scheduleRowRun").active, false)

            mouseClick(find(row("Nightly"), "scheduleRowEdit"))
            tryVerify(() => editor() !== null)
            compare(find(editor(), "scheduleEditorTitle").text, "Edit Schedule Event")
            const picker = find(editor(), "scheduleEditorDevice")
            tryCompare(picker, "count", 4)
            compare(picker.currentText, "Old Pixel (not found)")
            compare(picker.textAt(0), "Any available Android device")
            compare(picker.textAt(1), "Pixel_7_API_34 \u2022 running")
            compare(picker.textAt(2), "Tablet_API_33")

            // Another platform drops the pin at once; the list reloads for it.
            mouseClick(find(find(editor(), "scheduleEditorPlatform"), "platformSegment_iOS"))
            tryCompare(picker, "currentText", "Any available iOS device")
            tryCompare(picker, "count", 3)
            compare(picker.textAt(1), "iPhone 16 (iOS 18.2) \u2022 running")
            mouseClick(find(editor(), "scheduleEditorCancel"))
            tryVerify(() => editor() === null)
            compare(stored("Nightly").pinnedDevice.key, "Old_Pixel_API_30")  // cancel saves nothing
        }

        // The platform stands inline in the detail line, its symbol and name in the accent at 12
        // points; the switch is drawn at 80 %.
        function test_2b_theRowsPlatformIsInlineInTheAccentAndItsSwitchIsSmaller() {
            schedulerFixture.seedEvents()
            openModal()
            tryVerify(() => row("Weekly") !== null)
            for (const name of ["Nightly", "Weekly", "Smoke on push"]) {
                const group = find(row(name), "scheduleRowPlatform")
                verify(group !== null, name)
                compare(find(row(name), "platformBadge"), null)
                const symbol = find(group, "scheduleRowPlatformSymbol"), text = find(group, "scheduleRowPlatformName")
                verify(["cpu", "apple.logo"].indexOf(symbol.name) >= 0, name)
                compare(text.text, symbol.name === "cpu" ? "Android" : "iOS")
                compare([symbol.size, text.font.pixelSize, text.font.weight, group.spacing], [12, 12, Font.Medium, 3])
                // The accent the row's spinner turns in.
                const accent = row(name).looks.accent
                compare([String(symbol.color), String(text.color)], [String(accent), String(accent)], name)
                fuzzyCompare(find(row(name), "scheduleRowSwitch").scale, 0.8, 0.001)
                // The separators carry no font of their own: the row's body text.
                compare(find(row(name), "scheduleRowSeparator").font.pixelSize, Theme.bodySize, name)
            }
        }

        function test_3_togglingDeletingAndRunningGoThroughTheService() {
            schedulerFixture.seedEvents()
            openModal()
            tryVerify(() => row("Weekly") !== null)
            mouseClick(find(row("Weekly"), "scheduleRowSwitch"))
            tryCompare(find(modal(), "schedulerEnabledCount"), "text", "3 enabled")
            compare(stored("Weekly").isEnabled, true)

            mouseClick(find(row("Weekly"), "scheduleRowDelete"))
            tryVerify(() => find(modal(), "schedulerDeleteAlert") !== null)
            mouseClick(find(modal(), "schedulerDeleteAlertCancel"))
            tryVerify(() => find(modal(), "schedulerDeleteAlert") === null)
            compare(schedulerFixture.storedEventNames().length, 3)
            mouseClick(find(row("Weekly"), "scheduleRowDelete"))
            mouseClick(find(modal(), "schedulerDeleteAlertConfirm"))
            tryVerify(() => row("Weekly") === null)
            compare(schedulerFixture.storedEventNames(), ["Nightly", "Smoke on push"])

            // Run now: the scripted run ends at once, the progress overlay closes after its
            // two-second countdown, and the row records the run.
            mouseClick(find(row("Smoke on push"), "scheduleRowRun"))
            tryVerify(() => schedulerFixture.ranTests().length > 0)
            // Until the countdown ends the overlay shows the run through its build.
            if (schedulerFixture.progressPresented()) {
                const log = schedulerFixture.progressLog()
                verify(log.indexOf("Build completed: Shop") >= 0)
                verify(log.indexOf("Tests started") >= 0)
            }
            tryVerify(() => !schedulerFixture.progressPresented(), 5000)
            tryVerify(() => find(row("Smoke on push"), "scheduleRowBadge") !== null)
            tryCompare(find(row("Smoke on push"), "scheduleRowBadge").children[0].children[1], "text", "Passed")
        }

        function test_3b_theRowsRelativeTimesMoveOnWhileTheModalStaysOpen() {
            schedulerFixture.seedEvents()
            openModal()
            tryVerify(() => row("Smoke on push") !== null)
            const lastRun = () => find(row("Smoke on push"), "scheduleRowLastRun").text
            compare(lastRun(), "25 min. ago")
            mouseClick(find(row("Smoke on push"), "scheduleRowRun"))
            tryVerify(() => /^[0-9]+ sec\. ago$/.test(lastRun()), 8000)
            // Nothing changes but the clock: the text follows it.
            const seen = lastRun()
            tryVerify(() => lastRun() !== seen && /^[0-9]+ sec\. ago$/.test(lastRun()), 4000)
            tryVerify(() => !schedulerFixture.progressPresented(), 5000)
        }

        function test_4_theBackdropAndTheCloseButtonCloseTheModal() {
            openModal()
            mouseClick(find(modal(), "schedulerClose"))
            tryVerify(() => modal() === null)
            openModal()
            mouseClick(find(modal(), "modalBackdrop"), 5, 5)
            tryVerify(() => modal() === null)
        }

        function test_5_theProgressOverlayCancelsBuildsAndIgnoresTheBackdropWhileRunning() {
            schedulerFixture.showBuildInProgress()
            const overlay = find(screen, "schedulerProgressOverlay")
            tryVerify(() => overlay !== null && overlay.visible)
            compare(find(overlay, "schedulerProgressTitle").text, "Building App")
            // The stage's title in the third title style, semibold; its symbol 22 points, medium.
            const title = find(overlay, "schedulerProgressTitle")
            compare([title.font.pixelSize, title.font.weight], [Theme.title3Size, Font.DemiBold])
            const icon = find(overlay, "schedulerProgressIcon")
            compare([icon.size, icon.font.weight], [22, Font.Medium])
            // The panel lies on the thinnest translucent material, no tint over it, the dimmed
            // backdrop between it and the window it blurs, in its rounded shape with its edge.
            const panel = find(overlay, "schedulerProgressPanel")
            verify(panel.thinnest && panel.glassEnabled && !panel.hasTint, "the thinnest material alone")
            compare(panel.veil, find(overlay, "schedulerProgressBackdrop").color)
            compare([panel.cornerRadius, panel.width, panel.height], [overlay.looks.cornerRadius, 480, 380])
            // Its two dividers are the platform's, drawn on white at 10 %.
            for (const name of ["schedulerHeaderDivider", "schedulerFooterDivider"]) {
                const divider = find(overlay, name)
                verify(divider !== null, name)
                verify(Qt.colorEqual(divider.color, Theme.divider), name + " " + divider.color)
                compare(divider.height, Theme.dividerThickness, name)
                verify(Qt.colorEqual(divider.parent.color, Qt.rgba(1, 1, 1, 0.1)), name + " behind it " + divider.parent.color)
            }
            // A step that is done or under way names itself in the primary colour, a pending one
            // in the secondary.
            compare(String(find(find(overlay, "schedulerStep_Build"), "schedulerStepName").color), String(overlay.looks.primary))
            compare(String(overlay.looks.primary), String(Theme.label))
            compare(String(find(find(overlay, "schedulerStep_Run"), "schedulerStepName").color), String(overlay.looks.secondary))
            verify(find(overlay, "schedulerBuildStatus"))
            compare(find(overlay, "schedulerBuildStatusSymbol").size, Theme.bodySize)
            const log = schedulerFixture.progressLog()
            verify(log.indexOf("Building Android app...") >= 0)
            verify(log.indexOf("Building iOS app...") < 0)
            verify(log.indexOf("w: warning: 'foo' is deprecated") < 0)
            verify(log.indexOf("warning: unused variable 'bar'") >= 0)

            mouseClick(find(overlay, "schedulerProgressBackdrop"), 5, 5)
            verify(schedulerFixture.progressPresented())  // in progress: the click does nothing
            const button = find(overlay, "schedulerProgressButton")
            compare(button.title, "Cancel")
            mouseClick(button)
            verify(schedulerFixture.buildsCancelled())
            tryCompare(find(overlay, "schedulerProgressTitle"), "text", "Run Failed")
            compare(button.title, "Dismiss")
            mouseClick(find(overlay, "schedulerProgressBackdrop"), 5, 5)
            tryVerify(() => !schedulerFixture.progressPresented())
            compare(schedulerFixture.progressLog().length, 0)
        }

        // Every value `read` gives each time `item` changes `property`, until `stop`.
        function record(item, property, read) {
            const seen = []
            const handler = () => seen.push(read())
            item[property + "Changed"].connect(handler)
            return { seen: seen, stop: () => item[property + "Changed"].disconnect(handler) }
        }
        function findAny(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findAny(item.children[i], name)
                if (found) return found
            }
            return null
        }

        // The layer grows from 0.95 as it fades in and leaves the same way still showing the
        // failed run; the stage icon and the build's hammer pulse; the log glides to each new line.
        function test_5a_theProgressLayerGrowsInItsSymbolsPulseAndItsLogGlides() {
            const overlay = findAny(screen, "schedulerProgressOverlay")
            verify(overlay !== null)
            tryCompare(overlay, "visible", false)  // the last case's layer has faded out
            compare([overlay.motion.fromScale, overlay.motion.enterMs, overlay.motion.leaveMs],
                    [Theme.layerEntryScale, Theme.quickMs, Theme.quickMs])
            compare(Theme.layerEntryScale, 0.95)
            const coming = record(overlay, "opacity", () => ({ opacity: overlay.opacity, scale: overlay.scale }))
            schedulerFixture.showBuildInProgress()
            tryCompare(overlay, "opacity", 1)
            coming.stop()
            compare(overlay.scale, 1)
            verify(coming.seen.some(s => s.opacity > 0.1 && s.opacity < 0.9 && s.scale > 0.95 && s.scale < 1),
                   JSON.stringify(coming.seen))
            verify(coming.seen.every(s => s.scale >= 0.95 - 1e-6))

            // Both symbols dim to the pulse's opacity and come back while the app builds.
            for (const name of ["schedulerProgressIcon", "schedulerBuildStatusSymbol"]) {
                const symbol = find(overlay, name)
                compare(symbol.name, "hammer.fill")
                const pulse = record(symbol, "opacity", () => symbol.opacity)
                tryVerify(() => pulse.seen.some(o => o < 0.5), 3000, name)
                tryVerify(() => pulse.seen.length > 0 && pulse.seen[pulse.seen.length - 1] > 0.9, 3000, name)
                pulse.stop()
                verify(pulse.seen.every(o => o >= Theme.symbolPulseOpacity - 1e-6), name)
            }

            // New lines past the log's height: it glides down to the last one.
            const log = find(overlay, "schedulerProgressLog")
            waitForRendering(log)
            const before = log.contentY
            const gliding = record(log, "contentY", () => log.contentY)
            schedulerFixture.logProgressLines(30)
            tryVerify(() => gliding.seen.length > 2 && log.atYEnd, 3000)
            gliding.stop()
            const after = log.contentY
            verify(after > before + 100, before + " to " + after)
            verify(gliding.seen.some(y => y > before + 10 && y < after - 10), JSON.stringify(gliding.seen))

            // Cancelled, then dismissed: the failed run fades out as it was, not emptied.
            mouseClick(find(overlay, "schedulerProgressButton"))
            tryCompare(find(overlay, "schedulerProgressTitle"), "text", "Run Failed")
            const title = find(overlay, "schedulerProgressTitle")
            const going = record(overlay, "opacity", () => ({ opacity: overlay.opacity, title: title.text }))
            mouseClick(find(overlay, "schedulerProgressButton"))
            verify(!schedulerFixture.progressPresented())
            tryCompare(overlay, "visible", false)
            going.stop()
            verify(going.seen.some(s => s.opacity > 0.1 && s.opacity < 0.9), JSON.stringify(going.seen))
            verify(going.seen.every(s => s.title === "Run Failed"), JSON.stringify(going.seen))
        }
    }
}

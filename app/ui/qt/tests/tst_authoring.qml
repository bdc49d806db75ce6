import QtQuick
import QtTest
import Quarnel

// The authoring popover over the real authoring view model (its goal request on a worker the
// test runs by hand), and the session panels over a real session state.
Item {
    id: root
    // The window's model, as the program hands it to the screens.
    readonly property var authoring: WindowModels.authoring
    width: 1100; height: 800

    Component { id: popoverOf; AuthorTestsInputPopover { model: authoring } }
    Component { id: overlayOf; AuthoringOverlay { width: 420; session: authoringSession; looks: authoring.looks } }
    Component { id: hudOf; AuthoringHUD { width: 400; session: authoringSession; looks: authoring.looks } }
    Component { id: buttonOf; AuthorWithAIButton { x: 40; y: 40; model: authoring } }
    Component { id: activeOverlayOf; AuthoringOverlay { width: 420; session: authoring.activeSession; looks: authoring.looks } }
    Component { id: tileOf; ExplorationReasoningTile { width: 400; looks: authoring.looks; title: "QUARNEL THINKING" } }

    function find(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    SignalSpy { id: dismissals; signalName: "dismissed" }

    TestCase {
        name: "AuthorTestsInputPopover"
        when: windowShown

        function init() {
            authoring.promptText = ""
            authoringFixture.failRequestsWith("")
            authoringFixture.setDeviceReady(true)
            authoringFixture.setViewModelSessionRunning(false)
            tryCompare(authoring, "canStartAuthoring", false)
            dismissals.clear()
        }

        function open() {
            var popover = createTemporaryObject(popoverOf, root)
            dismissals.target = popover
            return popover
        }

        function test_promptDecidesPlaceholderAndStart_data() {
            return [
                { tag: "empty", prompt: "", placeholder: true, start: false },
                { tag: "spaces and line feeds", prompt: "  \n \n", placeholder: false, start: false },
                { tag: "one character", prompt: "a", placeholder: false, start: true },
                { tag: "goal", prompt: "Author a test for the paywall", placeholder: false, start: true },
            ]
        }
        function test_promptDecidesPlaceholderAndStart(data) {
            var popover = open()
            var editor = find(popover, "promptEditor")
            editor.text = data.prompt
            compare(authoring.promptText, data.prompt)
            compare(find(popover, "promptPlaceholder").visible, data.placeholder)
            compare(find(popover, "startButton").enabled, data.start)
            // Deleting every character brings the placeholder back.
            editor.text = ""
            verify(find(popover, "promptPlaceholder").visible)
        }

        function test_runningSessionDisablesStart() {
            var popover = open()
            authoring.promptText = "Author a test for the sign-in screen"
            verify(find(popover, "startButton").enabled)
            authoringFixture.setViewModelSessionRunning(true)
            tryCompare(find(popover, "startButton"), "enabled", false)
        }

        function test_escapeAndCancelDismissWithoutClearing() {
            var popover = open()
            authoring.promptText = "Keep me"
            keyClick(Qt.Key_Escape)
            compare(dismissals.count, 1)
            mouseClick(find(popover, "cancelButton"))
            compare(dismissals.count, 2)
            compare(authoring.promptText, "Keep me")
        }

        function test_eachNewDismissalValueCloses() {
            authoringFixture.signalDismissal()   // before opening: not a change the popover sees
            var popover = open()
            compare(dismissals.count, 0)
            authoringFixture.signalDismissal()
            compare(dismissals.count, 1)
            authoringFixture.signalDismissal()
            compare(dismissals.count, 2)
            authoringFixture.clearDismissal()
            compare(dismissals.count, 2)
        }

        function test_preflightThenStartupError() {
            var popover = open()
            authoringFixture.failRequestsWith("the service is down")
            authoring.promptText = "Author a test for the sign-in screen"
            mouseClick(find(popover, "startButton"))
            // The check runs: the editor and Start are disabled, the progress shows, Cancel stays.
            verify(authoring.isPreflightChecking)
            verify(find(popover, "preflightProgress").visible)
            compare(find(popover, "promptEditor").enabled, false)
            compare(find(popover, "startButton").enabled, false)
            verify(find(popover, "cancelButton").enabled)
            authoringFixture.runWorker()
            tryCompare(authoring, "isPreflightChecking", false)
            var error = find(popover, "startupErrorText")
            compare(error.text, authoring.startupError)
            verify(authoring.startupError.length > 0)
            tryCompare(find(popover, "startupErrorRow"), "opacity", 1)
            // Its symbol in the caption style, as its text; the instruction in the body style,
            // the title in the headline, its symbol at the body size beside it.
            compare(find(popover, "startupErrorSymbol").size, Theme.captionSize)
            compare(find(popover, "promptInstruction").font.pixelSize, Theme.bodySize)
            compare(find(popover, "popoverTitle").font.pixelSize, Theme.headlineSize)
            compare(find(popover, "popoverSymbol").size, Theme.bodySize)
            // The header's symbol and title, and Cancel and Start, the platform's default spacing
            // (8) apart.
            var symbol = find(popover, "popoverSymbol"), title = find(popover, "popoverTitle")
            compare(title.mapToItem(popover, 0, 0).x - symbol.mapToItem(popover, symbol.width, 0).x, 8)
            var cancel = find(popover, "cancelButton"), start = find(popover, "startButton")
            compare(start.mapToItem(popover, 0, 0).x - cancel.mapToItem(popover, cancel.width, 0).x, 8)
            // Start is the default action, in the accent; Cancel the faint bordered button.
            verify(Qt.colorEqual(find(popover, "startButton").background.color, ComponentLooks.accent))
            verify(Qt.colorEqual(find(popover, "cancelButton").background.color, Theme.edge))
            // The popover stays open for another try.
            compare(dismissals.count, 0)
            verify(find(popover, "startButton").enabled)
        }

        // A start the view model refuses before any request: the popover shows its reason and
        // stays open.
        function test_aRefusedStartShowsTheViewModelsText_data() {
            var noDevice = "Connect to a device first (open the Analysis pane and pick a simulator or emulator) before authoring tests."
            return [
                { tag: "no device", device: false, text: noDevice },
            ]
        }
        function test_aRefusedStartShowsTheViewModelsText(data) {
            var popover = open()
            authoringFixture.setDeviceReady(data.device)
            authoring.promptText = "Author a test"
            mouseClick(find(popover, "startButton"))
            compare(find(popover, "startupErrorText").text, data.text)
            compare(authoring.isPreflightChecking, false)
            tryCompare(find(popover, "startupErrorRow"), "opacity", 1)
            compare(dismissals.count, 0)
        }
    }

    TestCase {
        name: "AuthorWithAIButton"
        when: windowShown

        function init() {
            authoring.promptText = ""
            authoringFixture.failRequestsWith("")
            authoringFixture.setDeviceReady(true)
            authoringFixture.setViewModelSessionRunning(false)
            authoringFixture.finishPanelSession()
            tryCompare(authoring, "sessionsUnderWay", 0)
        }

        function test_opensThePopoverWhoseStartFollowsThePrompt() {
            var button = createTemporaryObject(buttonOf, root)
            compare(button.isShowingPopover, false)
            mouseClick(button)
            tryCompare(button, "isShowingPopover", true)
            var popover = button.popover
            var editor = find(popover, "promptEditor")
            tryCompare(editor, "activeFocus", true)
            // Typed white space only: Start stays disabled; a goal enables it.
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Space)
            compare(authoring.promptText, " \n ")
            compare(find(popover, "startButton").enabled, false)
            keyClick(Qt.Key_A)
            tryCompare(find(popover, "startButton"), "enabled", true)
            // Cancel closes it and keeps the prompt for the next opening.
            mouseClick(find(popover, "cancelButton"))
            tryCompare(button, "isShowingPopover", false)
            compare(authoring.promptText, " \n a")
            mouseClick(button)
            tryCompare(button, "isShowingPopover", true)
            compare(find(button.popover, "promptEditor").text, " \n a")
        }

        // The face: its symbol in the body font, as its title is.
        function test_faceDrawsSymbolAndTitleInTheBodyFont() {
            var button = createTemporaryObject(buttonOf, root)
            var symbol = find(button, "authorWithAISymbol")
            compare(symbol.name, "rectangle.badge.sparkles")
            compare(symbol.size, Theme.bodySize)
            // The outline: a 1-point stroke centred on the edge and clipped to it shows half a
            // point of the accent, drawn inside the edge.
            var outline = find(button, "authorWithAIOutline")
            compare(outline.border.width, 0.5)
            verify(Qt.colorEqual(outline.border.color, ComponentLooks.accent))
        }

        function test_aDismissalValueClosesThePopover() {
            var button = createTemporaryObject(buttonOf, root)
            mouseClick(button)
            tryCompare(button, "isShowingPopover", true)
            authoringFixture.signalDismissal()
            tryCompare(button, "isShowingPopover", false)
        }

        function test_aRunningSessionDisablesTheButtonAndSaysWhy() {
            var button = createTemporaryObject(buttonOf, root)
            compare(authoring.buttonHelp, "Use Quarnel to author 1+ tests from a natural-language prompt")
            authoringFixture.startPanelSession()   // any session under way, here not the popover's own
            tryCompare(button, "canOpen", false)
            compare(find(button, "authorWithAIFace").opacity, 0.5)
            compare(authoring.buttonHelp, "A Quarnel authoring session is already running")
            // Hovered, it still says why.
            mouseMove(button, button.width / 2, button.height / 2)
            tryCompare(find(button, "authorWithAIArea"), "containsMouse", true)
            mouseClick(button)
            wait(50)
            compare(button.isShowingPopover, false)
            authoringFixture.finishPanelSession()
            tryCompare(button, "canOpen", true)
            compare(find(button, "authorWithAIFace").opacity, 1)
            compare(authoring.buttonHelp, "Use Quarnel to author 1+ tests from a natural-language prompt")
        }

        function test_startupErrorFadesOutKeepingItsText() {
            var button = createTemporaryObject(buttonOf, root)
            mouseClick(button)
            tryCompare(button, "isShowingPopover", true)
            var popover = button.popover
            popover.errorFadeMs = 400
            authoringFixture.setDeviceReady(false)
            authoring.promptText = "Author a test"
            mouseClick(find(popover, "startButton"))
            var row = find(popover, "startupErrorRow")
            // Fading in: part way, then whole.
            tryVerify(function() { return row.opacity > 0 && row.opacity < 1 })
            tryCompare(row, "opacity", 1)
            // A new start clears the error; the row fades out still showing the text it had.
            authoringFixture.setDeviceReady(true)
            mouseClick(find(popover, "startButton"))
            compare(authoring.hasStartupError, false)
            tryVerify(function() { return row.opacity > 0 && row.opacity < 1 })
            verify(find(popover, "startupErrorText").text.indexOf("Connect to a device first") === 0)
            tryCompare(row, "visible", false)
            authoringFixture.runWorker()
        }

        // A session of one goal from the button's popover, run to its finish.
        function authorOneGoal(end, percent) {
            authoringFixture.answerOneGoalEndingWith(end, percent)
            authoring.promptText = "Sign in and see my orders"
            authoring.startAuthoring()
            authoringFixture.runWorker()   // the goal request
            tryCompare(authoring.session, "isRunning", true)
            authoringFixture.runWorker()   // the goal
            tryCompare(authoring.session, "isRunning", false)
        }

        function test_aGoalThatFellShortIsToldWhenTheSessionEnds_data() {
            return [
                { tag: "step budget spent after steps", end: "budget", percent: 72.9,
                  reason: "Step budget exhausted. The evaluator's last assessment of the committed steps was 72% — review the kept test before assuming work is missing." },
                { tag: "step budget spent before any step", end: "budget", percent: -1,
                  reason: "Step budget exhausted before any step was committed." },
                { tag: "planner unavailable", end: "planner", percent: -1,
                  reason: "Planner unavailable: the service answered 503" },
            ]
        }
        function test_aGoalThatFellShortIsToldWhenTheSessionEnds(data) {
            var button = createTemporaryObject(buttonOf, root, { y: 500 })
            var notes = find(button, "authoringEndNotes")
            compare(notes.visible, false)
            authorOneGoal(data.end, data.percent)
            tryCompare(notes, "visible", true)
            compare(find(notes, "endNoteGoal").text, "Sign in")
            compare(find(notes, "endNoteReason").text, data.reason)
            // Above the button, inside its column of the editor.
            verify(notes.mapToItem(button, 0, notes.height).y <= 0)
            // Dismissed, it stays away.
            mouseClick(find(notes, "endNotesDismiss"))
            tryCompare(notes, "visible", false)
            compare(authoring.endNotes.length, 0)
        }

        // Another session (an agent's) starting while the notes show leaves them readable and
        // dismissable; only the button opens nothing meanwhile.
        function test_theNotesStayDismissableWhileAnotherSessionRuns() {
            var button = createTemporaryObject(buttonOf, root, { y: 500 })
            var notes = find(button, "authoringEndNotes")
            authorOneGoal("planner", -1)
            tryCompare(notes, "visible", true)
            authoringFixture.startPanelSession()
            tryCompare(button, "canOpen", false)
            verify(find(notes, "endNotesDismiss").enabled)
            mouseClick(find(notes, "endNotesDismiss"))
            tryCompare(notes, "visible", false)
            compare(authoring.endNotes.length, 0)
            authoringFixture.finishPanelSession()
        }

        function test_theNextSessionStartsWithoutTheOldNotes() {
            var button = createTemporaryObject(buttonOf, root, { y: 500 })
            var notes = find(button, "authoringEndNotes")
            authorOneGoal("budget", -1)
            tryCompare(notes, "visible", true)
            // A goal that completes tells nothing.
            authorOneGoal("complete", -1)
            compare(notes.visible, false)
            compare(authoring.endNotes.length, 0)
        }
    }

    // The window's overlay host, as the authoring failures reach the tester.
    Component { id: hostOf; OverlayHost { models: WindowModels } }

    TestCase {
        name: "AuthoringBlockerSheet"
        when: windowShown

        function init() {
            authoring.promptText = ""
            authoringFixture.failRequestsWith("")
            authoringFixture.setDeviceReady(true)
            authoringFixture.setViewModelSessionRunning(false)
        }

        function authorOneGoal(end) {
            authoringFixture.answerOneGoalEndingWith(end)
            authoring.promptText = "Sign in and see my orders"
            authoring.startAuthoring()
            authoringFixture.runWorker()   // the goal request
            tryCompare(authoring.session, "isRunning", true)
            authoringFixture.runWorker()   // the goal
            tryCompare(authoring.session, "isRunning", false)
        }

        function test_aFailureTheTesterMustFixOpensTheBlockerSheet_data() {
            return [
                { tag: "no application id", end: "missingAppIdentifier", icon: "gearshape.fill",
                  title: "Set the Application ID first",
                  message: "Quarnel Create needs this project's Application ID before it can build and launch the app. Set it in Project Settings, then start again." },
                { tag: "no project", end: "noActiveProject", icon: "folder.badge.gearshape",
                  title: "No project open", message: "Open a project before starting Quarnel Create." },
            ]
        }
        function test_aFailureTheTesterMustFixOpensTheBlockerSheet(data) {
            var host = createTemporaryObject(hostOf, root)
            compare(find(host, "runBlockerSheet"), null)
            authorOneGoal(data.end)
            tryVerify(function() { return find(host, "runBlockerSheet") !== null })
            var sheet = find(host, "runBlockerSheet")
            compare(authoring.actionableFailure.iconName, data.icon)
            compare(find(sheet, "blockerTitle").text, data.title)
            compare(find(sheet, "blockerMessage").text, data.message)
            // Shown until the tester closes it: "OK" clears the failure.
            wait(100)
            mouseClick(find(sheet, "blockerOk"))
            tryVerify(function() { return find(host, "runBlockerSheet") === null })
            compare(authoring.actionableFailure.id, "")
        }

        // Without a device to author on the start is refused with the view model's own text,
        // before any request.
        function test_noDeviceRefusesBeforeAnyRequest() {
            authoringFixture.setDeviceReady(false)
            authoring.promptText = "Author a test"
            authoring.startAuthoring()
            compare(authoring.startupError,
                    "Connect to a device first (open the Analysis pane and pick a simulator or emulator) before authoring tests.")
            compare(authoring.isPreflightChecking, false)
        }
    }

    TestCase {
        name: "AuthoringPanels"
        when: windowShown

        function init() {
            authoringFixture.showPanelSessionInColumn("")
            authoringFixture.finishPanelSession()
            authoringFixture.showPanelGoal(null)
            authoringFixture.showPanelActivity("")
            if (authoringSession.isPaused) authoringSession.togglePause()
            tryCompare(authoringSession, "isRunning", false)
            tryCompare(authoringSession, "isPaused", false)
        }

        function test_overlayPicksItsPanel_data() {
            return [
                { tag: "not running, with a goal", running: false, goal: "Sign in", shown: "none" },
                { tag: "running, no goal", running: true, goal: null, shown: "setupBanner" },
                { tag: "running, empty goal", running: true, goal: "", shown: "hud" },
                { tag: "running, goal", running: true, goal: "Sign in", shown: "hud" },
            ]
        }
        function test_overlayPicksItsPanel(data) {
            var overlay = createTemporaryObject(overlayOf, root)
            if (data.running) authoringFixture.startPanelSession()
            authoringFixture.showPanelGoal(data.goal)
            tryCompare(overlay, "shown", data.shown)
            compare(find(overlay, "authoringHud") !== null, data.shown === "hud")
            compare(find(overlay, "authoringSetupBanner") !== null, data.shown === "setupBanner")
            if (data.shown === "none") compare(overlay.implicitHeight, 0)
        }

        function test_hudLines() {
            var overlay = createTemporaryObject(overlayOf, root)
            authoringFixture.startPanelSession()
            authoringFixture.showPanelGoal("")
            tryCompare(overlay, "shown", "hud")
            var hud = find(overlay, "authoringHud")
            compare(find(hud, "hudGoal").visible, false)
            compare(find(hud, "hudActivity").text, "Authoring tests…")
            var longName = "Long goal names wrap without a limit, over as many lines as they need. ".repeat(4)
            authoringFixture.showPanelGoal(longName)
            authoringFixture.showPanelActivity("The activity line is cut after three lines of text. ".repeat(8))
            tryCompare(find(hud, "hudGoal"), "visible", true)
            tryVerify(function() { return find(hud, "hudGoal").lineCount > 3 })
            compare(find(hud, "hudActivity").lineCount, 3)
            verify(find(hud, "hudActivity").truncated)
        }

        function test_hudStopAndPause() {
            var overlay = createTemporaryObject(overlayOf, root)
            authoringFixture.startPanelSession()
            authoringFixture.showPanelGoal("Sign in")
            tryCompare(overlay, "shown", "hud")
            var hud = find(overlay, "authoringHud")
            verify(find(hud, "hudSpinner").active)
            var pause = find(hud, "hudPause")
            compare(pause.symbol, "pause.fill")
            compare(pause.help, "Pause")
            mouseClick(pause)
            tryCompare(pause, "symbol", "play.fill")
            compare(pause.help, "Resume")
            // Paused while still running: the orange pause symbol, not the spinner.
            verify(authoringSession.isRunning)
            compare(find(hud, "hudSpinner").active, false)
            compare(find(hud, "hudStatus").symbol, "pause.circle.fill")
            mouseClick(pause)
            tryCompare(pause, "symbol", "pause.fill")
            // Stop twice: the flag and "Stopping…" again, the handler once per click.
            var calls = authoringFixture.stopCalls()
            mouseClick(find(hud, "hudStop"))
            tryCompare(find(hud, "hudActivity"), "text", "Stopping…")
            verify(authoringSession.isStopRequested)
            tryVerify(function() { return authoringFixture.stopCalls() === calls + 1 })
            mouseClick(find(hud, "hudStop"))
            tryVerify(function() { return authoringFixture.stopCalls() === calls + 2 })
        }

        function test_finishedHudShowsCheckmarkAndDisablesButtons() {
            var hud = createTemporaryObject(hudOf, root)
            verify(hud !== null)
            compare(find(hud, "hudStatus").symbol, "checkmark.circle.fill")
            // The dark appearance's green, as every status mark over the dark panels.
            verify(Qt.colorEqual(find(hud, "hudStatusSymbol").color, Theme.green))
            compare(find(hud, "hudPause").enabled, false)
            compare(find(hud, "hudStop").enabled, false)
        }

        function test_bannerConnectionRowFollowsThePhase_data() {
            var longFailure = "The emulator could not be reached through adb after several attempts; check that it runs. ".repeat(4)
            return [
                { tag: "disconnected", kind: "disconnected", message: "", shown: false },
                { tag: "booting", kind: "booting", message: "", shown: true, text: "Booting…", spinner: true,
                  symbol: "antenna.radiowaves.left.and.right" },
                { tag: "scanning", kind: "scanning", message: "", shown: true, text: "Scanning for window…", spinner: true,
                  symbol: "antenna.radiowaves.left.and.right" },
                { tag: "connecting", kind: "connecting", message: "", shown: true, text: "Connecting…", spinner: true,
                  symbol: "antenna.radiowaves.left.and.right" },
                { tag: "connected", kind: "connected", message: "", shown: true, text: "Connected", spinner: false,
                  symbol: "checkmark.circle.fill" },
                { tag: "failed, long", kind: "failed", message: longFailure, shown: true, text: longFailure, spinner: false,
                  symbol: "exclamationmark.triangle.fill", maxLines: 3 },
            ]
        }
        function test_bannerConnectionRowFollowsThePhase(data) {
            var overlay = createTemporaryObject(overlayOf, root)
            authoringFixture.startPanelSession()
            tryCompare(overlay, "shown", "setupBanner")
            var banner = find(overlay, "authoringSetupBanner")
            authoringFixture.setConnectionPhase(data.kind, data.message)
            compare(find(banner, "bannerConnectionRow").visible, data.shown)
            if (!data.shown) return
            compare(find(banner, "bannerConnectionText").text, data.text)
            compare(find(banner, "bannerConnectionSpinner").visible, data.spinner)
            compare(find(banner, "bannerConnectionSymbol").name, data.symbol)
            if (data.kind === "connected") verify(Qt.colorEqual(find(banner, "bannerConnectionSymbol").color, Theme.green))
            if (data.maxLines) tryCompare(find(banner, "bannerConnectionText"), "lineCount", data.maxLines)
            authoringFixture.setConnectionPhase("disconnected")
        }

        function test_theTrackersSessionShowsInItsTestsColumn() {
            var testId = "6F1C2A9E-3B4D-4E5F-8A7B-1C2D3E4F5A6B"
            compare(authoring.activeSession, null)
            authoringFixture.startPanelSession()
            authoringFixture.showPanelSessionInColumn(testId)
            tryVerify(function() { return authoring.activeSession !== null })
            compare(authoring.activeTestId.toUpperCase(), testId)
            var overlay = createTemporaryObject(activeOverlayOf, root)
            tryCompare(overlay, "shown", "setupBanner")
            // The column's session follows the preview's connection too.
            authoringFixture.setConnectionPhase("connecting")
            var banner = find(overlay, "authoringSetupBanner")
            compare(find(banner, "bannerConnectionText").text, "Connecting…")
            authoringFixture.showPanelGoal("Sign in")
            tryCompare(overlay, "shown", "hud")
            authoringFixture.setConnectionPhase("disconnected")
        }

        function test_aClearedSessionLeavesNoColumn() {
            authoringFixture.startPanelSession()
            authoringFixture.showPanelSessionInColumn("6F1C2A9E-3B4D-4E5F-8A7B-1C2D3E4F5A6B")
            tryVerify(function() { return authoring.activeSession !== null })
            authoringFixture.showPanelSessionInColumn("")
            tryCompare(authoring, "activeSession", null)
            compare(authoring.activeTestId, "")
        }

        function test_bannerTitleBuildRowAndCancel() {
            var overlay = createTemporaryObject(overlayOf, root)
            authoringFixture.startPanelSession()
            tryCompare(overlay, "shown", "setupBanner")
            var banner = find(overlay, "authoringSetupBanner")
            compare(find(banner, "bannerTitle").text, "Preparing the device…")
            compare(find(banner, "bannerBuildRow").visible, false)
            authoringSession.buildMessage = "Installing the app…"
            verify(find(banner, "bannerBuildRow").visible)
            compare(find(banner, "bannerBuildText").text, "Installing the app…")
            authoringSession.buildMessage = ""
            var calls = authoringFixture.stopCalls()
            mouseClick(find(banner, "bannerCancel"))
            tryCompare(find(banner, "bannerTitle"), "text", "Stopping…")
            tryVerify(function() { return authoringFixture.stopCalls() === calls + 1 })
        }
    }

    TestCase {
        name: "ExplorationReasoningTile"
        when: windowShown

        function test_phaseSwitchesIndicatorInPlace() {
            var tile = createTemporaryObject(tileOf, root, { prompt: "" })
            verify(find(tile, "tileSpinner").active)
            compare(find(tile, "tileObserved").visible, false)
            compare(tile.height, 90)   // an empty prompt still keeps the header in 90
            compare(find(tile, "tileTitle").font.weight, Font.ExtraBold)   // heavy, one step under black
            tile.phase = "observed"
            compare(find(tile, "tileSpinner").active, false)
            verify(find(tile, "tileObserved").visible)
        }

        function test_longPromptWrapsAndGrows() {
            var tile = createTemporaryObject(tileOf, root, { prompt: "short" })
            tile.prompt = "The reasoning wraps onto as many lines as it needs. ".repeat(12)
            var body = find(tile, "tileBody")
            tryVerify(function() { return body.lineCount > 4 })
            verify(tile.height > 90)
            compare(tile.width, 400)
            compare(body.truncated, false)
        }
    }
}

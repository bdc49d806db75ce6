import QtQuick
import QtTest
import Quarnel

// The device preview pane over the stand-in Android device: the quick-connect panel with a
// device another window holds, the status panel, connecting through the panel's button, and
// the tester's clicks, drags and keys arriving at the device as its input.
Item {
    id: root
    width: 700; height: 720

    Rectangle { anchors.fill: parent; color: "#101114" }
    // The AVD picker's height with the stand-in's three AVDs.
    property real pickerHeightWithThree: 0
    // At its own width, as the window's row gives it.
    DevicePreviewPane { id: pane; anchors.left: parent.left; anchors.top: parent.top; anchors.bottom: parent.bottom
                        width: implicitWidth; model: WindowModels.devicePreview; touchIndicators: null }
    // The window's overlay host, where the app identifier prompt shows.
    Component { id: hostOf; OverlayHost { models: WindowModels } }
    Component { id: paneOf; DevicePreviewPane { width: 400; height: 720 } }
    TextMetrics { id: subtitleMetrics }
    // The pane's button at the regular control size, as the quick-connect panel's main buttons are.
    Component { id: regularButtonOf; PreviewButton { looks: pane.looks; text: "Retry" } }
    Component { id: statusRowOf; QuickConnectStatusRow { looks: pane.looks } }
    // The veil alone over a flat frame that is not drawn itself, on black: where it shows, the
    // frame's colour at the veil's own opacity.
    Component {
        id: veilOf
        Rectangle {
            width: 300; height: 600
            color: "black"
            property alias veil: veil
            Rectangle { id: flatFrame; anchors.fill: parent; color: "#3080f0"; visible: false }
            FocusVeil {
                id: veil
                anchors.fill: parent
                looks: pane.looks
                source: flatFrame
                cornerRadius: 38
                geometry: ({ active: true, shows: true, x: 60, y: 200, width: 180, height: 120, radius: 18 })
            }
        }
    }

    // A finger dot with its glow on black.
    Component {
        id: fingerDotOf
        Rectangle {
            width: 120; height: 120
            color: "black"
            property alias dot: dot
            FingerDot { id: dot; anchors.centerIn: parent; glowRadius: 12 }
        }
    }

    // Every value `read` gives each time `item` changes `property`, until `stop`.
    function record(item, property, read) {
        var seen = []
        var handler = function() { seen.push(read()) }
        item[property + "Changed"].connect(handler)
        return { seen: seen, stop: function() { item[property + "Changed"].disconnect(handler) } }
    }
    function find(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    // The pane as drawn, saved where the run asks for pictures.
    function snap(name) {
        var folder = previewFixture.snapshotFolder()
        if (folder !== "") testCase.grabImage(pane).save(folder + "/" + name + ".png")
    }
    // Whether the model lists the AVD (the picker draws its rows only while open).
    function listsAVD(name) {
        return pane.model.quickConnect.rows.some(function(row) { return row.name === name })
    }
    function isTapNear(line, x, y) {
        var words = line.split(" ")
        return words.length === 4 && words[1] === "tap" && Math.abs(words[2] - x) <= 2 && Math.abs(words[3] - y) <= 2
    }
    function lastInput() {
        var lines = previewFixture.deviceInput()
        return lines.length ? lines[lines.length - 1] : ""
    }

    TestCase {
        id: testCase
        name: "DevicePreviewPane"
        when: windowShown

        // Opens the picker, clicks its row and waits for the rows to close. The open rows are
        // laid out at the first frame after they show (a list that changed while the picker was
        // closed is still stacked at its origin until then), and a person clicks only what was
        // drawn: the click waits for that frame and lands on the row where the open picker shows it.
        function openPicker(pickerName) {
            var picker = find(pane, pickerName)
            verify(picker !== null, pickerName)
            mouseClick(picker)
            tryCompare(picker.popup, "opened", true)
            waitForRendering(picker.popup.contentItem)
            return picker
        }
        function choose(pickerName, rowName) {
            var picker = openPicker(pickerName)
            var row = find(picker.popup.contentItem, rowName)
            verify(row !== null, rowName)
            var popupTop = picker.popup.contentItem.mapToItem(null, 0, 0).y
            var rowTop = row.mapToItem(null, 0, 0).y
            verify(rowTop >= popupTop && rowTop + row.height <= popupTop + picker.popup.contentItem.height,
                   rowName + " shows in the open picker")
            mouseClick(row)
            tryCompare(picker.popup, "visible", false)
        }

        // The device goes, and with it the frame the pane drew.
        function cleanupTestCase() {
            pane.model.disconnect()
            tryCompare(pane.model, "content", "quickConnect", 10000)
            wait(100)
        }

        function test_a_quickConnectNamesTheHolderOfEachAVD() {
            // The picker opened on the window's platform, not on its first segment.
            compare(pane.model.platform, "android")
            verify(find(pane, "platformSegment_android").isSelected)
            // Each segment is a label: its symbol at the size of its text.
            for (const key of ["iOS", "android"])
                compare(find(find(pane, "platformSegment_" + key), "platformSegmentSymbol").size, Theme.bodySize, key)
            compare(pane.model.content, "quickConnect")
            tryVerify(function() { return pane.model.quickConnect.rows.length === 3 }, 10000)
            compare(find(pane, "quickConnectTitle").text, "Android Emulator Not Connected")
            compare(find(pane, "emulatorSectionTitle").text, "Android Emulator")
            // The phone symbol at the face's lightest weight, the refresh arrow medium.
            compare(find(pane, "quickConnectSymbol").font.weight, Font.Thin)
            compare(find(find(pane, "emulatorRefresh"), "refreshSymbol").font.weight, Font.Medium)
            root.pickerHeightWithThree = find(pane, "avdPicker").height
            // The picker's first row is the placeholder, which chooses no AVD.
            var avds = openPicker("avdPicker")
            compare(find(avds.popup.contentItem, "avdPlaceholderRow").children[0].text, "Select AVD\u2026")
            keyClick(Qt.Key_Escape)
            tryCompare(avds.popup, "visible", false)
            var rows = pane.model.quickConnect.rows
            for (var i = 0; i < rows.length; ++i)
                compare(rows[i].inUse, rows[i].name === previewFixture.heldAVD ? "In use by Window B" : "")
            var cases = [
                { avd: previewFixture.heldAVD, status: "In use by Window B", circle: "orange", label: "In use", enabled: false },
                { avd: previewFixture.stoppedAVD, status: "Stopped", circle: "gray", label: "Start & Connect", enabled: true },
                { avd: previewFixture.phoneAVD, status: "Stopped", circle: "gray", label: "Start & Connect", enabled: true },
            ]
            for (var c = 0; c < cases.length; ++c) {
                choose("avdPicker", "avdRow_" + cases[c].avd)
                var qc = pane.model.quickConnect
                compare(find(pane, "avdPickerText").text, cases[c].avd)
                compare(qc.selected, cases[c].avd)
                compare(find(pane, "emulatorStatusText").text, cases[c].status)
                compare(qc.circle, cases[c].circle)
                compare(find(pane, "emulatorConnect").text, cases[c].label)
                compare(find(pane, "emulatorConnect").enabled, cases[c].enabled)
                if (c === 0) snap("preview-quick-connect-held")
            }
            snap("preview-quick-connect")
        }

        // With a dozen AVDs the picker stays one line in the card: the status row and the
        // Connect button stay inside the phone's outline, and the open rows stay in the window.
        // Its first row, "Select AVD…", chooses no AVD again.
        function test_ab_aDozenAVDsKeepTheButtonInThePhoneAndTheFirstRowChoosesNone() {
            var added = previewFixture.defineMoreAVDs(9)
            // Over there and back: the panel is made again and, on showing, lists the AVDs
            // afresh and chooses one when none is chosen; the picker is used once that is done.
            mouseClick(find(pane, "platformSegment_iOS"))
            tryCompare(find(pane, "quickConnectTitle"), "text", "iOS Simulator Not Connected")
            mouseClick(find(pane, "platformSegment_android"))
            tryCompare(pane.model, "platform", "android")
            tryCompare(find(pane, "quickConnectTitle"), "text", "Android Emulator Not Connected")
            tryVerify(function() { var qc = pane.model.quickConnect; return qc.rows.length === 12 && qc.selected !== "" }, 10000)
            var picker = find(pane, "avdPicker")
            var closedHeight = picker.height
            compare(closedHeight, root.pickerHeightWithThree)
            var last = added[added.length - 1]
            choose("avdPicker", "avdRow_" + last)
            compare(pane.model.quickConnect.selected, last)
            compare(find(pane, "avdPickerText").text, last)
            compare(picker.height, closedHeight)
            var outline = find(pane, "quickConnectPanel")
            var button = find(pane, "emulatorConnect")
            verify(button.visible)
            compare(button.text, "Start & Connect")
            var top = button.mapToItem(outline, 0, 0).y
            verify(top > 0 && top + button.height <= outline.height, "the button at " + top + " in " + outline.height)
            snap("preview-quick-connect-dozen")

            // Open: the placeholder and the twelve rows, every one inside the window.
            openPicker("avdPicker")
            var rows = [find(picker.popup.contentItem, "avdPlaceholderRow")]
            var names = pane.model.quickConnect.rows.map(function(row) { return row.name })
            for (var i = 0; i < names.length; ++i) rows.push(find(picker.popup.contentItem, "avdRow_" + names[i]))
            compare(rows.length, 13)
            for (var r = 0; r < rows.length; ++r) {
                verify(rows[r] !== null, "row " + r)
                var at = rows[r].mapToItem(root, 0, 0)
                verify(at.y >= 0 && at.y + rows[r].height <= root.height, "row " + r + " at " + at.y)
            }
            snap("preview-quick-connect-dozen-open")
            mouseClick(rows[0])
            tryCompare(picker.popup, "visible", false)
            compare(pane.model.quickConnect.selected, "")
            compare(find(pane, "avdPickerText").text, "Select AVD\u2026")
            verify(!find(pane, "emulatorStatus").visible)
            verify(!find(pane, "emulatorConnect").visible)
        }

        // A candidate's status has no line limit: a long holder's label wraps within the card,
        // beside its circle, instead of being cut.
        function test_ac_aLongStatusWrapsWithinTheCard() {
            var card = pane.looks.cardMaxWidth - 32
            var row = createTemporaryObject(statusRowOf, root, { objectName: "longStatus", width: card,
                info: { circle: "orange", statusInUse: true,
                        statusText: "In use by Quarnel \u2014 Checkout flows (second window on this desktop)" } })
            var text = find(row, "longStatusText")
            tryVerify(function() { return text.lineCount > 1 }, 2000, "wraps: " + text.lineCount)
            verify(text.mapToItem(row, text.width, 0).x <= card, "within the card")
            verify(text.contentWidth <= text.width + 0.5, "no line wider than the card: " + text.contentWidth)
        }

        function test_b_theStatusPanelFollowsTheAgent_data() {
            return [
                { tag: "stopped", status: "Stopped", unlock: false, title: "Connection Interrupted", retry: true, cancel: false },
                { tag: "failed", status: "Failed: agent crashed", unlock: false, title: "Connection Interrupted", retry: true, cancel: false },
                { tag: "markup", status: "Failed: <b>502</b> answer", unlock: false, title: "Connection Interrupted", retry: true, cancel: false },
                { tag: "locked", status: "Waiting for the device", unlock: true, title: "Unlock Your iPhone", retry: false, cancel: true },
                // The failure decides the icon and the buttons, the unlock wait the title.
                { tag: "failed-locked", status: "Failed: agent crashed", unlock: true, title: "Unlock Your iPhone", retry: true, cancel: false },
                { tag: "installing", status: "Installing agent\u2026", unlock: false, title: "Establishing Connection", retry: false, cancel: false },
            ]
        }
        function test_b_theStatusPanelFollowsTheAgent(data) {
            previewFixture.showAgentStatus(data.status, data.unlock, true)
            compare(pane.model.content, "status")
            var panel = find(pane, "connectionStatusPanel")
            verify(panel)
            compare(find(panel, "statusTitle").text, data.title)
            // "Unlock Your iPhone" in the accent at 0.9, any other title white at 0.7.
            const titleColour = find(panel, "statusTitle").color
            const expected = data.unlock ? Qt.rgba(0.133, 0.827, 0.933, 0.9) : Qt.rgba(1, 1, 1, 0.7)
            verify(Math.abs(titleColour.r - expected.r) < 0.01 && Math.abs(titleColour.g - expected.g) < 0.01
                   && Math.abs(titleColour.b - expected.b) < 0.01 && Math.abs(titleColour.a - expected.a) < 0.01,
                   "title colour " + titleColour)
            compare(find(panel, "statusSubtitle").text, data.status)
            // Drawn as written, markup and all, not read as rich text.
            var subtitle = find(panel, "statusSubtitle")
            subtitleMetrics.font = subtitle.font
            subtitleMetrics.text = data.status
            fuzzyCompare(subtitle.contentWidth, subtitleMetrics.advanceWidth, 1)
            compare(find(panel, "statusRetry").visible, data.retry)
            compare(find(panel, "statusDisconnect").visible, data.retry || data.cancel)
            compare(find(panel, "statusSpinner").visible, !data.retry && !data.unlock)
            // The texts sit 20 points below the indicator itself: no slot taller than the
            // 18-point spinner or the icon's own line.
            var indicator = find(panel, "statusIndicator")
            var shown = find(panel, data.retry || data.unlock ? "statusIcon" : "statusSpinner")
            compare(indicator.height, shown.height)
            if (!data.retry && !data.unlock) compare(indicator.height, 18)
            var title = find(panel, "statusTitle")
            function gap() { return title.mapToItem(panel, 0, 0).y - indicator.mapToItem(panel, 0, indicator.height).y }
            tryVerify(function() { return Math.abs(gap() - 20) < 0.01 }, 2000, "the texts 20 below the indicator: " + gap())
            // Retry, Disconnect and Cancel are the small control size, below the regular size
            // of the quick-connect panel's main buttons.
            if (data.retry || data.cancel) {
                var regular = createTemporaryObject(regularButtonOf, root)
                var disconnect = find(panel, "statusDisconnect")
                verify(disconnect.height < regular.height, "a small button: " + disconnect.height + " against " + regular.height)
                if (data.retry) compare(find(panel, "statusRetry").height, disconnect.height)
            }
            // The lock is drawn light, the warning sign at the regular weight.
            if (data.retry || data.unlock)
                compare(find(panel, "statusIcon").font.weight, data.retry ? Font.Normal : Font.Light)
            snap("preview-status-" + data.tag)
            previewFixture.showAgentStatus("Connecting\u2026", false, false)
            compare(pane.model.content, "quickConnect")
        }

        // The interrupted agent's panel: its Disconnect ends the connection and stops the device
        // agent (on the device queue, so a moment later).
        function test_bb_theStatusPanelsDisconnectStopsTheDeviceAgent() {
            verify(!previewFixture.deviceAgentStopped(), "nothing stopped the agent before")
            previewFixture.showAgentStatus("Stopped", false, true)
            var panel = find(pane, "connectionStatusPanel")
            var disconnect = find(panel, "statusDisconnect")
            verify(disconnect.visible)
            compare(disconnect.text, "Disconnect")
            mouseClick(disconnect)
            previewFixture.showAgentStatus("Connecting\u2026", false, false)
            tryCompare(pane.model, "content", "quickConnect")
            tryVerify(function() { return previewFixture.deviceAgentStopped() }, 5000, "the agent stopped")
        }

        // The panel's button boots the phone and binds it; its screen then shows, live.
        function test_c_connectingShowsTheDeviceScreen() {
            tryVerify(function() { return listsAVD(previewFixture.phoneAVD) }, 10000)
            choose("avdPicker", "avdRow_" + previewFixture.phoneAVD)
            mouseClick(find(pane, "emulatorConnect"))
            tryVerify(function() { return pane.model.content === "live" || pane.model.quickConnect.failure !== "" }, 20000)
            compare(pane.model.quickConnect.failure, "")
            compare(pane.model.content, "live")
            var frame = find(pane, "deviceFrame")
            tryCompare(frame, "status", Image.Ready, 10000)
            // Drawn at twice the shown size: 1080 × 2400 fits 620 points high.
            compare(frame.implicitHeight, 1240)
            compare(frame.implicitWidth, 558)
            compare(pane.model.displayHeight, 620)
            fuzzyCompare(pane.model.displayWidth, 279, 0.1)
            verify(pane.model.inputEnabled)
            // The pane's ideal width: the phone's (the picker's, wider than this screen) and the
            // default padding on either side, nothing more.
            fuzzyCompare(pane.implicitWidth, pane.looks.phoneWidth + 2 * pane.looks.paneMargin, 0.01)
            fuzzyCompare(find(pane, "deviceArea").width, 279, 0.1)
            snap("preview-live-sign-in")
        }

        // A pane off screen keeps no frame; shown again, it draws the device's screen as before.
        function test_cb_aHiddenPaneKeepsNoFrame() {
            compare(pane.model.content, "live")
            pane.visible = false
            compare(pane.model.frameSource, "")
            pane.visible = true
            var frame = find(pane, "deviceFrame")
            tryVerify(function() { return pane.model.frameSource !== "" }, 10000)
            tryCompare(frame, "status", Image.Ready, 10000)
            compare(frame.implicitHeight, 1240)
            compare(pane.model.displayHeight, 620)
            // A second pane shown and gone leaves the first one's frame in place.
            var second = paneOf.createObject(root, { model: pane.model, touchIndicators: null, visible: false })
            second.visible = true
            var gone = false
            second.Component.destruction.connect(function() { gone = true })
            second.destroy()
            tryVerify(function() { return gone }, 5000)
            verify(pane.model.frameSource !== "")
        }

        // The centre of the shown screen is the device's centre; the "Continue" button's place
        // taps the button, and the device's next screen reaches the preview.
        function test_d_aClickTapsTheDeviceWhereItWas() {
            // The run the earlier cases started is over: the pane takes input again.
            pane.model.isTestRunning = false
            tryCompare(pane.model, "inputEnabled", true)
            var input = find(pane, "previewInput")
            previewFixture.clearDeviceInput()
            // Mouse events land on whole points, so the device's point is within 2 pixels.
            mouseClick(input, input.width / 2, input.height / 2)
            tryVerify(function() { return isTapNear(lastInput(), 540, 1200) }, 5000)
            var scale = input.height / 2400
            mouseClick(input, 540 * scale, 1880 * scale)
            tryVerify(function() { return previewFixture.deviceScreen() === "welcome" }, 5000)
            // The welcome screen's dark background where the sign-in header was blue.
            var screen = find(pane, "deviceScreen")
            tryVerify(function() {
                var pixel = grabImage(screen).pixel(input.width / 2, 40)
                return pixel.r < 0.2 && pixel.b < 0.3
            }, 5000)
            snap("preview-live-after-tap")
        }

        function test_e_aDragSwipesAndKeysType() {
            var input = find(pane, "previewInput")
            previewFixture.clearDeviceInput()
            var x = input.width / 2
            mousePress(input, x, input.height * 0.8)
            for (var i = 1; i <= 6; ++i) mouseMove(input, x, input.height * (0.8 - 0.1 * i), 30, Qt.LeftButton)
            mouseRelease(input, x, input.height * 0.2)
            tryVerify(function() { return lastInput().indexOf("input swipe ") === 0 }, 5000)
            var swipe = lastInput().split(" ")
            verify(Math.abs(swipe[2] - 540) <= 2 && Math.abs(swipe[3] - 1920) <= 2, lastInput())
            verify(Math.abs(swipe[4] - 540) <= 2 && Math.abs(swipe[5] - 480) <= 2, lastInput())
            // The welcome screen's search field takes the focus, then the keys.
            var scale = input.height / 2400
            mouseClick(input, 540 * scale, 1370 * scale)
            tryVerify(function() { return isTapNear(lastInput(), 540, 1370) }, 5000)
            keyClick("h")
            keyClick("i")
            var typed = function() { return previewFixture.deviceInput().join("|") }
            tryVerify(function() { return typed().indexOf("input text i") >= 0 }, 8000)
            verify(typed().indexOf("input text h") >= 0, typed())
            keyClick(Qt.Key_Return)
            tryVerify(function() { return lastInput() === "input keyevent 66" }, 5000)
            // Backspace held down: the window system repeats it, the device deletes once.
            previewFixture.clearDeviceInput()
            previewFixture.holdKey(input, Qt.Key_Backspace, "\b", 5)
            keyClick("z")
            tryVerify(function() { return typed().indexOf("input text z") >= 0 }, 8000)
            var deletes = previewFixture.deviceInput().filter(function(line) { return line === "input keyevent 67" })
            compare(deletes.length, 1, typed())
        }

        // An authoring session drives the device: the tester's clicks and keys do not reach it,
        // and the pane takes them again once the session ends.
        function test_ea_anAuthoringSessionLocksTheInput() {
            tryCompare(pane.model, "inputEnabled", true)
            previewFixture.startAuthoringSession()
            tryCompare(pane.model, "inputEnabled", false)
            verify(pane.model.isTestRunning)
            var input = find(pane, "previewInput")
            verify(!input.enabled)
            previewFixture.clearDeviceInput()
            mouseClick(input, input.width / 2, input.height / 2)
            keyClick("q")
            wait(400)
            compare(previewFixture.deviceInput().length, 0, previewFixture.deviceInput().join("|"))
            snap("preview-authoring-locked")
            previewFixture.endAuthoringSession()
            tryCompare(pane.model, "inputEnabled", true)
            mouseClick(input, input.width / 2, input.height / 2)
            tryVerify(function() { return lastInput().indexOf("input tap ") === 0 }, 5000)
        }

        // While a step runs the veil frames its region and the preview takes no input.
        function test_f_aRunningStepVeilsTheScreenAndTakesNoInput() {
            previewFixture.runStep(0.1, 0.4, 0.8, 0.2)
            compare(pane.model.inputEnabled, false)
            verify(pane.model.veil.shows)
            var outline = find(pane, "veilOutline")
            tryVerify(function() { return outline.width > 0 })
            // The veil and the targeting frame fade in, the cutout springs to the region.
            tryCompare(find(pane, "veilLayer"), "opacity", 1)
            tryCompare(find(pane, "veilTargeting"), "opacity", 1)
            var shown = pane.model.veil
            tryVerify(function() { return Math.abs(outline.x + 4 - shown.x) < 0.5 && Math.abs(outline.width - 8 - shown.width) < 0.5 })
            snap("preview-running-veil")
            // The frame in the light accent (0.75 outline, 0.95 arcs) over a black 60 % halo of
            // radius 1.5, glowing in the accent; each line is stroked once.
            var looks = pane.looks
            verify(Qt.colorEqual(looks.focusAccent, Qt.rgba(0.404, 0.910, 0.976, 1)))
            verify(Qt.colorEqual(looks.focusGlow, Qt.rgba(0.133, 0.827, 0.933, 1)))
            verify(Qt.colorEqual(looks.focusHalo, Qt.rgba(0, 0, 0, 0.6)))
            compare([looks.focusHaloRadius, looks.outlineOpacity, looks.outlineGlowOpacity, looks.outlineGlowRadius,
                     looks.cornerOpacity, looks.cornerGlowOpacity, looks.cornerGlowRadius, looks.cornerWidth],
                    [1.5, 0.75, 0.5, 3, 0.95, 0.6, 4, 2])
            var corners = find(pane, "veilCorners")
            var pixels = corners.getContext("2d").getImageData(0, 0, corners.width, corners.height).data
            // The arcs' most opaque pixel: the light accent's hue (red about 0.44 of green),
            // not the deeper accent's (0.16).
            var best = 0, at = 0
            for (var i = 0; i < pixels.length; i += 4) if (pixels[i + 3] > best) { best = pixels[i + 3]; at = i }
            verify(pixels[at + 1] > 0 && pixels[at] / pixels[at + 1] > 0.3, "red " + pixels[at] + " green " + pixels[at + 1])
            previewFixture.clearDeviceInput()
            var input = find(pane, "previewInput")
            mouseClick(input, input.width / 2, input.height / 2)
            wait(300)
            compare(previewFixture.deviceInput().length, 0)
        }

        // The veil's edge: the frame's own rounded corners stay sharp (the veil is whole just
        // inside them and absent just outside), and only the hole's edge is feathered, by a
        // blur of 1.
        // A new region: the cutout springs to its place and size, its corner radius takes the new
        // value at once.
        function test_f_theCutoutGlidesButItsCornerRadiusDoesNotAnimate() {
            var scene = createTemporaryObject(veilOf, root)
            var veil = scene.veil
            tryCompare(veil, "cutX", 60)
            veil.geometry = ({ active: true, shows: true, x: 20, y: 100, width: 240, height: 160, radius: 8 })
            compare(veil.cutRadius, 8)
            verify(veil.cutX > 20, "the cutout glides: " + veil.cutX)
            tryCompare(veil, "cutX", 20)
        }

        // The finger dot's glow is no opaque blur: it fades out past the square of its circle
        // instead of being cut at that square's edge.
        function test_f_theFingerGlowSpreadsPastItsCirclesSquare() {
            if (!ShellConstants.shaderEffectsDrawn) skip("the glow is drawn by shader effects")
            var scene = createTemporaryObject(fingerDotOf, root)
            waitForRendering(scene)
            var image = grabImage(scene)
            var half = (scene.dot.dotSize + 12) / 2
            var beyond = image.pixel(60, Math.floor(60 - half - 3))
            verify(beyond.g > 0.02 || beyond.b > 0.02, "the glow past the square: " + beyond)
        }

        function test_fa_onlyTheHoleIsFeathered() {
            if (!ShellConstants.shaderEffectsDrawn) skip("the veil is drawn by shader effects")
            var scene = createTemporaryObject(veilOf, root)
            tryVerify(function() { return find(scene, "veilImage") !== null })
            waitForRendering(scene)
            var image = grabImage(scene)
            // The veil's colour where it is whole: the middle of the top edge, well inside.
            var whole = image.pixel(150, 30)
            verify(whole.b > 0.4, "veil " + whole)
            function strength(x, y) { return image.pixel(x, y).b / whole.b }
            // Along the top-left corner's diagonal, the arc of radius 38 crosses at 11.1 from the
            // corner: a point past it is whole, one short of it is clear.
            verify(strength(13, 13) > 0.97, "inside the corner " + strength(13, 13))
            verify(strength(9, 9) < 0.03, "outside the corner " + strength(9, 9))
            // The straight edges are whole to the last pixel.
            verify(strength(0, 300) > 0.97 && strength(299, 300) > 0.97)
            // The hole (60, 200, 180 × 120): clear two pixels in, whole two out, partway on its edge.
            verify(strength(150, 202) < 0.05, "inside the hole " + strength(150, 202))
            verify(strength(150, 197) > 0.95, "outside the hole " + strength(150, 197))
            var edge = strength(150, 200)
            verify(edge > 0.1 && edge < 0.9, "the hole's edge " + edge)
        }

        // The dashes march by the clock (14 points a second since the reference date) and the
        // outline redraws at most 30 times a second.
        function test_fb_theOutlineMarchesByTheClockAtMostThirtyTimesASecond() {
            tryCompare(find(pane, "veilTargeting"), "opacity", 1)
            var outline = find(pane, "veilOutline")
            var marching = record(outline, "phase", function() {
                var now = Date.now()
                var expected = -(((now / 1000 - 978307200) * 14) % 8)
                var apart = Math.abs(outline.phase - expected)
                return { t: now, off: Math.min(apart, 8 - apart) }
            })
            var began = Date.now()
            wait(1500)
            marching.stop()
            var elapsed = (Date.now() - began) / 1000
            verify(marching.seen.length >= 3, marching.seen.length + " redraws")
            verify(marching.seen.length <= 30 * elapsed + 1, marching.seen.length + " redraws in " + elapsed + " s")
            // Each phase is the clock's of its redraw, read here a few milliseconds later at most
            // (0.2 points is about 15 ms of march).
            verify(marching.seen.every(function(s) { return s.off < 0.2 }), JSON.stringify(marching.seen))
        }

        // The blur works on the frame at 0.7 of its 1080 × 2400 pixels, a Gaussian whose spread
        // (deviation) is 6 of them, reaching three deviations out, and is stretched back over
        // the shown 279 points: about 2.2 points of deviation on screen. The feather's deviation
        // is its radius of 1.
        function test_fc_theBlurWorksOnTheFramesPixels() {
            if (!ShellConstants.shaderEffectsDrawn) skip("the veil is drawn by shader effects")
            tryCompare(find(pane, "veilLayer"), "opacity", 1)
            var blur = find(pane, "veilBlur")
            verify(blur !== null, "the veil's blur")
            compare([blur.width, blur.height, blur.deviation, blur.radius, blur.samples], [756, 1680, 6, 18, 37])
            compare(find(pane, "veilFeather").deviation, 1)
            var screen = find(pane, "deviceScreen")
            fuzzyCompare(blur.deviation * screen.width / blur.width, 6 * (1080 * 620 / 2400) / 756, 0.01)
            // The hole follows the region the cutout sprang to: inside it the frame shows sharp,
            // as it shows with the veil hidden ("Password", on the region's row).
            wait(1000)
            var veiled = grabImage(screen)
            var layer = find(pane, "veilLayer")
            layer.visible = false
            waitForRendering(screen)
            var bare = grabImage(screen)
            layer.visible = Qt.binding(function() { return layer.opacity > 0 })
            var inHole = veiled.pixel(140, 310), sharp = bare.pixel(140, 310)
            verify(Math.abs(inHole.r - sharp.r) < 0.02 && Math.abs(inHole.g - sharp.g) < 0.02, inHole + " " + sharp)
            verify(sharp.r < 0.6, "the text under the hole " + sharp)
        }

        // The run's status line sits under the device while the engine has one. It comes with
        // the run and goes with it on the window's spring: caught partway, it is still fading
        // after the run's own 0.3 s ease would have ended.
        function test_f_theRunsStatusLineShowsUnderTheDevice() {
            var line = find(pane, "runActionLine")
            verify(!line.visible)
            var started = Date.now()
            var coming = record(line, "opacity", function() { return { t: Date.now() - started, o: line.opacity } })
            previewFixture.showRunAction("Establishing connection\u2026 (3s)")
            verify(line.visible)
            compare(line.text, "Establishing connection\u2026 (3s)")
            var area = find(pane, "deviceArea")
            tryVerify(function() { return line.y >= area.y + area.height })
            tryVerify(function() { return line.opacity > 0.999 })
            coming.stop()
            verify(coming.seen.some(function(s) { return s.o > 0.1 && s.o < 0.9 }), JSON.stringify(coming.seen))
            verify(coming.seen.some(function(s) { return s.t > Theme.layoutMs && s.o < 0.99 }), JSON.stringify(coming.seen))

            started = Date.now()
            var going = record(line, "opacity", function() { return { t: Date.now() - started, o: line.opacity, text: line.text } })
            previewFixture.showRunAction("")
            // Still there, with its last line, while it fades out.
            verify(line.visible)
            tryVerify(function() { return !line.visible })
            going.stop()
            verify(going.seen.some(function(s) { return s.o > 0.1 && s.o < 0.9 && s.text === "Establishing connection\u2026 (3s)" }),
                   JSON.stringify(going.seen))
            verify(going.seen.some(function(s) { return s.t > Theme.layoutMs && s.o > 0.01 }), JSON.stringify(going.seen))
        }

        // Choosing iOS tears the emulator's connection down and offers a simulator instead;
        // the phone shape gets its rounded corners.
        function test_g_thePickerSwitchesThePlatform() {
            mouseClick(find(pane, "platformSegment_iOS"))
            compare(pane.model.platform, "iOS")
            tryCompare(pane.model, "content", "quickConnect", 10000)
            compare(find(pane, "quickConnectTitle").text, "iOS Simulator Not Connected")
            compare(pane.model.cornerRadius, 38)
            // The requirements' check lands a moment after the switch: the scene waits for its banner.
            tryVerify(function() { return find(pane, "xcodeBanner").visible }, 10000)
            snap("preview-quick-connect-ios")
            mouseClick(find(pane, "platformSegment_android"))
            tryCompare(find(pane, "quickConnectTitle"), "text", "Android Emulator Not Connected")
            compare(pane.model.cornerRadius, 0)
        }

        // A project opened on the other platform brings the picker to it once its platform has
        // been read, and its panel with it.
        function test_h_thePickerFollowsTheOpenProjectsPlatform() {
            previewFixture.openProject("iOS")
            tryCompare(pane.model, "platform", "iOS")
            verify(find(pane, "platformSegment_iOS").isSelected)
            tryCompare(find(pane, "quickConnectTitle"), "text", "iOS Simulator Not Connected")
            previewFixture.openProject("android")
            tryCompare(pane.model, "platform", "android")
            tryCompare(find(pane, "quickConnectTitle"), "text", "Android Emulator Not Connected")
        }

        // The tablet's 2400 × 1080 screen is shown up to the preview's 620-point square, its aspect
        // kept: the pane grows to hold it with the default padding on either side, and a click
        // still lands on the device's point under it.
        function test_i_aLandscapeScreenShowsAtItsFullSizeAndTapsWhereItWas() {
            pane.model.disconnect()
            tryCompare(pane.model, "content", "quickConnect", 10000)
            tryVerify(function() { return listsAVD(previewFixture.stoppedAVD) }, 10000)
            choose("avdPicker", "avdRow_" + previewFixture.stoppedAVD)
            mouseClick(find(pane, "emulatorConnect"))
            tryVerify(function() { return pane.model.content === "live" || pane.model.quickConnect.failure !== "" }, 20000)
            compare(pane.model.quickConnect.failure, "")
            tryCompare(find(pane, "deviceFrame"), "status", Image.Ready, 10000)
            fuzzyCompare(pane.model.displayWidth, 620, 0.01)
            fuzzyCompare(pane.model.displayHeight, 620 * 1080 / 2400, 0.01)
            var margin = pane.model.looks.paneMargin
            tryVerify(function() { return Math.abs(pane.width - (620 + 2 * margin)) < 0.01 }, 5000, "width " + pane.width)
            var screen = find(pane, "deviceScreen")
            var corner = screen.mapToItem(pane, 0, 0)
            fuzzyCompare(corner.x, margin, 0.01)
            fuzzyCompare(screen.width, 620, 0.01)
            verify(screen.clip)
            // The device area is the screen's own height: the screen sits the column's spacing
            // under the picker, which sits the pane's margin under the top, with no gap between.
            var picker = find(pane, "platformPicker")
            compare(picker.mapToItem(pane, 0, 0).y, pane.model.looks.paneMargin)
            fuzzyCompare(find(pane, "deviceArea").height, screen.height, 0.01)
            fuzzyCompare(corner.y, picker.mapToItem(pane, 0, 0).y + picker.height + pane.model.looks.columnSpacing, 0.01)
            snap("preview-live-landscape")

            // The run the earlier cases started is over: the pane takes input again.
            pane.model.isTestRunning = false
            tryCompare(pane.model, "inputEnabled", true)
            var input = find(pane, "previewInput")
            previewFixture.clearDeviceInput()
            // Mouse events land on whole points: one point is about 3.9 device pixels here.
            var perPoint = 2400 / input.width
            mouseClick(input, 1800 / perPoint, 450 / perPoint)
            tryVerify(function() { return lastInput().indexOf("input tap ") === 0 }, 5000)
            var tap = lastInput().split(" ")
            verify(Math.abs(tap[2] - 1800) <= perPoint + 1 && Math.abs(tap[3] - 450) <= perPoint + 1, lastInput())
        }

        // On iOS the panel lists the stand-in's simulators, booted ones under "Running", tells
        // which one another window holds, boots and binds a stopped one from its button, and
        // its switch brings the physical-device section (no phone on this machine).
        function test_j_iOSOffersTheSimulatorsAndThePhysicalDeviceSwitch() {
            mouseClick(find(pane, "platformSegment_iOS"))
            tryCompare(pane.model, "content", "quickConnect", 10000)
            tryCompare(find(pane, "quickConnectTitle"), "text", "iOS Simulator Not Connected")
            var sim = function() { return pane.model.quickConnect.ios.simulator }
            tryVerify(function() { return sim().available.some(function(row) { return row.tag === previewFixture.stoppedSimulator }) }, 10000)
            compare(sim().running.length, 1)
            compare(sim().running[0].tag, previewFixture.bootedSimulator)
            compare(sim().running[0].text, "iPhone 16 (iOS 18.2)")
            compare(sim().available.length, 2)
            // Open, the picker lists the placeholder, then the booted one under "Running" and the
            // others under "Available".
            var simulators = openPicker("simulatorPicker")
            var names = []
            var lines = find(simulators.popup.contentItem, "simulatorPlaceholderRow").parent.children
            for (var l = 0; l < lines.length; ++l) if (lines[l].objectName !== "") names.push(lines[l].objectName)
            compare(names, ["simulatorPlaceholderRow", "simulatorHeading_Running", "simulatorRow_" + previewFixture.bootedSimulator,
                            "simulatorHeading_Available"].concat(sim().available.map(function(row) { return "simulatorRow_" + row.tag })))
            keyClick(Qt.Key_Escape)
            tryCompare(simulators.popup, "visible", false)
            var held = sim().available.filter(function(row) { return row.tag === previewFixture.heldSimulator })[0]
            compare(held.inUse, "In use by Window B")
            // This machine has no Xcode: the banner says so and offers nothing to press.
            var banner = find(pane, "xcodeBanner")
            tryVerify(function() { return banner.visible }, 10000)
            compare(find(banner, "xcodeBannerTitle").text, "Xcode required for iOS")
            // The title in the body face, the explanation in the caption face below it.
            compare(find(banner, "xcodeBannerTitle").font.pixelSize, Theme.bodySize)
            compare(find(banner, "xcodeBannerBody").font.pixelSize, Theme.captionSize)
            verify(!find(banner, "xcodeBannerFix").visible)

            // The booted simulator is chosen by default.
            tryCompare(find(pane, "simulatorStatusText"), "text", "Running", 10000)
            compare(sim().selected, previewFixture.bootedSimulator)
            compare(sim().circle, "green")
            compare(find(pane, "simulatorConnect").text, "Connect")
            snap("preview-quick-connect-ios-simulators")

            choose("simulatorPicker", "simulatorRow_" + previewFixture.heldSimulator)
            compare(find(pane, "simulatorStatusText").text, "In use by Window B")
            compare(sim().circle, "orange")
            compare(find(pane, "simulatorConnect").text, "In use")
            verify(!find(pane, "simulatorConnect").enabled)

            choose("simulatorPicker", "simulatorRow_" + previewFixture.stoppedSimulator)
            compare(find(pane, "simulatorStatusText").text, "Stopped")
            compare(sim().circle, "gray")
            var button = find(pane, "simulatorConnect")
            compare(button.text, "Boot & Connect")
            verify(button.enabled)
            mouseClick(button)
            tryVerify(function() { return previewFixture.simulatorState(previewFixture.stoppedSimulator) === "Booted" }, 10000)
            tryVerify(function() { return pane.model.content === "status" || pane.model.quickConnect.failure !== "" }, 10000)
            compare(pane.model.quickConnect.failure, "")
            pane.model.disconnect()
            tryCompare(pane.model, "content", "quickConnect", 10000)

            // The switch: the device section, its header texts, and the device tool's answer.
            var toggle = find(pane, "mirroringSwitch")
            verify(!toggle.checked)
            mouseClick(toggle)
            tryCompare(find(pane, "quickConnectTitle"), "text", "Physical Device Not Connected")
            verify(toggle.checked)
            verify(find(pane, "deviceSection").visible)
            verify(!find(pane, "simulatorSection").visible)
            compare(pane.model.quickConnect.ios.device.rows.length, 0)
            verify(!find(pane, "deviceStatus").visible)
            tryCompare(find(pane, "deviceError"), "text", "Device discovery failed", 10000)
            snap("preview-quick-connect-ios-device")
            mouseClick(toggle)
            tryCompare(find(pane, "quickConnectTitle"), "text", "iOS Simulator Not Connected")
            verify(find(pane, "simulatorSection").visible)
        }

        // A run whose app nothing tells asks for it first; "Save & Continue" hands the trimmed
        // entry to the engine, "Skip" starts the run without one.
        function test_k_theAppIdentifierPromptAsksBeforeARun() {
            var host = createTemporaryObject(hostOf, root)
            var runs = previewFixture.runsStarted()
            previewFixture.startRunWithUnknownApp()
            tryVerify(function() { return find(host, "appIdentifierAlert") !== null })
            var alert = find(host, "appIdentifierAlert")
            compare(find(alert, "appIdentifierTitle").text, "App Identifier")
            compare(find(alert, "appIdentifierMessage").text,
                    "Enter the app name (e.g. Settings, Maps) or bundle identifier (e.g. com.company.appname) of the app under test.")
            var field = find(alert, "appIdentifierField")
            compare(field.placeholderText, "App name or bundle ID")
            compare(find(alert, "appIdentifierSave").children[0].text, "Save & Continue")
            compare(find(alert, "appIdentifierSkip").children[0].text, "Skip")
            compare(previewFixture.runsStarted(), runs)   // the run waits for the answer
            tryCompare(field, "activeFocus", true)
            keyClick(Qt.Key_Space)
            keyClick("c"); keyClick("o"); keyClick("m"); keyClick("."); keyClick("x")
            wait(50)
            var folder = previewFixture.snapshotFolder()
            if (folder !== "") grabImage(root).save(folder + "/preview-app-identifier.png")
            mouseClick(find(alert, "appIdentifierSave"))
            tryVerify(function() { return find(host, "appIdentifierAlert") === null })
            tryVerify(function() { return previewFixture.runsStarted() === runs + 1 })
            compare(previewFixture.pushedApps(), ["com.x"])

            previewFixture.startRunWithUnknownApp()
            tryVerify(function() { return find(host, "appIdentifierAlert") !== null })
            mouseClick(find(find(host, "appIdentifierAlert"), "appIdentifierSkip"))
            tryVerify(function() { return find(host, "appIdentifierAlert") === null })
            tryVerify(function() { return previewFixture.runsStarted() === runs + 2 })
            compare(previewFixture.pushedApps(), ["com.x"])
        }

        // The keys in the alert's field: Return or the keypad's Enter answers as "Save &
        // Continue" does, Escape as "Skip"; either way the alert goes and the waiting run starts.
        function test_l_theAppIdentifierAlertTakesReturnAndEscape_data() {
            return [
                { tag: "Return", key: Qt.Key_Return, typed: "com.y", pushed: ["com.y"] },
                { tag: "keypad Enter", key: Qt.Key_Enter, typed: "Maps", pushed: ["Maps"] },
                { tag: "Escape", key: Qt.Key_Escape, typed: "com.z", pushed: [] },
            ]
        }
        function test_l_theAppIdentifierAlertTakesReturnAndEscape(data) {
            var host = createTemporaryObject(hostOf, root)
            var runs = previewFixture.runsStarted()
            var before = previewFixture.pushedApps()
            previewFixture.startRunWithUnknownApp()
            var alert = null
            tryVerify(function() { alert = find(host, "appIdentifierAlert"); return alert !== null })
            tryCompare(find(alert, "appIdentifierField"), "activeFocus", true)
            for (var i = 0; i < data.typed.length; ++i) keyClick(data.typed[i])
            wait(50)
            compare(previewFixture.runsStarted(), runs, "the run waits for the answer")
            keyClick(data.key)
            tryVerify(function() { return find(host, "appIdentifierAlert") === null }, 3000, "the alert goes")
            tryVerify(function() { return previewFixture.runsStarted() === runs + 1 }, 3000, "the run starts")
            compare(previewFixture.pushedApps(), before.concat(data.pushed))
        }

    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Quarnel

// The project "Shop" open with its test "Checkout" and two stored runs: an older one that
// passed on Android and a newer one that failed, with a recording of three frames.
Item {
    id: root
    // The window's model, as the program hands it to the screens.
    readonly property var editorOverlays: WindowModels.editorOverlays
    width: 1400; height: 1000

    ProjectScreen { id: screen; anchors.fill: parent }

    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function findAll(item, name, into) {
        if (item.objectName === name && item.visible) into.push(item)
        for (let i = 0; i < item.children.length; ++i) findAll(item.children[i], name, into)
        return into
    }
    // A column of entries or a grid of swatches is laid out at the first frame after it shows or
    // changes; a click before that lands on delegates still stacked at its origin. A person only
    // ever clicks what was drawn: wait for that frame.
    function laidOut(first, last) {
        return last.mapToItem(null, 0, 0).y > first.mapToItem(null, 0, 0).y
    }
    function textsOf(item, into) {
        if (item.text !== undefined && item.visible && typeof item.text === "string") into.push(item.text)
        for (let i = 0; i < item.children.length; ++i) textsOf(item.children[i], into)
        return into
    }

    Component { id: spyType; SignalSpy {} }
    // A face whose figures have widths of their own, as many desktops' default faces do; the
    // gallery's counts, zoom, time and size must not jitter in it.
    FontLoader { id: proportionalFigures; source: "file:///usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf" }
    Text { id: plainText; visible: false; font.pixelSize: Theme.bodySize }

    TestCase {
        name: "HistoryPanels"
        when: windowShown
        // The window's own help text declared inside `item`.
        function helpTip(item) {
            for (var i = 0; i < item.data.length; ++i) if (item.data[i].objectName === "helpTip") return item.data[i]
            return null
        }

        function cleanup() {
            editorOverlays.suiteSheets.close()
            editorOverlays.closeProjectAnalytics()
            editorOverlays.closeSuiteAnalytics()
            editorOverlays.closePlayback()
            editorOverlays.closeTestAnalytics()
            editorOverlays.closeRunHistory()
            root.width = 1400
        }

        // Waits for the modal that holds `item` to have zoomed in: a pointer put on a control
        // of a modal still growing is left behind as the control moves.
        function settled(item) {
            let modal = item
            while (modal && modal.settled === undefined) modal = modal.parent
            verify(modal, "a modal around " + item)
            tryVerify(() => modal.settled, 3000, "the modal has come in")
            return item
        }

        function openHistory() {
            editorOverlays.openRunHistory(editorOverlays.firstTestId())
            const view = find(screen, "runHistoryView")
            verify(view)
            settled(view)
            tryVerify(() => findAll(view, "runRow", []).length === 2)
            return view
        }

        // Every overlay lies over the editor's panel, centred on it; a view whose ideal size is
        // larger than the panel leaves room for (the playback's 1000 wide) lays itself out at the
        // panel's offer, 36 in from its sides, instead of running past the window's edge.
        function test_0_everyOverlayLiesWithinTheEditorsPanel_data() {
            return [{ tag: "playback", view: "capturePlaybackView", open: () => editorOverlays.openRecording(editorOverlays.firstTestId()) },
                    { tag: "history", view: "runHistoryView", open: () => editorOverlays.openRunHistory(editorOverlays.firstTestId()) },
                    { tag: "test analytics", view: "testAnalyticsView", open: () => editorOverlays.openTestAnalytics(editorOverlays.firstTestId()) },
                    { tag: "project analytics", view: "projectAnalyticsView", open: () => editorOverlays.openProjectAnalytics() },
                    { tag: "suite analytics", view: "suiteAnalyticsView", open: () => editorOverlays.openSuiteAnalytics(fixture.suiteId("Smoke")) }]
        }
        function test_0_everyOverlayLiesWithinTheEditorsPanel(data) {
            // A window narrower than the playback's card with the margins round it.
            root.width = 1000
            data.open()
            tryVerify(() => find(screen, data.view) !== null)
            const view = settled(find(screen, data.view))
            const editor = find(screen, "editorPanel")
            const e = editor.mapToItem(root, 0, 0), v = view.mapToItem(root, 0, 0)
            const inside = Qt.rect(e.x + 36, e.y + 36, editor.width - 72, editor.height - 72)
            verify(v.x >= inside.x - 0.5 && v.x + view.width <= inside.x + inside.width + 0.5,
                   "across " + v.x + "…" + (v.x + view.width) + " within " + inside.x + "…" + (inside.x + inside.width))
            verify(v.y >= inside.y - 0.5 && v.y + view.height <= inside.y + inside.height + 0.5,
                   "down " + v.y + "…" + (v.y + view.height) + " within " + inside.y + "…" + (inside.y + inside.height))
            compare(Math.round(v.x + view.width / 2), Math.round(e.x + editor.width / 2))
            compare(Math.round(v.y + view.height / 2), Math.round(e.y + editor.height / 2))
        }

        function test_1_theHistoryListsBothRunsAndShowsTheNewestFailedOne() {
            const view = openHistory()
            compare(find(view, "runCount").text, "2 runs")
            compare(find(view, "historyTestName").text, "Checkout")
            compare(find(view, "bannerStatus").text, "Failed")
            compare(find(view, "detailDuration").text, "00:08")
            compare(find(view, "stepsSummary").text, "2/3 passed")
            const failure = findAll(view, "stepFailure", [])
            compare(failure.length, 1)
            verify(textsOf(failure[0], []).some(t => t.startsWith("The basket shows 0 items")))
            // The run chosen by the load has no session loaded yet: no recording action.
            compare(find(view, "viewRecording").visible, false)
        }

        function test_2_theStatusFilterReloadsAndKeepsTheSelection() {
            const view = openHistory()
            mouseClick(find(find(view, "statusFilter"), "segment_Passed"))
            tryCompare(find(view, "runCount"), "text", "1 runs")
            compare(find(view, "bannerStatus").text, "Failed")  // selected before, kept
            mouseClick(findAll(view, "runRow", [])[0])
            tryCompare(find(view, "bannerStatus"), "text", "Passed")
            compare(find(view, "detailDuration").text, "00:42")
            compare(findAll(view, "stepFailure", []).length, 0)
            mouseClick(find(find(view, "statusFilter"), "segment_All"))
            tryCompare(find(view, "runCount"), "text", "2 runs")
            // The platform tabs on the secondary colour at 10 %, an unchosen tab in that colour.
            const platforms = find(view, "platformFilter")
            compare(platforms.color, Theme.at(Theme.secondaryLabel, 0.1))
            compare(find(find(platforms, "segment_iOS"), "segmentLabel").ink, Theme.secondaryLabel)
            mouseClick(find(platforms, "segment_iOS"))
            tryCompare(find(view, "runCount"), "text", "0 runs")
        }

        function test_3_theRecordingOfTheFailedRunReplacesTheHistory() {
            const view = openHistory()
            mouseClick(findAll(view, "runRow", [])[0])
            const button = find(view, "viewRecording")
            tryCompare(button, "visible", true)
            mouseClick(button)
            tryVerify(() => find(screen, "runHistoryView") === null)
            const playback = find(screen, "capturePlaybackView")
            verify(playback)
            compare(find(playback, "sessionStatus").text, "Failed")
            compare(find(playback, "sessionLength").text, "00:08")
            mouseClick(find(find(playback, "playbackTabs"), "segment_Timeline"))
            tryVerify(() => findAll(playback, "timelineRow", []).length === 3)
            const rows = findAll(playback, "timelineRow", [])
            // The list is given its height at the frame after the tab shows it.
            tryVerify(() => find(playback, "timeline").height > 0 && laidOut(rows[0], rows[2]))
            mouseClick(rows[2])
            compare(editorOverlays.playback.selectedTab, "frames")
            compare(find(playback, "framePosition").text, "3 of 3")
            // The failure's frame is described by its bar like any other: no mark of its own
            // and no touches drawn over the picture.
            compare(find(playback, "frameFailure"), null)
            compare(find(playback, "touchMarker"), null)
            tryCompare(find(playback, "frameImage"), "status", Image.Ready)
            // Closing the playback goes back to the editor, not to the history.
            mouseClick(find(playback, "playbackClose"))
            tryVerify(() => find(screen, "capturePlaybackView") === null)
            compare(editorOverlays.runHistory, null)
        }

        function openRecording() {
            const view = openHistory()
            mouseClick(findAll(view, "runRow", [])[0])
            const button = find(view, "viewRecording")
            tryCompare(button, "visible", true)
            mouseClick(button)
            tryVerify(() => find(screen, "runHistoryView") === null)
            tryVerify(() => find(screen, "capturePlaybackView") !== null)
            // The recording is loaded before a test goes on, so no test closes the player while
            // its decoder is still starting up.
            tryCompare(editorOverlays.playback, "videoState", "ready", 15000)
            return find(screen, "capturePlaybackView")
        }

        function test_3b_theVideoTabPlaysTheRecordingFromItsOwnControlsAndAChosenFrameLeavesIt() {
            const playback = openRecording()
            const panel = editorOverlays.playback
            compare(panel.selectedTab, "video")
            // The fixture's recording: 8 s written by the program's encoder at the phone's size.
            compare(panel.videoPieces.length, 1)
            tryCompare(panel, "videoState", "ready", 15000)
            const player = find(playback, "capturePlayer")
            verify(player.visible)
            verify(!find(playback, "noVideoPanel").visible)
            // Outlined in the system gray at 30 %.
            verify(Qt.colorEqual(find(player, "playerOutline").border.color, Theme.at(Theme.gray, 0.3)), "the player's outline")
            compare(find(playback, "videoPosition").text, "00:00 / 00:08")
            // The speed control sets the player's rate (chosen first: a change of rate seeks,
            // and the test closes the player only after a pause).
            mouseClick(find(find(playback, "speedChoice"), "segment_0.5x"))
            compare(panel.selectedSpeed, 0.5)
            compare(player.media.playbackRate, 0.5)
            // The second frame was taken 5 s into the run: choosing it in the frames tab leaves
            // the player where it stands; it plays from its own controls.
            mouseClick(find(find(playback, "playbackTabs"), "segment_Frames"))
            const list = find(playback, "frameList")
            tryVerify(() => list.height > 100)  // laid out once shown
            tryVerify(() => findAll(list, "frameRow", []).length === 3)
            const rows = findAll(list, "frameRow", []).sort((a, b) => a.index - b.index)
            // Each row spans the list, 260 wide; the list pads only above and below.
            const box = find(rows[0], "frameRowBox")
            compare([box.mapToItem(list, 0, 0).x, box.width, list.width], [0, 260, 260])
            mouseClick(rows[1])
            compare(panel.selectedFrameIndex, 1)
            compare(panel.selectedFrameVideoSeconds, 5)
            mouseClick(rows[2])
            compare(panel.selectedFrameIndex, 2)
            wait(300)  // a seek would have been asked for at once; give it time to show
            compare(player.pendingSeek, -1)
            verify(player.positionSeconds < 0.2, "the player stays at the start: " + player.positionSeconds)
            mouseClick(find(find(playback, "playbackTabs"), "segment_Video"))
            mouseClick(find(playback, "playPause"))
            tryVerify(() => player.playing, 5000)
            tryVerify(() => player.positionSeconds > 0.3, 10000)
            mouseClick(find(playback, "playPause"))
            tryVerify(() => !player.playing, 5000)
            mouseClick(find(playback, "playbackClose"))
            tryVerify(() => find(screen, "capturePlaybackView") === null)
        }

        function test_3c_escapeClosesThePlaybackAsItClosesTheOtherModals() {
            openRecording()
            keyClick(Qt.Key_Escape)
            tryVerify(() => find(screen, "capturePlaybackView") === null)
            compare(editorOverlays.playback, null)
        }

        // The gallery of the failed run's three frames: its header and count, a thumbnail per
        // row, the stepping with its ends, the zoom with its limits and the frame's bar.
        function test_3d_theFramesTabIsAGalleryOfThumbnailsWithZoomAndTheFramesBar() {
            const playback = openRecording()
            const panel = editorOverlays.playback
            // The record names its recording: the header says so.
            verify(find(playback, "sessionVideo").visible)
            compare(find(playback, "sessionFrames").text, "3 frames")
            mouseClick(find(find(playback, "playbackTabs"), "segment_Frames"))
            const list = find(playback, "frameList")
            tryVerify(() => list.height > 100)
            compare(find(playback, "framesHeader").text, "Frames")
            compare(find(playback, "frameCount").text, "3")
            tryVerify(() => findAll(list, "frameThumbnail", []).length === 3)
            for (const thumbnail of findAll(list, "frameThumbnail", [])) {
                verify(String(thumbnail.source).startsWith("data:image/png;base64,"))
                tryCompare(thumbnail, "status", Image.Ready)
                // Made at most 200 pixels on the longer side from the 270 × 585 screen.
                compare(thumbnail.sourceSize.height, 200)
            }
            compare(findAll(list, "thumbnailPlaceholder", []).length, 0)
            compare(findAll(list, "frameRowTitle", []).map(t => t.text).sort(), ["Frame 1", "Frame 2", "Frame 3"])
            // Three frames: no slider.
            compare(findAll(playback, "frameSlider", []).length, 0)

            compare(find(playback, "framePosition").text, "1 of 3")
            verify(!find(playback, "previousFrame").enabled)
            // The chevrons in the title-3 style; the zoom buttons' symbols at the body size.
            compare(find(playback, "previousFrame").font.pixelSize, Theme.title3Size)
            compare(find(playback, "nextFrame").font.pixelSize, Theme.title3Size)
            compare(find(playback, "zoomOut").font.pixelSize, Theme.bodySize)
            compare(find(playback, "zoomIn").font.pixelSize, Theme.bodySize)
            // Every one of them is the platform's default button (the plain bordered look, not a
            // bare symbol or accent text), "Reset" in the body style.
            for (const name of ["previousFrame", "nextFrame", "zoomOut", "zoomIn", "zoomReset"]) {
                const button = find(playback, name)
                verify(button.background !== null && button.background !== undefined, name)
                verify(Qt.colorEqual(button.background.color, Theme.edge), name + " " + button.background.color)
                compare(button.prominent, false, name)
            }
            compare(find(playback, "zoomReset").text, "Reset")
            compare(find(playback, "zoomReset").font.pixelSize, Theme.bodySize)
            compare(find(playback, "zoomReset").ink, Theme.label)
            // The thumbnails are clipped to their rounded box of radius 4 where shader effects
            // are drawn.
            const clips = findAll(list, "thumbnailClip", [])
            compare(clips.length, ShellConstants.shaderEffectsDrawn ? 3 : 0)
            for (const clipped of clips) compare(clipped.radius, 4)
            mouseClick(find(playback, "nextFrame"))
            mouseClick(find(playback, "nextFrame"))
            compare(find(playback, "framePosition").text, "3 of 3")
            verify(!find(playback, "nextFrame").enabled)
            verify(find(playback, "previousFrame").enabled)

            // The frame bar: the step, its status, its wall-clock time and the image's size.
            compare(find(playback, "frameBarTitle").text, "Step 3: Check")
            compare(find(playback, "frameStatus").text, "onFailure")
            verify(/^\d\d:\d\d:\d\d$/.test(find(playback, "frameTime").text))
            compare(find(playback, "frameSize").text, "270\u00D7585")
            verify(find(playback, "frameImage").visible)
            compare(find(playback, "noFrameSelected").visible, false)

            const zoom = () => find(playback, "zoomText").text
            compare(zoom(), "100%")
            mouseClick(find(playback, "zoomOut"))
            compare(zoom(), "75%")
            mouseClick(find(playback, "zoomOut"))
            mouseClick(find(playback, "zoomOut"))
            compare(zoom(), "50%")  // the floor holds
            for (let i = 0; i < 16; ++i) mouseClick(find(playback, "zoomIn"))
            compare(zoom(), "400%")
            const view = find(playback, "frameZoomView")
            compare(find(playback, "frameImage").width, view.width * 4)
            mouseClick(find(playback, "zoomReset"))
            compare(zoom(), "100%")
            compare(find(playback, "frameImage").width, view.width)
            mouseClick(find(playback, "playbackClose"))
            tryVerify(() => find(screen, "capturePlaybackView") === null)
        }

        // Two fingers apart set the zoom to the pinch's own scale; a second pinch starts from
        // its own fingers, not from the zoom the first left.
        function test_3e_aPinchSetsTheZoomToItsOwnMagnification() {
            const playback = openRecording()
            const panel = editorOverlays.playback
            mouseClick(find(find(playback, "playbackTabs"), "segment_Frames"))
            const area = find(playback, "framePinch")
            tryVerify(() => area.width > 300 && find(playback, "frameImage").status === Image.Ready)
            const cx = area.width / 2, cy = area.height / 2
            function pinch(from, to) {
                const touch = touchEvent(area)
                touch.press(0, area, cx - from, cy).press(1, area, cx + from, cy).commit()
                for (let i = 1; i <= 30; ++i) {
                    const d = from + (to - from) * i / 30
                    touch.move(0, area, cx - d, cy).move(1, area, cx + d, cy).commit()
                }
                touch.release(0, area, cx - to, cy).release(1, area, cx + to, cy).commit()
            }
            // The gesture counts from where it began to act, a little past the first touch.
            pinch(30, 300)
            tryVerify(() => panel.zoomScale > 1.5, 3000, "the zoom follows the fingers apart")
            // About half as far apart: the zoom is that pinch's own scale (0.5 to 0.7), not the
            // earlier zoom times it (0.75 at least).
            pinch(200, 100)
            tryVerify(() => panel.zoomScale >= 0.5 && panel.zoomScale < 0.72, 3000, "a new pinch does not multiply")
            mouseClick(find(playback, "playbackClose"))
            tryVerify(() => find(screen, "capturePlaybackView") === null)
        }

        // Each timeline row: its step, its description and its status chip; a row opens the
        // gallery on its frame and never moves the player.
        function test_3f_theTimelineShowsEachStepAndItsTapLeavesThePlayerAlone() {
            const playback = openRecording()
            const panel = editorOverlays.playback
            tryCompare(panel, "videoState", "ready", 15000)
            mouseClick(find(find(playback, "playbackTabs"), "segment_Timeline"))
            // Laid out once shown: a person clicks only what was drawn.
            tryVerify(() => findAll(playback, "timelineRow", []).length === 3 && findAll(playback, "timelineRow", [])[0].width > 100)
            compare(findAll(playback, "timelineDescription", []).map(t => t.text),
                    ["Launch the shop", "the Sign in button", "the basket shows 1 item"])
            compare(findAll(playback, "timelineStatus", []).map(c => c.children[0].text), ["afterStep", "afterStep", "onFailure"])
            const rows = findAll(playback, "timelineRow", [])
            verify(rows[0].selected)
            mouseClick(rows[1])
            compare(panel.selectedTab, "frames")
            compare(find(playback, "framePosition").text, "2 of 3")
            compare(find(playback, "capturePlayer").pendingSeek, -1)
            mouseClick(find(playback, "playbackClose"))
            tryVerify(() => find(screen, "capturePlaybackView") === null)
        }

        // A frame whose file is gone: the photo placeholder in its row and, selected, "No Frame
        // Selected" over a bar that still names the step, without a size.
        function test_3g_aFrameWithoutItsFileShowsThePlaceholder() {
            verify(fixture.removeFrameFile(1))
            const playback = openRecording()
            mouseClick(find(find(playback, "playbackTabs"), "segment_Frames"))
            const list = find(playback, "frameList")
            tryVerify(() => findAll(list, "frameRow", []).length === 3)
            compare(findAll(list, "thumbnailPlaceholder", []).length, 1)
            compare(findAll(list, "frameThumbnail", []).length, 2)
            compare(findAll(list, "thumbnailPlaceholder", [])[0].children[0].font.pixelSize, Theme.bodySize)
            // Clicked once the bar has laid its buttons out at their own widths.
            const next = find(playback, "nextFrame")
            waitForItemPolished(next.parent)
            mouseClick(next)
            verify(find(playback, "noFrameSelected").visible)
            const title = find(playback, "noFrameSelectedTitle")
            compare(title.text, "No Frame Selected")
            compare(title.font.pixelSize, Theme.title2Size)
            compare(title.font.weight, Theme.title2Weight)
            compare(find(playback, "noFramesText").visible, false)
            compare(find(playback, "frameZoomView").visible, false)
            compare(find(playback, "frameBarTitle").text, "Step 2: Tap")
            compare(find(playback, "frameSize").visible, false)
            mouseClick(find(playback, "playbackClose"))
            tryVerify(() => find(screen, "capturePlaybackView") === null)
        }

        // Shedding starts: the banner slides down into place; its close button tells what it
        // does and hides it at once for the episode; the next episode brings it back.
        function test_3h_theLowDiskBannerSlidesInAndItsCloseButtonTellsWhatItDoes() {
            const banner = find(screen, "lowDiskBanner")
            compare(banner.visible, false)
            fixture.setLowDisk(true)
            tryVerify(() => banner.visible)
            verify(banner.y < banner.shownY, "it starts above its place")
            tryCompare(banner, "y", banner.shownY)
            compare(find(banner, "lowDiskTitle").text, "Low disk space \u2014 capture paused")
            verify(find(banner, "lowDiskMessage").text.endsWith("5 GB is free."))
            compare(find(banner, "lowDiskSymbol").font.pixelSize, Theme.bodySize)
            const close = find(banner, "lowDiskClose")
            mouseMove(close, close.width / 2, close.height / 2)
            tryVerify(() => helpTip(close).visible)
            compare(helpTip(close).text, "Hide until the next low-disk episode")
            mouseClick(close)
            compare(banner.visible, false)  // at once, without sliding
            fixture.setLowDisk(false)
            fixture.setLowDisk(true)
            tryVerify(() => banner.visible)
            tryCompare(banner, "y", banner.shownY)
            fixture.setLowDisk(false)
            tryCompare(banner, "visible", false)
        }

        // The banner stands 8 points below the top of the editor screen's content, centred over
        // it and clear of the device preview beside it, and casts a shadow of black at 25 %,
        // 8 points soft and 2 points down.
        function test_3i_theLowDiskBannerFloatsAtTheEditorsTopWithItsShadow() {
            const banner = find(screen, "lowDiskBanner")
            const editor = find(screen, "editorPanel")
            fixture.setLowDisk(true)
            tryCompare(banner, "y", banner.shownY)
            compare(banner.mapToItem(editor, 0, 0).y, 8)
            fuzzyCompare(banner.mapToItem(editor, 0, 0).x + banner.width / 2, editor.width / 2, 0.5)
            verify(banner.mapToItem(editor, banner.width, 0).x < editor.width, "inside the editor")
            const shadow = find(banner, "lowDiskShadow")
            verify(shadow !== null)
            compare(shadow.x, 0)
            compare(shadow.y, 2)
            compare(shadow.width, banner.width)
            compare(shadow.height, banner.height)
            compare(shadow.glowRadius, 8)
            compare(String(shadow.color), String(Qt.rgba(0, 0, 0, 0.25)))
            // It lies on the project's translucent glass tinted orange at 8 %, rounded by 8 and
            // outlined inside that shape in orange at 25 %.
            const material = find(banner, "lowDiskMaterial")
            verify(material.glassEnabled && material.hasTint)
            compare(material.cornerRadius, 8)
            verify(Qt.colorEqual(material.tint, Theme.at(Theme.orange, 0.08)), String(material.tint))
            const outline = find(banner, "lowDiskOutline")
            verify(Qt.colorEqual(outline.border.color, Theme.at(Theme.orange, 0.25)))
            compare([outline.border.width, outline.radius], [1, 8])
            // Its close button is a plain button: the symbol dims while held down; let go away
            // from it, the banner stays.
            const close = find(banner, "lowDiskClose")
            compare(close.opacity, 1)
            mousePress(close, close.width / 2, close.height / 2)
            compare(close.opacity, 0.5)
            mouseMove(banner, 20, banner.height / 2)
            mouseRelease(banner, 20, banner.height / 2)
            compare(close.opacity, 1)
            verify(banner.visible)
            fixture.setLowDisk(false)
            tryCompare(banner, "visible", false)
        }

        // Each digit of the gallery's position, zoom, time and size takes one width, so that the
        // texts keep their width from one frame, zoom or second to the next, also in a face whose
        // figures are proportional.
        function test_3j_theGallerysFiguresKeepTheirWidths() {
            tryCompare(proportionalFigures, "status", FontLoader.Ready)
            const family = proportionalFigures.font.family
            plainText.font.family = family
            plainText.text = "1 of 3"
            const narrow = plainText.implicitWidth
            plainText.text = "2 of 3"
            verify(plainText.implicitWidth - narrow > 1, "the face's own figures differ in width")

            const playback = openRecording()
            mouseClick(find(find(playback, "playbackTabs"), "segment_Frames"))
            tryVerify(() => find(playback, "frameList").height > 100)
            const texts = ["framePosition", "zoomText", "frameTime", "frameSize"].map(name => find(playback, name))
            for (const text of texts) text.font.family = family
            const [position, zoom, time, size] = texts
            const widthOf = (text, value) => {
                if (value !== undefined) text.text = value
                return text.implicitWidth
            }
            const first = widthOf(position)
            mouseClick(find(playback, "nextFrame"))
            compare(position.text, "2 of 3")
            fuzzyCompare(widthOf(position), first, 0.01)
            const whole = widthOf(zoom)
            mouseClick(find(playback, "zoomIn"))
            compare(zoom.text, "125%")
            fuzzyCompare(widthOf(zoom), whole, 0.01)
            for (const [text, a, b] of [[position, "9 of 10", "8 of 10"], [time, "00:00:09", "00:00:10"],
                                        [time, "11:11:11", "08:40:05"], [size, "1111\u00D71111", "1179\u00D72556"]]) {
                const before = widthOf(text, a)
                fuzzyCompare(widthOf(text, b), before, 0.01, `${a} and ${b}`)
            }
            mouseClick(find(playback, "playbackClose"))
            tryVerify(() => find(screen, "capturePlaybackView") === null)
        }

        // Body text whose figures stand in cells of one width, in the window's own face.
        function verifyEqualDigits(item, what) {
            verify(item !== null, what)
            verify(item.digitWidth > 0, what + " keeps its digits' widths")
            verify(item.font.family !== "monospace", what + " is not in a monospaced face")
        }

        function test_3k_thePlaybacksHeaderSpeedAndTimesWearTheirLooks() {
            const playback = openRecording()
            const header = find(playback, "playbackHeader")
            verify(header !== null, "the header's band")
            verify(Qt.colorEqual(header.color, Qt.rgba(0, 0, 0, 0.2)))
            // The tabs stand midway between the title column and the close button.
            const tabs = find(playback, "playbackTabs")
            const close = find(playback, "playbackClose")
            const status = find(playback, "sessionStatus")
            compare(tabs.width, 280)
            const tabsLeft = tabs.mapToItem(playback, 0, 0).x
            const titleColumn = status.parent.parent
            const titleRight = titleColumn.mapToItem(playback, titleColumn.width, 0).x
            const closeLeft = close.mapToItem(playback, 0, 0).x
            fuzzyCompare(tabsLeft - titleRight, closeLeft - (tabsLeft + tabs.width), 2)
            compare(close.size, Theme.title2Size)
            // The missing video's notice is titled in the title-2 face, as the missing frame's.
            const noVideo = find(playback, "noVideoTitle")
            compare(noVideo.text, "No Video Available")
            compare([noVideo.font.pixelSize, noVideo.font.weight], [Theme.title2Size, Theme.title2Weight])
            // The status: its colour's dot and its name on that colour at 20 %, radius 8.
            const dot = find(status, "sessionStatusDot")
            verify(dot !== null, "the status dot")
            compare([dot.width, dot.height], [8, 8])
            verify(Qt.colorEqual(dot.color, editorOverlays.playback.statusColour))
            compare(status.radius, 8)
            fuzzyCompare(status.color.a, 0.2, 0.01)
            compare(status.text, "Failed")
            // The information row's symbols are drawn in its body face.
            for (const name of ["sessionLengthSymbol", "sessionFramesSymbol", "sessionVideoSymbol"])
                compare(find(playback, name).size, Theme.bodySize, name)
            for (const [what, item] of [["the length", find(playback, "sessionLength")]]) {
                verifyEqualDigits(item, what)
                compare(item.font.pixelSize, Theme.bodySize)
            }
            tryCompare(editorOverlays.playback, "videoState", "ready", 15000)
            compare(find(playback, "speedChoice").width, 320)
            // "Speed:" and its choice stand in by the default padding from the picture's edge.
            const picture = find(playback, "videoOutput").parent
            const speedRow = find(playback, "speedRow")
            compare(speedRow.mapToItem(picture, 0, 0).x, 16)
            compare(picture.width - speedRow.width, 32)
            compare(find(playback, "speedLabel").text, "Speed:")
            // The player's own position and length, in the body face with equal-width digits.
            const position = find(playback, "videoPosition")
            verifyEqualDigits(position, "the player's position")
            compare(position.font.pixelSize, Theme.bodySize)
            mouseClick(find(find(playback, "playbackTabs"), "segment_Timeline"))
            tryVerify(() => findAll(playback, "timelineRow", []).length === 3)
            const firstRow = findAll(playback, "timelineRow", [])[0]
            const rowContent = find(firstRow, "timelineContent")
            compare([rowContent.x, rowContent.y, firstRow.width - rowContent.width - rowContent.x], [16, 16, 16])
            compare(firstRow.height, rowContent.implicitHeight + 32)
            const time = find(firstRow, "timelineTime")
            verifyEqualDigits(time, "the timeline's time")
            compare(time.font.pixelSize, Theme.bodySize)
            mouseClick(close)
            tryVerify(() => find(screen, "capturePlaybackView") === null)
        }

        function test_3l_theHistorysRowsBannerAndHealingWearTheirLooks() {
            const view = openHistory()
            const rows = findAll(view, "runRow", [])
            // A row's platform is its bare symbol in the secondary colour.
            compare(findAll(rows[0], "platformBadge", []).length, 0)
            // The rows' stack stands on the default padding of 16 in the list.
            const list = find(view, "runList")
            for (const row of rows) {
                compare(row.mapToItem(list, 0, 0).x, 16)
                compare(list.width - row.width, 32)
            }
            compare(rows.map(r => r.mapToItem(list, 0, 0).y).sort((a, b) => a - b)[0], 16)
            // The list and the run's detail each scroll with their indicator.
            compare(find(view, "runListScrollBar").parent, list)
            verify(find(view, "detailScrollBar") !== null, "the detail's scroll indicator")
            // The banner pads its content on every side by the default padding.
            const bannerRow = find(view, "bannerRow")
            compare([bannerRow.x, bannerRow.y, bannerRow.parent.height - bannerRow.height], [16, 16, 32])
            const symbols = rows.map(r => find(r, "runPlatform"))
            verify(symbols.every(s => s !== null), "every row's platform symbol")
            verify(symbols.every(s => ["cpu", "apple.logo"].indexOf(s.name) >= 0))
            for (const symbol of symbols) {
                verify(Qt.colorEqual(symbol.color, Theme.secondaryLabel))
                compare(symbol.size, Theme.bodySize)
            }
            for (const row of rows) {
                verifyEqualDigits(find(row, "runDuration"), "a row's duration")
                verifyEqualDigits(find(row, "runPassed"), "a row's passed count")
            }
            // The banner's status in bold title-2 names the platform with its badge; the timing's
            // duration is title-3.
            const status = find(view, "bannerStatus")
            compare([status.font.pixelSize, status.font.bold], [Theme.title2Size, true])
            // Its status symbol in the title style.
            compare(find(view, "bannerSymbol").size, Theme.titleSize)
            const badge = find(view, "bannerPlatform")
            verify(badge !== null && badge.tint !== undefined, "the platform badge")
            const duration = find(view, "detailDuration")
            verifyEqualDigits(duration, "the run's duration")
            compare(duration.font.pixelSize, Theme.title3Size)
            // The step rows, and the healing rows, stand 8 apart.
            for (const name of ["stepRow", "healingRow"]) {
                const shown = findAll(view, name, []).filter(r => r.visible).sort((a, b) => a.mapToItem(view, 0, 0).y - b.mapToItem(view, 0, 0).y)
                for (let i = 1; i < shown.length; ++i)
                    compare(shown[i].mapToItem(view, 0, 0).y - (shown[i - 1].mapToItem(view, 0, 0).y + shown[i - 1].height), 8, name)
                if (name === "stepRow") verify(shown.length > 1, "the run shows several steps")
            }
            // A step's status symbol at the row's own size, centred on its text, in its 20 wide frame.
            for (const row of findAll(view, "stepRow", [])) {
                const symbol = find(row, "stepSymbol")
                compare([symbol.size, symbol.width], [Theme.bodySize, 20])
                fuzzyCompare(symbol.y + symbol.height / 2, symbol.parent.height / 2, 0.5)
            }
            // The timing row spans the width from its leading edge, its two columns top-aligned.
            const timing = find(view, "timingRow"), durationColumn = find(view, "timingDuration"), started = find(view, "timingStarted")
            compare([durationColumn.y, started.y], [0, 0])
            verify(durationColumn.height > started.height, "the taller duration column sets the row")
            compare(timing.width, timing.parent.width)
            compare(durationColumn.x, 0)
            // The header's and the columns' dividers are the platform's.
            for (const name of ["historyDivider", "historyColumnDivider"]) {
                const divider = find(view, name)
                verify(Qt.colorEqual(divider.color, Theme.divider), name)
            }
            compare(find(view, "historyDivider").height, Theme.dividerThickness)
            compare(find(view, "historyColumnDivider").width, Theme.dividerThickness)
            // The platform tabs' divider is the platform's, 20 high.
            const tabsDividers = findAll(view, "platformTabsDivider", [])
            compare(tabsDividers.length, 1)
            const tabsDivider = tabsDividers[0]
            verify(Qt.colorEqual(tabsDivider.color, Theme.divider), "tabs divider " + tabsDivider.color)
            compare([tabsDivider.width, tabsDivider.height], [Theme.dividerThickness, 20])
            // The self-healing section holds its rows and no count of them.
            compare(textsOf(view, []).filter(t => t.endsWith(" incidents")), [])
            const promote = find(findAll(view, "healingRow", [])[0], "healingPromoteSymbol")
            verify(promote !== null, "the promotion's symbol")
            compare(promote.name, "plus.square.on.square")
            compare(promote.text, "library_add")
            // The incident's symbol in the body style, as the rows' other symbols, in its 20 wide frame.
            const incidentSymbol = find(findAll(view, "healingRow", [])[0], "healingSymbol")
            compare(incidentSymbol.size, Theme.bodySize)
            compare(incidentSymbol.parent.width, 20)
            // Its white title on the panel's own dark fill, not on the style's light one.
            const promoteButton = find(findAll(view, "healingRow", [])[0], "healingPromote")
            verify(Qt.colorEqual(promoteButton.background.color, Theme.separator), "the promotion's fill")
        }

        function test_4_analyticsShowPassRateStreakAndChartsAboveTheHistory() {
            openHistory()
            editorOverlays.openTestAnalytics(editorOverlays.firstTestId())
            const view = find(screen, "testAnalyticsView")
            verify(view)
            compare(find(find(view, "summaryCard_Total Runs"), "cardValue").text, "2")
            compare(find(find(view, "summaryCard_Pass Rate"), "cardValue").text, "50%")
            compare(find(find(view, "indicator_Current Streak"), "indicatorValue").text, "1 failing")
            verify(find(view, "passRateChart"))
            verify(find(view, "durationChart"))
            // Both charts draw their automatic axes: the pass rate's marks from 0 % to 100 %, the
            // durations' in whole seconds or minutes up to the first mark past the longest run
            // (42 s), each with a grid line across the plot, and the run numbers along x.
            compare(view.analytics.passRateAxis.map(m => m.label), ["0%", "20%", "40%", "60%", "80%", "100%"])
            compare(view.analytics.durationAxis.map(m => m.label), ["0s", "10s", "20s", "30s", "40s", "50s"])
            compare(view.analytics.runAxis.map(m => m.value), [1, 2])
            for (const name of ["durationChart", "passRateChart"]) {
                const chart = find(view, name)
                // Scrolled into the window and read off it there.
                let scroller = chart.parent
                while (scroller && scroller.contentY === undefined) scroller = scroller.parent
                scroller.contentY = Math.max(0, Math.min(scroller.contentHeight - scroller.height,
                                                         chart.mapToItem(scroller.contentItem, 0, 0).y - 20))
                // What the window shows of the chart, read again until it has drawn there: "" when
                // it holds its marks, else what it lacks.
                const lacks = () => {
                    const image = grabImage(root)
                    const at = p => { const q = chart.mapToItem(root, p.x, p.y); return Qt.point(Math.round(q.x), Math.round(q.y)) }
                    const differs = (a, b) => { const pa = at(a), pb = at(b); return !Qt.colorEqual(image.pixel(pa.x, pa.y), image.pixel(pb.x, pb.y)) }
                    // The plot runs from 8 to 18 above the chart's foot; the grid line of the mark
                    // at 20 % of the scale (20 s, 20 %) crosses it past the last bar or point,
                    // where the rows between the marks show the section's fill.
                    const bottom = chart.height - 18, row = Math.round(bottom - 0.2 * (bottom - 8))
                    const x = chart.width - 3
                    if (![row - 1, row, row + 1].some(r => differs(Qt.point(x, r), Qt.point(x, row - 8))))
                        return "a grid line at " + row
                    if (differs(Qt.point(x, row - 8), Qt.point(x, row - 14))) return "no line between the marks"
                    // The first run's number under the plot.
                    const runX = Math.round(name === "durationChart" ? 40 + 0.25 * (chart.width - 40) : 40)
                    for (let y = bottom + 4; y < chart.height; ++y)
                        for (let dx = -4; dx <= 4; ++dx)
                            if (differs(Qt.point(runX + dx, y), Qt.point(runX + 30, y))) return ""
                    return "the run number 1 under the plot"
                }
                tryVerify(() => lacks() === "", 3000, name)
                compare(lacks(), "", name)
            }
            verify(fixture.calls().indexOf("view test_analytics") >= 0)
            // The analytics lie above the history; closing them shows the history again.
            mouseClick(find(view, "analyticsClose"))
            tryVerify(() => find(screen, "testAnalyticsView") === null)
            verify(find(screen, "runHistoryView"))
        }

        function test_4c_theTestAnalyticsCardsAndSectionsWearTheirLooks() {
            editorOverlays.openTestAnalytics(editorOverlays.firstTestId())
            const view = find(screen, "testAnalyticsView")
            verify(view)
            waitForRendering(view)
            const name = find(view, "analyticsTestName")
            verify(name !== null, "the test's name")
            compare([name.text, name.font.pixelSize, name.font.bold], ["Checkout", Theme.title2Size, true])
            verify(textsOf(view, []).indexOf("Test Analytics") < 0)
            compare(find(view, "analyticsClose").size, Theme.title2Size)
            // The header's reset and close buttons stand the default spacing (8) apart.
            const reset = find(view, "analyticsReset"), close = find(view, "analyticsClose")
            compare(close.x - (reset.x + reset.width), 8)
            const titles = ["Total Runs", "Pass Rate", "Avg Duration", "Health"]
            const cards = titles.map(t => find(view, "summaryCard_" + t))
            for (const card of cards) {
                const value = find(card, "cardValue")
                const colour = find(card, "cardIcon").color
                compare(card.radius, 12)
                verify(Qt.colorEqual(card.color, Qt.rgba(colour.r, colour.g, colour.b, 0.1)), card.objectName)
                verify(Qt.colorEqual(value.color, Theme.label))
                compare([value.font.pixelSize, value.font.bold], [Theme.title2Size, true])
                compare(find(card, "cardTitle").font.pixelSize, Theme.bodySize)
                compare(find(card, "cardSubtitle").font.pixelSize, Theme.bodySize)
                // Padded by 16, the title 8 above the value.
                compare(find(card, "cardTitle").parent.mapToItem(card, 0, 0).x, 16)
                const title = find(card, "cardTitle").parent
                compare(value.mapToItem(card, 0, 0).y - (title.mapToItem(card, 0, 0).y + title.height), 8)
                // The icon and the title the default spacing (8) apart.
                const icon = find(card, "cardIcon")
                compare(find(card, "cardTitle").x - (icon.x + icon.width), 8, card.objectName)
            }
            // An adaptive grid: as many columns of 148 or more as fit, 12 apart.
            const grid = find(view, "summaryCards")
            for (const [width, columns] of [[750, 4], [500, 3], [400, 2]]) {
                grid.parent.width = width - 32
                tryCompare(grid, "columns", columns)
                // The first row holds as many cards as there are columns.
                tryVerify(() => cards.filter(c => Math.round(c.y) === Math.round(cards[0].y)).length === columns, 3000, width + " wide")
                compare(new Set(cards.map(c => Math.round(c.y))).size, Math.ceil(4 / columns), width + " wide")
                verify(cards.every(c => c.width >= 148), width + " wide: every card 148 or more")
            }
            // At the narrowest a card's value keeps its title-2 size: a long one ("Needs
            // Attention") wraps inside its card instead of shrinking.
            grid.parent.width = 148
            tryCompare(grid, "columns", 1)
            const metrics = createTemporaryQmlObject("import QtQuick; FontMetrics {}", root)
            metrics.font.pixelSize = Theme.title2Size
            metrics.font.bold = true
            const health = find(find(view, "summaryCard_Health"), "cardValue")
            tryVerify(() => health.width > 0 && health.width < metrics.advanceWidth(health.text), 3000,
                      "the health value \"" + health.text + "\" is wider than a narrow card")
            verify(health.lineCount > 1, "it wraps: " + health.lineCount)
            fuzzyCompare(health.contentHeight, health.lineCount * metrics.height, 1)
            verify(health.contentWidth <= health.width + 0.5, "inside its card")
            // The indicators stand apart by the platform's dividers, 40 high.
            const dividers = findAll(view, "indicatorDivider", [])
            verify(dividers.length > 0, "the indicators' dividers")
            for (const divider of dividers) {
                verify(Qt.colorEqual(divider.color, Theme.divider), "indicator divider " + divider.color)
                compare([divider.width, divider.height], [Theme.dividerThickness, 40])
            }
            verify(Qt.colorEqual(find(view, "analyticsDivider").color, Theme.divider))
            // The sections scroll in a view that shows its indicator.
            const bar = find(view, "analyticsScrollBar")
            verify(bar !== null, "the analytics' scroll indicator")
            compare(bar.parent, find(view, "analyticsBody"))
            for (const section of ["passRateSection", "durationSection", "reliabilitySection"]) {
                const card = find(view, section)
                verify(card !== null, section)
                compare(card.radius, 12)
                verify(Qt.colorEqual(card.color, Qt.rgba(0, 0, 0, 0.05)), section)
            }
            mouseClick(find(view, "analyticsClose"))
            tryVerify(() => find(screen, "testAnalyticsView") === null)
        }

        // Pointing at the reset buttons tells what they delete; the stability value tells how
        // consistent the runs are.
        function test_4b_theResetAndStabilityTooltipsShowOnPointing() {
            const history = openHistory()
            const reset = find(history, "resetButton")
            mouseMove(reset, reset.width / 2, reset.height / 2)
            tryVerify(() => helpTip(reset).visible)
            compare(helpTip(reset).text, "Permanently delete all run history, cost data, and captures for this test")
            editorOverlays.openTestAnalytics(editorOverlays.firstTestId())
            const view = settled(find(screen, "testAnalyticsView"))
            const analyticsReset = find(view, "analyticsReset")
            mouseMove(analyticsReset, analyticsReset.width / 2, analyticsReset.height / 2)
            tryVerify(() => helpTip(analyticsReset).visible)
            compare(helpTip(analyticsReset).text, "Permanently delete all run history, cost data, and captures for this test")
            const stability = find(find(view, "indicator_Stability"), "indicatorValue")
            // Below the charts: scrolled into view first, as a person would.
            let flick = stability.parent
            while (flick && flick.contentY === undefined) flick = flick.parent
            const at = stability.mapToItem(flick, 0, 0)
            if (at.y + stability.height > flick.height) flick.contentY += at.y + stability.height - flick.height + 10
            mouseMove(stability, stability.width / 2, stability.height / 2)
            tryVerify(() => helpTip(stability).visible)
            verify(/^\d+% consistent \u2014 This measures how predictable test results are\./.test(helpTip(stability).text))
        }

        function test_5_aBackdropClickClosesOnlyTheTopOverlay() {
            openHistory()
            editorOverlays.openTestAnalytics(editorOverlays.firstTestId())
            const backdrops = findAll(screen, "modalBackdrop", [])
            mouseClick(backdrops[backdrops.length - 1], 5, 5)
            tryCompare(editorOverlays, "testAnalytics", null)
            verify(editorOverlays.runHistory !== null)
        }

        // A closed overlay leaves with the modal's motion still showing the model it was shown
        // with (the model keeps it alive until the view gives it back), reading nothing of a
        // model that is gone; the overlay it hands over to shows at once beneath it.
        function test_5b_aClosedOverlayLeavesHoldingItsModel() {
            failOnWarning(/TypeError|ReferenceError|Cannot read/)
            const view = openHistory()
            const history = editorOverlays.runHistory
            let modal = view
            while (modal.settled === undefined) modal = modal.parent
            const seen = []
            const note = () => seen.push({ opacity: modal.opacity, scale: modal.stage.scale })
            modal.opacityChanged.connect(note)
            modal.stage.scaleChanged.connect(note)
            const backdrops = findAll(screen, "modalBackdrop", [])
            mouseClick(backdrops[backdrops.length - 1], 5, 5)
            compare(editorOverlays.runHistory, null)
            compare(find(screen, "runHistoryView"), view, "still drawn as it leaves")
            compare(view.history, history)
            compare(find(view, "historyTestName").text, "Checkout")
            tryVerify(() => find(screen, "runHistoryView") === null, 2000)
            verify(seen.some((v) => v.opacity > 0 && v.opacity < 1), JSON.stringify(seen))
            verify(seen.some((v) => v.scale > ComponentLooks.modal.enterScale && v.scale < 1), JSON.stringify(seen))
            // The run's recording replaces the history: the playback comes in at once while the
            // history leaves above it.
            const again = openHistory()
            mouseClick(findAll(again, "runRow", [])[0])
            const button = find(again, "viewRecording")
            tryCompare(button, "visible", true)
            mouseClick(button)
            compare(editorOverlays.runHistory, null)
            verify(find(screen, "capturePlaybackView") !== null, "the playback does not wait")
            compare(find(screen, "runHistoryView"), again)
            tryVerify(() => find(screen, "runHistoryView") === null, 2000)
            tryCompare(editorOverlays.playback, "videoState", "ready", 15000)
        }

        function test_6_aSuiteTestRowHandsOverToThatTestsAnalytics() {
            editorOverlays.openSuiteAnalytics(fixture.suiteId("Smoke"))
            const view = find(screen, "suiteAnalyticsView")
            verify(view)
            compare(find(view, "suiteTitle").text, "Smoke")
            // The stored colour has no "#": it is read as the teal it names, not as black.
            compare(String(find(view, "suiteColourDot").color), "#" + sheetsHexOf("teal"))
            compare(find(view, "suiteCount").text, "1 tests")
            compare(find(find(view, "suiteCard_Pass Rate"), "cardValue").text, "50%")
            compare(findAll(view, "suiteRecentRun", []).length, 2)
            const rows = findAll(view, "suiteTestRow", [])
            compare(rows.length, 1)
            mouseClick(rows[0])
            tryVerify(() => find(screen, "suiteAnalyticsView") === null)
            verify(find(screen, "testAnalyticsView"))
            // Closing the test's analytics goes back to the editor, not to the suite.
            mouseClick(find(find(screen, "testAnalyticsView"), "analyticsClose"))
            tryVerify(() => find(screen, "testAnalyticsView") === null)
            compare(editorOverlays.suiteAnalytics, null)
        }

        // The open project's analytics over its one test: a passed run of 42 s and a failed one
        // of 8 s.
        function test_6b_projectAnalyticsShowTheFiguresAndHandOverToATestsAnalytics() {
            editorOverlays.openProjectAnalytics()
            const view = find(screen, "projectAnalyticsView")
            verify(view)
            verify(fixture.calls().indexOf("view aggregate_analytics") >= 0)
            compare(find(view, "projectAnalyticsSubtitle").text, "1 tests")
            const card = (title) => find(find(view, "projectCard_" + title), "cardValue").text
            compare(card("Total Runs"), "2")
            compare(card("Overall Pass Rate"), "50%")
            compare(card("Tests Needing Attention"), "1")
            compare(card("Avg Duration"), "25s")
            const pill = (label) => find(find(view, "projectPill_" + label), "pillCount").text
            compare([pill("Healthy"), pill("Needs Attention"), pill("Failing"), pill("No Data")], ["0", "1", "0", "0"])
            const runs = findAll(view, "projectRecentRun", [])
            compare(runs.length, 2)
            compare(find(runs[0], "recentDuration").text, "8s")  // newest first: the failed run
            compare(String(find(runs[0], "recentStatusDot").color), "#ff453a")
            compare(find(runs[1], "recentDuration").text, "42s")
            const rows = findAll(view, "passRateRow", [])
            compare(rows.length, 1)
            compare(find(rows[0], "passRatePercent").text, "50%")
            const fill = find(rows[0], "passRateFill")
            fuzzyCompare(fill.width, fill.parent.width * 0.5, 1)
            compare(String(fill.color), "#ff453a")  // below 0.7
            // The row is a plain button: the pointer over it lays no fill under it.
            let flick = rows[0].parent
            while (flick && flick.contentY === undefined) flick = flick.parent
            const at = rows[0].mapToItem(flick, 0, 0)
            if (at.y + rows[0].height > flick.height) flick.contentY += at.y + rows[0].height - flick.height + 10
            mouseMove(rows[0], 20, rows[0].height / 2)
            verify(Qt.colorEqual(rows[0].color, "transparent"), "no fill under the pointer")
            clickInView(rows[0])  // below the cards and the breakdown: scrolled to first
            tryVerify(() => find(screen, "projectAnalyticsView") === null)
            compare(editorOverlays.projectAnalytics, null)
            const analytics = find(screen, "testAnalyticsView")
            verify(analytics)
            mouseClick(find(analytics, "analyticsClose"))
            tryVerify(() => find(screen, "testAnalyticsView") === null)
        }

        function test_6bb_projectAnalyticsRecentRowsAndFiguresWearTheirLooks() {
            editorOverlays.openProjectAnalytics()
            const view = find(screen, "projectAnalyticsView")
            verify(view)
            waitForRendering(view)
            const rows = findAll(view, "projectRecentRun", [])
            compare(rows.length, 2)
            // 4 above and below each row, the rows 6 apart.
            compare(rows[1].y - (rows[0].y + rows[0].height), 4 + 4 + 6)
            verifyEqualDigits(find(rows[0], "recentDuration"), "a recent run's duration")
            verifyEqualDigits(find(view, "pillCount"), "a pill's count")
            // A pill is as wide as its dot, count and label with 12 on either side, centred in
            // its column of the breakdown rather than stretched across it; a label longer than
            // its column leaves room for wraps.
            for (const label of ["Healthy", "Needs Attention", "Failing", "No Data"]) {
                const pill = find(view, "projectPill_" + label)
                const content = find(pill, "pillRow")
                compare([pill.width, pill.height], [content.implicitWidth + 24, content.implicitHeight + 16], label)
                verify(pill.parent.width >= pill.width - 0.5, label + " inside its column: " + pill.width + " in " + pill.parent.width + ", label " + find(pill, "pillLabel").width + "/" + find(pill, "pillLabel").implicitWidth)
                fuzzyCompare(pill.x, (pill.parent.width - pill.width) / 2, 1, label)
            }
            verifyEqualDigits(find(view, "passRatePercent"), "a test's pass rate")
            // Both grids are adaptive with no cap on their columns: over the 868 points of the
            // panel's content, 5 columns of cards (148 or more, 12 apart) and 6 of pills (130 or
            // more, 8 apart, inside the section's padding), each card as wide as its column
            // rather than spread over the row, the four on one row.
            const cardGrid = find(view, "projectCards"), pillGrid = find(view, "projectPills")
            const content = cardGrid.parent, shownWidth = content.width
            content.width = 868
            tryCompare(cardGrid, "columns", 5)
            compare(pillGrid.columns, 6)
            const cards = ["Total Runs", "Overall Pass Rate", "Tests Needing Attention", "Avg Duration"].map(t => find(view, "projectCard_" + t))
            for (const card of cards) {
                fuzzyCompare(card.width, (868 - 4 * 12) / 5, 0.5)
                compare(card.y, cards[0].y)
            }
            fuzzyCompare(cards[3].x, 3 * ((868 - 4 * 12) / 5 + 12), 0.5)
            const pillColumn = (836 - 5 * 8) / 6
            for (const label of ["Healthy", "Needs Attention", "Failing", "No Data"])
                fuzzyCompare(find(view, "projectPill_" + label).parent.width, pillColumn, 0.5)
            content.width = shownWidth
        }

        // The project's and the suite's analytics draw their headers, cards and rows in the named
        // styles: the title and the card values bold title-2, the close symbol title-2, refresh
        // title-3, the reset's trash, the card icons and the rows' chevrons in the body style,
        // the empty state's symbol in the title style.
        function test_6bc_theAnalyticsPanelsHeadersAndCardsTakeTheirNamedStyles() {
            const panels = [
                {open: () => editorOverlays.openProjectAnalytics(), view: "projectAnalyticsView", title: "projectAnalyticsTitle",
                 refresh: "projectRefresh", close: "projectAnalyticsClose", card: "projectCard_Total Runs", row: "passRateRow"},
                {open: () => editorOverlays.openSuiteAnalytics(fixture.suiteId("Smoke")), view: "suiteAnalyticsView", title: "suiteTitle",
                 refresh: "suiteRefresh", close: "suiteAnalyticsClose", card: "suiteCard_Total Runs", row: "suiteTestRow"}]
            for (const panel of panels) {
                panel.open()
                const view = find(screen, panel.view)
                verify(view, panel.view)
                waitForRendering(view)
                const title = find(view, panel.title)
                verify(title !== null, panel.title)
                compare([title.font.pixelSize, title.font.bold], [Theme.title2Size, true], panel.title)
                compare(find(view, panel.refresh).size, Theme.title3Size, panel.refresh)
                compare(find(view, panel.close).size, Theme.title2Size, panel.close)
                compare(find(view, "resetSymbol").size, Theme.bodySize, panel.view + " reset")
                const card = find(view, panel.card)
                compare(find(card, "cardValue").font.pixelSize, Theme.title2Size, panel.card)
                compare(find(card, "cardIcon").size, Theme.bodySize, panel.card)
                const row = findAll(view, panel.row, [])[0]
                verify(row !== undefined, panel.row)
                compare(find(row, "rowChevron").size, Theme.bodySize, panel.row)
                editorOverlays.closeProjectAnalytics()
                editorOverlays.closeSuiteAnalytics()
            }
        }

        // The run history's and the test analytics' headers: the trash of the reset in the body
        // style, the close symbol title-2; the recording button's symbol in the body style.
        function test_3m_theHistorysHeaderTakesItsNamedStyles() {
            const view = openHistory()
            compare(find(view, "historyClose").size, Theme.title2Size)
            compare(find(view, "resetSymbol").size, Theme.bodySize)
            compare(find(view, "viewRecordingSymbol").size, Theme.bodySize)
            editorOverlays.closeRunHistory()
            editorOverlays.openTestAnalytics(editorOverlays.firstTestId())
            const analytics = find(screen, "testAnalyticsView")
            verify(analytics)
            compare(find(analytics, "resetSymbol").size, Theme.bodySize)
        }

        function test_6c_projectAnalyticsRefreshReadsTheCreditsRecordedMeanwhile() {
            editorOverlays.openProjectAnalytics()
            const view = find(screen, "projectAnalyticsView")
            const costs = find(view, "costSection")
            compare(find(costs, "costEmpty").visible, true)
            fixture.recordCostRun(2.5)
            compare(find(costs, "costEmpty").visible, true)  // nothing changes before the refresh
            mouseClick(find(view, "projectRefresh"))
            tryCompare(find(costs, "costEmpty"), "visible", false)
            verify(findAll(costs, "costStatValue", []).length > 0)
            mouseClick(find(view, "projectAnalyticsClose"))
            tryVerify(() => find(screen, "projectAnalyticsView") === null)
        }

        // The suite's header resets after asking and refreshes; each test row has its bar; an
        // empty suite's sections show their symbol.
        function test_6d_suiteAnalyticsResetsAfterAskingRefreshesAndDrawsPassRateBars() {
            editorOverlays.openSuiteAnalytics(fixture.suiteId("Smoke"))
            const view = settled(find(screen, "suiteAnalyticsView"))
            const reset = find(view, "suiteReset")
            mouseMove(reset, reset.width / 2, reset.height / 2)
            tryVerify(() => helpTip(reset).visible)
            compare(helpTip(reset).text, "Permanently delete all run history, cost data, and captures for tests in this suite")
            mouseClick(reset)
            const alert = find(view, "resetConfirmation")
            tryCompare(alert, "visible", true)
            verify(textsOf(alert, []).indexOf("Reset Suite Data?") >= 0)
            verify(textsOf(alert, []).some(t => t.startsWith("This will permanently delete all run history, cost estimations, and capture recordings for all 1 tests in 'Smoke'")))
            mouseClick(find(alert, "resetCancel"))
            tryCompare(alert, "visible", false)
            verify(fixture.calls().indexOf("reset suite") < 0)
            mouseClick(reset)
            mouseClick(find(alert, "resetConfirm"))
            tryCompare(alert, "visible", false)
            verify(fixture.calls().indexOf("reset suite") >= 0)

            // Checkout passed one run of two: its bar fills half its track.
            const row = findAll(view, "suiteTestRow", [])[0]
            compare(find(row, "suiteTestRate").text, "50%")
            const bar = find(row, "suiteTestBar")
            fuzzyCompare(bar.width, bar.parent.width * 0.5, 1)

            const costs = find(view, "costSection")
            const before = textsOf(costs, []).join("|")
            fixture.recordCostRun(4)
            compare(textsOf(costs, []).join("|"), before)  // nothing changes before the refresh
            mouseClick(find(view, "suiteRefresh"))
            tryVerify(() => textsOf(costs, []).join("|") !== before)
            mouseClick(find(view, "suiteAnalyticsClose"))
            tryVerify(() => find(screen, "suiteAnalyticsView") === null)

            editorOverlays.openSuiteAnalytics(fixture.createSuite("Weekend", ""))
            const empty = find(screen, "suiteAnalyticsView")
            compare(findAll(empty, "emptyText", []).map(t => t.text), ["No tests in this suite", "No test runs yet"])
            compare(findAll(empty, "emptySymbol", []).length, 2)
            mouseClick(find(empty, "suiteAnalyticsClose"))
            tryVerify(() => find(screen, "suiteAnalyticsView") === null)
            // The other cases count the fixture's own suites.
            editorOverlays.suiteSheets.showDelete(fixture.suiteId("Weekend"))
            editorOverlays.suiteSheets.confirmDelete()
            compare(fixture.suiteNames().indexOf("Weekend"), -1)
        }

        function sheetsHexOf(name) {
            const sheets = editorOverlays.suiteSheets
            sheets.showCreate()
            const hex = sheets.swatches.find(s => s.help.toLowerCase() === name).hex.substring(1)
            sheets.close()
            return hex
        }

        function test_7_aNewSuiteIsCreatedUnderTheParentPicked() {
            const sheets = editorOverlays.suiteSheets
            sheets.showCreate()
            const layer = find(screen, "suiteSheets")
            tryCompare(layer, "visible", true)
            const create = find(layer, "suiteCreate")
            mouseClick(create)  // a blank name creates nothing
            compare(sheets.sheet, "create")
            // The button is gray while the name is blank, but the preview chip already shows
            // the suite in its chosen colour.
            const chosen = sheets.swatches.find(s => s.selected).hex
            verify(!Qt.colorEqual(create.color, chosen))
            compare(find(layer, "suitePreview").text, "Suite Name")
            verify(Qt.colorEqual(find(layer, "suitePreviewDot").color, chosen))
            verify(Qt.colorEqual(find(layer, "suitePreviewChip").color, Qt.alpha(chosen, 0.3)))
            // The form stands centred in the dialog's fixed frame, its spare room shared above and
            // below; the colour rows are the 32 of a swatch but for the ring's 38 on the chosen one.
            const dialog = find(layer, "suiteDialog")
            const form = find(layer, "suiteSheetTitle").parent.parent
            tryVerify(() => form.height > 0 && form.height < dialog.height - 40)
            compare(form.y, dialog.height - form.y - form.height)
            compare(find(layer, "swatch_0").parent.height, 38 + 3 * 32 + 3 * 10)
            // Five equal columns the default spacing (8) apart across the form's width; the
            // preview's label and chip as far apart.
            const first = find(layer, "swatch_0"), second = find(layer, "swatch_1")
            tryVerify(() => laidOut(first, find(layer, "swatch_5")))
            compare(first.width, (form.width - 4 * 8) / 5)
            compare(second.x - (first.x + first.width), 8)
            const previewLabel = find(layer, "suitePreviewLabel"), chip = find(layer, "suitePreviewChip")
            compare(chip.x - (previewLabel.x + previewLabel.width), 8)
            compare(find(layer, "parentPicker").menu.visible, false)
            mouseClick(find(layer, "parentPicker"))
            tryCompare(find(layer, "parentPicker").menu, "opened", true)
            const entries = findAll(find(layer, "parentPicker").menu.contentItem, "parentEntry", [])
            compare(entries.length, 3)  // none, then both top-level suites
            verify(textsOf(entries[0], []).indexOf("None (top-level)") >= 0)
            tryVerify(() => laidOut(entries[0], entries[2]))
            mouseClick(entries[2])
            compare(sheets.parentLabel, "Payments")
            tryCompare(find(layer, "parentPicker").menu, "visible", false)  // a choice closes the menu
            mouseClick(find(layer, "suiteNameField"))
            for (const key of [Qt.Key_C, Qt.Key_A, Qt.Key_R, Qt.Key_D]) keyClick(key)
            compare(find(layer, "suitePreview").text, "card")
            mouseClick(create)
            tryCompare(layer, "visible", false)
            verify(fixture.suiteNames().indexOf("card") >= 0)
            compare(fixture.suiteParentName("card"), "Payments")
            editorOverlays.openSuiteAnalytics(fixture.suiteId("card"))
            compare(find(find(screen, "suiteAnalyticsView"), "suiteCount").text, "0 tests")
        }

        // A dialog closed with its parent menu open opens again with the menu closed.
        function test_7_0_theSuiteDialogIsOnTheSharedGlass() {
            editorOverlays.suiteSheets.showCreate()
            const layer = find(screen, "suiteSheets")
            tryCompare(layer, "visible", true)
            const glass = find(layer, "suiteDialogGlass")
            verify(glass !== null, "the dialog's glass")
            compare(glass.cornerRadius, 16)
            verify(Qt.colorEqual(glass.tint, Qt.rgba(0, 0, 0, 0.3)))
            compare([glass.width, glass.height], [find(layer, "suiteDialog").width, find(layer, "suiteDialog").height])
        }

        // The create and edit sheets' name field has the window's shared input look: 12 and 10
        // of padding, radius 10, a white 6 % fill and a 1-point white 22 % outline.
        function test_7_0a_theNameFieldHasTheSharedInputLook_data() {
            return [{ tag: "create", open: () => editorOverlays.suiteSheets.showCreate() },
                    { tag: "edit", open: () => editorOverlays.suiteSheets.showEdit(fixture.suiteId("Smoke")) }]
        }
        function test_7_0a_theNameFieldHasTheSharedInputLook(data) {
            data.open()
            const layer = find(screen, "suiteSheets")
            tryCompare(layer, "visible", true)
            const field = find(layer, "suiteNameField")
            compare([field.leftPadding, field.rightPadding, field.topPadding, field.bottomPadding], [12, 12, 10, 10])
            const surface = field.background
            compare(surface.objectName, "inputFieldSurface")
            compare([surface.material.cornerRadius, surface.outline.radius, surface.outline.border.width], [10, 10, 1])
            verify(Qt.colorEqual(surface.material.tint, Qt.rgba(1, 1, 1, 0.06)), String(surface.material.tint))
            verify(Qt.colorEqual(surface.outline.border.color, Qt.rgba(1, 1, 1, 0.22)), String(surface.outline.border.color))
            compare(field.placeholderText, "Enter suite name")
            editorOverlays.suiteSheets.close()
            tryCompare(layer, "visible", false)
        }

        function test_7a_closingTheDialogClosesItsParentMenu() {
            const sheets = editorOverlays.suiteSheets
            sheets.showCreate()
            const layer = find(screen, "suiteSheets")
            tryCompare(layer, "visible", true)
            mouseClick(find(layer, "parentPicker"))
            tryCompare(find(layer, "parentPicker").menu, "opened", true)
            sheets.close()
            tryCompare(layer, "visible", false)
            sheets.showCreate()
            tryCompare(layer, "visible", true)
            tryCompare(find(layer, "parentPicker").menu, "visible", false)
            sheets.close()
        }

        // The parent picker's list is a menu: a press elsewhere on the sheet closes it and leaves
        // the sheet open, Escape closes it and not the sheet, and a second Escape the sheet.
        function test_7a_1_theParentMenuClosesAsAMenuDoes() {
            const sheets = editorOverlays.suiteSheets
            sheets.showCreate()
            const layer = find(screen, "suiteSheets")
            tryCompare(layer, "visible", true)
            const picker = find(layer, "parentPicker")
            const menu = picker.menu
            mouseClick(picker)
            tryCompare(menu, "opened", true)
            mouseClick(find(layer, "suiteSheetTitle"))
            tryCompare(menu, "visible", false)
            compare(sheets.sheet, "create")
            mouseClick(picker)
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            compare(sheets.sheet, "create")
            keyClick(Qt.Key_Escape)
            compare(sheets.sheet, "")
            tryCompare(layer, "visible", false)
        }

        // Reads the suites file the service wrote: {name: suite}.
        function storedSuites() {
            const text = fixture.suitesFileText()
            verify(text !== "")
            const byName = {}
            for (const suite of JSON.parse(text).suites) byName[suite.name] = suite
            return byName
        }
        function typeName(field, keys) {
            mouseClick(field)
            keySequence(StandardKey.SelectAll)
            keyClick(Qt.Key_Backspace)
            for (const key of keys) keyClick(key)
        }

        function test_7b_theEditSheetStoresNameAndColourButNeverNestsASuiteWithSubSuites() {
            const nightly = fixture.createSuite("Nightly", "")
            fixture.createSuite("Night shift", "Nightly")
            const sheets = editorOverlays.suiteSheets
            sheets.showEdit(nightly)
            const layer = find(screen, "suiteSheets")
            tryCompare(layer, "visible", true)
            compare(find(layer, "suiteSheetTitle").text, "Edit Suite")
            compare(find(layer, "suiteDialog").height, 540)
            compare(find(layer, "suiteNameField").text, "Nightly")
            compare(find(layer, "suitePreview").visible, false)  // the edit sheet has no preview
            // Its sub-suite keeps it at the top level: the note stands in the picker's place.
            compare(find(layer, "parentPicker").visible, false)
            compare(find(layer, "hasSubSuites").text, "Has sub-suites")
            // The stored colour (lavender) carries the ring; azure is the sixth swatch.
            verify(sheets.swatches[6].selected)
            tryVerify(() => laidOut(find(layer, "swatch_0"), find(layer, "swatch_5")))
            mouseClick(find(layer, "swatch_5"))
            verify(sheets.swatches[5].selected && !sheets.swatches[6].selected)
            const azure = sheets.swatches[5].hex
            compare(String(find(layer, "suiteCreate").color), azure)  // Save Changes in the chosen colour
            typeName(find(layer, "suiteNameField"), [Qt.Key_Space, Qt.Key_N, Qt.Key_I, Qt.Key_G, Qt.Key_H, Qt.Key_T, Qt.Key_Space])
            mouseClick(find(layer, "suiteCreate"))
            tryCompare(layer, "visible", false)
            const stored = storedSuites()
            verify(stored["Nightly"] === undefined)
            compare("#" + stored["night"].colorHex.toLowerCase(), azure)
            compare(stored["night"].parentId ?? null, null)
            compare(fixture.suiteParentName("Night shift"), "night")
        }

        function test_7c_aSubSuiteMovesToTheTopLevelAndABlankNameSavesNothing() {
            const sheets = editorOverlays.suiteSheets
            const layer = find(screen, "suiteSheets")
            sheets.showEdit(fixture.suiteId("Night shift"))
            tryCompare(layer, "visible", true)
            compare(find(layer, "parentLabel").text, "night")
            // The name's box ends at least 6 + 8 + 6 before the chevrons: row gaps round a
            // spacer of 8 at the least.
            const nameBox = find(layer, "parentLabel"), chevrons = find(layer, "parentChevrons")
            // In the row's own units: the dialog may still be growing in.
            compare(chevrons.parent, nameBox.parent)
            verify(chevrons.x - (nameBox.x + nameBox.width) >= 20, "gap " + (chevrons.x - nameBox.x - nameBox.width))
            mouseClick(find(layer, "parentPicker"))
            tryCompare(find(layer, "parentPicker").menu, "opened", true)
            const titles = findAll(find(layer, "parentPicker").menu.contentItem, "parentEntry", []).map(e => textsOf(e, []).filter(t => t !== "")[0])
            // Every top-level suite, the edited one and the other sub-suites never.
            verify(titles.indexOf("Night shift") < 0 && titles.indexOf("card") < 0)
            compare(titles[0], "None (top-level)")
            verify(titles.indexOf("night") > 0 && titles.indexOf("Payments") > 0)
            // The menu hangs under the picker, though the sheet before hid the picker.
            const picker = find(layer, "parentPicker")
            const under = picker.mapToItem(null, 0, picker.height + 4)
            const menu = find(layer, "parentPicker").menu
            const menuAt = menu.contentItem.parent.mapToItem(null, 0, 0)
            compare(Qt.point(menuAt.x, menuAt.y), Qt.point(under.x, under.y))
            const entries = findAll(find(layer, "parentPicker").menu.contentItem, "parentEntry", [])
            tryVerify(() => laidOut(entries[0], entries[entries.length - 1]))
            mouseClick(entries[0])
            compare(sheets.parentLabel, "None (top-level)")
            mouseClick(find(layer, "suiteCreate"))
            tryCompare(layer, "visible", false)
            compare(storedSuites()["Night shift"].parentId ?? null, null)

            sheets.showEdit(fixture.suiteId("Night shift"))
            tryCompare(layer, "visible", true)
            typeName(find(layer, "suiteNameField"), [Qt.Key_Space, Qt.Key_Space])
            compare(sheets.canCreate, false)
            compare(String(find(layer, "suiteCreate").color), String(Theme.gray))
            mouseClick(find(layer, "suiteCreate"))
            compare(sheets.sheet, "edit")  // stays open, nothing written
            mouseClick(find(layer, "suiteCancel"))
            tryCompare(layer, "visible", false)
            verify(storedSuites()["Night shift"] !== undefined)
        }

        // The delete sheet warns with its icon, says it cannot be undone and offers to delete
        // the suite's tests; the switch changes what the sheet says and does.
        function test_7d_theDeleteSheetWarnsAndOffersToDeleteTheTests() {
            const sheets = editorOverlays.suiteSheets
            sheets.showDelete(fixture.suiteId("Smoke"))
            const layer = find(screen, "suiteSheets")
            tryCompare(layer, "visible", true)
            compare(find(layer, "deleteSuiteTitle").text, "Delete Suite")
            verify(find(layer, "deleteWarningIcon").visible)
            compare(find(layer, "deleteWarningIcon").size, Theme.title2Size)  // title 2, 17
            compare(Theme.title2Size, 17)
            // The symbol and the title the default spacing (8) apart.
            const warningIcon = find(layer, "deleteWarningIcon")
            compare(find(layer, "deleteSuiteTitle").x - (warningIcon.x + warningIcon.width), 8)
            compare(find(layer, "deleteSuiteName").text, "Smoke")
            compare(find(layer, "deleteSuiteCount").text, "(1 tests)")
            compare(find(layer, "deleteWarning").text, "This action cannot be undone.")
            verify(textsOf(layer, []).indexOf("Also delete tests in this suite") >= 0)
            // Centred in its 340 frame as the form is, with no spare room pushed above the buttons.
            const deleteSheet = find(layer, "deleteSuiteSheet")
            compare(deleteSheet.height, deleteSheet.implicitHeight)
            verify(deleteSheet.y > 20)
            compare(deleteSheet.y, find(layer, "suiteDialog").height - deleteSheet.y - deleteSheet.height)
            compare(find(layer, "deleteTestsDetail").text, "Tests will be moved to \"All\" (no suite)")
            const confirmText = () => textsOf(find(layer, "suiteDeleteConfirm"), [])[0]
            compare(confirmText(), "Delete Suite")
            mouseClick(find(layer, "deleteTestsToggle"))
            compare(sheets.deleteTests, true)
            compare(find(layer, "deleteTestsDetail").text, "\u26A0\uFE0F 1 tests will be permanently deleted")
            compare(confirmText(), "Delete Suite & Tests")
            mouseClick(find(layer, "suiteDeleteCancel"))
            tryCompare(layer, "visible", false)
            verify(fixture.suiteNames().indexOf("Smoke") >= 0)
        }

        function test_8_deletingASuiteKeepsItsTestsUnlessAsked() {
            const sheets = editorOverlays.suiteSheets
            sheets.showDelete(fixture.suiteId("Smoke"))
            const layer = find(screen, "suiteSheets")
            tryCompare(layer, "visible", true)
            compare(find(layer, "suiteDialog").height, 340)  // the toggle shows for a suite with tests
            verify(find(layer, "deleteTestsToggle").visible)
            mouseClick(find(layer, "suiteBackdrop"), 5, 5)
            tryCompare(layer, "visible", false)
            verify(fixture.suiteNames().indexOf("Smoke") >= 0)
            sheets.showDelete(fixture.suiteId("Smoke"))
            mouseClick(find(layer, "suiteDeleteConfirm"))
            tryCompare(layer, "visible", false)
            compare(fixture.suiteNames().indexOf("Smoke"), -1)
            verify(fixture.calls().every(c => !c.startsWith("delete test")))
            compare(fixture.storedRunCount(), 2)
        }

        // Scrolls the run detail until the item is inside its view, then clicks it.
        function clickInView(item) {
            let flick = item.parent
            while (flick && flick.contentY === undefined) flick = flick.parent
            const at = item.mapToItem(flick, 0, 0)
            if (at.y + item.height > flick.height) flick.contentY += at.y + item.height - flick.height + 10
            mouseClick(item)
        }

        // The offer follows the editor's tests while the row shows: branch steps given to the
        // healed step elsewhere take it away, and taking them away brings it back.
        function test_8a_theOfferFollowsTheEditorsTests() {
            const view = openHistory()
            const promote = () => find(findAll(view, "healingRow", [])[0], "healingPromote")
            tryCompare(promote(), "visible", true)
            fixture.setStepBranch(0, true)
            tryCompare(promote(), "visible", false)
            fixture.setStepBranch(0, false)
            tryCompare(promote(), "visible", true)
        }

        // Each alert takes Escape itself as its cancelling button and Return as its default one;
        // the run history under it stays open.
        function test_8aa_theConfirmationTakesEscapeAndReturn() {
            const view = openHistory()
            const overlay = root.Window.window.contentItem
            const shown = (name) => { const item = find(overlay, name); return item !== null && item.visible }
            clickInView(find(findAll(view, "healingRow", [])[0], "healingPromote"))
            tryVerify(() => shown("confirmationText"))
            keyClick(Qt.Key_Escape)
            tryVerify(() => !shown("confirmationText"))
            verify(editorOverlays.runHistory !== null, "Escape cancels the alert, not the history")
            compare(fixture.stepChildCount(0), 0)
            // The promotion fails once the step has branch steps: its error alert is dismissed by
            // Escape too.
            clickInView(find(findAll(view, "healingRow", [])[0], "healingPromote"))
            tryVerify(() => shown("confirmationText"))
            fixture.setStepBranch(0, true)
            keyClick(Qt.Key_Return)
            tryVerify(() => shown("promotionErrorText"))
            keyClick(Qt.Key_Escape)
            tryVerify(() => !shown("promotionErrorText"))
            verify(editorOverlays.runHistory !== null)
            fixture.setStepBranch(0, false)
            compare(fixture.stepChildCount(0), 0)
        }

        function test_8b_aHealedIncidentsRecoveryIsAddedToTheTestAfterItsConfirmation() {
            const view = openHistory()
            const rows = findAll(view, "healingRow", [])
            compare(rows.length, 2)
            compare(find(rows[0], "healingTitle").text, "Step 2: Tap")
            compare(find(rows[0], "healingOutcome").text, "Quarnel recovered this step at run time (2 rounds)")
            compare(find(rows[1], "healingOutcome").text, "Recovery exhausted after 1 round")
            // Only the healed incident with recorded steps offers its promotion.
            verify(find(rows[0], "healingPromote").visible)
            compare(find(rows[1], "healingPromote").visible, false)
            const overlay = root.Window.window.contentItem
            clickInView(find(rows[0], "healingPromote"))
            tryVerify(() => find(overlay, "confirmationText") !== null && find(overlay, "confirmationText").visible)
            verify(find(overlay, "confirmationText").text.startsWith(
                "2 recovery steps will be added to step 'Tap' in test 'Checkout'"))
            mouseClick(find(overlay, "promotionCancel"))
            tryVerify(() => { const text = find(overlay, "confirmationText"); return text === null || !text.visible })
            compare(fixture.stepChildCount(0), 0)
            clickInView(find(findAll(view, "healingRow", [])[0], "healingPromote"))
            tryVerify(() => find(overlay, "promotionAdd") !== null && find(overlay, "promotionAdd").visible)
            mouseClick(find(overlay, "promotionAdd"))
            tryVerify(() => find(findAll(view, "healingRow", [])[0], "healingSucceeded") !== null)
            compare(find(findAll(view, "healingRow", [])[0], "healingSucceeded").visible, true)
            compare(fixture.stepChildCount(0), 2)  // the recorded step and the retry copy
            verify(fixture.calls().indexOf("save Checkout") >= 0)
        }

        function test_9_resetAsksFirstThenDeletesTheRunsAndCancelChangesNothing() {
            const view = openHistory()
            mouseClick(find(view, "resetButton"))
            const alert = find(view, "resetConfirmation")
            tryCompare(alert, "visible", true)
            verify(textsOf(alert, []).indexOf("Reset Data?") >= 0)
            mouseClick(find(alert, "resetCancel"))
            tryCompare(alert, "visible", false)
            compare(fixture.storedRunCount(), 2)
            mouseClick(find(view, "resetButton"))
            mouseClick(find(alert, "resetConfirm"))
            tryCompare(find(view, "runCount"), "text", "0 runs")
            compare(fixture.storedRunCount(), 0)
            verify(fixture.calls().indexOf("reset Checkout") >= 0)
        }

        // After the test's reset (test 9) the project has no runs.
        function test_9b_projectAnalyticsOfAProjectWithoutRunsAndTheirResetAskFirst() {
            editorOverlays.openProjectAnalytics()
            const view = find(screen, "projectAnalyticsView")
            const card = (title) => find(find(view, "projectCard_" + title), "cardValue").text
            compare([card("Total Runs"), card("Overall Pass Rate"), card("Tests Needing Attention"), card("Avg Duration")],
                    ["0", "0%", "0", "0s"])
            compare(find(find(view, "projectPill_No Data"), "pillCount").text, "1")
            const empties = findAll(view, "emptyText", []).map(t => t.text)
            compare(empties, ["No test run data available", "No recent test runs"])
            // Each empty state's symbol in the title style.
            compare(findAll(view, "emptySymbol", []).map(s => s.size), [Theme.titleSize, Theme.titleSize])
            mouseClick(find(view, "projectReset"))
            const alert = find(view, "resetConfirmation")
            tryCompare(alert, "visible", true)
            verify(textsOf(alert, []).indexOf("Reset All Project Data?") >= 0)
            mouseClick(find(alert, "resetCancel"))
            tryCompare(alert, "visible", false)
            verify(fixture.calls().indexOf("reset project") < 0)
            mouseClick(find(view, "projectReset"))
            mouseClick(find(alert, "resetConfirm"))
            tryCompare(alert, "visible", false)
            verify(fixture.calls().indexOf("reset project") >= 0)
            verify(find(screen, "projectAnalyticsView"))  // the panel stays open
        }

        // Without runs (test 9) each chart's place holds its placeholder: the title-style symbol
        // over the message, both centred in the section.
        function test_9c_theChartPlaceholdersStandCentredInTheirSections() {
            editorOverlays.openTestAnalytics(editorOverlays.firstTestId())
            const view = find(screen, "testAnalyticsView")
            verify(view)
            waitForRendering(view)
            for (const section of ["passRateSection", "durationSection"]) {
                const card = find(view, section)
                const symbol = find(card, "chartPlaceholderSymbol")
                const message = find(card, "chartPlaceholderText")
                verify(symbol !== null && message !== null, section)
                compare(message.text, "Need at least 2 runs for chart")
                compare(symbol.size, Theme.titleSize)
                const middle = (item) => item.mapToItem(card, item.width / 2, 0).x
                fuzzyCompare(middle(message), card.width / 2, 1)
                fuzzyCompare(middle(symbol), card.width / 2, 1)
            }
            mouseClick(find(view, "analyticsClose"))
            tryVerify(() => find(screen, "testAnalyticsView") === null)
        }
    }
}

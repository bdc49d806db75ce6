import QtQuick
import QtTest
import Quarnel

// The glass as drawn on a display (the offscreen platform's software renderer draws no shader
// effects): a window whose content holds a sharp white line, one blurred backdrop of that
// content, a glass panel over it and one inside it. The panel over the content shows the line
// blurred (its light spread to either side, none of it outside the panel); the one inside the
// content is drawn flat; the backdrop is made while a shape shows it and gone once none does;
// and a window at rest with the glass up draws no frames. What is drawn over the content (a
// modal, a progress overlay) shows through the glass of a modal opened over it.
Item {
    width: 100; height: 100

    Component {
        id: sceneOf
        Window {
            id: scene
            width: 320; height: 220
            visible: true
            color: Theme.windowFill
            property Item glassBackdrop: backdrop
            readonly property alias panel: panel
            readonly property alias inside: inside
            readonly property alias backdrop: backdrop
            property int frames: 0
            onFrameSwapped: frames += 1
            Item {
                id: content
                anchors.fill: parent
                Rectangle { x: 158; y: 0; width: 4; height: parent.height; color: Theme.label }
                GlassPanel { id: inside; x: 10; y: 160; width: 40; height: 40 }
            }
            GlassPanel { id: panel; x: 60; y: 40; width: 200; height: 140; hasTint: false; visible: false }
            GlassBackdrop { id: backdrop; sourceItem: content }
        }
    }

    // Two modals, one over the other, over a window whose content is dark: the lower one's
    // content is white across its left half, beneath the upper one's panel (100–300 across,
    // 110–190 down); the upper one's content draws nothing. A field lies over the content's
    // sharp line outside both.
    Component {
        id: stackedOf
        Window {
            id: stacked
            width: 400; height: 300
            visible: true
            color: Theme.windowFill
            property Item glassBackdrop: backdrop
            readonly property alias backdrop: backdrop
            readonly property alias lower: lower
            readonly property alias upper: upper
            property int frames: 0
            onFrameSwapped: frames += 1
            Item { id: content; anchors.fill: parent }
            ModalScaffold {
                id: lower
                Item {
                    implicitWidth: 300; implicitHeight: 200
                    Rectangle { width: 150; height: parent.height; color: Theme.label }
                }
            }
            ModalScaffold {
                id: upper
                visible: false
                Item { implicitWidth: 200; implicitHeight: 80 }
            }
            GlassBackdrop { id: backdrop; sourceItem: content }
        }
    }
    Component {
        id: fieldOf
        Window {
            width: 320; height: 220
            visible: true
            color: Theme.windowFill
            property Item glassBackdrop: backdrop
            readonly property alias field: field
            Item {
                id: content
                anchors.fill: parent
                Rectangle { x: 158; y: 0; width: 4; height: parent.height; color: Theme.label }
            }
            InputField { id: field; x: 60; y: 80; width: 200; height: 60 }
            GlassBackdrop { id: backdrop; sourceItem: content }
        }
    }

    // A progress overlay (the import's or the scheduled run's) over a window whose content is
    // dark and even, and a modal opened over it, whose panel (100–700 across, 80–520 down) covers
    // the overlay's card or panel and the dimmed backdrop beside it.
    Component {
        id: overOverlayOf
        Window {
            id: layered
            width: 800; height: 600
            visible: true
            color: Theme.windowFill
            property Item glassBackdrop: backdrop
            property string kind: ""
            readonly property alias backdrop: backdrop
            readonly property alias upper: upper
            readonly property Item overlay: overlayHost.item
            property int frames: 0
            onFrameSwapped: frames += 1
            Item { id: content; anchors.fill: parent }
            Loader {
                id: overlayHost
                anchors.fill: parent
                sourceComponent: layered.kind === "import" ? importOverlayOf : layered.kind === "scheduler" ? schedulerOverlayOf : null
            }
            ModalScaffold {
                id: upper
                visible: false
                Item { implicitWidth: 600; implicitHeight: 440 }
            }
            GlassBackdrop { id: backdrop; sourceItem: content }
        }
    }
    // A modal whose content is white across its left half (the panel spans 50–350 across,
    // 50–250 down), and a sheet over it with a glass panel (100–300 across, 110–190 down) over
    // both halves.
    Component {
        id: sheetOf
        Window {
            width: 400; height: 300
            visible: true
            color: Theme.windowFill
            property Item glassBackdrop: backdrop
            readonly property alias backdrop: backdrop
            readonly property alias modal: modal
            readonly property alias sheet: sheet
            Item { id: content; anchors.fill: parent }
            ModalScaffold {
                id: modal
                Item {
                    implicitWidth: 300; implicitHeight: 200
                    Rectangle { width: 150; height: parent.height; color: Theme.label }
                }
                sheets: GlassPanel { id: sheet; x: 50; y: 60; width: 200; height: 80; hasTint: false; visible: false }
            }
            GlassBackdrop { id: backdrop; sourceItem: content }
        }
    }
    // A light strip floating over part of a dark window (as a banner floats over the editor), a
    // level while it shows, and a modal whose panel (20–380 across, 20–280 down) covers it and
    // much beside it.
    Component {
        id: stripOf
        Window {
            width: 400; height: 300
            visible: true
            color: Theme.windowFill
            property Item glassBackdrop: backdrop
            readonly property alias backdrop: backdrop
            readonly property alias upper: upper
            readonly property alias strip: strip
            Item { id: content; anchors.fill: parent }
            Item {
                anchors.fill: parent
                Rectangle {
                    id: strip
                    x: 150; y: 40; width: 100; height: 30
                    color: Theme.label
                    readonly property GlassLevel glassLevel: GlassLevel { modal: strip }
                }
            }
            ModalScaffold {
                id: upper
                visible: false
                Item { implicitWidth: 360; implicitHeight: 260 }
            }
            GlassBackdrop { id: backdrop; sourceItem: content }
        }
    }
    Component { id: importOverlayOf; ImportProgressOverlay { progress: WindowModels.importProgress } }
    Component { id: schedulerOverlayOf; SchedulerProgressOverlay { progress: WindowModels.schedulerProgress } }

    TestCase {
        name: "GlassDrawn"
        when: windowShown

        function brightness(image, x, y) {
            var c = image.pixel(x, y)
            return (c.r + c.g + c.b) / 3
        }

        function test_theContentBeneathShowsBlurredThroughTheGlass() {
            if (!ShellConstants.shaderEffectsDrawn) skip("the software renderer draws no shader effects")
            var scene = createTemporaryObject(sceneOf, null)
            tryVerify(() => scene.active || scene.visible)
            waitForRendering(scene.contentItem)
            compare(scene.backdrop.users, 0)
            compare(scene.backdrop.texture, null)
            verify(!scene.inside.children[1].blurs, "a shape inside the content lies on its own floor")

            scene.panel.visible = true
            tryCompare(scene.backdrop, "users", 1)
            tryVerify(() => scene.backdrop.texture !== null)
            waitForRendering(scene.contentItem)
            var image = grabImage(scene.contentItem)
            // Outside the panel the line is sharp: 10 px beside it is the window's fill.
            verify(brightness(image, 160, 20) > 0.9, "the line above the panel")
            verify(brightness(image, 148, 20) < 0.1, "beside the line, above the panel")
            // Under the panel its light is spread: dimmer on the line, lit 10 px beside it, and
            // fading further out.
            var onLine = brightness(image, 160, 110)
            var near = brightness(image, 148, 110)
            var far = brightness(image, 80, 110)
            verify(onLine < 0.8, "the line is blurred: " + onLine)
            verify(near > far + 0.02, "its light reaches beside it: " + near + " against " + far)
            verify(onLine > near, "and is strongest on it: " + onLine + " against " + near)

            // At rest nothing is drawn, the glass up or not: once the grab's frames are over,
            // none follows.
            scene.frames = 0
            wait(300)
            scene.frames = 0
            wait(700)
            compare(scene.frames, 0)

            scene.panel.visible = false
            tryCompare(scene.backdrop, "users", 0)
            tryCompare(scene.backdrop, "texture", null)
        }

        // A modal opened over another shows the lower one through its glass, blurred and dimmed,
        // not the window's content alone: over the lower one's white half it is lighter than
        // over its dark half. The lower modal's level is drawn only while the upper one shows
        // it, and nothing is drawn at rest.
        function test_aModalOverAnotherShowsTheLowerOneThroughItsGlass() {
            if (!ShellConstants.shaderEffectsDrawn) skip("the software renderer draws no shader effects")
            var scene = createTemporaryObject(stackedOf, null)
            tryVerify(() => scene.lower.settled)
            scene.upper.visible = true
            tryVerify(() => scene.upper.settled)
            var level = null
            tryVerify(() => { level = scene.backdrop.levels !== undefined ? scene.backdrop.levels[0] : null
                              return level && level.texture !== null }, 3000, "the lower modal's level is drawn")
            waitForRendering(scene.contentItem)
            var image = grabImage(scene.contentItem)
            var overWhite = brightness(image, 125, 150)
            var overDark = brightness(image, 275, 150)
            verify(overWhite > overDark + 0.1, "the lower modal's white half shows through: " + overWhite + " against " + overDark)
            // Blurred: its edge at 200 is spread, lighter 8 px to its right than far from it.
            verify(brightness(image, 208, 150) > overDark + 0.02, "blurred past its edge")
            verify(brightness(image, 192, 150) < overWhite, "and dimmer just inside it")

            // One level a modal, each drawn while a shape above it shows it: the lower modal's for
            // the upper one's glass, and the content's for both.
            compare(scene.backdrop.levels.length, 2)
            compare(level.users, 1)
            compare(scene.backdrop.levels[1].users, 0)
            verify(scene.backdrop.users >= 1)
            scene.frames = 0
            wait(300)
            scene.frames = 0
            wait(700)
            compare(scene.frames, 0, "nothing drawn at rest")

            scene.upper.visible = false
            tryCompare(scene.backdrop.levels, "length", 1)
            tryCompare(level, "users", 0)
            tryCompare(level, "texture", null)
            tryCompare(scene.backdrop, "users", 1)
        }

        // The progress overlays are levels of the backdrop while they show: a modal opened over
        // one shows its card (or panel) blurred through its glass, where the window's content
        // beneath is even. Each is a level only while it shows, drawn only while the modal's glass
        // shows it, and nothing is drawn at rest.
        function test_aModalOverAProgressOverlayShowsItThroughItsGlass_data() {
            return [
                { tag: "import", kind: "import",
                  present: () => { for (const step of ["detect", "parse", "import", "build", "buildFailed"]) fixture.advanceImport(step) },
                  dismiss: () => WindowModels.importProgress.buttonPressed(), resting: true },
                // Mid-build its stage symbol pulses and its current step spins: never at rest.
                { tag: "scheduler", kind: "scheduler", present: () => schedulerFixture.showBuildInProgress(),
                  dismiss: () => WindowModels.schedulerProgress.dismiss(), resting: false },
            ]
        }
        function test_aModalOverAProgressOverlayShowsItThroughItsGlass(data) {
            if (!ShellConstants.shaderEffectsDrawn) skip("the software renderer draws no shader effects")
            var scene = createTemporaryObject(overOverlayOf, null, { kind: data.kind })
            tryVerify(() => scene.overlay !== null)
            compare(scene.backdrop.levels.length, 0, "a hidden overlay is no level")
            data.present()
            tryVerify(() => scene.overlay.visible && scene.overlay.opacity === 1 && scene.overlay.scale === 1)
            compare(scene.backdrop.levels.length, 1)
            var level = scene.backdrop.levels[0]
            compare(level.modal, scene.overlay)
            compare(level.users, 0, "drawn only once a shape above it shows it")
            compare(level.texture, null)

            scene.upper.visible = true
            tryVerify(() => scene.upper.settled)
            tryVerify(() => level.texture !== null, 3000, "the overlay's level is drawn")
            compare(level.users, 1)
            waitForRendering(scene.contentItem)
            var image = grabImage(scene.contentItem)
            // Through the modal's glass the overlay's card or panel shows, blurred: the glass is
            // uneven where what lies beneath the overlay is even.
            var least = 1, most = 0
            for (var x = 110; x <= 690; x += 4) {
                for (var y = 90; y <= 510; y += 4) {
                    var b = brightness(image, x, y)
                    least = Math.min(least, b)
                    most = Math.max(most, b)
                }
            }
            verify(most - least > 0.04, "the overlay shows through: brightness " + least + " to " + most)
            if (data.resting) {
                scene.frames = 0
                wait(300)
                scene.frames = 0
                wait(700)
                compare(scene.frames, 0, "nothing drawn at rest")
            }

            scene.upper.visible = false
            tryCompare(level, "users", 0)
            tryCompare(level, "texture", null)
            data.dismiss()
            tryVerify(() => scene.backdrop.levels.length === 0, 3000, "no level once the overlay has gone")
        }

        // A level spans the window, whatever its item covers: the glass above the strip shows it
        // where it lies, blurred, and beside it what lies beside it, not the strip's edge drawn
        // out across the panel.
        function test_aLevelOverPartOfTheWindowShowsItWhereItLies() {
            if (!ShellConstants.shaderEffectsDrawn) skip("the software renderer draws no shader effects")
            var scene = createTemporaryObject(stripOf, null)
            compare(scene.backdrop.levels.length, 1)
            scene.upper.visible = true
            tryVerify(() => scene.upper.settled)
            tryVerify(() => scene.backdrop.levels[0].texture !== null, 3000, "the strip's level is drawn")
            waitForRendering(scene.contentItem)
            var image = grabImage(scene.contentItem)
            var overStrip = brightness(image, 200, 55)
            var below = brightness(image, 200, 250)
            var beside = brightness(image, 40, 55)
            verify(overStrip > below + 0.1, "the strip shows where it lies: " + overStrip + " against " + below)
            verify(overStrip > beside + 0.1, "and not beside it: " + overStrip + " against " + beside)
            verify(Math.abs(below - beside) < 0.02, "beside it the glass is even: " + below + " and " + beside)

            scene.upper.visible = false
            scene.strip.visible = false
            tryVerify(() => scene.backdrop.levels.length === 0, 3000, "no level once the strip hides")
        }

        // A sheet over a modal's content shows that content through its glass: while it shows,
        // what the modal draws beneath its sheets is a level, drawn for the sheet's glass.
        function test_aSheetInAModalShowsTheModalsContentThroughItsGlass() {
            if (!ShellConstants.shaderEffectsDrawn) skip("the software renderer draws no shader effects")
            var scene = createTemporaryObject(sheetOf, null)
            tryVerify(() => scene.modal.settled)
            compare(scene.backdrop.levels.length, 1, "the modal's own level, without its sheets'")
            scene.sheet.visible = true
            tryVerify(() => scene.backdrop.levels.length === 2, 3000, "a level beneath the sheet")
            var beneath = scene.backdrop.levels[1]
            tryVerify(() => beneath.texture !== null, 3000, "what lies beneath the sheet is drawn")
            compare(beneath.users, 1)
            waitForRendering(scene.contentItem)
            var image = grabImage(scene.contentItem)
            var overWhite = brightness(image, 150, 150)
            var overDark = brightness(image, 250, 150)
            verify(overWhite > overDark + 0.1, "the modal's white half shows through: " + overWhite + " against " + overDark)
            verify(brightness(image, 208, 150) > overDark + 0.02, "blurred past its edge")
            verify(brightness(image, 192, 150) < overWhite, "and dimmer just inside it")

            scene.sheet.visible = false
            tryVerify(() => scene.backdrop.levels.length === 1, 3000, "no level once the sheet hides")
            tryCompare(beneath, "texture", null)
        }

        // The field's surface is glass: the content's sharp line shows blurred through it.
        function test_theFieldShowsWhatLiesBeneathItBlurred() {
            if (!ShellConstants.shaderEffectsDrawn) skip("the software renderer draws no shader effects")
            var scene = createTemporaryObject(fieldOf, null)
            tryVerify(() => scene.field.background.material.children[0].blurred)
            waitForRendering(scene.contentItem)
            var image = grabImage(scene.contentItem)
            verify(brightness(image, 160, 40) > 0.9, "the line above the field")
            var onLine = brightness(image, 160, 110)
            var near = brightness(image, 148, 110)
            var far = brightness(image, 80, 110)
            verify(onLine < 0.8, "the line is blurred: " + onLine)
            verify(near > far + 0.02, "its light reaches beside it: " + near + " against " + far)
        }

        // A zoom moves the shape without a property of its own changing: the glass follows it
        // at the frame it is drawn. Off the line's centre, so that a stale place would show the
        // line's light 20 px from where it lies.
        function test_theGlassFollowsAZoom() {
            if (!ShellConstants.shaderEffectsDrawn) skip("the software renderer draws no shader effects")
            var scene = createTemporaryObject(sceneOf, null)
            scene.panel.x = 20
            scene.panel.visible = true
            tryVerify(() => scene.backdrop.texture !== null)
            waitForRendering(scene.contentItem)
            scene.panel.scale = 0.5
            waitForRendering(scene.contentItem)
            var image = grabImage(scene.contentItem)
            // The zoomed panel spans 70–170 across; its brightest column is the line's.
            var brightest = 72
            for (var x = 72; x < 168; ++x)
                if (brightness(image, x, 110) > brightness(image, brightest, 110)) brightest = x
            verify(Math.abs(brightest - 160) <= 3, "the line's light at " + brightest)
        }
    }
}

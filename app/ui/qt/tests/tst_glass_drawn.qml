import QtQuick
import QtTest
import Quarnel

// The glass as drawn on a display (the offscreen platform's software renderer draws no shader
// effects): a window whose content holds a sharp white line, one blurred backdrop of that
// content, a glass panel over it and one inside it. The panel over the content shows the line
// blurred (its light spread to either side, none of it outside the panel); the one inside the
// content is drawn flat; the backdrop is made while a shape shows it and gone once none does;
// and a window at rest with the glass up draws no frames.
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

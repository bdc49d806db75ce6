import QtQuick
import QtQuick.Controls
import QtTest
import Quarnel

Item {
    id: root
    readonly property var components: WindowModels.components
    width: 1200; height: 840

    property int dismissals: 0
    property int closes: 0
    property int wheelsBeneath: 0

    // What lies beneath the modals: a hover-aware area with a tooltip, as the toolbox's tiles,
    // that the wheel scrolls, as the tests' strip.
    MouseArea {
        id: beneath
        anchors.fill: parent
        hoverEnabled: true
        z: -1
        onWheel: (wheel) => root.wheelsBeneath++
    }
    ModalScaffold {
        id: expansive
        sizing: "expansive"
        visible: false
        onDismissed: root.dismissals++
        Item { implicitWidth: 10; implicitHeight: 10 }
    }
    ModalScaffold {
        id: fitted
        sizing: "fitted"
        visible: false
        Item { implicitWidth: 10; implicitHeight: 10 }
    }
    // As the playback modal: fitted, its content drawing its own surface.
    ModalScaffold {
        id: fittedBare
        sizing: "fitted"
        appliesGlass: false
        visible: false
        Item { implicitWidth: 400; implicitHeight: 300 }
    }
    ModalScaffold {
        id: focused
        sizing: "focused"
        visible: false
        onDismissed: root.dismissals++
        ModalHeader {
            id: header
            systemImage: "sparkles"
            title: "Settings"
            implicitWidth: 500; implicitHeight: 400
            onClosed: root.closes++
        }
    }

    Item {
        id: preview
        width: 400; height: 800
        TouchIndicatorOverlay { id: overlay; anchors.fill: parent; indicators: WindowModels.components.touchIndicators }
    }

    // A modal as its hosts make one: created shown, over the whole area.
    Component {
        id: modalOf
        ModalScaffold {
            sizing: "focused"
            Item { implicitWidth: 300; implicitHeight: 200 }
        }
    }
    // A modal in its host's layer, reading the model object it is shown with; `gone` lists the
    // model objects the layer gave back.
    Component {
        id: layerOf
        ModalLayer {
            id: modalLayer
            property var gone: []
            anchors.fill: parent
            needed: true
            needsModel: true
            onReleased: (model) => gone.push(model)
            sourceComponent: ModalScaffold {
                sizing: "focused"
                onDismissed: modalLayer.model = null
                Item { implicitWidth: 300; implicitHeight: 200; Text { objectName: "layerTitle"; text: modalLayer.held.title } }
            }
        }
    }
    Component { id: titled; QtObject { property string title } }
    Component {
        id: spinnerOf
        AccentSpinner {}
    }
    Component { id: platformSpinnerOf; PlatformSpinner {} }
    Component { id: busyIndicatorOf; BusyIndicator { padding: 0 } }
    // A tap and a scroll that note when each phase of their own timeline shows.
    Component {
        id: tapOf
        TapIndicator {
            property real pressed: 0
            property real rippled: 0
            property real gone: 0
            onFingerScaleChanged: if (pressed === 0) pressed = Date.now()
            onShowRippleChanged: if (showRipple) rippled = Date.now()
            onFingerOpacityChanged: if (fingerOpacity === 0 && gone === 0) gone = Date.now()
        }
    }
    Component {
        id: scrollOf
        ScrollIndicator {
            property real pressed: 0
            property real travelled: 0
            property real fading: 0
            property real gone: 0
            onFingerScaleChanged: if (pressed === 0) pressed = Date.now()
            onProgressChanged: if (progress === 1 && travelled === 0) travelled = Date.now()
            onFadeOutChanged: {
                if (fading === 0) fading = Date.now()
                if (fadeOut === 0 && gone === 0) gone = Date.now()
            }
        }
    }
    Component {
        id: ribbonOf
        EnvRibbon { width: 1200; height: implicitHeight }
    }
    Component {
        id: failureOf
        FailureReasonLabel { width: 300 }
    }
    Flickable {
        id: list
        x: 700; width: 200; height: 400
        contentHeight: 1000
        Rectangle { width: 200; height: list.contentHeight; color: "#3366cc" }
    }
    ScrollEdgeFade { id: fade; target: list; length: 12 }
    GlassPanel { id: flatPanel; x: 950; width: 100; height: 100; glassEnabled: false }
    GlassButton { id: glassButton; x: 950; y: 200; text: "Update" }
    BrandIconTile { id: tile; systemName: "cpu"; tint: "orange" }
    SectionCard { id: card; x: 20; y: 500; width: 300; title: "Contact Support"; Item { implicitWidth: 10; implicitHeight: 10 } }
    // The sign-in forms' pieces, whose captions and hints are in the system's secondary grey.
    AuthField { id: authField; x: 20; y: 620; width: 300; label: "Email"; systemImage: "envelope"; placeholder: "you@example.com" }
    AuthHeader { id: authHeader; x: 350; y: 620; width: 300; icon: "person.crop.circle"; title: "Welcome"; subtitle: "Sign in to continue" }
    AuthHeader { id: titleOnlyHeader; x: 350; y: 760; width: 300; title: "Welcome" }
    AuthFooterLink { id: authFooter; x: 700; y: 620; leading: "No account?"; actionTitle: "Sign up" }
    AuthPrimaryButton { id: authButton; x: 20; y: 760; width: 300; title: "Sign In"; isEnabled: false }

    // Two controls with a help text that give no delay of its own: one whose pointer area is a
    // child, as most of the window's are, and a button that takes the pointer itself.
    Rectangle {
        id: helpedArea
        x: 950; y: 400; width: 60; height: 30
        property int clicks: 0
        HelpTip { text: "Explained"; visible: helpedPointer.containsMouse }
        MouseArea { id: helpedPointer; anchors.fill: parent; hoverEnabled: true; onClicked: helpedArea.clicks++ }
    }
    Button {
        id: helpedButton
        x: 950; y: 460; width: 60; height: 30
        hoverEnabled: true
        property int clicks: 0
        HelpTip { text: "Explained"; visible: helpedButton.hovered }
        onClicked: clicks++
    }

    // The schedule editor's suite-grouped menu, with the entries the scheduler panel gives.
    ScheduleEditorMenu {
        id: treeMenu
        objectName: "treeMenu"
        x: 20; y: 20
        property var picks: []
        text: "Select a test..."
        placeholder: true
        entries: [
            { kind: "choice", title: "\u2014 None \u2014", value: "" },
            { kind: "submenu", title: "Checkout", color: "#ff9500", entries: [
                { kind: "submenu", title: "Cards", color: "#34c759", entries: [
                    { kind: "choice", title: "Pay by card", detail: "(1 params)", checked: true, value: "card" } ] },
                { kind: "divider" },
                { kind: "choice", title: "Apply coupon", value: "coupon" } ] },
            { kind: "submenu", title: "Smoke", color: "#5ac8fa", entries: [ { kind: "note", title: "No tests" } ] },
            { kind: "divider" },
            { kind: "submenu", title: "Unassigned", symbol: "tray", entries: [
                { kind: "choice", title: "Sign in", value: "signin" } ] }
        ]
        onChosen: (value) => picks = picks.concat([value])
    }

    // Continuous corners over black: a large radius, where the curve leaves the circle's path
    // by a few pixels; a radius far beyond a capsule's; a border.
    Rectangle {
        id: cornerBackdrop
        visible: false
        z: 100
        width: 720; height: 720
        color: "black"
        ContinuousRectangle { id: bigCorners; width: 700; height: 620; radius: 200; color: "white" }
        ContinuousRectangle { id: capsule; y: 640; width: 120; height: 40; radius: 1000; color: "white" }
        ContinuousRectangle {
            id: bordered
            x: 200; y: 640; width: 100; height: 60; radius: 10
            color: "white"; border.color: "red"; border.width: 4
        }
        // As a Rectangle's, a border with a colour and no width given is a point wide.
        ContinuousRectangle { x: 320; y: 640; width: 60; height: 40; radius: 6; color: "white"; border.color: "red" }
    }
    // The same large corners as a mask that clips a picture (a white one here) to its box.
    Rectangle {
        id: maskBackdrop
        visible: false
        z: 100
        width: 720; height: 720
        color: "black"
        Rectangle { id: maskedPicture; width: 700; height: 620; color: "white"; visible: false }
        ShaderEffect {
            width: 700; height: 620
            property size size: Qt.size(width, height)
            property real radius: 200
            property rect area: Qt.rect(0, 0, width, height)
            property var source: ShaderEffectSource { sourceItem: maskedPicture; hideSource: true }
            fragmentShader: "qrc:/shaders/rounded_mask.frag.qsb"
        }
    }

    // A viewport clipped to a larger rounded outline that starts 10 above it and reaches well
    // below it: only its top corners are cut, on the outline's curve, not the viewport's own.
    Rectangle {
        id: clipBackdrop
        visible: false
        z: 100
        width: 300; height: 200
        color: "black"
        Rectangle {
            width: 200; height: 100
            color: "white"
            layer.enabled: ShellConstants.shaderEffectsDrawn
            layer.effect: ContinuousClip { radius: 20; outline: Qt.rect(0, -10, 200, 300) }
        }
    }

    TestCase {
        name: "Components"
        when: windowShown

        function init() {
            root.width = 1200; root.height = 840
            root.dismissals = 0; root.closes = 0
            components.clearTouches()
        }

        // Where a circular corner of the same radius would already be filled (x 170 lies 0.85 r
        // from the corner, where the arc is 2.3 pixels in and the continuous curve 5.2), the
        // continuous one leaves the backdrop; past 1.528 r from a corner the edge is straight
        // to its first pixel; a capsule's oversized radius keeps its ends round.
        function test_continuousCornersFollowTheirCurve_data() {
            return [
                { tag: "inside the arc, outside the curve", x: 170, y: 3.5, filled: false },
                { tag: "the same, down the side", x: 3.5, y: 170, filled: false },
                { tag: "the same, bottom trailing", x: 700 - 3.5, y: 620 - 170, filled: false },
                { tag: "further in at the same place", x: 170, y: 7.5, filled: true },
                { tag: "the diagonal, beyond the curve", x: 56, y: 56, filled: false },
                { tag: "the diagonal, inside the curve", x: 62, y: 62, filled: true },
                { tag: "the straight top edge", x: 310, y: 0.5, filled: true },
                { tag: "the straight side", x: 0.5, y: 310, filled: true },
                { tag: "the capsule's top, mid-edge", x: 60, y: 640.5, filled: true },
                { tag: "the capsule's end, mid-height", x: 0.5, y: 660, filled: true },
                { tag: "the capsule's corner", x: 2.5, y: 642.5, filled: false },
                { tag: "the capsule's end stays round", x: 3.5, y: 644.5, filled: false },
                { tag: "the border, inside the edge", x: 250, y: 641.5, filled: true, red: true },
                { tag: "the fill within the border", x: 250, y: 646.5, filled: true },
                { tag: "a border given only a colour", x: 350, y: 640.5, filled: true, red: true },
                { tag: "the fill a point within it", x: 350, y: 641.5, filled: true },
                { tag: "masked: inside the arc, outside the curve", x: 170, y: 3.5, filled: false, mask: true },
                { tag: "masked: further in at the same place", x: 170, y: 7.5, filled: true, mask: true },
                { tag: "masked: the diagonal, beyond the curve", x: 643, y: 563, filled: false, mask: true },
                { tag: "masked: the diagonal, inside the curve", x: 637, y: 557, filled: true, mask: true },
                { tag: "masked: the straight side", x: 0.5, y: 310, filled: true, mask: true }
            ]
        }
        function test_continuousCornersFollowTheirCurve(data) {
            if (data.mask && !ShellConstants.shaderEffectsDrawn)
                skip("the software renderer draws no shader effects")
            var backdrop = data.mask ? maskBackdrop : cornerBackdrop
            backdrop.visible = true
            var image = grabImage(backdrop)
            backdrop.visible = false
            var pixel = image.pixel(Math.floor(data.x), Math.floor(data.y))
            if (data.red) {
                verify(pixel.r > 0.9 && pixel.g < 0.1, String(pixel))
            } else if (data.filled) {
                verify(pixel.r > 0.9 && pixel.g > 0.9, String(pixel))
            } else {
                verify(pixel.r < 0.1, String(pixel))
            }
        }

        // Where a square clip would show the viewport, the outline's corner cuts it; further in,
        // where the viewport's own corner would be cut, the outline's (10 higher) is not; the
        // viewport's bottom lies on the outline's straight sides.
        function test_continuousClipFollowsItsOutline_data() {
            return [
                { tag: "top leading, outside the outline's curve", x: 1.5, y: 0.5, filled: false },
                { tag: "top trailing, outside the outline's curve", x: 198.5, y: 0.5, filled: false },
                { tag: "inside the outline's curve, outside the viewport's", x: 3.5, y: 3.5, filled: true },
                { tag: "the straight top edge", x: 100, y: 0.5, filled: true },
                { tag: "bottom leading, on the straight side", x: 0.5, y: 99.5, filled: true },
                { tag: "bottom trailing, on the straight side", x: 199.5, y: 99.5, filled: true },
            ]
        }
        function test_continuousClipFollowsItsOutline(data) {
            if (!ShellConstants.shaderEffectsDrawn) skip("the software renderer draws no shader effects")
            clipBackdrop.visible = true
            var image = grabImage(clipBackdrop)
            clipBackdrop.visible = false
            var pixel = image.pixel(Math.floor(data.x), Math.floor(data.y))
            if (data.filled) verify(pixel.r > 0.9 && pixel.g > 0.9, String(pixel))
            else verify(pixel.r < 0.1, String(pixel))
        }

        function test_modalPanelFollowsItsSizingAsTheAreaChanges_data() {
            return [
                { tag: "expansive 1200x840", modal: expansive, w: 1200, h: 840, pw: 864, ph: 714 },
                { tag: "expansive 1600x1000", modal: expansive, w: 1600, h: 1000, pw: 980, ph: 820 },
                { tag: "expansive 700x600", modal: expansive, w: 700, h: 600, pw: 560, ph: 528 },
                { tag: "expansive 300x250", modal: expansive, w: 300, h: 250, pw: 280, ph: 240 },
                { tag: "fitted 1200x840", modal: fitted, w: 1200, h: 840, pw: 1128, ph: 768 },
                { tag: "fitted 300x250", modal: fitted, w: 300, h: 250, pw: 280, ph: 240 },
                { tag: "focused", modal: focused, w: 1200, h: 840, pw: 500, ph: 400 },
            ]
        }
        function test_modalPanelFollowsItsSizingAsTheAreaChanges(data) {
            data.modal.visible = true
            root.width = data.w; root.height = data.h
            compare(data.modal.panel.width, data.pw)
            compare(data.modal.panel.height, data.ph)
            // Centred in the area.
            compare(data.modal.panel.x, (data.w - data.pw) / 2)
            data.modal.visible = false
        }

        // The shadow falls 10 below the surface, the scaffold's glass or, without it, the
        // content's own surface centred in the panel's frame.
        function test_aModalCastsItsShadowFromItsSurface_data() {
            return [
                { tag: "glass", modal: focused, x: 350, y: 220 + 10, w: 500, h: 400 },
                { tag: "content's own surface", modal: fittedBare, x: 400, y: 270 + 10, w: 400, h: 300 },
            ]
        }
        function test_aModalCastsItsShadowFromItsSurface(data) {
            data.modal.visible = true
            const shadow = findChild(data.modal, "modalShadow")
            verify(shadow.visible)
            compare(shadow.x, data.x)
            compare(shadow.y, data.y)
            compare(shadow.width, data.w)
            compare(shadow.height, data.h)
            data.modal.visible = false
        }

        function test_aShownModalTakesHoverFromWhatLiesBeneath() {
            mouseMove(root, 30, 30)
            tryCompare(beneath, "containsMouse", true)
            focused.visible = true
            mouseMove(root, 40, 40)  // on the backdrop
            tryCompare(beneath, "containsMouse", false)
            mouseMove(root, 600, 420)  // on the panel
            compare(beneath.containsMouse, false)
            focused.visible = false
            mouseMove(root, 30, 30)
            tryCompare(beneath, "containsMouse", true)
        }

        function test_aShownModalTakesTheWheelFromWhatLiesBeneath() {
            mouseWheel(root, 30, 30, 0, -120)
            compare(root.wheelsBeneath, 1)
            focused.visible = true
            mouseWheel(root, 40, 40, 0, -120)  // on the backdrop
            mouseWheel(root, 600, 420, 0, -120)  // on the panel, off any list
            compare(root.wheelsBeneath, 1)
            focused.visible = false
            mouseWheel(root, 30, 30, 0, -120)
            compare(root.wheelsBeneath, 2)
        }

        function test_onlyClicksOutsideThePanelDismiss() {
            focused.visible = true
            tryCompare(focused, "opacity", 1, 1000)  // the fade-in has ended
            mouseClick(root, 600, 420)  // inside the panel, off the header's button
            compare(root.dismissals, 0)
            mouseClick(root, 20, 20)
            compare(root.dismissals, 1)
            var close = findChild(header, "modalClose")
            mouseClick(close)
            compare(root.closes, 1)
            compare(root.dismissals, 1)
            focused.visible = false
        }

        function test_aModalZoomsAndFadesInAboutItsCentreAsItIsMade() {
            const modal = createTemporaryObject(modalOf, root)
            // It starts small and clear, and grows about the area's centre as it fades in.
            compare(modal.opacity, 0)
            fuzzyCompare(modal.stage.scale, modal.looks.enterScale, 1e-9)
            verify(!modal.settled)
            // While it grows, a click by the window's corner, off the shrunken backdrop, still
            // dismisses rather than reaching what lies beneath.
            const dismissedAt = []
            modal.dismissed.connect(() => dismissedAt.push(modal.stage.scale))
            mouseClick(root, 2, 2)
            compare(dismissedAt.length, 1)
            verify(dismissedAt[0] < 1, JSON.stringify(dismissedAt))
            const scales = [], opacities = []
            const noteScale = () => {
                const centre = modal.panel.mapToItem(root, modal.panel.width / 2, modal.panel.height / 2)
                scales.push({ scale: modal.stage.scale, x: centre.x, y: centre.y })
            }
            const noteOpacity = () => opacities.push(modal.opacity)
            modal.stage.scaleChanged.connect(noteScale)
            modal.opacityChanged.connect(noteOpacity)
            tryVerify(() => modal.settled, 2000)
            modal.stage.scaleChanged.disconnect(noteScale)
            modal.opacityChanged.disconnect(noteOpacity)
            compare([modal.opacity, modal.stage.scale], [1, 1])
            compare([modal.opening.enterMs, modal.opening.enterEasing], [Theme.quickMs, Easing.InOutQuad])
            verify(opacities.some((o) => o > 0 && o < 1), JSON.stringify(opacities))
            const partway = scales.filter((s) => s.scale > modal.looks.enterScale && s.scale < 1)
            verify(partway.length > 0, JSON.stringify(scales))
            for (const s of partway) {
                fuzzyCompare(s.x, root.width / 2, 1e-6)
                fuzzyCompare(s.y, root.height / 2, 1e-6)
            }
        }

        // A modal its model closes stays, zooming back to 0.95 and fading out over the quick
        // ease-in-out with the model object it showed, then goes and gives that object back. Its
        // backdrop takes nothing as it leaves, and a modal opened meanwhile shows at once.
        function test_aModalLeavesWithTheReverseZoomAndFadeHoldingItsModel() {
            failOnWarning(/TypeError|null/)
            const first = titled.createObject(root, { title: "First" })
            const layer = createTemporaryObject(layerOf, root, { model: first })
            layer.shown = Qt.binding(() => layer.model !== null)
            const modal = layer.item
            verify(modal)
            tryVerify(() => modal.settled, 2000)
            compare(findChild(modal, "layerTitle").text, "First")
            compare([modal.opening.leaveMs, modal.opening.leaveEasing], [Theme.quickMs, Easing.InOutQuad])
            const seen = []
            const note = () => seen.push({ opacity: modal.opacity, scale: modal.stage.scale })
            modal.opacityChanged.connect(note)
            modal.stage.scaleChanged.connect(note)
            // The backdrop's click closes it in the model: it is still there, still showing its
            // model object, and takes no click as it leaves.
            mouseClick(root, 2, 2)
            compare(layer.model, null)
            compare(layer.item, modal)
            verify(layer.leaving)
            compare(findChild(modal, "layerTitle").text, "First")
            const dismissals = root.dismissals
            const other = createTemporaryObject(layerOf, root, { model: titled.createObject(root, { title: "Second" }) })
            other.shown = Qt.binding(() => other.model !== null)
            verify(other.item, "the second modal does not wait for the first")
            verify(!other.item.settled)
            verify(layer.item !== null, "the first is still leaving")
            tryVerify(() => other.item.opening.progress > 0 && layer.item !== null && layer.item.opacity > 0, 1000,
                      "the second comes in while the first leaves")
            tryVerify(() => layer.item === null, 2000)
            compare(layer.gone, [first])
            verify(seen.some((v) => v.opacity > 0 && v.opacity < 1), JSON.stringify(seen))
            verify(seen.some((v) => v.scale > ComponentLooks.modal.enterScale && v.scale < 1), JSON.stringify(seen))
            for (let i = 1; i < seen.length; ++i) verify(seen[i].opacity <= seen[i - 1].opacity + 1e-9, JSON.stringify(seen))
            fuzzyCompare(seen[seen.length - 1].scale, ComponentLooks.modal.enterScale, 1e-6)
            compare(seen[seen.length - 1].opacity, 0)
            compare(root.dismissals, dismissals)
        }

        // Shown again while it leaves, a modal is made afresh with the new model object, and the
        // one it left with is given back.
        function test_aModalShownAgainAsItLeavesIsMadeAfresh() {
            const first = titled.createObject(root, { title: "First" })
            const layer = createTemporaryObject(layerOf, root, { model: first })
            layer.shown = Qt.binding(() => layer.model !== null)
            const modal = layer.item
            tryVerify(() => modal.settled, 2000)
            layer.model = null
            verify(layer.leaving)
            const second = titled.createObject(root, { title: "Second" })
            layer.model = second
            verify(layer.item !== modal)
            compare(findChild(layer.item, "layerTitle").text, "Second")
            compare(layer.gone, [first])
            verify(!layer.leaving)
        }

        function test_spinnerMeasuresAndTurning_data() {
            return [
                { tag: "10", size: 10, ring: 8.5, track: 0.8, arc: 1.2 },
                { tag: "18", size: 18, ring: 15.3, track: 0.8100000000000001, arc: 1.2 },
                { tag: "40", size: 40, ring: 34, track: 1.8, arc: 2.6 },
            ]
        }
        function test_spinnerMeasuresAndTurning(data) {
            var spinner = createTemporaryObject(spinnerOf, root, { size: data.size })
            fuzzyCompare(spinner.measures.ringDiameter, data.ring, 1e-9)
            fuzzyCompare(spinner.measures.trackWidth, data.track, 1e-9)
            fuzzyCompare(spinner.measures.arcWidth, data.arc, 1e-9)
            compare(spinner.width, data.size)
            verify(spinner.turning)  // from the moment it is shown
        }

        // The platform's spinner, made without the controls, is the toolkit's busy indicator as
        // its style draws it: the same painted arc in the same colour, size, fade and turn.
        function test_thePlatformSpinnerIsTheToolkitsBusyIndicator_data() {
            return [
                { tag: "the appearance's label colour", text: null },
                { tag: "a colour of its own", text: "#5e5ce6" },
            ]
        }
        function test_thePlatformSpinnerIsTheToolkitsBusyIndicator(data) {
            const size = Theme.smallestSpinnerSize
            const spinner = createTemporaryObject(platformSpinnerOf, root, { size: size })
            const busy = createTemporaryObject(busyIndicatorOf, root, { width: size, height: size })
            if (data.text) spinner.color = data.text
            verify(Qt.colorEqual(spinner.color, data.text ? data.text : Theme.label), "drawn in " + spinner.color)
            busy.palette.text = spinner.color
            const arc = findChild(spinner, "platformSpinnerArc")
            const style = busy.contentItem
            const typeOf = item => String(item).split("(")[0].replace(/_QML_[0-9]+$/, "")
            compare(typeOf(arc), typeOf(style))
            compare(typeOf(arc), "QQuickFusionBusyIndicator")
            verify(Qt.colorEqual(arc.color, style.color), arc.color + " against " + style.color)
            compare([arc.width, arc.height], [style.width, style.height])
            compare([spinner.width, spinner.height], [busy.width, busy.height])
            compare(arc.running, style.running)
            tryCompare(arc, "opacity", 1)
            verify(spinner.turning, "it turns while shown")
            spinner.visible = false
            compare([arc.running, spinner.turning], [false, false])
            tryCompare(arc, "opacity", 0)
        }

        function test_defaultSpinnerIs18Points() {
            var spinner = createTemporaryObject(spinnerOf, root)
            compare(spinner.width, 18)
        }

        function test_environmentRibbon_data() {
            return [
                { tag: "prod", env: "prod", label: "", shown: false },
                { tag: "dev", env: "dev", label: "Environment: DEV", shown: true },
                { tag: "qa", env: "qa", label: "Environment: QA", shown: true },
            ]
        }
        function test_environmentRibbon(data) {
            var ribbon = createTemporaryObject(ribbonOf, root, { environment: data.env })
            compare(ribbon.visible, data.shown)
            // Its badge and message laid out where shown; production takes no space.
            compare(ribbon.height > 2 * ribbon.looks.ribbonPadY, data.shown)
            compare(ribbon.height > 0, data.shown)
            compare(ribbon.Accessible.name, data.label)
        }

        function test_edgeFadeFollowsTheHiddenContent_data() {
            return [
                { tag: "top", contentHeight: 1000, contentY: 0, top: 0, bottom: 12 },
                { tag: "5 down", contentHeight: 1000, contentY: 5, top: 5, bottom: 12 },
                { tag: "middle", contentHeight: 1000, contentY: 300, top: 12, bottom: 12 },
                { tag: "bottom", contentHeight: 1000, contentY: 600, top: 12, bottom: 0 },
                { tag: "overscroll above", contentHeight: 1000, contentY: -30, top: 0, bottom: 12 },
                { tag: "short content", contentHeight: 300, contentY: 0, top: 0, bottom: 0 },
            ]
        }
        function test_edgeFadeFollowsTheHiddenContent(data) {
            list.contentHeight = data.contentHeight
            list.contentY = data.contentY
            compare(fade.topRamp, data.top)
            compare(fade.bottomRamp, data.bottom)
            compare(list.layer.enabled, ShellConstants.shaderEffectsDrawn)
        }

        // The software renderer draws nothing of a layer with an effect, so there the list
        // goes without its fade rather than vanishing.
        function test_edgeFadeLeavesItsListDrawn() {
            list.contentHeight = 1000
            list.contentY = 300
            var image = grabImage(root)
            compare(String(image.pixel(list.x + 100, list.y + 200)), "#3366cc")
        }

        function test_glassOffFallsBackToTheTintOrNothing_data() {
            return [
                { tag: "glass, no tint", glass: true, tinted: false, surface: true },
                { tag: "flat, tint", glass: false, tinted: true, surface: true },
                { tag: "flat, no tint", glass: false, tinted: false, surface: false },
            ]
        }
        function test_glassOffFallsBackToTheTintOrNothing(data) {
            flatPanel.glassEnabled = data.glass
            flatPanel.hasTint = data.tinted
            compare(flatPanel.drawsSurface, data.surface)
        }

        function test_glassButtonShrinksAndStrengthensWhilePressed() {
            compare(glassButton.scale, 1)
            compare(glassButton.tintStrength, 0.15)
            mousePress(glassButton)
            tryCompare(glassButton, "scale", 0.97, 1000)
            compare(glassButton.tintStrength, 0.3)
            mouseRelease(glassButton)
            tryCompare(glassButton, "scale", 1, 1000)
            compare(glassButton.tintStrength, 0.15)
        }

        // A form's title block ends 8 points below its last line, whatever it holds.
        function test_aFormHeaderEndsEightPointsBelowItsLastLine() {
            var title = findChild(titleOnlyHeader, "headerTitle")
            compare(titleOnlyHeader.implicitHeight, title.implicitHeight + 8)
            var subtitle = findChild(authHeader, "headerSubtitle")
            compare(authHeader.implicitHeight, subtitle.y + subtitle.implicitHeight + 8)
        }

        // The main button's title turns from faint to ink with its fill, over the same 0.2 s, both ways.
        function test_aPrimaryButtonsTitleChangesColourWithItsFill() {
            var title = findChild(authButton, "primaryButtonTitle")
            compare(String(title.color), String(Theme.quaternaryLabel))
            authButton.isEnabled = true
            verify(String(title.color) !== String(Theme.onAccent), "the title does not jump to its ink")
            verify(String(authButton.color) !== String(ComponentLooks.accent), "nor the fill to the accent")
            tryVerify(function() { return String(title.color) === String(Theme.onAccent) }, 1000)
            tryVerify(function() { return String(authButton.color) === String(ComponentLooks.accent) }, 1000)
            authButton.isEnabled = false
            verify(String(title.color) !== String(Theme.quaternaryLabel))
            tryVerify(function() { return String(title.color) === String(Theme.quaternaryLabel) }, 1000)
        }

        // The busy spinner comes and goes over the 0.2 s ease-in-out too, not at once.
        function test_aPrimaryButtonsSpinnerFadesInAndOut() {
            const spinner = findChild(authButton, "primaryButtonSpinner")
            compare(spinner.visible, false)
            const seen = []
            const note = () => seen.push(spinner.opacity)
            spinner.opacityChanged.connect(note)
            authButton.isLoading = true
            verify(spinner.visible)
            verify(spinner.opacity < 0.5, "at once: " + spinner.opacity)
            tryCompare(spinner, "opacity", 1, 1000)
            verify(seen.some(o => o > 0.1 && o < 0.9), "fading in: " + JSON.stringify(seen))
            seen.length = 0
            authButton.isLoading = false
            verify(spinner.visible, "it stays while it fades out")
            tryCompare(spinner, "visible", false, 1000)
            verify(seen.some(o => o > 0.1 && o < 0.9), "fading out: " + JSON.stringify(seen))
            spinner.opacityChanged.disconnect(note)
        }

        // A modal's header in the title-2 style, a card's title in the headline style.
        function test_headerAndCardTitlesTakeTheirNamedTextStyles() {
            compare(findChild(header, "modalTitle").font.pixelSize, Theme.title2Size)
            compare(findChild(header, "modalTitle").font.weight, Font.DemiBold)
            compare(findChild(header, "modalIcon").size, Theme.title2Size)
            compare(findChild(header, "modalClose").size, Theme.title2Size)
            compare(findChild(card, "cardTitle").font.pixelSize, Theme.headlineSize)
            compare(findChild(card, "cardTitle").font.weight, Theme.headlineWeight)
            // The header's items the platform's default spacing apart.
            const icon = findChild(header, "modalIcon"), title = findChild(header, "modalTitle")
            compare(title.x - (icon.x + icon.width), Theme.defaultSpacing)
            // The card's divider is the platform's, over the card's faint white, across its inner width.
            const divider = findChild(card, "cardDivider"), backing = findChild(card, "cardDividerBacking")
            verify(divider !== null && backing !== null, "the platform divider over its backing")
            verify(Qt.colorEqual(divider.color, Theme.divider), "divider " + divider.color)
            compare(divider.height, Theme.dividerThickness)
            verify(Qt.colorEqual(backing.color, Qt.rgba(1, 1, 1, 0.1)), "backing " + backing.color)
            compare(divider.mapToItem(card, 0, 0).x, card.looks.inset)
            compare(divider.width, card.width - 2 * card.looks.inset)
        }

        // A help text waits the window's tooltip delay before it shows; a press on its control
        // puts it away, and a press while it waits keeps it from showing, until the pointer has
        // left and come back; the control takes its clicks all the same.
        function test_aHelpTextWaitsTheDelayAndAPressOnItsControlPutsItAway_data() {
            return [{ tag: "pointer area", control: helpedArea }, { tag: "button", control: helpedButton }]
        }
        function test_aHelpTextWaitsTheDelayAndAPressOnItsControlPutsItAway(data) {
            var control = data.control
            var tip = findChild(control, "helpTip")
            var clicks = control.clicks
            function leave() { mouseMove(root, 5, 5); tryVerify(function() { return !tip.visible }) }
            leave()

            var asked = Date.now()
            mouseMove(control, 30, 15)
            wait(Theme.tooltipDelayMs / 2)
            verify(!tip.visible, "shown before the delay")
            tryVerify(function() { return tip.opened }, 3000)
            verify(Date.now() - asked >= Theme.tooltipDelayMs, "shown after " + (Date.now() - asked) + " ms")

            // Shown, then pressed: it goes, and stays away under the pointer.
            mouseClick(control, 30, 15)
            compare(control.clicks, clicks + 1)
            tryVerify(function() { return !tip.visible })
            wait(Theme.tooltipDelayMs + 200)
            verify(!tip.visible, "shown again under a pointer that pressed")

            // Pressed while it waits: it never shows.
            leave()
            mouseMove(control, 30, 15)
            mouseClick(control, 30, 15)
            compare(control.clicks, clicks + 2)
            wait(Theme.tooltipDelayMs + 200)
            verify(!tip.visible, "shown after the press")

            // Back again, untouched: it shows as before.
            leave()
            mouseMove(control, 30, 15)
            tryVerify(function() { return tip.opened }, 3000)
            leave()
            compare(Theme.tooltipDelayMs, 500)
            compare(tip.delay, Theme.tooltipDelayMs)
        }

        function test_iconTileDefaultsTo34PointsWithA17PointSymbol() {
            compare(tile.width, 34)
            compare(tile.height, 34)
            compare(tile.iconSize, 17)
        }

        function test_failureReasonTruncatesOnlyAtItsLineLimit() {
            var text = ""
            for (var i = 0; i < 60; ++i) text += "The element could not be found on screen. "
            var unlimited = createTemporaryObject(failureOf, root, { reason: text })
            verify(unlimited.lineCount > 7)
            verify(!unlimited.truncated)
            var limited = createTemporaryObject(failureOf, root, { reason: text, lineLimit: 7 })
            compare(limited.lineCount, 7)
            verify(limited.truncated)
        }

        function test_touchIndicatorsLiveTheirDisplayTime_data() {
            return [
                { tag: "tap", show: function () { components.showTap(0.5, 0.5) }, display: 1200 },
                { tag: "scroll", show: function () { components.showScroll("up", 0.5, 0.5) }, display: 1300 },
                { tag: "drag", show: function () { components.showDrag(0.1, 0.1, 0.9, 0.9) }, display: 1500 },
            ]
        }
        function test_touchIndicatorsLiveTheirDisplayTime(data) {
            data.show()
            compare(overlay.count, 1)
            fixture.advanceTouchClock(data.display)
            compare(overlay.count, 1)
            fixture.advanceTouchClock(110)
            compare(overlay.count, 0)
        }

        function menuNamed(item, name) {
            if (!item) return null
            if (item.objectName === name && item.visible) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = menuNamed(item.children[i], name)
                if (found) return found
            }
            return null
        }

        function drawnAs(item, test) {
            if (test(item)) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = drawnAs(item.children[i], test)
                if (found) return found
            }
            return null
        }
        // Where a text or symbol is in the secondary colour it is the system's grey, the one colour
        // (at an opacity where the look stacks one on it), never white at some opacity instead.
        function test_secondaryTextsAndSymbolsTakeTheSystemGrey_data() {
            return [
                {tag: "modal close button", owner: "header", name: "modalClose", opacity: 1},
                {tag: "field caption", owner: "authField", text: "Email", opacity: 1},
                {tag: "field caption symbol", owner: "authField", symbol: "envelope", opacity: 1},
                {tag: "field placeholder", owner: "authField", name: "authFieldPlaceholder", opacity: 0.6},
                {tag: "form subtitle", owner: "authHeader", text: "Sign in to continue", opacity: 1},
                {tag: "footer link's lead", owner: "authFooter", text: "No account?", opacity: 1},
            ]
        }
        function test_secondaryTextsAndSymbolsTakeTheSystemGrey(data) {
            const owner = ({header, authField, authHeader, authFooter})[data.owner]
            const item = data.name ? findChild(owner, data.name)
                       : drawnAs(owner, i => data.text ? i.text === data.text : i.name === data.symbol)
            verify(item, data.tag)
            const want = Theme.at(Theme.secondaryLabel, data.opacity)
            const got = item.color
            verify(Math.abs(got.r - want.r) < 0.003 && Math.abs(got.g - want.g) < 0.003 && Math.abs(got.b - want.b) < 0.003
                   && Math.abs(got.a - want.a) < 0.003, data.tag + ": " + got + " is not " + want)
        }

        // Without a choice the face shows its prompt, like its chevrons, in the secondary colour.
        function test_theScheduleEditorMenuFaceShowsItsPromptInTheSecondaryColour() {
            const face = findChild(treeMenu, "menuFace")
            const text = findChild(face, "menuFaceText")
            verify(Qt.colorEqual(text.color, Theme.secondaryLabel))
            treeMenu.placeholder = false
            verify(Qt.colorEqual(text.color, Theme.label))
            treeMenu.placeholder = true
        }

        function test_theScheduleEditorMenuNestsSuitesWithDotsChecksAndNotes() {
            treeMenu.open()
            const menu = treeMenu.menu
            tryVerify(() => menu.opened)
            compare(menu.count, 5)
            compare(menu.itemAt(0).entry.title, "\u2014 None \u2014")
            const checkout = menu.menuAt(1)
            compare(checkout.title, "Checkout")
            compare(menu.itemAt(3).objectName, "menuDivider")
            verify(Qt.colorEqual(menu.itemAt(3).contentItem.color, Theme.divider), "the platform's divider")
            // The entry that opens a suite's submenu carries the suite's dot; "Unassigned" the tray.
            compare(menu.itemAt(1).contentItem.entry.color, "#ff9500")
            compare(menu.itemAt(4).contentItem.entry.symbol, "tray")
            // Sub-suites nest one level further; the direct tests follow a divider.
            compare(checkout.count, 3)
            const cards = checkout.menuAt(0)
            compare(cards.title, "Cards")
            const card = cards.itemAt(0)
            checkout.popup()
            tryVerify(() => checkout.opened)
            cards.popup()
            tryVerify(() => cards.opened)
            verify(menuNamed(card, "menuEntryCheck") !== null)
            verify(menuNamed(checkout.itemAt(2), "menuEntryTitle") !== null)
            verify(menuNamed(checkout.itemAt(2), "menuEntryCheck") === null)
            cards.close()
            checkout.close()
            // "No tests" is shown and cannot be chosen.
            const note = menu.menuAt(2).itemAt(0)
            compare(note.entry.title, "No tests")
            verify(!note.enabled)

            checkout.itemAt(2).triggered()
            cards.itemAt(0).triggered()
            menu.itemAt(0).triggered()
            compare(treeMenu.picks, ["coupon", "card", ""])
            menu.close()
            tryVerify(() => !menu.visible)
            // Opened again, the menu is rebuilt from the entries, not added to.
            treeMenu.open()
            tryVerify(() => menu.opened)
            compare(menu.count, 5)
            menu.close()
        }

        // A tap's phases keep to the clock from its press, not to its spring coming to rest: the
        // ripple goes out 0.55 s in and the dot has faded by 1.0 s, well inside the tap's 1.2-s
        // display time.
        function test_aTapsTimelineKeepsToTheClockAndEndsInsideItsDisplayTime() {
            var tap = createTemporaryObject(tapOf, preview, { center: Qt.point(100, 100) })
            tryVerify(function() { return tap.gone > 0 }, 3000)
            var ripple = tap.rippled - tap.pressed
            verify(ripple >= 500 && ripple < 650, "ripple " + ripple + " ms after the press")
            verify(tap.gone - tap.pressed < 1100, "faded " + (tap.gone - tap.pressed) + " ms after the press")
            compare(tap.fingerScale, 0.5)
        }

        // A scroll fades a beat after its travel ends, 0.8 s in, and has gone by its 1.3-s display time.
        function test_aScrollFadesABeatAfterItsTravel() {
            var scroll = createTemporaryObject(scrollOf, preview, { center: Qt.point(100, 100), direction: "up" })
            tryVerify(function() { return scroll.gone > 0 }, 3000)
            verify(scroll.fading - scroll.travelled >= 30, "fade " + (scroll.fading - scroll.travelled) + " ms after the travel")
            verify(scroll.gone - scroll.pressed < 1300)
        }

        function test_touchIndicatorsArePlacedOnTheOverlayAndKeepTheirViews() {
            components.showTap(0.5, 0.5)
            var first = overlay.viewAt(0).item
            compare(first.center, Qt.point(200, 400))
            fixture.advanceTouchClock(600)
            components.showTap(1, 1)
            compare(overlay.count, 2)
            // The earlier gesture keeps its view (and its running animation).
            compare(overlay.viewAt(0).item, first)
            compare(overlay.viewAt(1).item.center, Qt.point(400, 800))
            fixture.advanceTouchClock(700)  // the first tap is 1.3 s old, the second 0.7 s
            compare(overlay.count, 1)
            compare(overlay.viewAt(0).item.center, Qt.point(400, 800))
            components.clearTouches()
            compare(overlay.count, 0)
        }
    }
}

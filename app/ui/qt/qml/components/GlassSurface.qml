import QtQuick
import Quarnel

// A glass layer in a shape (a rounded rectangle, or the item's capsule: its circle when square): what lies
// beneath it, blurred, under the glass's frost (or the thinnest material's tint) and the shape's
// tint, clipped to the shape. It samples its window's blurred backdrop (GlassBackdrop, the
// window's `glassBackdrop`, or the level of the modal beneath it) where it lies over it; a shape
// inside the blurred content lies over the window's own fill, and a window without a backdrop
// (the gates, the software renderer) blurs nothing: both draw the layer's flat stand-in under
// the tint.
Item {
    id: glass
    objectName: "glassSurface"
    property real cornerRadius: 0
    property bool capsule: false
    property color tint: "transparent"
    // The thinnest translucent material rather than the glass.
    property bool thinnest: false
    // What lies between the blurred content and the shape: a modal's dimmed backdrop.
    property color veil: "transparent"
    readonly property color frost: thinnest ? Theme.thinnestMaterial : Theme.glassFrost
    readonly property color flatFill: thinnest ? Theme.thinnestMaterialFlat : Theme.glassLayer

    readonly property var shownIn: Window.window
    readonly property var windowBackdrop: shownIn !== null && shownIn.glassBackdrop !== undefined ? shownIn.glassBackdrop : null
    // What the shape lies over: the window's content, or the topmost modal drawn beneath it,
    // which lies over that content in turn.
    readonly property var backdrop: windowBackdrop ? windowBackdrop.backdropUnder(glass) : null
    // A shape drawn on another glass shape (a row on a glass panel), or inside the content the
    // backdrop blurs (which lies on the window's own glass), lies over glass that already shows
    // what is beneath it: it adds only its tint.
    // So does a surface that lies flat (a field's) over a glass panel drawn beneath it, beside
    // the form that holds it (a dialog's panel, a modal's). A panel drawn so (a sheet inside a
    // modal) lies over the modal's other content: it shows the backdrop beneath the modal.
    function onGlass() {
        for (let at = glass; at && at.parent; at = at.parent) {
            if (at !== glass && at.drawsGlass === true) return true
            if (glass.liesFlat && glass.glassBeneath(at)) return true
        }
        return false
    }
    // Whether a tinted glass panel among `at`'s siblings is drawn beneath it and under the
    // shape's centre. A clear one (the window's own panel, the floor the backdrop's content lies
    // on) adds little but its frost to what lies beneath, and the blurred copy already stands
    // for the floor: a shape over it shows what lies beneath both.
    function glassBeneath(at) {
        const siblings = at.parent.children
        const floor = windowBackdrop ? windowBackdrop.floor : null
        let before = true
        for (let k = 0; k < siblings.length; ++k) {
            const sibling = siblings[k]
            if (sibling === at) { before = false; continue }
            if (sibling === floor || sibling.drawsSurface !== true || sibling.glassEnabled !== true || sibling.hasTint !== true
                || !sibling.visible) continue
            if (!(sibling.z < at.z || (sibling.z === at.z && before))) continue
            const centre = glass.mapToItem(sibling, glass.width / 2, glass.height / 2)
            if (centre.x >= 0 && centre.y >= 0 && centre.x <= sibling.width && centre.y <= sibling.height) return true
        }
        return false
    }
    readonly property string liesOn: backdrop ? backdrop.placeOf(glass) : ""
    readonly property bool overGlass: liesOn === "content" || onGlass()
    // Whether the shape shows the blurred backdrop: it lies over the content, and is shown.
    readonly property bool blurs: !!backdrop && liesOn === "" && !overGlass && visible && width > 0 && height > 0
                                  && ShellConstants.shaderEffectsDrawn
    readonly property bool blurred: blurs && !!backdrop && backdrop.texture !== null

    // The backdrop is drawn while a shape shows it: each counts itself in while it does.
    property var enrolled: null
    function enrol() {
        const wanted = blurs ? backdrop : null
        if (wanted === enrolled) return
        if (enrolled) enrolled.users -= 1
        if (wanted) wanted.users += 1
        enrolled = wanted
    }
    onBlursChanged: enrol()
    onBackdropChanged: enrol()
    Component.onCompleted: enrol()
    // A window's teardown may take the backdrop first.
    Component.onDestruction: if (enrolled) { try { enrolled.users -= 1 } catch (gone) {} }

    // A 1-point light edge inside the shape (a panel's, a material's).
    property bool edged: false
    // A surface that lies flat on what holds it (a field's material), never over other content
    // of its holder.
    property bool liesFlat: false

    function straight(c) { return Qt.vector4d(c.r, c.g, c.b, c.a) }

    // The blurred backdrop through the shape, made only while the shape shows it: its shader
    // and the following of its place cost a shape drawn flat (and a window's first frame)
    // nothing.
    Loader {
        anchors.fill: parent
        active: glass.blurred
        sourceComponent: ShaderEffect {
            id: effect
            objectName: "glassBlur"
            property variant backdrop: glass.backdrop ? glass.backdrop.texture : null
            property vector2d size: Qt.vector2d(width, height)
            property real radius: glass.cornerRadius
            property real capsule: glass.capsule ? 1 : 0
            property vector4d under: glass.backdrop ? glass.straight(glass.backdrop.under) : Qt.vector4d(0, 0, 0, 0)
            property vector4d veil: glass.straight(glass.veil)
            property vector4d frost: glass.straight(glass.frost)
            property vector4d tint: glass.straight(glass.tint)
            fragmentShader: "qrc:/shaders/glass_surface.frag.qsb"
            // Where the shape lies on the backdrop, in its texture's coordinates: followed at
            // every frame the window draws (a modal's zoom moves it with no property of its own
            // changing), and only then, so a window at rest draws nothing for it.
            property vector4d area: Qt.vector4d(0, 0, 1, 1)
            function place() {
                const source = glass.backdrop ? glass.backdrop.sourceItem : null
                if (!source || source.width <= 0 || source.height <= 0) return
                const from = glass.mapToItem(source, 0, 0)
                const to = glass.mapToItem(source, glass.width, glass.height)
                const placed = Qt.vector4d(from.x / source.width, from.y / source.height,
                                           (to.x - from.x) / source.width, (to.y - from.y) / source.height)
                if (!placed.fuzzyEquals(area, 1e-6)) area = placed
            }
            Component.onCompleted: place()
            Connections {
                target: glass.shownIn
                function onAfterAnimating() { effect.place() }
            }
        }
    }
    // The tint over the layer's fill, composited here: one shape to draw, not two (the software
    // renderer paints each smoothed outline over its whole area).
    function over(top, below) {
        const a = top.a + below.a * (1 - top.a)
        if (a <= 0) return "transparent"
        const mixed = (t, b) => (t * top.a + b * below.a * (1 - top.a)) / a
        return Qt.rgba(mixed(top.r, below.r), mixed(top.g, below.g), mixed(top.b, below.b), a)
    }
    // The flat stand-in: the tint over the layer's fill; on other glass, the tint alone. Over the
    // blurred backdrop only the edge is drawn here.
    ContinuousRectangle {
        objectName: "glassFlat"
        anchors.fill: parent
        radius: glass.capsule ? Math.min(width, height) / 2 : glass.cornerRadius
        color: glass.blurred ? "transparent" : glass.overGlass ? glass.tint : glass.over(glass.tint, glass.flatFill)
        border.color: Theme.separator
        border.width: glass.edged ? 1 : 0
    }
}

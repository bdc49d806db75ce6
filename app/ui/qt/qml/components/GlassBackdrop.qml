import QtQuick
import Quarnel

// The one blurred copy of what a window's glass lies over: `sourceItem` (the window's content
// under its overlays) drawn at a quarter of its size and blurred across and down, which every
// glass shape above it samples where it lies (GlassSurface). Made only while a shape shows it,
// and only where the scene graph draws shader effects; its copy is redrawn only when what it
// copies changes, so a window at rest draws no frame for it.
//
// A modal drawn over the content (or any item drawn so while it is shown: a progress overlay, a
// dialog layer, a floating panel; GlassLevel) is a level of its own (`addLevel`): a glass shape
// above it lies over the content and that modal, not over the content alone, so the modal's
// level blurs the sharp copy of the level beneath it with the modal drawn over it, once, for
// every shape above it. Every level spans the whole window (`frame`), whatever the modal
// covers: a shape above a modal that covers part of the window (the editor's dialogs, a banner)
// lies over it and over what lies beside it. A level too is drawn only while a shape (or a level
// above it) shows it.
Item {
    id: backdrop
    // The content the glass lies over; nothing is blurred without one.
    property Item sourceItem: null
    // The glass the content lies on (the window's own panel), drawn flat over the window's fill,
    // and its colour where the content draws nothing (its copy is clear there).
    property Item floor: null
    property color under: Theme.windowFill
    // How many glass shapes show the copy now: it is drawn while one does.
    property int users: 0
    readonly property bool drawn: users > 0 && sourceItem !== null && ShellConstants.shaderEffectsDrawn
    // The blurred copy, for a shape's shader; null while none is drawn.
    readonly property var texture: chain.item ? chain.item.texture : null
    // The sharp copy, for the level above.
    readonly property var sharp: chain.item ? chain.item.sharp : null
    // The levels over the content: the modals drawn over it, each with its own copy.
    property var levels: []
    // What every level spans: the whole window.
    readonly property Item frame: Window.window !== null ? Window.window.contentItem : null
    width: 0; height: 0

    // Where `item` is drawn: "content" inside the copied content (a shape there lies on the
    // floor's glass, not over the content that holds it), "floor" on the floor, below the
    // content, else "" (over the content: it shows the blurred copy).
    function placeOf(item) {
        for (let at = item; at; at = at.parent) {
            if (at === backdrop.sourceItem) return "content"
            if (at === backdrop.floor) return "floor"
        }
        return ""
    }

    // The backdrop a glass shape at `item` samples: the level of the topmost modal drawn beneath
    // it (not the one that holds it), else the content's own.
    function backdropUnder(item) {
        let best = null
        for (const level of backdrop.levels) {
            if (!backdrop.drawnBelow(level.modal, item)) continue
            if (best === null || backdrop.drawnBelow(best.modal, level.modal)) best = level
        }
        return best !== null ? best : backdrop
    }
    // Whether `lower` is drawn before `upper`, neither holding the other: among the children of
    // their nearest common ancestor, the one holding `lower` lies lower in stacking order, or
    // equal in it and earlier among the children.
    function ancestry(item) {
        const chain = []
        for (let at = item; at; at = at.parent) chain.unshift(at)
        return chain
    }
    function drawnBelow(lower, upper) {
        if (!lower || !upper) return false
        const a = backdrop.ancestry(lower), b = backdrop.ancestry(upper)
        let i = 0
        while (i < a.length && i < b.length && a[i] === b[i]) ++i
        if (i === 0 || i === a.length || i === b.length) return false
        if (a[i].z !== b[i].z) return a[i].z < b[i].z
        const children = a[i - 1].children
        for (let k = 0; k < children.length; ++k) {
            if (children[k] === a[i]) return true
            if (children[k] === b[i]) return false
        }
        return false
    }

    // A modal drawn over the content (`modal`, the item that holds all it draws) becomes a level
    // while it is shown; it is given back when it goes.
    function addLevel(modal) {
        const made = levelOf.createObject(backdrop, { modal: modal, base: backdrop })
        backdrop.levels = backdrop.levels.concat([made])
        return made
    }
    function removeLevel(level) {
        if (!backdrop.levels.includes(level)) return
        backdrop.levels = backdrop.levels.filter(kept => kept !== level)
        level.destroy()
    }
    Component { id: levelOf; Level {} }

    // The two passes of the blur over a small copy (`source`, a texture provider of `small`
    // pixels): across, then down.
    component Blur: Item {
        id: blur
        property var source: null
        property size small
        readonly property alias texture: down
        // Half a deviation of the blur, in pixels of the small copy: the taps' spacing.
        readonly property real halfDeviation: Theme.glassBlurRadius * Theme.glassBackdropScale / 2
        ShaderEffect {
            id: acrossPass
            width: blur.small.width; height: blur.small.height
            property variant source: blur.source
            property vector2d offset: Qt.vector2d(blur.halfDeviation / width, 0)
            fragmentShader: "qrc:/shaders/backdrop_blur.frag.qsb"
        }
        ShaderEffectSource { id: across; sourceItem: acrossPass; hideSource: true; smooth: true; visible: false }
        ShaderEffect {
            id: downPass
            width: blur.small.width; height: blur.small.height
            property variant source: across
            property vector2d offset: Qt.vector2d(0, blur.halfDeviation / height)
            fragmentShader: "qrc:/shaders/backdrop_blur.frag.qsb"
        }
        ShaderEffectSource { id: down; objectName: "glassBackdropBlur"; sourceItem: downPass; hideSource: true; smooth: true; visible: false }
    }

    // One modal's level: the sharp copy of the level beneath it with the modal drawn over it
    // where it lies (at its opacity and scale as drawn, as it fades and zooms), over the whole
    // window, then blurred.
    component Level: Item {
        id: level
        property Item modal: null
        property var base: null
        // The level beneath the modal; it is drawn while this one is.
        readonly property var below: base !== null && modal !== null ? base.backdropUnder(modal) : null
        readonly property Item sourceItem: base !== null ? base.frame : null
        readonly property color under: below ? below.under : "transparent"
        property int users: 0
        readonly property bool drawn: users > 0 && !!below && sourceItem !== null && ShellConstants.shaderEffectsDrawn
        readonly property var texture: levelChain.item ? levelChain.item.texture : null
        readonly property var sharp: levelChain.item ? levelChain.item.sharp : null
        width: 0; height: 0
        function placeOf(item) { return "" }

        property var enrolled: null
        function enrol() {
            const wanted = drawn ? below : null
            if (wanted === enrolled) return
            if (enrolled) enrolled.users -= 1
            if (wanted) wanted.users += 1
            enrolled = wanted
        }
        onDrawnChanged: enrol()
        onBelowChanged: enrol()
        Component.onDestruction: if (enrolled) { try { enrolled.users -= 1 } catch (gone) {} }

        Loader {
            id: levelChain
            active: level.drawn
            sourceComponent: Item {
                id: parts
                readonly property var sharp: merged
                readonly property var texture: blur.texture
                readonly property Item modal: level.modal
                readonly property Item frame: level.sourceItem
                readonly property size small: Qt.size(Math.max(1, Math.ceil(frame.width * Theme.glassBackdropScale)),
                                                      Math.max(1, Math.ceil(frame.height * Theme.glassBackdropScale)))
                // Where the level beneath and the modal lie on the window, in pixels of the small
                // copy: followed at every frame the window draws, and only then.
                property rect beneath: Qt.rect(0, 0, 0, 0)
                property rect placed: Qt.rect(0, 0, 0, 0)
                function within(item) {
                    const k = small.width / frame.width
                    const from = item.mapToItem(frame, 0, 0)
                    const to = item.mapToItem(frame, item.width, item.height)
                    return Qt.rect(from.x * k, from.y * k, (to.x - from.x) * k, (to.y - from.y) * k)
                }
                function same(a, b) { return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height }
                // The modal's opacity as drawn: its own and that of what holds it (a modal's
                // sheets fade with the modal).
                property real shownOpacity: 1
                function place() {
                    const source = level.below ? level.below.sourceItem : null
                    if (!source || frame.width <= 0) return
                    const under = within(source), over = within(modal)
                    if (!same(under, beneath)) beneath = under
                    if (!same(over, placed)) placed = over
                    let shown = 1
                    for (let at = modal; at && at !== frame; at = at.parent) shown *= at.opacity
                    if (shown !== shownOpacity) shownOpacity = shown
                }
                Component.onCompleted: place()
                Connections {
                    target: parts.Window.window
                    function onAfterAnimating() { parts.place() }
                }
                ShaderEffectSource {
                    id: modalCopy
                    sourceItem: parts.modal
                    textureSize: Qt.size(Math.max(1, Math.ceil(parts.modal.width * Theme.glassBackdropScale)),
                                         Math.max(1, Math.ceil(parts.modal.height * Theme.glassBackdropScale)))
                    smooth: true
                    visible: false
                }
                Item {
                    id: together
                    width: parts.small.width; height: parts.small.height
                    ShaderEffect {
                        x: parts.beneath.x; y: parts.beneath.y
                        width: parts.beneath.width; height: parts.beneath.height
                        property variant source: level.below ? level.below.sharp : null
                        visible: source !== null
                    }
                    ShaderEffect {
                        x: parts.placed.x; y: parts.placed.y
                        width: parts.placed.width; height: parts.placed.height
                        property variant source: modalCopy
                        opacity: parts.shownOpacity
                    }
                }
                ShaderEffectSource { id: merged; sourceItem: together; hideSource: true; smooth: true; visible: false }
                Blur { id: blur; source: merged; small: parts.small }
            }
        }
    }

    Loader {
        id: chain
        active: backdrop.drawn
        sourceComponent: Item {
            readonly property var sharp: copy
            readonly property var texture: blur.texture
            readonly property Item source: backdrop.sourceItem
            readonly property size small: Qt.size(Math.max(1, Math.ceil(source.width * Theme.glassBackdropScale)),
                                                  Math.max(1, Math.ceil(source.height * Theme.glassBackdropScale)))
            ShaderEffectSource {
                id: copy
                objectName: "glassBackdropCopy"
                sourceItem: parent.source
                textureSize: parent.small
                smooth: true
                visible: false
            }
            Blur { id: blur; source: copy; small: parent.small }
        }
    }
}

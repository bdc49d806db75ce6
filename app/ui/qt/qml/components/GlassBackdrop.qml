import QtQuick
import Quarnel

// The one blurred copy of what a window's glass lies over: `sourceItem` (the window's content
// under its overlays) drawn at a quarter of its size and blurred across and down, which every
// glass shape above it samples where it lies (GlassSurface). Made only while a shape shows it,
// and only where the scene graph draws shader effects; its copy is redrawn only when what it
// copies changes, so a window at rest draws no frame for it.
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

    Loader {
        id: chain
        active: backdrop.drawn
        sourceComponent: Item {
            readonly property alias texture: down
            readonly property Item source: backdrop.sourceItem
            readonly property size small: Qt.size(Math.max(1, Math.ceil(source.width * Theme.glassBackdropScale)),
                                                  Math.max(1, Math.ceil(source.height * Theme.glassBackdropScale)))
            // Half a deviation of the blur, in pixels of the small copy: the taps' spacing.
            readonly property real halfDeviation: Theme.glassBlurRadius * Theme.glassBackdropScale / 2
            ShaderEffectSource {
                id: copy
                objectName: "glassBackdropCopy"
                sourceItem: parent.source
                textureSize: parent.small
                smooth: true
                visible: false
            }
            ShaderEffect {
                id: acrossPass
                width: parent.small.width; height: parent.small.height
                property variant source: copy
                property vector2d offset: Qt.vector2d(parent.halfDeviation / width, 0)
                fragmentShader: "qrc:/shaders/backdrop_blur.frag.qsb"
            }
            ShaderEffectSource { id: across; sourceItem: acrossPass; hideSource: true; smooth: true; visible: false }
            ShaderEffect {
                id: downPass
                width: parent.small.width; height: parent.small.height
                property variant source: across
                property vector2d offset: Qt.vector2d(0, parent.halfDeviation / height)
                fragmentShader: "qrc:/shaders/backdrop_blur.frag.qsb"
            }
            ShaderEffectSource { id: down; objectName: "glassBackdropBlur"; sourceItem: downPass; hideSource: true; smooth: true; visible: false }
        }
    }
}

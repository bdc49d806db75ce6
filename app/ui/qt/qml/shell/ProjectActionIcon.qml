import QtQuick
import Quarnel

// One project action: on the landing a glass circle that lifts under the pointer, with a
// soft highlight following it and its name along the lower rim; in the toolbar the bare
// symbol. Clicks go to the button whatever lies over it.
Item {
    id: icon
    required property ProjectScreenModel projectScreen
    objectName: "action-" + kind
    property string kind
    property string symbol
    property string label
    property string help
    property bool compact: false
    property bool hovered: false     // the presentation's label hover
    readonly property bool lifted: !compact && area.containsMouse
    // The pointer in unit coordinates of the bounds; it keeps its last place when the pointer
    // leaves.
    readonly property point pointer: ComponentMeasures.normalisedHover(area.mouseX, area.mouseY, width, height)
    readonly property var looks: icon.projectScreen.looks
    readonly property var hover: ComponentLooks.hover
    // The landing circle's fixed square; the compact form is the bare glyph at its own size,
    // without a frame.
    readonly property real diameter: looks.circleDiameter
    implicitWidth: compact ? glyph.implicitWidth : diameter
    implicitHeight: compact ? glyph.implicitHeight : diameter
    // How far the action is lifted, 0 at rest and 1 under the pointer, on the lift spring: the
    // scale, the opacity, the highlight's strength and the shadow all move with it.
    property real lift: lifted ? 1 : 0
    Behavior on lift { enabled: ShellConstants.animations; SpringAnimation { spring: Theme.liftSpring.spring; damping: Theme.liftSpring.damping; epsilon: Theme.springUnitEpsilon } }
    scale: 1 + (looks.hoverScale - 1) * lift
    opacity: compact ? 1 : looks.hoverIdleOpacity + (1 - looks.hoverIdleOpacity) * lift
    // The highlight's centre follows the pointer on its interactive spring, retargeted as the
    // pointer moves.
    readonly property real highlightX: follow.x
    readonly property real highlightY: follow.y
    FollowSpring {
        id: follow
        target: icon.pointer
        response: Theme.followSpring.response
        dampingFraction: Theme.followSpring.dampingFraction
    }

    // The shadow and the highlight (ProjectActionShadow.qml, ProjectActionHighlight.qml): none
    // where the scene graph draws no shader effects (the software renderer), which would draw
    // nothing of them.
    DrawnEffect {
        anchors.fill: circle
        visible: !icon.compact
        file: "ProjectActionShadow.qml"
        properties: ({ icon: icon, circle: circle })
    }
    GlassCircle {
        id: circle
        anchors.fill: parent
        visible: !icon.compact
        tint: looks.circleTint
    }
    DrawnEffect {
        anchors.fill: parent
        visible: !icon.compact
        file: "ProjectActionHighlight.qml"
        properties: ({ icon: icon })
    }
    Symbol {
        id: glyph
        objectName: "glyph"
        anchors.centerIn: parent
        name: icon.symbol
        size: icon.compact ? looks.compactIconSize : looks.landingIconSize
        font.weight: looks.glyphWeight
        color: icon.compact ? looks.compactGlyphColour : looks.landingGlyphColour
    }
    // The symbol answers each time the action's panel opens or closes (`effectKey` changes): a
    // bounce for a new project, a wiggle for opening one, a pulse for the settings.
    property bool effectKey: false
    onEffectKeyChanged: {
        if (!ShellConstants.animations) return
        if (kind === "newProject") bounce.restart()
        else if (kind === "openProject") wiggle.restart()
        else if (kind === "settings") pulse.restart()
    }
    SequentialAnimation {
        id: bounce
        NumberAnimation { target: glyph; property: "scale"; to: Theme.symbolBounceScale; duration: Theme.pressMs; easing.type: Easing.OutQuad }
        SpringAnimation { target: glyph; property: "scale"; to: 1; spring: Theme.labelSpring.spring; damping: Theme.labelSpring.damping; epsilon: Theme.springUnitEpsilon }
    }
    SequentialAnimation {
        id: wiggle
        NumberAnimation { target: glyph; property: "rotation"; to: Theme.symbolWiggleDegrees; duration: Theme.beatMs * 2; easing.type: Easing.InOutQuad }
        NumberAnimation { target: glyph; property: "rotation"; to: -Theme.symbolWiggleDegrees; duration: Theme.beatMs * 4; easing.type: Easing.InOutQuad }
        NumberAnimation { target: glyph; property: "rotation"; to: 0; duration: Theme.beatMs * 2; easing.type: Easing.InOutQuad }
    }
    SequentialAnimation {
        id: pulse
        NumberAnimation { target: glyph; property: "opacity"; to: Theme.symbolPulseOpacity; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
        NumberAnimation { target: glyph; property: "opacity"; to: 1; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
    }
    // The label along the lower rim, one upright character at a time, laid out by the model;
    // hovered, it turns into place, moves a point outwards and grows from 11-point semibold to
    // 13-point bold, all on the label's spring.
    Item {
        id: rim
        objectName: "rimLabel"
        anchors.centerIn: parent
        readonly property var label: icon.hovered !== undefined ? icon.projectScreen.rimLabel(icon.kind) : ({})
        rotation: label.rotation !== undefined ? label.rotation : 0
        // The characters stand at `radius` from the centre and are drawn at `fontSize` in
        // `fontWeight`, each following the label's own values.
        property real radius: label.radius !== undefined ? label.radius : 0
        property real fontSize: label.size !== undefined ? label.size : 0
        property real fontWeight: label.bold ? Font.Bold : Font.DemiBold
        Behavior on rotation { enabled: ShellConstants.animations; SpringAnimation { spring: Theme.labelSpring.spring; damping: Theme.labelSpring.damping; epsilon: Theme.springPixelEpsilon } }
        Behavior on radius { enabled: ShellConstants.animations; SpringAnimation { spring: Theme.labelSpring.spring; damping: Theme.labelSpring.damping; epsilon: Theme.springUnitEpsilon } }
        Behavior on fontSize { enabled: ShellConstants.animations; SpringAnimation { spring: Theme.labelSpring.spring; damping: Theme.labelSpring.damping; epsilon: Theme.springUnitEpsilon } }
        Behavior on fontWeight { enabled: ShellConstants.animations; SpringAnimation { spring: Theme.labelSpring.spring; damping: Theme.labelSpring.damping; epsilon: Theme.springUnitEpsilon } }
        Repeater {
            model: rim.label.glyphs !== undefined ? rim.label.glyphs : []
            delegate: Text {
                required property var modelData
                objectName: "rimGlyph"
                readonly property real radians: modelData.angle * Math.PI / 180
                x: rim.radius * Math.cos(radians) - width / 2
                y: rim.radius * Math.sin(radians) - height / 2
                rotation: modelData.rotation
                text: modelData.character
                color: looks.labelColour
                // Drawn at the label's size and scaled to the size under way, so that the
                // characters grow smoothly rather than a whole pixel at a time.
                font.family: "monospace"; font.pixelSize: rim.label.size; font.weight: Math.round(rim.fontWeight)
                scale: rim.label.size > 0 ? rim.fontSize / rim.label.size : 1
            }
        }
    }
    // The toolbar's bare symbols say what they open while the pointer rests on them.
    HelpTip { objectName: "actionHelp"; visible: icon.help !== "" && area.containsMouse; text: icon.help }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: icon.projectScreen.pointerEntered(icon.kind)
        onExited: icon.projectScreen.pointerExited(icon.kind)
        onClicked: icon.projectScreen.activate(icon.kind)
    }
}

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
    readonly property point pointer: ComponentMeasures.normalisedHover(area.mouseX, area.mouseY, width, height)
    readonly property var looks: icon.projectScreen.looks
    readonly property var hover: ComponentLooks.hover
    readonly property real diameter: compact ? looks.compactIconSize + 8 : looks.circleDiameter
    implicitWidth: diameter; implicitHeight: diameter
    scale: lifted ? looks.hoverScale : 1
    opacity: compact || lifted ? 1 : looks.hoverIdleOpacity
    Behavior on scale { enabled: ShellConstants.animations; SpringAnimation { spring: Theme.liftSpring.spring; damping: Theme.liftSpring.damping; epsilon: Theme.springUnitEpsilon } }
    Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: icon.hover.liftMs; easing.type: Easing.OutCubic } }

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
    // it turns into place when the label is hovered.
    Item {
        id: rim
        objectName: "rimLabel"
        anchors.centerIn: parent
        readonly property var label: icon.hovered !== undefined ? icon.projectScreen.rimLabel(icon.kind) : ({})
        rotation: label.rotation !== undefined ? label.rotation : 0
        Behavior on rotation { enabled: ShellConstants.animations; SpringAnimation { spring: Theme.labelSpring.spring; damping: Theme.labelSpring.damping; epsilon: Theme.springPixelEpsilon } }
        Repeater {
            model: rim.label.glyphs !== undefined ? rim.label.glyphs : []
            delegate: Text {
                required property var modelData
                x: modelData.x - width / 2
                y: modelData.y - height / 2
                rotation: modelData.rotation
                text: modelData.character
                color: looks.labelColour
                font.family: "monospace"; font.pixelSize: rim.label.size; font.weight: rim.label.bold ? Font.Bold : Font.DemiBold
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

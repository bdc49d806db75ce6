import QtQuick
import Quarnel

// The dragged step under the pointer: its top-left corner stays where it was grabbed, so the
// grab point never slides; it follows every move at once, unanimated, and takes no pointer.
// A step with children shows them as a fan of cards behind its tile; the whole lifts off the
// columns (a little larger, two shadows, slightly see-through). The tile's own height goes back
// to the drag session, which places and hit-tests the ghost by it.
// When the drag ends the ghost fades out where it was let go, on the end's spring: the drop's
// (committed) or the cancel's; it keeps what it showed while it fades.
Item {
    id: ghost
    required property EditorDragModel drag
    readonly property var looks: EditorLooks.editor
    readonly property real tileHeight: ghostColumn.implicitHeight + looks.cardPaddingTop + looks.cardPaddingBottom
    // What the drag shows, held at its last value once the drag ends.
    property real shownX: 0
    property real shownY: 0
    property real shownWidth: 0
    property real shownHeight: 0
    property string shownTitle
    property color shownColor: "transparent"
    property string shownDescription
    property var shownCard: ({})
    property var shownFan: []
    Binding on shownX { when: ghost.drag.isDragging; value: ghost.drag.ghostX - ghost.drag.grabOffsetX; restoreMode: Binding.RestoreNone }
    Binding on shownY {
        when: ghost.drag.isDragging; restoreMode: Binding.RestoreNone
        value: ghost.drag.ghostHeight > 0 ? ghost.drag.ghostY - ghost.drag.grabOffsetY : ghost.drag.ghostY - ghost.height / 2
    }
    Binding on shownWidth { when: ghost.drag.isDragging; value: ghost.drag.ghostWidth; restoreMode: Binding.RestoreNone }
    Binding on shownHeight { when: ghost.drag.isDragging; value: ghost.drag.ghostHeight; restoreMode: Binding.RestoreNone }
    Binding on shownTitle { when: ghost.drag.isDragging; value: ghost.drag.ghostTitle; restoreMode: Binding.RestoreNone }
    Binding on shownColor { when: ghost.drag.isDragging; value: ghost.drag.ghostColor; restoreMode: Binding.RestoreNone }
    Binding on shownDescription { when: ghost.drag.isDragging; value: ghost.drag.ghostDescription; restoreMode: Binding.RestoreNone }
    Binding on shownCard { when: ghost.drag.isDragging; value: ghost.drag.ghostCard; restoreMode: Binding.RestoreNone }
    Binding on shownFan { when: ghost.drag.isDragging; value: ghost.drag.ghostFan; restoreMode: Binding.RestoreNone }
    // 1 while the drag lasts; down to 0 on the end's spring once it ends.
    property real presence: 0
    readonly property var endSpring: ghost.drag.lastEnd === "commit" ? Theme.dropCommitSpring : Theme.dropCancelSpring
    readonly property bool settling: !ghost.drag.isDragging && presence > 0
    Connections {
        target: ghost.drag
        function onDraggingChanged() {
            fadeOut.stop()
            if (ghost.drag.isDragging || !ShellConstants.animations) ghost.presence = ghost.drag.isDragging ? 1 : 0
            else fadeOut.start()
        }
    }
    SpringAnimation {
        id: fadeOut
        target: ghost; property: "presence"; to: 0
        spring: ghost.endSpring.spring; damping: ghost.endSpring.damping; epsilon: Theme.springUnitEpsilon
    }
    visible: ghost.drag.isDragging || presence > 0
    x: shownX
    y: shownY
    width: shownWidth
    height: Math.max(shownHeight, tileHeight)
    scale: looks.ghostScale
    opacity: looks.ghostOpacity * Math.max(0, Math.min(1, presence))
    enabled: false

    onTileHeightChanged: if (ghost.drag.isDragging) ghost.drag.setGhostContentHeight(tileHeight)
    onVisibleChanged: if (ghost.drag.isDragging) ghost.drag.setGhostContentHeight(tileHeight)

    // Both shadows fall from the whole of what lifts: the tile and the children fanned out
    // under it (the fan reaches down past the tile by each card's step).
    readonly property real liftedHeight: tile.height + (shownFan.length > 0 ? shownFan.length * 10 : 0)
    ShapeShadow {
        objectName: "ghostFarShadow"
        x: tile.x; y: tile.y + 12; width: tile.width; height: ghost.liftedHeight
        color: looks.ghostFarShadow; glowRadius: 22; spread: 0; cornerRadius: tile.radius + glowRadius
    }
    ShapeShadow {
        objectName: "ghostNearShadow"
        x: tile.x; y: tile.y + 3; width: tile.width; height: ghost.liftedHeight
        color: looks.ghostNearShadow; glowRadius: 6; spread: 0; cornerRadius: tile.radius + glowRadius
    }

    // The children, fanned out below the tile's lower edge: indented from its left, flush with
    // its right, each a step further down, the first in front.
    Repeater {
        objectName: "ghostFan"
        model: ghost.shownFan
        delegate: ContinuousRectangle {
            required property var modelData
            required property int index
            objectName: "ghostFanCard"
            x: 24; width: ghost.width - 24; height: 50
            y: tile.height - height + (index + 1) * 10
            z: -index
            radius: 8
            color: Qt.rgba(Qt.color(modelData.color).r, Qt.color(modelData.color).g, Qt.color(modelData.color).b, 0.9)
            border.width: 1; border.color: ghost.looks.ghostFanStroke
        }
    }

    // The step's card as its row draws it: the rim, the title with its shadow and badges, the
    // description, and the still glow of a step that has run.
    ContinuousRectangle {
        id: tile
        objectName: "ghostTile"
        z: 1
        width: parent.width; height: ghost.height
        radius: looks.cardRadius
        color: ghost.shownColor
        readonly property var card: ghost.shownCard
        readonly property string status: card.status === undefined ? "notRunning" : card.status
        readonly property color glowColor: status === "running" ? looks.runningGlow
                                         : status === "success" ? looks.successGlow
                                         : status === "warning" ? looks.warningGlow
                                         : status === "failed" ? looks.failedGlow : "transparent"
        GlassEdgeHighlight { objectName: "ghostEdge"; anchors.fill: parent; cornerRadius: parent.radius }
        ShapeShadow {
            objectName: "ghostGlowHalo"
            visible: tile.status !== "notRunning"
            anchors.fill: parent
            z: -1
            color: tile.glowColor
            glowRadius: looks.glowRadius
            cornerRadius: tile.radius + looks.glowRadius
            opacity: looks.glowStillOpacity
        }
        ContinuousRectangle {
            objectName: "ghostGlowRim"
            visible: tile.status !== "notRunning"
            anchors.fill: parent
            radius: tile.radius; color: "transparent"
            border.width: 0.5; border.color: tile.glowColor
            opacity: 0.85
        }
        DrawnEffect {
            objectName: "ghostTitleShadow"
            shown: true
            x: ghostColumn.x + ghostTitleRow.x + ghostTitle.x
            y: ghostColumn.y + ghostTitleRow.y + ghostTitle.y
            width: ghostTitle.width; height: ghostTitle.height
            file: "CardTitleShadow.qml"
            properties: ({ source: ghostTitle, color: looks.cardTitleShadow, radius: looks.cardTitleShadowRadius,
                           verticalOffset: looks.cardTitleShadowOffsetY })
        }
        Column {
            id: ghostColumn
            x: looks.cardPaddingX; y: looks.cardPaddingTop
            width: parent.width - 2 * looks.cardPaddingX
            spacing: looks.cardSpacing
            // As the card's: centred on one line, a long title wrapping inside the card.
            Row {
                id: ghostTitleRow
                spacing: 6
                readonly property real badgesWidth: (ghostTemplateBadge.visible ? ghostTemplateBadge.width + spacing : 0)
                    + (ghostModifiedBadge.visible ? ghostModifiedBadge.width + spacing : 0)
                    + (ghostMemoryBadge.visible ? ghostMemoryBadge.width + spacing : 0)
                Text { id: ghostTitle; objectName: "ghostTitle"; text: ghost.shownTitle; color: Theme.label; font.family: "monospace"
                       anchors.verticalCenter: parent.verticalCenter; wrapMode: Text.Wrap
                       width: Math.min(implicitWidth, Math.max(0, ghostColumn.width - ghostTitleRow.badgesWidth))
                       font.pixelSize: looks.cardTitleSize; font.weight: Font.ExtraBold }
                Symbol { id: ghostTemplateBadge; objectName: "ghostTemplateBadge"; visible: tile.card.isUserDefined === true && tile.card.modifiedBadge !== true
                         anchors.verticalCenter: parent.verticalCenter
                         name: "square.stack.3d.up"; size: 12; color: Theme.at(Theme.label, 0.7) }
                Symbol { id: ghostModifiedBadge; objectName: "ghostModifiedTemplateBadge"; visible: tile.card.modifiedBadge === true
                         anchors.verticalCenter: parent.verticalCenter
                         name: "pencil.circle.fill"; size: 12; color: Theme.orange }
                Symbol { id: ghostMemoryBadge; objectName: "ghostMemoryBadge"; visible: tile.card.memoryBadge === true
                         anchors.verticalCenter: parent.verticalCenter
                         name: "brain.head.profile"; size: 12; font.weight: Font.Medium; color: Theme.label }
            }
            Text { objectName: "ghostDescription"; width: parent.width; text: ghost.shownDescription; color: Theme.label; linkColor: Theme.label
                   textFormat: Text.RichText; wrapMode: Text.Wrap; font.family: "monospace"; font.pixelSize: looks.cardDescriptionSize
                   font.weight: tile.card.descriptionVerbatim === true ? Font.DemiBold : Font.Light }
        }
    }
}

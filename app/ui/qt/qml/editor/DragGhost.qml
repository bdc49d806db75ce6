import QtQuick
import Quarnel

// The dragged step under the pointer: its top-left corner stays where it was grabbed, so the
// grab point never slides; it follows every move at once, unanimated, and takes no pointer.
// A step with children shows them as a fan of cards behind its tile; the whole lifts off the
// columns (a little larger, two shadows, slightly see-through). The tile's own height goes back
// to the drag session, which places and hit-tests the ghost by it.
Item {
    id: ghost
    required property EditorDragModel drag
    readonly property var looks: EditorLooks.editor
    readonly property real tileHeight: ghostColumn.implicitHeight + looks.cardPaddingTop + looks.cardPaddingBottom
    x: ghost.drag.ghostX - ghost.drag.grabOffsetX
    y: ghost.drag.ghostHeight > 0 ? ghost.drag.ghostY - ghost.drag.grabOffsetY : ghost.drag.ghostY - height / 2
    width: ghost.drag.ghostWidth
    height: Math.max(ghost.drag.ghostHeight, tileHeight)
    scale: looks.ghostScale
    opacity: looks.ghostOpacity
    enabled: false

    onTileHeightChanged: if (visible) ghost.drag.setGhostContentHeight(tileHeight)
    onVisibleChanged: if (visible) ghost.drag.setGhostContentHeight(tileHeight)

    ShapeShadow {
        x: tile.x; y: tile.y + 12; width: tile.width; height: tile.height
        color: looks.ghostFarShadow; glowRadius: 22; spread: 0; cornerRadius: tile.radius + glowRadius
    }
    ShapeShadow {
        x: tile.x; y: tile.y + 3; width: tile.width; height: tile.height
        color: looks.ghostNearShadow; glowRadius: 6; spread: 0; cornerRadius: tile.radius + glowRadius
    }

    // The children, fanned out below the tile's lower edge: indented from its left, flush with
    // its right, each a step further down, the first in front.
    Repeater {
        objectName: "ghostFan"
        model: ghost.drag.ghostFan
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
        color: ghost.drag.ghostColor
        readonly property var card: ghost.drag.ghostCard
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
            Row {
                id: ghostTitleRow
                spacing: 6
                Text { id: ghostTitle; objectName: "ghostTitle"; text: ghost.drag.ghostTitle; color: Theme.label; font.family: "monospace"
                       font.pixelSize: looks.cardTitleSize; font.weight: Font.ExtraBold }
                Symbol { objectName: "ghostTemplateBadge"; visible: tile.card.isUserDefined === true && tile.card.modifiedBadge !== true
                         name: "square.stack.3d.up"; size: 12; color: Theme.at(Theme.label, 0.7) }
                Symbol { objectName: "ghostModifiedTemplateBadge"; visible: tile.card.modifiedBadge === true
                         name: "pencil.circle.fill"; size: 12; color: Theme.orange }
                Symbol { objectName: "ghostMemoryBadge"; visible: tile.card.memoryBadge === true
                         name: "brain.head.profile"; size: 12; font.weight: Font.Medium; color: Theme.label }
            }
            Text { objectName: "ghostDescription"; width: parent.width; text: ghost.drag.ghostDescription; color: Theme.label; linkColor: Theme.label
                   textFormat: Text.RichText; wrapMode: Text.Wrap; font.family: "monospace"; font.pixelSize: looks.cardDescriptionSize
                   font.weight: tile.card.descriptionVerbatim === true ? Font.DemiBold : Font.Light }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Quarnel

// The toolbox column: its title with the compact switch, the built-in tiles (rows when
// expanded, a grid of squares when compact) and the search field. Pressing a tile and moving
// begins a drag of a new step of its kind. Below them, the user's saved templates.
GlassPanel {
    id: toolbox
    required property EditorScreenModel editorScreen
    objectName: "toolbox"
    property Item canvas
    // The toolbox's adapter (EditorToolboxModel): its tiles, search, switches and templates.
    required property EditorToolboxModel toolboxModel
    readonly property var looks: EditorLooks.editor
    width: toolboxModel.width
    cornerRadius: looks.testListRadius
    hasTint: false
    glassEnabled: false
    shadow: false
    clip: true
    Behavior on width { enabled: ShellConstants.animations; NumberAnimation { id: switchAnimation; duration: looks.toolboxSwitchMs; easing.type: Easing.InOutQuad } }
    readonly property bool switching: switchAnimation.running

    // The title and the compact switch, the default margin on every side of their row.
    Item {
        id: header
        objectName: "toolboxHeader"
        width: parent.width
        height: Math.max(headerTitle.implicitHeight, compactSwitch.implicitHeight) + 2 * looks.defaultMargin
        Text { id: headerTitle; objectName: "toolboxTitle"
               x: looks.defaultMargin; anchors.verticalCenter: parent.verticalCenter; text: looks.toolboxTitle
               color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
        Symbol {
            id: compactSwitch
            objectName: "compactSwitch"
            anchors.right: parent.right; anchors.rightMargin: looks.defaultMargin; anchors.verticalCenter: parent.verticalCenter
            name: toolboxModel.compact ? "arrow.right.to.line" : "arrow.left.to.line"
            size: looks.compactSwitchSize; font.weight: Font.DemiBold; color: Theme.secondaryLabel
            HelpTip { visible: compactArea.containsMouse; text: toolboxModel.compact ? looks.compactSwitchHelpCompact : looks.compactSwitchHelpExpanded; delay: 800 }
            MouseArea { id: compactArea; anchors.fill: parent; anchors.margins: -6; hoverEnabled: true
                        onClicked: toolboxModel.compact = !toolboxModel.compact }
        }
    }

    // Pressing a tile and moving begins its drag: the tile is told where the press was in the
    // canvas and the grab point inside the tile, and starts the drag of its kind.
    component TileDragArea: MouseArea {
        id: area
        signal beginRequested(point start, point grab)
        // A right click, on tiles that have a menu (the saved templates).
        signal menuRequested()
        property bool hasMenu: false
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        acceptedButtons: hasMenu ? Qt.LeftButton | Qt.RightButton : Qt.LeftButton
        property point pressedAt
        function beginOnceFarEnough(x, y) {
            if (toolbox.editorScreen.drag.isDragging) return
            if (Math.hypot(x - pressedAt.x, y - pressedAt.y) < looks.tileDragMinimumDistance) return
            area.beginRequested(mapToItem(toolbox.canvas, pressedAt.x, pressedAt.y), pressedAt)
        }
        // A tile's drag may begin at the press itself, before any movement.
        onPressed: (mouse) => {
            pressedAt = Qt.point(mouse.x, mouse.y)
            if (mouse.button === Qt.LeftButton) beginOnceFarEnough(mouse.x, mouse.y)
        }
        onClicked: (mouse) => { if (mouse.button === Qt.RightButton) area.menuRequested() }
        onPositionChanged: (mouse) => {
            if (!(mouse.buttons & Qt.LeftButton)) return
            beginOnceFarEnough(mouse.x, mouse.y)
            var p = mapToItem(toolbox.canvas, mouse.x, mouse.y)
            // Past the window's edge the tile goes on in the platform's drag.
            if (toolbox.editorScreen.drag.isDragging && !toolbox.editorScreen.drag.leaveWindow(area, mouse.x, mouse.y))
                toolbox.editorScreen.drag.moveDrag(p.x, p.y)
        }
        onReleased: toolbox.editorScreen.drag.endDrag()
        onCanceled: toolbox.editorScreen.drag.endDrag()
    }

    // One built-in tile on its resting surface: the symbol alone on a square when compact; the
    // symbol, the title and the memory badge on a row when expanded.
    component BuiltInTile: ContinuousRectangle {
        id: tile
        required property var modelData
        required property bool compactLook
        objectName: "tile_" + modelData.title
        width: compactLook ? looks.compactTileSize : (parent ? parent.width : 0)
        height: compactLook ? looks.compactTileSize : looks.expandedTileHeight
        radius: looks.tileRadius
        color: looks.restingFill
        border.color: looks.restingStroke; border.width: 1
        Row {
            id: tileRow
            visible: !tile.compactLook
            x: looks.tileTitlePaddingX; width: tile.width - 2 * x
            anchors.verticalCenter: parent.verticalCenter; spacing: Theme.defaultSpacing
            Symbol { id: tileSymbol; objectName: "tileSymbol"; visible: tile.modelData.symbol !== ""
                     name: tile.modelData.symbol; size: 17; font.weight: Font.DemiBold; color: tile.modelData.tileColor
                     anchors.verticalCenter: parent.verticalCenter }
            // One line, shrinking to 80 % of its size before it is cut.
            Text {
                objectName: "tileTitle"
                width: Math.min(implicitWidth, tileRow.width
                                - (tileSymbol.visible ? tileSymbol.width + tileRow.spacing : 0)
                                - (tileBadge.visible ? tileBadge.width + tileRow.spacing : 0))
                text: tile.modelData.title; color: tile.modelData.tileColor; font.family: "monospace"
                font.pixelSize: looks.tileTitleSize; font.weight: Font.ExtraBold
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: looks.tileTitleSize * looks.tileTitleMinimumScale
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            Symbol { id: tileBadge; objectName: "tileMemoryBadge"; visible: tile.modelData.memoryBadge; name: "brain.head.profile"
                     size: Theme.bodySize; color: tile.modelData.tileColor; font.weight: Font.Medium
                     anchors.verticalCenter: parent.verticalCenter }
        }
        Symbol {
            objectName: "compactTileSymbol"
            visible: tile.compactLook
            anchors.centerIn: parent
            name: tile.modelData.symbol; size: 24; font.weight: Font.DemiBold; color: tile.modelData.tileColor
        }
        HelpTip { visible: tileMouse.containsMouse && !toolbox.editorScreen.drag.isDragging; text: looks.tileHelp; delay: 800 }
        TileDragArea {
            id: tileMouse
            onBeginRequested: (start, grab) => toolbox.editorScreen.drag.beginTileDrag(
                tile.modelData.index, start.x, start.y, grab.x, grab.y, tile.width, tile.height)
        }
    }

    // The tiles and the templates, the default margin on every side of their stack; the
    // scroll indicator shows whenever tiles lie beyond the list's edges, as the strip's does.
    Flickable {
        id: body
        objectName: "toolboxBody"
        visible: !noMatch.visible
        anchors.top: header.bottom; anchors.bottom: search.top
        width: parent.width
        contentHeight: tiles.implicitHeight + (userDefined.visible ? userDefined.implicitHeight + looks.userDefinedSectionGap : 0)
                       + 2 * looks.defaultMargin
        clip: true
        interactive: !toolbox.editorScreen.drag.isDragging
        PlainScrollBar { objectName: "toolboxScrollBar"; flickable: body; alwaysShown: body.contentHeight > body.height }
        // The built-in tiles: a stack of rows when expanded, a grid of two square columns when
        // compact. Switching fades the one arrangement out while the other fades in, as the
        // column's width moves.
        Item {
            id: tiles
            objectName: "toolboxTiles"
            x: looks.defaultMargin; y: looks.defaultMargin; width: body.width - 2 * looks.defaultMargin
            readonly property real spacing: toolboxModel.compact ? looks.tileSpacing : looks.expandedTileSpacing
            implicitHeight: toolboxModel.compact ? compactTiles.implicitHeight : expandedTiles.implicitHeight
            Grid {
                id: compactTiles
                objectName: "toolboxCompactTiles"
                anchors.horizontalCenter: parent.horizontalCenter
                columns: 2
                columnSpacing: looks.tileSpacing; rowSpacing: looks.tileSpacing
                opacity: toolboxModel.compact ? 1 : 0
                visible: opacity > 0
                enabled: toolboxModel.compact
                Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: looks.toolboxSwitchMs; easing.type: Easing.InOutQuad } }
                Repeater { model: toolboxModel.tiles; delegate: BuiltInTile { compactLook: true } }
            }
            Column {
                id: expandedTiles
                objectName: "toolboxExpandedTiles"
                width: parent.width
                spacing: looks.expandedTileSpacing
                opacity: toolboxModel.compact ? 0 : 1
                visible: opacity > 0
                enabled: !toolboxModel.compact
                Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: looks.toolboxSwitchMs; easing.type: Easing.InOutQuad } }
                Repeater { model: toolboxModel.tiles; delegate: BuiltInTile { compactLook: false } }
            }
        }
        // The user's saved templates: a tile each, dragged in as an instance of its template.
        Column {
            id: userDefined
            objectName: "userDefinedSection"
            visible: toolboxModel.showsTemplateSection
            x: looks.defaultMargin; y: tiles.y + tiles.implicitHeight + looks.userDefinedSectionGap
            width: body.width - 2 * looks.defaultMargin
            spacing: looks.userDefinedSpacing
            Row {
                id: heading
                objectName: "userDefinedHeading"
                width: parent.width; spacing: looks.userDefinedHeadingSpacing
                readonly property real ruleWidth: (width - headingText.implicitWidth - 2 * spacing) / 2
                Rectangle { width: heading.ruleWidth; height: 1
                            color: looks.userDefinedRule; anchors.verticalCenter: parent.verticalCenter }
                Text { id: headingText; text: looks.userDefinedHeading; color: Theme.gray; font.family: "monospace"
                       font.pixelSize: looks.userDefinedHeadingSize; font.weight: Font.DemiBold }
                Rectangle { width: heading.ruleWidth; height: 1
                            color: looks.userDefinedRule; anchors.verticalCenter: parent.verticalCenter }
            }
            // The help explains the whole toggle: it shows over its label as over its switch. The
            // label leads and the switch follows it, as in every labelled switch of the window.
            Row {
                objectName: "projectOnlyToggle"
                spacing: 6
                HoverHandler { id: projectOnlyHover }
                HelpTip { objectName: "projectOnlyHelp"; visible: projectOnlyHover.hovered; text: looks.projectOnlyHelp; delay: 800 }
                Text { objectName: "projectOnlyLabel"; anchors.verticalCenter: parent.verticalCenter; text: looks.projectOnlyLabel
                       color: Theme.secondaryLabel; font.family: "monospace"
                       font.pixelSize: looks.projectOnlyLabelSize; font.weight: Font.Medium }
                SheetSwitch {
                    id: projectOnly
                    objectName: "projectOnlySwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    mini: true
                    tint: looks.projectOnlyTint
                    checked: toolboxModel.udiProjectOnly
                    onToggled: toolboxModel.udiProjectOnly = checked
                }
            }
            Text {
                objectName: "projectOnlyNote"
                visible: toolboxModel.templateNote !== ""
                width: parent.width
                text: toolboxModel.templateNote
                wrapMode: Text.Wrap
                color: Theme.secondaryLabel; font.family: "monospace"; font.pixelSize: looks.projectOnlyNoteSize
            }
            Repeater {
                model: toolboxModel.templates
                delegate: ContinuousRectangle {
                    id: templateTile
                    required property var modelData
                    objectName: "template_" + modelData.title
                    width: parent.width
                    height: Math.max(looks.templateTileMinHeight, templateRow.implicitHeight)
                    radius: looks.tileRadius
                    color: looks.restingFill
                    border.color: looks.restingStroke; border.width: 1
                    Row {
                        id: templateRow
                        readonly property real padding: toolboxModel.compact ? looks.templateTilePaddingCompact
                                                                                    : looks.templateTilePaddingExpanded
                        x: padding; width: parent.width - 2 * padding
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: looks.templateTileSpacing
                        Symbol { id: templateSymbol; name: looks.templateTileSymbol; size: looks.templateTileSymbolSize
                                 font.weight: Font.DemiBold
                                 color: looks.templateTileColor; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            width: parent.width - templateSymbol.width - parent.spacing
                            anchors.verticalCenter: parent.verticalCenter
                            text: templateTile.modelData.title
                            color: looks.templateTileColor; font.family: "monospace"
                            font.pixelSize: looks.templateTileTextSize; font.weight: Font.ExtraBold
                            maximumLineCount: toolboxModel.compact ? 2 : 1
                            wrapMode: Text.Wrap
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: looks.templateTileTextSize * looks.templateTileMinimumScale
                            elide: Text.ElideRight
                        }
                    }
                    HelpTip { visible: templateMouse.containsMouse && !toolbox.editorScreen.drag.isDragging; text: modelData.help; delay: 800 }
                    TileDragArea {
                        id: templateMouse
                        hasMenu: true
                        onBeginRequested: (start, grab) => toolbox.editorScreen.drag.beginTemplateDrag(
                            templateTile.modelData.id, start.x, start.y, grab.x, grab.y, templateTile.width,
                            templateTile.height)
                        onMenuRequested: {
                            templateMenu.templateId = templateTile.modelData.id
                            templateMenu.entries = toolbox.editorScreen.templateMenu()
                            templateMenu.popup()
                        }
                    }
                }
            }
        }
    }
    // Nothing matches the search: the tray and its words, centred between the header and the
    // search row as between two flexible spaces.
    Column {
        id: noMatch
        objectName: "toolboxNoMatch"
        visible: toolboxModel.tiles.length === 0 && !toolboxModel.showsTemplateSection
        anchors.horizontalCenter: parent.horizontalCenter
        y: header.height + (search.y - header.height - height) / 2
        spacing: 12
        Symbol { objectName: "noMatchSymbol"; anchors.horizontalCenter: parent.horizontalCenter; name: "tray"; size: 28; color: Theme.secondaryLabel }
        Text { objectName: "noMatchText"; anchors.horizontalCenter: parent.horizontalCenter; text: looks.noToolboxMatch
               color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize; font.weight: Theme.bodyWeight }
        Text { objectName: "noMatchHint"; anchors.horizontalCenter: parent.horizontalCenter; text: looks.noToolboxMatchHint
               color: Theme.at(Theme.secondaryLabel, 0.7); font.pixelSize: Theme.bodySize; font.weight: Theme.bodyWeight }
    }
    // The list fades out at an edge while tiles are hidden beyond it.
    ScrollEdgeFade { objectName: "toolboxEdgeFade"; target: body; length: looks.toolboxFadeHeight }

    // The search row on its own dark rounded backdrop, kept clear of the column's edges.
    ContinuousRectangle {
        id: search
        objectName: "toolboxSearchRow"
        anchors.bottom: parent.bottom; anchors.bottomMargin: looks.searchMarginBottom
        x: looks.searchMarginX; width: parent.width - 2 * looks.searchMarginX
        height: searchRow.height + 2 * looks.searchPadY
        radius: looks.searchRadius
        color: looks.searchFill
        Row {
            id: searchRow
            x: looks.searchPadX; y: looks.searchPadY
            width: parent.width - 2 * looks.searchPadX; height: searchField.implicitHeight; spacing: Theme.defaultSpacing
            Symbol { name: "magnifyingglass"; size: 12; color: Theme.secondaryLabel; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: searchField
                objectName: "toolboxSearch"
                width: parent.width - 20 - (clearSearch.visible ? clearSearch.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                placeholderText: toolboxModel.compact ? looks.searchPlaceholderCompact : looks.searchPlaceholderExpanded
                text: toolboxModel.searchText
                onTextEdited: toolboxModel.searchText = text
                font.pixelSize: Theme.detailSize; color: Theme.label
                placeholderTextColor: Theme.secondaryLabel
                background: Item {}
            }
            // Empties the search; shown only while there is a search.
            Symbol {
                id: clearSearch
                objectName: "clearSearch"
                visible: toolboxModel.searchText !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: "xmark.circle.fill"; size: 12; color: Theme.secondaryLabel
                MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: toolboxModel.searchText = "" }
            }
        }
    }

    // A template tile's menu: "Edit Steps" (paused while tests run), a divider, "Delete".
    WindowMenu {
        id: templateMenu
        objectName: "templateMenu"
        property string templateId
        property var entries: []
        Instantiator {
            model: templateMenu.entries
            delegate: PlainMenuItem {
                id: entry
                required property var modelData
                objectName: "templateMenu_" + modelData.title
                text: modelData.title
                isDivider: modelData.title === ""
                enabled: modelData.enabled
                contentItem: Row {
                    spacing: Theme.defaultSpacing
                    visible: entry.modelData.title !== ""
                    Symbol { name: entry.modelData.symbol; size: 13; anchors.verticalCenter: parent.verticalCenter
                             color: entry.modelData.destructive ? Theme.red : entry.palette.windowText
                             opacity: entry.enabled ? 1 : 0.4 }
                    Text { text: entry.text; font: entry.font; anchors.verticalCenter: parent.verticalCenter
                           color: entry.modelData.destructive ? Theme.red : entry.palette.windowText
                           opacity: entry.enabled ? 1 : 0.4 }
                }
                onTriggered: toolbox.editorScreen.runTemplateMenu(templateMenu.templateId, modelData.action)
            }
            onObjectAdded: (index, object) => templateMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => templateMenu.removeItem(object)
        }
    }
}

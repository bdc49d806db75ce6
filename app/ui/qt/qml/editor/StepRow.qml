import QtQuick
import QtQuick.Controls
import Quarnel

// One step of a test: its card (title, description, run-state glow), the branch badge of a
// nested step, the red footer of a failed step, and its menu. Pressing and moving the card
// drags the step; a double-click asks for its editor; the secondary button opens the menu.
// The row reads the role values of its test's step rows.
Item {
    id: row
    objectName: "step_" + title
    required property string stepId
    required property string title
    required property string tileColor
    required property string description
    required property bool isChild
    required property string parentId
    required property int rowIndex
    required property string status
    required property string failure
    required property string branch
    required property bool isPlaceholder
    required property bool isUserDefined
    required property string referencedTestId
    required property string reasoningPhase
    required property string reasoningPrompt
    required property bool isHealingAnnotation
    required property string annotationTitle
    required property string annotationPrompt
    required property bool modifiedBadge
    required property bool memoryBadge
    required property bool editsUserDefined
    required property bool glowPulses
    required property bool descriptionVerbatim
    property string testId
    // A row of an edit column: its user-defined steps offer their own edit column whenever no
    // test is active, whatever their test membership.
    property bool inEditColumn: false
    property Item canvas
    // The models the row acts on; the sheets, authoring and the healing strip are null in a
    // window without them.
    required property EditorScreenModel editorScreen
    required property EditorSheetsModel editorSheets
    required property QtObject authoring
    required property HealingStripModel healingStrip
    readonly property alias menu: menu
    readonly property var looks: EditorLooks.editor
    readonly property color glowColor: status === "running" ? looks.runningGlow
                                     : status === "success" ? looks.successGlow
                                     : status === "warning" ? looks.warningGlow
                                     : status === "failed" ? looks.failedGlow : "transparent"
    height: content.height
    // The dragged step's own row, while its ghost is over this column: a gap of its size. It
    // stays enabled: its pointer area holds the drag.
    readonly property bool hiddenWhileDragged: row.editorScreen.drag.isDragging
        // The target is compared, not only read, so that the compiled binding still asks again
        // when it moves.
        && row.editorScreen.drag.activeTargetStackId.length >= 0 && row.editorScreen.drag.hidesRow(testId, stepId)
    // A placeholder shows only an empty gap where the dragged step would land: as tall as the
    // dragged tile, never under 48 points (an edit column gives its own list's).
    property real gapHeight: row.editorScreen.drag.placeholderHeight
    // How far the row has faded in after it came into its list, and back out as it leaves.
    property real appear: 1
    // Taken out of its test and on its way out: it files no frame and takes no press.
    property bool leaving: false
    // On its way to a new place in its list (the list's move and displaced transitions set it).
    property bool gliding: false
    enabled: !leaving
    // The dragged step's row comes back when its drag ends, fading in on the end's spring (the
    // drop's or the cancel's); it goes at once when the drag hides it.
    property real dragShown: 1
    onHiddenWhileDraggedChanged: {
        dragReveal.stop()
        if (hiddenWhileDragged || row.editorScreen.drag.isDragging || !ShellConstants.animations) dragShown = hiddenWhileDragged ? 0 : 1
        else dragReveal.start()
    }
    SpringAnimation {
        id: dragReveal
        target: row; property: "dragShown"; to: 1
        readonly property var endSpring: row.editorScreen.drag.lastEnd === "commit" ? Theme.dropCommitSpring : Theme.dropCancelSpring
        spring: endSpring.spring; damping: endSpring.damping; epsilon: Theme.springUnitEpsilon
    }
    opacity: hiddenWhileDragged ? 0 : Math.max(0, Math.min(1, dragShown)) * appear
    // It grows into place from its top edge.
    transformOrigin: Item.Top

    // A small button laid over the card: a symbol on a dark rounded face, with its tooltip.
    component CardButton: ContinuousRectangle {
        id: cardButton
        signal clicked()
        property string symbol
        property int symbolSize: 14
        property color symbolColor: Theme.label
        property color fill: "transparent"
        property string help
        // Above the card's own pointer area, which would otherwise take its presses.
        z: 1
        width: face.implicitWidth + 12; height: face.implicitHeight + 12
        radius: 6; color: fill
        Symbol { id: face; objectName: "cardButtonFace"; anchors.centerIn: parent; name: cardButton.symbol; size: cardButton.symbolSize; color: cardButton.symbolColor
                 font.weight: Font.DemiBold }
        HelpTip { visible: buttonArea.containsMouse && cardButton.help !== ""; text: cardButton.help }
        MouseArea { id: buttonArea; anchors.fill: parent; hoverEnabled: true; onClicked: cardButton.clicked() }
    }

    function report() {
        if (!row.editorScreen.drag.isDragging || leaving) return
        var framed = isPlaceholder ? gap : card
        var p = framed.mapToItem(canvas, 0, 0)
        row.editorScreen.drag.registerFrame(testId, isChild ? "child" : "row", rowIndex, parentId, p.x, p.y, framed.width, framed.height)
    }
    onYChanged: report()
    // A row moved or nested in place keeps its view; its frame is filed under its new slot.
    onRowIndexChanged: report()
    onIsChildChanged: report()
    // The running step is marked and brought into view.
    onStatusChanged: if (status === "running") row.editorScreen.stepRunning(testId, stepId)
    onHeightChanged: report()

    Column {
        id: content
        x: row.isChild ? looks.childIndent : 0
        width: row.width - x
        // One of the reasoning tile, the healing card and the step card, then what opens under
        // it: no gap between them but the one each slot under the card opens with.

        // A reasoning step of an exploration: its read-only tile in place of the card.
        Loader {
            objectName: "reasoningSlot"
            active: row.reasoningPhase !== "" && row.authoring !== null
            visible: active
            width: parent.width
            sourceComponent: ExplorationReasoningTile {
                width: parent ? parent.width : 0
                looks: row.authoring.looks
                phase: row.reasoningPhase
                title: row.title
                prompt: row.reasoningPrompt
            }
        }

        // A healing round's reasoning: its card in place of the step card.
        Loader {
            objectName: "annotationSlot"
            active: row.isHealingAnnotation
            visible: active
            width: parent.width
            sourceComponent: HealingAnnotationCard {
                width: parent ? parent.width : 0
                title: row.annotationTitle
                prompt: row.annotationPrompt
            }
        }

        Item {
            id: gap
            objectName: "placeholderGap"
            visible: row.isPlaceholder
            width: parent.width
            height: row.gapHeight
        }

        ContinuousRectangle {
            id: card
            objectName: "card"
            visible: !row.isPlaceholder && !row.isHealingAnnotation
                     && (row.reasoningPhase === "" || row.authoring === null)
            width: parent.width
            height: cardColumn.implicitHeight + looks.cardPaddingTop + looks.cardPaddingBottom
            radius: looks.cardRadius
            color: row.tileColor

            // The rim: light at the top, fainter below.
            GlassEdgeHighlight {
                objectName: "cardEdge"
                visible: !row.isPlaceholder
                anchors.fill: parent; cornerRadius: parent.radius
            }
            // Under the card, a soft shadow of its shape in the run colour, stronger at a pulse's
            // height.
            ShapeShadow {
                objectName: "glowHalo"
                visible: glow.visible
                anchors.fill: parent
                z: -1
                color: row.glowColor
                glowRadius: looks.glowRadius
                cornerRadius: card.radius + looks.glowRadius
                opacity: looks.glowStillOpacity + (looks.glowPulseOpacity - looks.glowStillOpacity) * glow.phase
            }
            // The run state's glow around the card: it pulses while the step runs (a wider,
            // stronger rim and halo, and back, every 1.5 s) and stays still after it ran.
            Item {
                id: glow
                objectName: "glow"
                visible: row.status !== "notRunning" && !row.isPlaceholder
                anchors.fill: parent
                // 0 at rest, 1 at the height of a pulse.
                property real phase: 0
                readonly property bool pulses: row.glowPulses && visible
                ContinuousRectangle {
                    objectName: "glowRim"
                    anchors.fill: parent
                    radius: card.radius; color: "transparent"
                    border.width: 0.5 + glow.phase
                    border.color: row.glowColor
                    opacity: 0.85 + 0.15 * glow.phase
                }
                SequentialAnimation on phase {
                    running: glow.pulses
                    loops: Animation.Infinite
                    NumberAnimation { to: 1; duration: Theme.glowPulseMs; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 0; duration: Theme.glowPulseMs; easing.type: Easing.InOutQuad }
                }
                // A run that ends stops the pulse at once.
                onPulsesChanged: if (!pulses) phase = 0
            }
            // The title's soft shadow, under the title (a blurred copy of its glyphs).
            DrawnEffect {
                id: titleShadow
                objectName: "cardTitleShadow"
                shown: !row.isPlaceholder
                x: cardColumn.x + titleRow.x + cardTitle.x
                y: cardColumn.y + titleRow.y + cardTitle.y
                width: cardTitle.width; height: cardTitle.height
                file: "CardTitleShadow.qml"
                properties: ({ source: cardTitle, color: looks.cardTitleShadow, radius: looks.cardTitleShadowRadius,
                               verticalOffset: looks.cardTitleShadowOffsetY })
            }
            Column {
                id: cardColumn
                visible: !row.isPlaceholder
                x: looks.cardPaddingX; y: looks.cardPaddingTop
                width: parent.width - 2 * looks.cardPaddingX
                spacing: looks.cardSpacing
                // The title row, its items centred on one line: a long title wraps inside the
                // card, leaving the badges their room.
                Row {
                    id: titleRow
                    objectName: "titleRow"
                    spacing: 6
                    readonly property real badgesWidth: (templateBadge.visible ? templateBadge.width + spacing : 0)
                        + (modifiedTemplateBadge.visible ? modifiedTemplateBadge.width + spacing : 0)
                        + (memoryBadge.visible ? memoryBadge.width + spacing : 0) + toggleSlot.width + spacing
                    Text {
                        id: cardTitle
                        objectName: "cardTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, Math.max(0, cardColumn.width - titleRow.badgesWidth))
                        wrapMode: Text.Wrap
                        text: row.title; color: Theme.label; font.family: "monospace"
                        font.pixelSize: looks.cardTitleSize; font.weight: Font.ExtraBold
                    }
                    Symbol { id: templateBadge; objectName: "templateBadge"; visible: row.isUserDefined && !row.modifiedBadge
                             anchors.verticalCenter: parent.verticalCenter
                             name: "square.stack.3d.up"; size: 12; color: Theme.at(Theme.label, 0.7) }
                    Symbol { id: modifiedTemplateBadge; objectName: "modifiedTemplateBadge"; visible: row.modifiedBadge
                             anchors.verticalCenter: parent.verticalCenter
                             name: "pencil.circle.fill"; size: 12; color: Theme.orange }
                    Symbol { id: memoryBadge; objectName: "memoryBadge"; visible: row.memoryBadge
                             anchors.verticalCenter: parent.verticalCenter
                             name: "brain.head.profile"; size: 12; font.weight: Font.Medium; color: Theme.label }
                    // The place of the self-healing switch, after the badges; the switch itself is
                    // drawn over the card's pointer area below.
                    Item { id: toggleSlot; objectName: "selfHealingSlot"; anchors.verticalCenter: parent.verticalCenter
                           width: stepToggle.width; height: stepToggle.height }
                }
                // Inline markdown only, already read into rich text: a prompt that begins "# " or
                // "1. " shows as typed, and a link is drawn in the card's own white.
                Text {
                    objectName: "stepDescription"
                    width: parent.width
                    text: row.description; color: Theme.label; linkColor: Theme.label; textFormat: Text.RichText
                    wrapMode: Text.Wrap; font.family: "monospace"
                    font.pixelSize: looks.cardDescriptionSize
                    font.weight: row.descriptionVerbatim ? Font.DemiBold : Font.Light
                }
            }
            // Before the open button: the chip of a reference that closes a cycle, asked anew
            // at every change of the editor (a renamed test, a reference added or removed): the
            // revision is compared, not only read, or the compiled binding would drop it.
            Loader {
                id: cycleSlot
                readonly property string message: row.referencedTestId !== "" && row.testId !== ""
                    && row.editorScreen.revision >= 0
                    ? row.editorScreen.cycleWarningMessage(row.testId, row.referencedTestId) : ""
                active: message !== ""
                z: 2
                // A row with the open button: 6 before it, centred on it.
                anchors.right: openReferenced.left; anchors.rightMargin: 6; anchors.verticalCenter: openReferenced.verticalCenter
                sourceComponent: CycleWarningIcon { message: cycleSlot.message }
            }
            // Opens the test a run-test step runs.
            CardButton {
                id: openReferenced
                objectName: "openReferenced"
                visible: row.referencedTestId !== ""
                anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 8
                symbol: "arrow.up.right.square"; symbolSize: 14; symbolColor: Theme.at(Theme.label, 0.9)
                fill: looks.openReferencedFill; help: looks.openReferencedTestHelp
                onClicked: row.editorScreen.openReferencedTest(row.referencedTestId)
            }
            // Opens a user-defined step's embedded steps in an edit column.
            CardButton {
                objectName: "editUserDefinedButton"
                visible: !row.isPlaceholder && (row.inEditColumn ? row.isUserDefined && !row.editorScreen.isAnyTestActive
                                                                 : row.editsUserDefined)
                anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 8
                symbol: "pencil.circle.fill"; symbolSize: 16; symbolColor: Theme.label
                fill: looks.editUserDefinedFill; help: looks.editUserDefinedHelp
                onClicked: row.editorScreen.editUserDefinedSteps(row.testId, row.stepId)
            }
            Text {
                objectName: "branchBadge"
                visible: row.branch !== ""
                anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 4
                text: looks.branchBadgeText; font.pixelSize: Theme.captionSize; font.bold: true
                color: row.branch === "failed" ? looks.branchFailed : looks.branchSucceeded
                scale: looks.branchBadgeScale
                Accessible.name: text
            }

            MouseArea {
                id: pointer
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                preventStealing: true
                property point pressedAt
                onPressed: (mouse) => pressedAt = Qt.point(mouse.x, mouse.y)
                onPositionChanged: (mouse) => {
                    if (!(mouse.buttons & Qt.LeftButton) || row.isPlaceholder) return
                    var p = mapToItem(row.canvas, mouse.x, mouse.y)
                    if (!row.editorScreen.drag.isDragging) {
                        if (Math.hypot(mouse.x - pressedAt.x, mouse.y - pressedAt.y) < looks.stepDragMinimumDistance) return
                        var start = mapToItem(row.canvas, pressedAt.x, pressedAt.y)
                        row.editorScreen.drag.beginStepDrag(row.testId, row.stepId, start.x, start.y, pressedAt.x, pressedAt.y,
                                                   card.width, card.height)
                    }
                    // Past the window's edge the step goes on in the platform's drag.
                    if (!row.editorScreen.drag.leaveWindow(pointer, mouse.x, mouse.y)) row.editorScreen.drag.moveDrag(p.x, p.y)
                }
                onReleased: (mouse) => { if (mouse.button === Qt.LeftButton) row.editorScreen.drag.endDrag() }
                onCanceled: row.editorScreen.drag.endDrag()
                onDoubleClicked: (mouse) => { if (mouse.button === Qt.LeftButton) row.editorScreen.requestEdit(row.testId, row.stepId) }
                onClicked: (mouse) => {
                    if (mouse.button !== Qt.RightButton) return
                    menu.entries = row.editorScreen.stepMenu(row.testId, row.stepId)
                    menu.popup()
                }
            }
            // The enhancer's wand, on tap and visual-assert steps of a test (a card of an edit
            // column has no neighbouring steps to send, and the model says so).
            Loader {
                id: wandSlot
                objectName: "enhanceSlot"
                anchors.right: parent.right; anchors.top: parent.top
                active: row.editorSheets !== null && !row.isPlaceholder
                sourceComponent: EnhanceButton { editorSheets: row.editorSheets; testId: row.testId; stepId: row.stepId }
            }
            SelfHealingStepToggle {
                id: stepToggle
                x: cardColumn.x + titleRow.x + toggleSlot.x
                y: cardColumn.y + titleRow.y + toggleSlot.y
                healingStrip: row.healingStrip
                testId: row.testId; stepId: row.stepId
            }
        }

        // Under the card, at most one of the live healing strip and the reason of the last
        // failure. Each opens from the card's edge, its gap to the card with it, so the row grows
        // frame by frame and the rows below glide down with it rather than jump.
        Item {
            id: stripSlot
            readonly property real reveal: healingSlot.item !== null ? healingSlot.item.reveal : 0
            width: parent.width
            height: healingSlot.height > 0 ? looks.footerGap * reveal + healingSlot.height : 0
            clip: true
            // Made only where the window publishes the healing strip's model: without it there
            // is nothing to draw and no look to draw it with.
            Loader {
                id: healingSlot
                readonly property bool shows: item !== null && item.shows
                y: looks.footerGap * stripSlot.reveal
                width: parent.width
                active: row.healingStrip !== null
                sourceComponent: SelfHealingTranscriptStrip {
                    healingStrip: row.healingStrip
                    testId: row.testId; stepId: row.stepId; status: row.status
                }
            }
        }
        // The reason of the last failure, under a failed step without children. As it closes it
        // still shows the reason it showed.
        Item {
            id: footerSlot
            objectName: "failureFooterSlot"
            readonly property bool shows: row.failure !== "" && !healingSlot.shows
            property string reason
            Binding on reason { when: footerSlot.shows; value: row.failure; restoreMode: Binding.RestoreNone }
            // 0 closed, 1 open.
            readonly property Presence opening: Presence { shown: footerSlot.shows; spring: Theme.footerSpring }
            readonly property real reveal: opening.progress
            width: parent.width
            height: Math.max(0, reveal) * (looks.footerGap + footer.height)
            visible: reveal > 0
            clip: true
            ContinuousRectangle {
                id: footer
                objectName: "failureFooter"
                y: looks.footerGap
                width: parent.width
                height: footerRow.implicitHeight + 2 * looks.footerPaddingY
                opacity: footerSlot.reveal
                radius: looks.footerRadius
                color: looks.footerFill
                border.color: looks.footerStroke; border.width: 1
                Row {
                    id: footerRow
                    x: looks.footerPaddingX; y: looks.footerPaddingY
                    width: parent.width - 2 * looks.footerPaddingX; spacing: 6
                    Item {
                        objectName: "failureFooterIcon"
                        width: looks.footerIconFrame; height: looks.footerIconFrame
                        Symbol { anchors.centerIn: parent; name: "info.circle.fill"; size: 13; color: looks.footerIcon; font.weight: Font.Medium }
                    }
                    Text {
                        width: parent.width - looks.footerIconFrame - parent.spacing
                        objectName: "failureFooterText"
                        text: footerSlot.reason; wrapMode: Text.Wrap; color: looks.footerText
                        font.family: "monospace"; font.pixelSize: looks.footerTextSize
                    }
                }
            }
        }
    }

    WindowMenu {
        id: menu
        objectName: "stepMenu"
        property var entries: []
        Instantiator {
            model: menu.entries
            // An entry that has a symbol ("Edit Steps") shows it before its title.
            delegate: MenuItem {
                id: stepEntry
                required property var modelData
                objectName: "menu_" + modelData.title
                text: modelData.title
                enabled: modelData.title !== ""
                height: modelData.title === "" ? 9 : implicitHeight
                contentItem: Row {
                    spacing: Theme.defaultSpacing
                    visible: stepEntry.modelData.title !== ""
                    Symbol { objectName: "stepMenuSymbol"; visible: (stepEntry.modelData.symbol || "") !== ""
                             name: stepEntry.modelData.symbol || ""; size: 13; anchors.verticalCenter: parent.verticalCenter
                             color: stepEntry.palette.windowText }
                    Text { text: stepEntry.text; font: stepEntry.font; anchors.verticalCenter: parent.verticalCenter
                           color: stepEntry.palette.windowText }
                }
                onTriggered: row.editorScreen.runStepMenu(row.testId, row.stepId, modelData.action)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}

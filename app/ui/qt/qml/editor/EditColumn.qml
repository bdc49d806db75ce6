import QtQuick
import Quarnel

// One edit column beside the toolbox: a template being edited, or a user-defined step of a
// test. Its header names it ("Edit Template", "Edit Instance") with the template's name and,
// for an instance changed from its template, the modified badge; then the embedded steps, and
// Cancel and Save. It is the delegate of the screen's edit columns: one panel per row, its roles
// below.
GlassPanel {
    id: editColumn
    required property int position
    required property string key
    required property string mode
    required property string title
    required property string icon
    required property string subtitle
    required property bool modified
    required property bool empty
    required property QtObject steps
    // The repeat-until row: present over a user-defined step, its switch (changeable only with a
    // final visual check or wait step), the rounds' stepper and the caption.
    required property bool hasRepeatRow
    required property bool repeatOn
    required property bool repeatEnabled
    required property bool showsStepper
    required property string stepperLabel
    required property string repeatCaption
    // The gap a placeholder row leaves for the step dragged over this list.
    required property real placeholderHeight
    property Item canvas
    // The screen's model; the sheets, authoring and the healing strip its rows are handed (null
    // in a window without them).
    required property EditorScreenModel editorScreen
    required property EditorSheetsModel editorSheets
    required property QtObject authoring
    required property HealingStripModel healingStrip
    readonly property var looks: EditorLooks.editor
    // Closed and on its way out: it is no drop target and takes no press.
    property bool closing: false
    enabled: !closing
    objectName: "editColumn_" + mode
    width: looks.columnWidth
    cornerRadius: looks.testListRadius
    tint: looks.peekTint
    glassEnabled: false
    shadow: false

    // During a drag the panel is a drop target like a test column: its outline, its list's
    // viewport and its rows, under the panel's identity.
    function report() {
        if (!editColumn.editorScreen.drag.isDragging || key === "" || !canvas || closing) return
        var frame = editColumn.mapToItem(canvas, 0, 0)
        editColumn.editorScreen.drag.registerFrame(key, "stack", 0, "", frame.x, frame.y, editColumn.width, editColumn.height)
        var view = list.mapToItem(canvas, 0, 0)
        editColumn.editorScreen.drag.registerFrame(key, "viewport", 0, "", view.x, view.y, list.width, list.height)
        var roots = 0
        for (var i = 0; i < rows.count; ++i) {
            var row = rows.itemAtIndex(i)
            if (!row) continue
            row.report()
            if (!row.isChild) ++roots
        }
        editColumn.editorScreen.drag.trimRows(key, roots)
    }
    Connections { target: editColumn.canvas; function onReportFrames() { editColumn.report() } }

    // A band rounded at one end and square at the other, its fill laid once everywhere: a
    // rounded piece cut short of the square end, and a square piece beside it that does not
    // overlap it (a translucent fill laid twice shows a darker strip).
    component BandFill: Item {
        property color fill
        property real radius
        property bool roundedAtTop: true
        anchors.fill: parent
        Item {
            clip: true
            y: parent.roundedAtTop ? 0 : parent.radius
            width: parent.width; height: parent.height - parent.radius
            ContinuousRectangle {
                y: parent.parent.roundedAtTop ? 0 : -parent.parent.radius
                width: parent.width; height: parent.height + parent.parent.radius
                radius: parent.parent.radius; color: parent.parent.fill
            }
        }
        Rectangle {
            objectName: "bandSquareEnd"
            y: parent.roundedAtTop ? parent.height - parent.radius : 0
            width: parent.width; height: parent.radius; color: parent.fill
        }
    }

    // Rounded at the top with the panel, square where it meets the row below.
    Item {
        id: header
        objectName: "editColumnHeader"
        width: parent.width; height: headerColumn.implicitHeight + 2 * looks.editHeaderPadding
        BandFill { fill: looks.peekHeaderFill; radius: looks.testListRadius }
        Column {
            id: headerColumn
            x: looks.editHeaderPadding; y: looks.editHeaderPadding
            width: parent.width - 2 * looks.editHeaderPadding; spacing: looks.editHeaderSpacing
            // The icon and the title the platform's default spacing apart, centred on their line.
            Row {
                objectName: "editColumnTitleRow"
                spacing: Theme.defaultSpacing
                Symbol { objectName: "editColumnIcon"; anchors.verticalCenter: parent.verticalCenter
                         name: editColumn.icon || "pencil.circle.fill"; size: 16; color: Theme.label }
                Text { objectName: "editColumnTitle"; text: editColumn.title; color: Theme.label
                       anchors.verticalCenter: parent.verticalCenter
                       font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
            }
            // The template's name in full: a long one wraps in the panel.
            Text {
                objectName: "editColumnSubtitle"
                visible: text !== ""
                width: parent.width; wrapMode: Text.Wrap
                text: editColumn.subtitle; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize
            }
            Row {
                objectName: "modifiedBadge"
                visible: editColumn.modified
                spacing: 4
                Symbol { objectName: "modifiedIcon"; anchors.verticalCenter: parent.verticalCenter; name: "pencil"; size: Theme.detailSize; color: Theme.label }
                Text { objectName: "modifiedText"; text: editColumn.editorScreen.editColumns.texts.modified; color: Theme.label; font.pixelSize: Theme.bodySize }
            }
        }
    }

    // Between the header and the steps: loop the steps until the last one passes, and the cap on
    // rounds. It edits the interaction at once; Save and Cancel of the panel decide what stays.
    Rectangle {
        id: repeatRow
        objectName: "repeatUntilRow"
        visible: editColumn.hasRepeatRow
        anchors.top: header.bottom
        width: parent.width
        height: visible ? repeatColumn.implicitHeight + 2 * looks.repeatRowPaddingY : 0
        color: looks.repeatRowFill
        Column {
            id: repeatColumn
            x: looks.repeatRowPaddingX; y: looks.repeatRowPaddingY
            width: parent.width - 2 * looks.repeatRowPaddingX
            spacing: looks.repeatRowSpacing
            Item {
                width: parent.width
                height: Math.max(repeatLabel.implicitHeight, repeatSwitch.implicitHeight)
                Row {
                    id: repeatLabel
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    opacity: editColumn.repeatEnabled ? 1 : looks.disabledOpacity
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: editColumn.editorScreen.editColumns.texts.repeatIcon
                             size: looks.repeatIconSize; color: Theme.label; font.weight: Font.DemiBold }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: editColumn.editorScreen.editColumns.texts.repeatToggle
                           color: Theme.label; font.pixelSize: Theme.bodySize }
                }
                SheetSwitch {
                    id: repeatSwitch
                    objectName: "repeatUntilSwitch"
                    anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                    tint: looks.repeatAccent
                    enabled: editColumn.repeatEnabled
                    checked: editColumn.repeatOn
                    // The model decides; the switch shows what it decided.
                    onToggled: {
                        editColumn.editorScreen.editColumns.setRepeat(editColumn.position, checked)
                        checked = Qt.binding(() => editColumn.repeatOn)
                    }
                }
            }
            Row {
                objectName: "repeatRoundsStepper"
                visible: editColumn.showsStepper
                spacing: Theme.defaultSpacing
                Text { objectName: "repeatRoundsLabel"; anchors.verticalCenter: parent.verticalCenter; text: editColumn.stepperLabel
                       color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
                Symbol {
                    objectName: "repeatRoundsDown"
                    anchors.verticalCenter: parent.verticalCenter
                    name: "minus.circle"; size: looks.repeatStepperSize; color: Theme.label
                    MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: editColumn.editorScreen.editColumns.stepRounds(editColumn.position, -1) }
                }
                Symbol {
                    objectName: "repeatRoundsUp"
                    anchors.verticalCenter: parent.verticalCenter
                    name: "plus.circle"; size: looks.repeatStepperSize; color: Theme.label
                    MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: editColumn.editorScreen.editColumns.stepRounds(editColumn.position, 1) }
                }
            }
            Text {
                objectName: "repeatCaption"
                visible: text !== ""
                width: parent.width
                text: editColumn.repeatCaption
                wrapMode: Text.Wrap
                color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize
            }
        }
    }

    Flickable {
        id: list
        objectName: "editColumnSteps"
        // Straight under the repeat-until row and over the footer: the panel's parts stand
        // with no space between them.
        anchors.top: repeatRow.bottom; anchors.bottom: buttons.top
        width: parent.width
        contentHeight: (editColumn.empty ? emptyState.y + emptyState.height : rows.y + rows.contentHeight) + looks.editListInset
        clip: true
        // The steps are cut to the panel's rounded shape: where the viewport reaches into a
        // corner's curve (a header or footer shorter than the curve), rows scrolled there follow
        // it. The layer (the viewport's size) is on only while the steps overflow and it does.
        readonly property real cornerReach: 1.52866483 * looks.testListRadius
        readonly property real panelBottom: editColumn.height - y - height
        layer.enabled: ShellConstants.shaderEffectsDrawn && contentHeight > height
                       && (y < cornerReach || panelBottom < cornerReach)
        layer.effect: ContinuousClip {
            objectName: "editStepsClip"
            radius: looks.testListRadius
            outline: Qt.rect(0, -list.y, editColumn.width, editColumn.height)
        }
        boundsBehavior: Flickable.StopAtBounds
        // A step of this column being dragged holds the list still; one dragged in from
        // elsewhere leaves it free to scroll.
        interactive: !(editColumn.editorScreen.drag.isDragging && editColumn.editorScreen.drag.dragsFromEditColumn(editColumn.key))
        onContentYChanged: editColumn.report()
        // Auto-scroll near the list's edges while a drag targets this column.
        ScrollViewDragAutoScrollHost { target: list; drag: editColumn.editorScreen.drag; stackId: editColumn.key }
        // The list's scroll indicator, in the trailing margin beside the rows; shown while the
        // list moves or is pointed at, as the desktop's overlay scroll bars are.
        PlainScrollBar { objectName: "editColumnScrollBar"; flickable: list; alwaysShown: false }
        // The rows, every one built (the list scrolls, not this view): a row taken out stays while
        // it fades away, and the rows after it close up over its place. The view is as tall as
        // the rows are ever built and its height never changes with theirs: a view laid out anew
        // while a row leaves drops that row at once.
        ListView {
            id: rows
            objectName: "editColumnRows"
            x: looks.editListInset; y: looks.editListInset
            width: list.width - 2 * looks.editListInset
            height: looks.builtRowsBuffer
            interactive: false
            cacheBuffer: looks.builtRowsBuffer
            spacing: looks.editRowSpacing
            model: editColumn.steps
            // The first layout stands still; later changes of the steps settle on the list's
            // order spring: a row put in or taken out fades in or out on it while the rows after
            // it make room or close up.
            property bool hasInitiallyAppeared: false
            Component.onCompleted: Qt.callLater(function() { rows.hasInitiallyAppeared = true })
            readonly property bool animates: rows.hasInitiallyAppeared && ShellConstants.animations
            move: SpringMove { enabled: rows.hasInitiallyAppeared; spring: Theme.orderSpring }
            displaced: SpringMove { enabled: rows.hasInitiallyAppeared; spring: Theme.orderSpring }
            remove: Transition {
                enabled: rows.animates
                SpringAnimation { property: "appear"; to: 0; spring: Theme.orderSpring.spring; damping: Theme.orderSpring.damping; epsilon: Theme.springUnitEpsilon }
            }
            delegate: StepRow {
                id: stepRow
                width: rows.width; testId: editColumn.key; canvas: editColumn.canvas; inEditColumn: true
                gapHeight: editColumn.placeholderHeight
                editorScreen: editColumn.editorScreen; editorSheets: editColumn.editorSheets
                authoring: editColumn.authoring; healingStrip: editColumn.healingStrip
                // A row put in fades in by its own animation, not by a transition of the view:
                // the view drops at once a row taken out while a transition of its still runs.
                ListView.onAdd: {
                    if (!rows.animates) return
                    appear = 0
                    coming.start()
                }
                // Taken out, it takes no press and files no frame while it fades. One taken out in
                // the middle of a glide is held where it stands and fades there (the view would
                // drop it at once), and then the rows after it close up.
                ListView.onRemove: {
                    coming.stop()
                    if (!rows.animates) return
                    stepRow.leaving = true
                    if (!gliding) return
                    stepRow.ListView.delayRemove = true
                    heldLeave.start()
                }
                SpringAnimation {
                    id: coming
                    target: stepRow; property: "appear"; to: 1
                    spring: Theme.orderSpring.spring; damping: Theme.orderSpring.damping; epsilon: Theme.springUnitEpsilon
                }
                SequentialAnimation {
                    id: heldLeave
                    SpringAnimation { target: stepRow; property: "appear"; to: 0; spring: Theme.orderSpring.spring; damping: Theme.orderSpring.damping; epsilon: Theme.springUnitEpsilon }
                    ScriptAction { script: stepRow.ListView.delayRemove = false }
                }
            }
        }
        // The one element of the steps' stack while there are none: as wide as the stack,
        // with room above and below.
        Column {
            id: emptyState
            objectName: "editColumnEmpty"
            visible: editColumn.empty
            x: looks.editListInset; y: looks.editListInset + looks.editEmptyMargin
            width: list.width - 2 * looks.editListInset
            spacing: looks.editEmptySpacing
            bottomPadding: looks.editEmptyMargin
            Symbol { objectName: "editEmptySymbol"; anchors.horizontalCenter: parent.horizontalCenter; name: "tray"; size: looks.editEmptySymbolSize; color: Theme.gray }
            Text { objectName: "editEmptyTitle"; anchors.horizontalCenter: parent.horizontalCenter; text: editColumn.editorScreen.editColumns.texts.emptyTitle
                   color: Theme.gray; font.pixelSize: Theme.bodySize }
            Text { objectName: "editEmptyHint"; anchors.horizontalCenter: parent.horizontalCenter; text: editColumn.editorScreen.editColumns.texts.emptyHint
                   color: Theme.gray; opacity: looks.editEmptyHintOpacity; font.pixelSize: Theme.bodySize }
        }
    }

    // Cancel and Save side by side, each half the row, on the header's darker band.
    Item {
        id: buttons
        objectName: "editColumnFooter"
        readonly property color color: looks.peekHeaderFill
        anchors.bottom: parent.bottom
        width: parent.width; height: footerRow.implicitHeight + 2 * looks.editFooterPadding
        // Square at the top where it meets the steps, rounded below with the panel.
        BandFill { fill: buttons.color; radius: looks.testListRadius; roundedAtTop: false }
        Item {
            id: footerRow
            readonly property real spacing: looks.editFooterSpacing
            readonly property real half: (width - spacing) / 2
            x: looks.editFooterPadding; y: looks.editFooterPadding
            width: parent.width - 2 * looks.editFooterPadding
            implicitHeight: Math.max(cancelButton.implicitHeight, saveButton.implicitHeight)
            SheetButton {
                id: cancelButton
                objectName: "editColumnCancel"
                width: footerRow.half
                text: editColumn.editorScreen.editColumns.texts.cancel
                // Closing rebuilds the columns, this one among them: it acts once the click is over.
                onClicked: Qt.callLater(editColumn.editorScreen.editColumns.cancel, editColumn.position)
            }
            SheetButton {
                id: saveButton
                objectName: "editColumnSave"
                x: footerRow.half + footerRow.spacing
                width: footerRow.half
                prominent: true
                text: editColumn.editorScreen.editColumns.texts.save
                onClicked: Qt.callLater(editColumn.editorScreen.editColumns.save, editColumn.position)
            }
        }
    }
}

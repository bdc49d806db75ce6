import QtQuick
import QtQuick.Controls
import Quarnel

// The test editor: the toolbox, the edit columns of a template and of user-defined steps, and
// the referenced-test column at the leading side (all hidden while a test runs), then the tests
// section: the suite tabs, one column per listed test and the filter bar under them; the drag
// ghost, the removal badge and the push alerts over them. The whole item is the drag's canvas:
// every pointer position and every frame reported to `editorScreen` is in its coordinates.
Item {
    id: dragCanvas
    objectName: "editorScreen"
    readonly property var looks: EditorLooks.editor
    // The window's models, read here once and handed to the parts that act on them; all but the
    // screen's are null in a window (or a test) without them.
    readonly property EditorScreenModel editorScreen: WindowModels.editorScreen
    readonly property EditorSheetsModel editorSheets: WindowModels.editorSheets
    readonly property QtObject editorOverlays: WindowModels.editorOverlays
    readonly property QtObject authoring: WindowModels.authoring
    readonly property HealingStripModel healingStrip: WindowModels.healingStrip
    readonly property TestReportModel testReport: WindowModels.testReport
    // Every column and row re-reports its frame when this is emitted (a drag began).
    signal reportFrames()
    focus: true

    Component.onCompleted: dragCanvas.editorScreen.appeared()
    Component.onDestruction: dragCanvas.editorScreen.disappeared()

    // The files dragged in from the file manager onto the editor: a test an agent wrote goes to
    // the importer, anything else is turned away in the notice below. Behind everything, so a
    // column's own drop target comes first.
    function filesOf(drop) {
        if (drop.hasUrls) return drop.urls
        return drop.source && drop.source.urls !== undefined ? drop.source.urls : []
    }
    DropArea {
        objectName: "fileDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            var urls = dragCanvas.filesOf(drop)
            if (urls.length === 0) { drop.accepted = false; return }
            dragCanvas.editorScreen.dropFiles(urls)
            drop.acceptProposedAction()
        }
    }
    Keys.onEscapePressed: (event) => { event.accepted = dragCanvas.editorScreen.escape() }

    Row {
        id: mainRow
        objectName: "editorMainRow"
        // The whole row draws without glass: every glass shape inside it, however deep, falls
        // back to its flat drawing.
        readonly property bool glassSwitch: false
        anchors.fill: parent
        anchors.margins: looks.rowPadding
        spacing: looks.columnSpacing
        // The columns after one that comes or goes glide to their places: over the run's length
        // while the side columns leave or come back for a run, a column's own length otherwise.
        // The toolbox's own switch between compact and expanded moves them with its width.
        move: Transition {
            enabled: ShellConstants.animations && !toolbox.switching
            NumberAnimation {
                properties: "x"
                duration: toolbox.motion.moving || !toolbox.motion.present ? Theme.layoutMs : Theme.shortMs
                easing.type: Easing.InOutQuad
            }
        }

        EditorToolbox {
            id: toolbox
            // Every side column leaves for the leading edge, fading, while a test runs, and comes
            // back the same way.
            readonly property Presence motion: Presence {
                shown: dragCanvas.editorScreen.showsSideColumns
                enterMs: Theme.layoutMs; leaveMs: Theme.layoutMs
                distance: -(toolbox.x + toolbox.width)
            }
            visible: motion.present
            opacity: motion.progress
            transform: Translate { x: toolbox.motion.offset }
            height: parent.height
            canvas: dragCanvas
            editorScreen: dragCanvas.editorScreen
            toolboxModel: dragCanvas.editorScreen.toolbox
        }

        // The open edit columns; one that closes stays while it slides out to the leading edge,
        // fading, over its own length.
        ListView {
            id: editColumnsView
            objectName: "editColumns"
            orientation: ListView.Horizontal
            interactive: false
            width: contentWidth; height: parent.height
            spacing: looks.columnSpacing
            model: dragCanvas.editorScreen.editColumns.columns
            remove: Transition {
                enabled: ShellConstants.animations
                PropertyAction { property: "closing"; value: true }
                // Holds the column until its own slide out (the shorter length) has run.
                PauseAnimation { duration: Theme.layoutMs }
            }
            // The columns that stay glide to their places over a column's own length as one
            // before them closes (the template's column, leaving those opened from it).
            displaced: Transition {
                enabled: ShellConstants.animations
                NumberAnimation { properties: "x"; duration: Theme.shortMs; easing.type: Easing.InOutQuad }
            }
            delegate: EditColumn {
                id: editColumnView
                // A column opened slides in from the leading edge over its own length and leaves
                // the same way when it closes; all of them leave and come back with the toolbox
                // for a run.
                readonly property Presence motion: Presence {
                    shown: dragCanvas.editorScreen.showsSideColumns && !editColumnView.closing
                    entersAnimated: true
                    openMs: Theme.shortMs
                    enterMs: Theme.layoutMs
                    leaveMs: editColumnView.closing ? Theme.shortMs : Theme.layoutMs
                    distance: -(editColumnsView.x + editColumnView.x + editColumnView.width)
                }
                // Once both of the motion's bindings have seen the close: it leaves over its own length.
                onClosingChanged: Qt.callLater(editColumnView.motion.run)
                visible: motion.present
                opacity: motion.progress
                transform: Translate { x: editColumnView.motion.offset }
                editorScreen: dragCanvas.editorScreen
                editorSheets: dragCanvas.editorSheets
                authoring: dragCanvas.authoring
                healingStrip: dragCanvas.healingStrip
                height: mainRow.height
                canvas: dragCanvas
            }
        }

        GlassPanel {
            id: referencedColumn
            objectName: "referencedColumn"
            // Opened or closed by itself it slides over its own length; it leaves and comes back
            // with the other side columns for a run over the run's length.
            readonly property bool sideShown: dragCanvas.editorScreen.showsSideColumns
            readonly property bool peeking: dragCanvas.editorScreen.referencedTestId !== ""
            property bool movesWithRun: false
            onSideShownChanged: { movesWithRun = true; Qt.callLater(motionAgain) }
            onPeekingChanged: { movesWithRun = false; Qt.callLater(motionAgain) }
            // Once both of the motion's bindings have seen the change: a move set off before the
            // length was told runs again from where it stands, over the right length.
            function motionAgain() { if (motion.ease.running) motion.run() }
            readonly property Presence motion: Presence {
                shown: referencedColumn.sideShown && referencedColumn.peeking
                enterMs: referencedColumn.movesWithRun ? Theme.layoutMs : Theme.shortMs
                leaveMs: referencedColumn.movesWithRun ? Theme.layoutMs : Theme.shortMs
                distance: -(referencedColumn.x + referencedColumn.width)
            }
            visible: motion.present
            opacity: motion.progress
            transform: Translate { x: referencedColumn.motion.offset }
            width: looks.columnWidth; height: parent.height
            cornerRadius: looks.testListRadius
            tint: looks.peekTint
            glassEnabled: false
            shadow: false
            Column {
                anchors.fill: parent
                ContinuousRectangle {
                    id: referencedHeader
                    objectName: "referencedHeader"
                    // As tall as the title row and the name under it (one or two lines) need,
                    // in the platform's default margin.
                    width: parent.width; height: referencedBlock.implicitHeight + 2 * looks.defaultMargin
                    color: looks.peekHeaderFill
                    radius: looks.testListRadius
                    // Only the top corners are rounded: the bottom edge meets the steps square.
                    Rectangle {
                        objectName: "referencedHeaderSquareBottom"
                        anchors.bottom: parent.bottom
                        width: parent.width; height: parent.radius
                        color: parent.color
                    }
                    Column {
                        id: referencedBlock
                        objectName: "referencedBlock"
                        x: looks.defaultMargin; y: looks.defaultMargin
                        width: parent.width - 2 * looks.defaultMargin
                        spacing: looks.peekHeaderSpacing
                        Item {
                            objectName: "referencedTitleRow"
                            width: parent.width
                            height: Math.max(referencedTitleLabel.implicitHeight, closeReferenced.implicitHeight)
                            Row {
                                id: referencedTitleLabel
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: looks.peekTitleRowSpacing
                                Symbol { objectName: "referencedSymbol"; anchors.verticalCenter: parent.verticalCenter
                                         name: "arrow.up.right.square"; size: 16; color: Theme.label }
                                Text { objectName: "referencedTitle"; anchors.verticalCenter: parent.verticalCenter
                                       text: looks.referencedTestTitle; color: Theme.label
                                       font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                            }
                            Symbol {
                                id: closeReferenced
                                objectName: "closeReferenced"
                                anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                                name: "xmark.circle.fill"; size: 18; font.weight: Font.DemiBold; color: Theme.at(Theme.label, 0.9)
                                MouseArea { id: closeReferencedArea; anchors.fill: parent; hoverEnabled: true
                                            onClicked: dragCanvas.editorScreen.closeReferencedTest() }
                                HelpTip { objectName: "closeReferencedHelp"; visible: closeReferencedArea.containsMouse; text: looks.referencedCloseHelp }
                            }
                        }
                        Text {
                            id: referencedName
                            objectName: "referencedName"
                            width: parent.width
                            text: dragCanvas.editorScreen.referencedTestName; color: Theme.secondaryLabel
                            font.pixelSize: Theme.bodySize; maximumLineCount: 2; elide: Text.ElideRight; wrapMode: Text.Wrap
                        }
                    }
                }
                // The referenced test's own column, header and all, as editable as in the strip;
                // never the first of a run here, so it offers no stop of every run.
                TestColumn {
                    objectName: "referencedTestColumn"
                    width: parent.width; height: parent.height - referencedHeader.height
                    testId: dragCanvas.editorScreen.referencedTestId
                    name: dragCanvas.editorScreen.referencedTestName
                    testDescription: dragCanvas.editorScreen.referencedTestDescription
                    steps: dragCanvas.editorScreen.referencedSteps
                    executing: dragCanvas.editorScreen.referencedExecuting
                    running: dragCanvas.editorScreen.referencedRunning
                    canvas: dragCanvas
                    editorScreen: dragCanvas.editorScreen
                    editorSheets: dragCanvas.editorSheets
                    editorOverlays: dragCanvas.editorOverlays
                    authoring: dragCanvas.authoring
                    healingStrip: dragCanvas.healingStrip
                }
            }
        }

        Item {
            id: testArea
            objectName: "testArea"
            // Whatever the side columns before it leave.
            width: mainRow.width - x
            height: parent.height

            EmptyTestsPlaceholder {
                objectName: "emptyTestsPlaceholder"
                editorScreen: dragCanvas.editorScreen
                authoring: dragCanvas.authoring
                visible: !dragCanvas.editorScreen.hasTests
            }

            // The tests section: the suite row, the column strip (or the no-results card) and
            // the toolbar with the search and status filter.
            Item {
                id: suiteRow
                objectName: "suiteRow"
                visible: dragCanvas.editorScreen.hasTests && dragCanvas.editorScreen.suiteBar.shows
                width: parent.width
                height: visible ? suiteTabs.implicitHeight + looks.suiteRowPaddingTop + looks.suiteRowPaddingBottom : 0
                SuiteTabRow {
                    id: suiteTabs
                    suiteBar: dragCanvas.editorScreen.suiteBar
                    x: looks.suiteBarMargin; y: looks.suiteRowPaddingTop
                    width: parent.width - 2 * looks.suiteBarMargin
                }
            }
            Item {
                id: strip
                visible: dragCanvas.editorScreen.hasTests
                anchors.top: suiteRow.bottom
                anchors.bottom: toolbar.top
                width: parent.width
                ListView {
                    id: columnsView
                    objectName: "testColumns"
                    // The padding: inside the scrolled content along the row, and above and
                    // below it, which a sideways list does not lay its columns inside of.
                    anchors.fill: parent
                    anchors.topMargin: looks.stripPadding; anchors.bottomMargin: looks.stripPadding
                    orientation: ListView.Horizontal
                    spacing: looks.stripSpacing
                    leftMargin: looks.stripPadding; rightMargin: looks.stripPadding
                    clip: true
                    interactive: !dragCanvas.editorScreen.drag.isDragging
                    boundsBehavior: Flickable.StopAtBounds
                    model: dragCanvas.editorScreen.columns
                    // Three columns (about a strip's width) stay built on either side, whatever
                    // the number of tests: a column built during a drag reports its frames and
                    // one destroyed withdraws them, so the drag hit-tests only columns that
                    // exist. Fixed, not the strip's width: a buffer that changes once the strip
                    // is laid out fills at once, before the first frame, instead of after it.
                    cacheBuffer: 3 * (looks.columnWidth + looks.stripSpacing)
                    // As its tests change (a run starting or ending, a nested test taking over, a
                    // column coming or going) the columns that stay glide to their places on the
                    // window's spring and a column that comes fades in; never under a drag, whose
                    // hit tests read the frames where the columns stand.
                    readonly property bool glides: ShellConstants.animations && !dragCanvas.editorScreen.drag.isDragging
                    // How many columns glide or fade in now: where each column stands is settled
                    // once this is 0 again (after the list's next layout has set the motion off).
                    // Counted by the columns themselves, whose own motions these are.
                    property int glidingColumns: 0
                    readonly property bool gliding: glidingColumns > 0
                    move: columnGlide
                    displaced: columnGlide
                    // The list sets a moved column down on its new place at once, and the column
                    // glides there itself from where it stood: a glide run by the list's own
                    // transition is cut short, short of its place, when the list lays its columns
                    // out again meanwhile.
                    Transition {
                        id: columnGlide
                        enabled: columnsView.glides
                        ScriptAction {
                            script: {
                                const moved = columnGlide.ViewTransition.item
                                moved.glideFrom(moved.x + moved.glideOffset - columnGlide.ViewTransition.destination.x)
                            }
                        }
                    }
                    // The column fades itself in: a fade run by the list's own transition is cut
                    // short, half drawn, when the list lays its columns out again meanwhile.
                    add: Transition {
                        id: columnAdd
                        enabled: columnsView.glides
                        ScriptAction { script: columnAdd.ViewTransition.item.fadeIn() }
                    }
                    // Where the strip may scroll to: either end stops with its padding before the
                    // column, and a strip whose columns all fit stays at its start.
                    function clampedContentX(x) {
                        const first = originX - leftMargin
                        const last = Math.max(first, originX + contentWidth + rightMargin - width)
                        return Math.max(first, Math.min(last, x))
                    }
                    // After a run the test report is the strip's leftmost column, scrolling with it.
                    header: Item {
                        width: report.visible ? report.width + columnsView.spacing : 0
                        height: columnsView.height
                        TestReportView {
                            id: report; height: parent.height; visible: report.report !== null && report.report.shown
                            report: dragCanvas.testReport
                            overlays: dragCanvas.editorOverlays
                            // It comes in before the first column: bring it into view.
                            onVisibleChanged: if (visible) Qt.callLater(columnsView.positionViewAtBeginning)
                        }
                    }
                    // With no test to show, the no-results card takes the columns' place: after the
                    // report when that shows, inside the strip's padding and centred in its height.
                    footer: Item {
                        width: noResultsCard.visible ? noResultsCard.width : 0
                        height: columnsView.height
                        ContinuousRectangle {
                            id: noResultsCard
                            objectName: "noResults"
                            visible: dragCanvas.editorScreen.noResults
                            // Centred in the strip's height, inside its padding, as its columns are.
                            anchors.verticalCenter: parent.verticalCenter
                            width: looks.placeholderWidth; height: looks.placeholderMinimumHeight
                            radius: looks.noResultsRadius
                            color: looks.placeholderFill
                            border.color: looks.noResultsStroke; border.width: 1
                            Column {
                                anchors.centerIn: parent; spacing: 12
                                Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: "magnifyingglass"; size: 32; color: Theme.at(Theme.secondaryLabel, 0.4) }
                                Text { objectName: "noResultsTitle"; anchors.horizontalCenter: parent.horizontalCenter; text: looks.noResultsText
                                       color: Theme.secondaryLabel; font.pixelSize: Theme.emphasisSize; font.weight: Font.Medium }
                                Text {
                                    objectName: "noResultsSuiteHint"
                                    visible: dragCanvas.editorScreen.noResultsOffer === "suite"
                                    anchors.horizontalCenter: parent.horizontalCenter; text: looks.noResultsSuiteHint
                                    color: Theme.at(Theme.secondaryLabel, 0.6); font.pixelSize: Theme.detailSize
                                }
                                ContinuousRectangle {
                                    objectName: "noResultsClearFilters"
                                    visible: dragCanvas.editorScreen.noResultsOffer === "clearFilters"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: clearRow.implicitWidth + 20; height: clearRow.implicitHeight + 10
                                    radius: looks.clearFiltersRadius
                                    color: looks.clearFiltersFill
                                    Row {
                                        id: clearRow
                                        anchors.centerIn: parent; spacing: 4
                                        Symbol { anchors.verticalCenter: parent.verticalCenter; name: "xmark.circle.fill"; size: 12; color: looks.systemBlue }
                                        Text { text: looks.clearFilters; color: looks.systemBlue; font.pixelSize: Theme.detailSize }
                                    }
                                    MouseArea { anchors.fill: parent; onClicked: dragCanvas.editorScreen.filterBar.clearFilters() }
                                }
                            }
                        }
                    }
                    delegate: TestColumn {
                        id: stripColumn
                        // The row of the screen's columns model this column shows.
                        required property var model
                        // How far the column still stands from its place while it glides there.
                        property real glideOffset: 0
                        transform: Translate { x: stripColumn.glideOffset }
                        readonly property bool gliding: sliding.running || entering.running
                        // A drag under way hit-tests the frames where the column is drawn.
                        onGlideOffsetChanged: stripColumn.report()
                        function glideFrom(offset) {
                            stripColumn.glideOffset = offset
                            sliding.restart()
                        }
                        SpringAnimation {
                            id: sliding
                            target: stripColumn; property: "glideOffset"; to: 0
                            spring: Theme.windowSpring.spring; damping: Theme.windowSpring.damping
                            epsilon: Theme.springPixelEpsilon
                            // The spring rests within its epsilon of the place: the column stands on it.
                            onFinished: stripColumn.glideOffset = 0
                        }
                        onGlidingChanged: columnsView.glidingColumns += stripColumn.gliding ? 1 : -1
                        Component.onDestruction: if (stripColumn.gliding) columnsView.glidingColumns -= 1
                        function fadeIn() {
                            stripColumn.opacity = 0
                            entering.restart()
                        }
                        SpringAnimation {
                            id: entering
                            target: stripColumn; property: "opacity"; to: 1
                            spring: Theme.windowSpring.spring; damping: Theme.windowSpring.damping
                            epsilon: Theme.springUnitEpsilon
                        }
                        height: columnsView.height
                        testId: model.testId
                        name: model.name
                        testDescription: model.testDescription
                        steps: model.steps
                        executing: model.isExecuting
                        running: model.isRunning
                        canvas: dragCanvas
                        editorScreen: dragCanvas.editorScreen
                        editorSheets: dragCanvas.editorSheets
                        editorOverlays: dragCanvas.editorOverlays
                        authoring: dragCanvas.authoring
                        healingStrip: dragCanvas.healingStrip
                    }
                    onContentXChanged: if (dragCanvas.editorScreen.drag.isDragging) dragCanvas.reportFrames()
                    // The report column beside the tests can leave them wider than the strip: it
                    // scrolls, by its bar or by the wheel (up and down move it left and right), and
                    // no column is cut off for good.
                    ScrollBar.horizontal: ScrollBar {
                        objectName: "stripScrollBar"
                        policy: columnsView.contentWidth > columnsView.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                    WheelHandler {
                        objectName: "stripWheel"
                        enabled: columnsView.contentWidth > columnsView.width && !dragCanvas.editorScreen.drag.isDragging
                        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                        onWheel: (event) => {
                            const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
                            columnsView.contentX = columnsView.clampedContentX(columnsView.contentX - delta)
                        }
                    }
                }
            }
            Item {
                id: toolbar
                objectName: "testsToolbar"
                // The add button stays while a test runs; the rest come back when it ends.
                visible: dragCanvas.editorScreen.hasTests
                anchors.bottom: parent.bottom
                width: parent.width
                height: visible ? toolbarRow.implicitHeight + looks.toolbarPaddingTop + looks.toolbarPadding : 0
                // A window too narrow for the whole row cuts it at the panel's edge rather than
                // drawing it over the device preview beside the panel.
                clip: true
                Row {
                    id: toolbarRow
                    x: looks.toolbarPadding; y: looks.toolbarPaddingTop
                    spacing: looks.toolbarSpacing
                    AddTestButton { anchors.verticalCenter: parent.verticalCenter; editorScreen: dragCanvas.editorScreen }
                    // Authoring with AI, where the window has it; like the rest, not while a test runs.
                    Loader {
                        objectName: "authoringButtonSlot"
                        active: dragCanvas.authoring !== null && dragCanvas.editorScreen.showsSideColumns
                        visible: active
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: AuthorWithAIButton { model: dragCanvas.authoring }
                    }
                    PlatformDivider {
                        objectName: "toolbarFirstDivider"
                        vertical: true
                        visible: dragCanvas.editorScreen.showsSideColumns
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.dividerThickness; height: looks.toolbarDividerHeight
                    }
                    // The analytics of the tests listed now, in the editor's overlays.
                    Item {
                        id: aggregateAnalytics
                        objectName: "aggregateAnalyticsButton"
                        visible: dragCanvas.editorScreen.showsSideColumns
                        // A run from this editor holds it, dimmed.
                        enabled: !dragCanvas.editorScreen.isTestRunning
                        anchors.verticalCenter: parent.verticalCenter
                        width: looks.aggregateAnalyticsFrame; height: looks.aggregateAnalyticsFrame
                        opacity: enabled ? 1 : looks.disabledOpacity
                        Symbol {
                            anchors.centerIn: parent
                            name: looks.aggregateAnalyticsSymbol; size: looks.aggregateAnalyticsSize; color: Theme.label
                            font.weight: Font.Thin
                        }
                        HelpTip { visible: aggregateArea.containsMouse; text: looks.aggregateAnalyticsHelp }
                        MouseArea {
                            id: aggregateArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: if (dragCanvas.editorOverlays !== null) dragCanvas.editorOverlays.openProjectAnalytics()
                        }
                    }
                    // A new suite: the suite dialog of the editor's overlays.
                    ContinuousRectangle {
                        id: addSuite
                        objectName: "addSuiteButton"
                        visible: dragCanvas.editorScreen.showsSideColumns
                        anchors.verticalCenter: parent.verticalCenter
                        width: addSuiteLabel.implicitWidth + 2 * looks.addSuitePaddingX
                        height: addSuiteLabel.implicitHeight + 2 * looks.addSuitePaddingY
                        radius: looks.addSuiteRadius
                        color: looks.addSuiteFill
                        Row {
                            id: addSuiteLabel
                            anchors.centerIn: parent
                            spacing: looks.addSuiteSpacing
                            Symbol { anchors.verticalCenter: parent.verticalCenter; name: looks.addSuiteSymbol
                                     size: looks.addSuiteSymbolSize; color: looks.addSuiteForeground }
                            Text { anchors.verticalCenter: parent.verticalCenter; text: looks.addSuiteTitle
                                   color: looks.addSuiteForeground; font.pixelSize: looks.addSuiteTextSize; font.weight: Font.Medium }
                        }
                        HelpTip { visible: addSuiteArea.containsMouse; text: looks.addSuiteHelp }
                        MouseArea {
                            id: addSuiteArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: dragCanvas.showCreateSuite()
                        }
                    }
                    PlatformDivider {
                        objectName: "toolbarDivider"
                        vertical: true
                        visible: dragCanvas.editorScreen.showsSideColumns
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.dividerThickness; height: looks.toolbarDividerHeight
                    }
                    TestFilterBar {
                        id: testFilterBar
                        filterBar: dragCanvas.editorScreen.filterBar
                        visible: dragCanvas.editorScreen.showsSideColumns && dragCanvas.editorScreen.filterBar.shows
                        room: toolbar.width - 2 * looks.toolbarPadding - x
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    // A step taken out of a test and held over no column is removed when let go: a grey trash
    // symbol in a ring on a dark disc, centred on the screen. The symbol's frame is padded by
    // the platform's default padding; the disc behind it reaches past the frame, not the
    // padding. It takes no pointer.
    Item {
        objectName: "removalBadge"
        visible: dragCanvas.editorScreen.drag.showsRemovalBadge
        anchors.centerIn: parent
        width: looks.removalBadgeSize + 2 * Theme.defaultPadding; height: width
        Rectangle {
            objectName: "removalDisc"
            anchors.centerIn: parent
            width: looks.removalDiscSize; height: width; radius: width / 2
            color: looks.removalDiscFill
        }
        Symbol {
            objectName: "removalSymbol"
            anchors.centerIn: parent
            width: looks.removalBadgeSize; height: looks.removalBadgeSize
            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            name: looks.removalSymbol; size: looks.removalBadgeSize
            color: Theme.gray
        }
        Rectangle {
            objectName: "removalRing"
            anchors.centerIn: parent
            width: looks.removalBadgeSize; height: width; radius: width / 2
            color: "transparent"
            border.color: looks.removalRing; border.width: looks.removalRingWidth
        }
    }

    // The new-test sheet of both add buttons: a name, then one new test of that name.
    Rectangle {
        objectName: "newTestSheet"
        anchors.fill: parent
        visible: dragCanvas.editorScreen.isAddingTest
        // Escape and the other keys go back to the editor once the sheet closes.
        onVisibleChanged: if (!visible) dragCanvas.forceActiveFocus()
        z: 600
        color: Theme.at(Theme.black, 0.35)
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons
                    onWheel: (wheel) => wheel.accepted = true }
        AddNameDialog {
            objectName: "newTestDialog"
            anchors.centerIn: parent
            visible: parent.visible
            // Its own `looks` are the dialog's.
            title: EditorLooks.editor.newTestTitle
            placeholder: EditorLooks.editor.newTestPlaceholder
            buttonTitle: EditorLooks.editor.newTestButton
            initialName: ""
            onAddName: (name) => dragCanvas.editorScreen.confirmNewTest(name)
            onCancelled: dragCanvas.editorScreen.isAddingTest = false
        }
    }

    DragGhost {
        objectName: "dragGhost"
        drag: dragCanvas.editorScreen.drag
        z: 500
    }

    // The push of a template's edits into its instances, asked first; "Push aborted" when a
    // test run began meanwhile.
    EditorAlert {
        objectName: "pushConfirmation"
        visible: dragCanvas.editorScreen.showPushConfirmation || dragCanvas.editorScreen.showPushAborted
        title: dragCanvas.editorScreen.alertTitle
        message: dragCanvas.editorScreen.pushMessage
        defaultButton: dragCanvas.editorScreen.showPushAborted ? pushAbortedOk : pushConfirm
        cancelButton: dragCanvas.editorScreen.showPushAborted ? pushAbortedOk : pushSkip
        SheetButton { id: pushSkip; objectName: "pushSkip"; visible: !dragCanvas.editorScreen.showPushAborted; text: looks.pushSkipButton
                      onClicked: dragCanvas.editorScreen.skipPush() }
        SheetButton { id: pushConfirm; objectName: "pushConfirm"; visible: !dragCanvas.editorScreen.showPushAborted; text: looks.pushConfirmButton
                      prominent: true; onClicked: dragCanvas.editorScreen.confirmPush() }
        SheetButton { id: pushAbortedOk; objectName: "pushAbortedOk"; visible: dragCanvas.editorScreen.showPushAborted; text: looks.alertOkButton
                      onClicked: dragCanvas.editorScreen.dismissPushAborted() }
    }

    // A column's delete: "Delete Test", asked first.
    EditorAlert {
        id: testDeletion
        objectName: "testDeletionAlert"
        readonly property var alert: dragCanvas.editorScreen.testDeletion
        visible: alert.testId !== undefined
        titleName: "testDeletionTitle"; messageName: "testDeletionMessage"
        title: alert.title ?? ""
        message: alert.message ?? ""
        defaultButton: testDeletionConfirm; cancelButton: testDeletionCancel
        SheetButton { id: testDeletionCancel; objectName: "testDeletionCancel"; text: looks.alertCancelButton; onClicked: dragCanvas.editorScreen.cancelTestDeletion() }
        SheetButton { id: testDeletionConfirm; objectName: "testDeletionConfirm"; text: looks.alertDeleteButton; tint: looks.alertDestructive
                      onClicked: dragCanvas.editorScreen.confirmTestDeletion() }
    }

    // The files a drop from the file manager turned away, and why.
    EditorAlert {
        objectName: "fileDropNotice"
        readonly property var notice: dragCanvas.editorScreen.fileDropNotice
        visible: notice.title !== undefined
        titleName: "fileDropNoticeTitle"; messageName: "fileDropNoticeMessage"
        title: notice.title ?? ""
        message: notice.message ?? ""
        defaultButton: fileDropNoticeOk; cancelButton: fileDropNoticeOk
        SheetButton { id: fileDropNoticeOk; objectName: "fileDropNoticeOk"; text: looks.alertOkButton; onClicked: dragCanvas.editorScreen.dismissFileDropNotice() }
    }

    // A template tile's delete: asked first; a file that could not be removed says so.
    EditorAlert {
        id: templateAlert
        objectName: "templateAlert"
        readonly property var alert: dragCanvas.editorScreen.templateAlert
        readonly property bool confirming: alert.kind === "confirm"
        visible: alert.kind !== undefined
        titleName: "templateAlertTitle"; messageName: "templateAlertMessage"
        title: alert.title ?? ""
        message: alert.message ?? ""
        defaultButton: confirming ? templateDeleteConfirm : templateDeleteOk
        cancelButton: confirming ? templateDeleteCancel : templateDeleteOk
        SheetButton { id: templateDeleteCancel; objectName: "templateDeleteCancel"; visible: templateAlert.confirming; text: looks.alertCancelButton
                      onClicked: dragCanvas.editorScreen.cancelTemplateDeletion() }
        SheetButton { id: templateDeleteConfirm; objectName: "templateDeleteConfirm"; visible: templateAlert.confirming; text: looks.alertDeleteButton
                      tint: looks.alertDestructive; onClicked: dragCanvas.editorScreen.confirmTemplateDeletion() }
        SheetButton { id: templateDeleteOk; objectName: "templateDeleteOk"; visible: !templateAlert.confirming; text: looks.alertOkButton
                      onClicked: dragCanvas.editorScreen.dismissTemplateDeletionFailure() }
    }

    // The suite row's requests open the suite dialogs and the suite analytics of the editor's
    // overlays (a program without overlays draws the editor alone).
    readonly property var suiteSheets: dragCanvas.editorOverlays !== null
                                       ? dragCanvas.editorOverlays.suiteSheets : null
    function showCreateSuite() { if (suiteSheets) suiteSheets.showCreate() }
    Connections {
        target: dragCanvas.editorScreen.suiteBar
        function onCreateSuiteRequested() { dragCanvas.showCreateSuite() }
        function onEditSuiteRequested(suiteId) { if (dragCanvas.suiteSheets) dragCanvas.suiteSheets.showEdit(suiteId) }
        function onDeleteSuiteRequested(suiteId) { if (dragCanvas.suiteSheets) dragCanvas.suiteSheets.showDelete(suiteId) }
        function onSuiteAnalyticsRequested(suiteId) {
            if (dragCanvas.editorOverlays !== null) dragCanvas.editorOverlays.openSuiteAnalytics(suiteId)
        }
    }

    Connections {
        target: dragCanvas.editorScreen.drag
        function onDragChanged() {
            if (dragCanvas.editorScreen.drag.isDragging && !dragCanvas.dragReported) {
                dragCanvas.dragReported = true
                dragCanvas.reportFrames()
            } else if (!dragCanvas.editorScreen.drag.isDragging) {
                dragCanvas.dragReported = false
            }
        }
    }
    property bool dragReported: false

    // A column's view that goes (out of the strip's built range, or its test out of the list)
    // takes its frames out of the drag, and the columns still standing report again, in case one
    // of them is this test's column made anew. Its list's scroll is kept for the next view of it.
    property var listScrolls: ({})
    function columnGone(testId, contentY) {
        if (contentY > 0) listScrolls[testId] = contentY
        else delete listScrolls[testId]
        if (!dragCanvas.editorScreen.drag.isDragging) return
        dragCanvas.editorScreen.drag.unregisterStack(testId)
        reportAgain.restart()
    }
    function takeListScroll(testId) {
        var y = listScrolls[testId] ?? 0
        delete listScrolls[testId]
        return y
    }
    Timer { id: reportAgain; interval: 0; onTriggered: dragCanvas.reportFrames() }

    // One tick for every healing placeholder: made on first use, running from the first
    // placeholder that listens.
    signal healingTick()
    function listenToHealingTicks() { healingTimer.running = true }
    Timer {
        id: healingTimer
        objectName: "healingTimer"
        interval: looks.healingDotsMs; repeat: true; running: false
        onTriggered: dragCanvas.healingTick()
    }
}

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
    readonly property var looks: editorScreen.looks
    // Every column and row re-reports its frame when this is emitted (a drag began).
    signal reportFrames()
    focus: true

    Component.onCompleted: editorScreen.appeared()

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
            editorScreen.dropFiles(urls)
            drop.acceptProposedAction()
        }
    }
    Keys.onEscapePressed: (event) => { event.accepted = editorScreen.escape() }

    Row {
        id: mainRow
        objectName: "editorMainRow"
        anchors.fill: parent
        anchors.margins: looks.rowPadding
        spacing: looks.columnSpacing

        EditorToolbox {
            id: toolbox
            visible: editorScreen.showsSideColumns
            height: parent.height
            canvas: dragCanvas
            toolboxModel: editorScreen.toolbox
        }

        Repeater {
            model: editorScreen.showsSideColumns ? editorScreen.editColumns.columns : []
            delegate: EditColumn {
                column: modelData
                height: mainRow.height
                canvas: dragCanvas
            }
        }

        GlassPanel {
            objectName: "referencedColumn"
            visible: editorScreen.showsSideColumns && editorScreen.referencedTestId !== ""
            width: looks.columnWidth; height: parent.height
            cornerRadius: looks.testListRadius
            tint: looks.peekTint
            glassEnabled: false
            shadow: false
            Column {
                anchors.fill: parent
                Rectangle {
                    width: parent.width; height: 64
                    color: looks.peekHeaderFill
                    radius: looks.testListRadius
                    Row {
                        x: 12; y: 10; spacing: 6
                        Symbol { name: "arrow.up.right.square"; size: 16; color: Theme.label }
                        Text { text: looks.referencedTestTitle; color: Theme.label; font.pixelSize: Theme.calloutSize; font.weight: Font.DemiBold }
                    }
                    Symbol {
                        objectName: "closeReferenced"
                        anchors.right: parent.right; anchors.rightMargin: 12; y: 10
                        name: "xmark.circle.fill"; size: 18; color: Theme.at(Theme.label, 0.9)
                        MouseArea { anchors.fill: parent; onClicked: editorScreen.closeReferencedTest() }
                    }
                    Text {
                        x: 12; y: 34; width: parent.width - 24
                        text: editorScreen.referencedTestName; color: Theme.tertiaryLabel
                        font.pixelSize: Theme.bodySize; maximumLineCount: 2; elide: Text.ElideRight; wrapMode: Text.Wrap
                    }
                }
                TestColumn {
                    width: parent.width; height: parent.height - 64
                    testId: editorScreen.referencedTestId
                    name: editorScreen.referencedTestName
                    steps: editorScreen.referencedSteps
                    canvas: dragCanvas
                    showsHeader: false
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
                visible: !editorScreen.hasTests
            }

            // The tests section: the suite row, the column strip (or the no-results card) and
            // the toolbar with the search and status filter.
            Item {
                id: suiteRow
                objectName: "suiteRow"
                visible: editorScreen.hasTests && editorScreen.suiteBar.shows
                width: parent.width
                height: visible ? suiteTabs.implicitHeight + looks.suiteRowPaddingTop + looks.suiteRowPaddingBottom : 0
                SuiteTabRow {
                    id: suiteTabs
                    x: looks.suiteBarMargin; y: looks.suiteRowPaddingTop
                }
            }
            Item {
                id: strip
                visible: editorScreen.hasTests
                anchors.top: suiteRow.bottom
                anchors.bottom: toolbar.top
                width: parent.width
                Rectangle {
                    objectName: "noResults"
                    visible: editorScreen.noResults
                    width: looks.placeholderWidth; height: looks.placeholderMinimumHeight
                    radius: looks.noResultsRadius
                    color: looks.placeholderFill
                    border.color: looks.noResultsStroke; border.width: 1
                    Column {
                        anchors.centerIn: parent; spacing: 12
                        Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: "magnifyingglass"; size: 32; color: Theme.at(Theme.label, 0.25) }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: looks.noResultsText
                               color: Theme.tertiaryLabel; font.pixelSize: Theme.calloutSize; font.weight: Font.Medium }
                        Text {
                            objectName: "noResultsSuiteHint"
                            visible: editorScreen.noResultsOffer === "suite"
                            anchors.horizontalCenter: parent.horizontalCenter; text: looks.noResultsSuiteHint
                            color: Theme.at(Theme.label, 0.36); font.pixelSize: Theme.footnoteSize
                        }
                        Rectangle {
                            objectName: "noResultsClearFilters"
                            visible: editorScreen.noResultsOffer === "clearFilters"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: clearRow.implicitWidth + 20; height: clearRow.implicitHeight + 10
                            radius: looks.clearFiltersRadius
                            color: looks.clearFiltersFill
                            Row {
                                id: clearRow
                                anchors.centerIn: parent; spacing: 4
                                Symbol { anchors.verticalCenter: parent.verticalCenter; name: "xmark.circle.fill"; size: 12; color: looks.systemBlue }
                                Text { text: looks.clearFilters; color: looks.systemBlue; font.pixelSize: Theme.footnoteSize }
                            }
                            MouseArea { anchors.fill: parent; onClicked: editorScreen.clearTestFilters() }
                        }
                    }
                }
                ListView {
                    id: columnsView
                    objectName: "testColumns"
                    visible: !editorScreen.noResults
                    anchors.fill: parent
                    orientation: ListView.Horizontal
                    spacing: looks.columnSpacing
                    clip: true
                    interactive: !editorScreen.drag.isDragging
                    boundsBehavior: Flickable.StopAtBounds
                    model: editorScreen.columns
                    // Columns off screen stay built: the drag hit-tests every column's frames.
                    cacheBuffer: 100000
                    // After a run the test report is the strip's leftmost column, scrolling with it.
                    header: Item {
                        width: report.visible ? report.width + columnsView.spacing : 0
                        height: columnsView.height
                        TestReportView {
                            id: report; report: WindowModels.testReport; height: parent.height; visible: report.report !== null && report.report.shown
                            // It comes in before the first column: bring it into view.
                            onVisibleChanged: if (visible) Qt.callLater(columnsView.positionViewAtBeginning)
                        }
                    }
                    delegate: TestColumn {
                        height: columnsView.height
                        testId: model.testId
                        name: model.name
                        testDescription: model.testDescription
                        steps: model.steps
                        executing: model.isExecuting
                        running: model.isRunning
                        canvas: dragCanvas
                    }
                    onContentXChanged: if (editorScreen.drag.isDragging) dragCanvas.reportFrames()
                }
            }
            Item {
                id: toolbar
                objectName: "testsToolbar"
                // The add button stays while a test runs; the rest come back when it ends.
                visible: editorScreen.hasTests
                anchors.bottom: parent.bottom
                width: parent.width
                height: visible ? toolbarRow.implicitHeight + looks.toolbarPaddingTop + looks.toolbarPadding : 0
                Row {
                    id: toolbarRow
                    x: looks.toolbarPadding; y: looks.toolbarPaddingTop
                    spacing: looks.toolbarSpacing
                    AddTestButton { anchors.verticalCenter: parent.verticalCenter }
                    // The analytics of the tests listed now, in the editor's overlays.
                    Item {
                        id: aggregateAnalytics
                        objectName: "aggregateAnalyticsButton"
                        visible: editorScreen.showsSideColumns
                        // A run from this editor holds it, dimmed.
                        enabled: !editorScreen.isTestRunning
                        anchors.verticalCenter: parent.verticalCenter
                        width: looks.aggregateAnalyticsFrame; height: looks.aggregateAnalyticsFrame
                        opacity: enabled ? 1 : looks.disabledOpacity
                        Symbol {
                            anchors.centerIn: parent
                            name: looks.aggregateAnalyticsSymbol; size: looks.aggregateAnalyticsSize; color: Theme.label
                            font.weight: Font.Thin
                        }
                        ToolTip.visible: aggregateArea.containsMouse
                        ToolTip.text: looks.aggregateAnalyticsHelp
                        MouseArea {
                            id: aggregateArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: if (typeof editorOverlays !== "undefined") editorOverlays.openProjectAnalytics()
                        }
                    }
                    // A new suite: the suite dialog of the editor's overlays.
                    Rectangle {
                        id: addSuite
                        objectName: "addSuiteButton"
                        visible: editorScreen.showsSideColumns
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
                        ToolTip.visible: addSuiteArea.containsMouse
                        ToolTip.text: looks.addSuiteHelp
                        MouseArea {
                            id: addSuiteArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: dragCanvas.showCreateSuite()
                        }
                    }
                    Rectangle {
                        objectName: "toolbarDivider"
                        visible: editorScreen.showsSideColumns
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1; height: looks.toolbarDividerHeight
                        color: Theme.raisedFill
                    }
                    TestFilterBar {
                        id: filterBar
                        visible: editorScreen.showsSideColumns && editorScreen.showsFilterBar
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    // A step taken out of a test and held over no column is removed when let go.
    Symbol {
        objectName: "removalBadge"
        visible: editorScreen.drag.showsRemovalBadge
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom; anchors.bottomMargin: 24
        name: looks.removalSymbol; size: looks.removalBadgeSize
        color: Theme.neutral
    }

    // The authoring button, where the window authors tests with AI: above the tests toolbar
    // when it shows, which would otherwise have its filter button under the authoring button.
    Loader {
        objectName: "authoringButtonSlot"
        // A project without tests has the button in its placeholder card.
        active: typeof authoring !== "undefined" && authoring !== null && editorScreen.hasTests
        anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 16
        anchors.bottomMargin: 16 + (toolbar.visible ? toolbar.height : 0)
        z: 400
        sourceComponent: AuthorWithAIButton { model: authoring }
    }

    // The new-test sheet of both add buttons: a name, then one new test of that name.
    Rectangle {
        objectName: "newTestSheet"
        anchors.fill: parent
        visible: editorScreen.isAddingTest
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
            title: editorScreen.looks.newTestTitle
            placeholder: editorScreen.looks.newTestPlaceholder
            buttonTitle: editorScreen.looks.newTestButton
            initialName: ""
            onAddName: (name) => editorScreen.confirmNewTest(name)
            onCancelled: editorScreen.isAddingTest = false
        }
    }

    DragGhost {
        objectName: "dragGhost"
        visible: editorScreen.drag.isDragging
        z: 500
    }

    // The push of a template's edits into its instances, asked first; "Push aborted" when a
    // test run began meanwhile.
    EditorAlert {
        objectName: "pushConfirmation"
        visible: editorScreen.showPushConfirmation || editorScreen.showPushAborted
        title: editorScreen.alertTitle
        message: editorScreen.pushMessage
        SheetButton { objectName: "pushSkip"; visible: !editorScreen.showPushAborted; text: looks.pushSkipButton
                      onClicked: editorScreen.skipPush() }
        SheetButton { objectName: "pushConfirm"; visible: !editorScreen.showPushAborted; text: looks.pushConfirmButton
                      prominent: true; onClicked: editorScreen.confirmPush() }
        SheetButton { objectName: "pushAbortedOk"; visible: editorScreen.showPushAborted; text: looks.alertOkButton
                      onClicked: editorScreen.dismissPushAborted() }
    }

    // A column's delete: "Delete Test", asked first.
    EditorAlert {
        id: testDeletion
        objectName: "testDeletionAlert"
        readonly property var alert: editorScreen.testDeletion
        visible: alert.testId !== undefined
        titleName: "testDeletionTitle"; messageName: "testDeletionMessage"
        title: alert.title ?? ""
        message: alert.message ?? ""
        SheetButton { objectName: "testDeletionCancel"; text: looks.alertCancelButton; onClicked: editorScreen.cancelTestDeletion() }
        SheetButton { objectName: "testDeletionConfirm"; text: looks.alertDeleteButton; tint: looks.alertDestructive
                      onClicked: editorScreen.confirmTestDeletion() }
    }

    // The files a drop from the file manager turned away, and why.
    EditorAlert {
        objectName: "fileDropNotice"
        readonly property var notice: editorScreen.fileDropNotice
        visible: notice.title !== undefined
        titleName: "fileDropNoticeTitle"; messageName: "fileDropNoticeMessage"
        title: notice.title ?? ""
        message: notice.message ?? ""
        SheetButton { objectName: "fileDropNoticeOk"; text: looks.alertOkButton; onClicked: editorScreen.dismissFileDropNotice() }
    }

    // A template tile's delete: asked first; a file that could not be removed says so.
    EditorAlert {
        id: templateAlert
        objectName: "templateAlert"
        readonly property var alert: editorScreen.templateAlert
        readonly property bool confirming: alert.kind === "confirm"
        visible: alert.kind !== undefined
        titleName: "templateAlertTitle"; messageName: "templateAlertMessage"
        title: alert.title ?? ""
        message: alert.message ?? ""
        SheetButton { objectName: "templateDeleteCancel"; visible: templateAlert.confirming; text: looks.alertCancelButton
                      onClicked: editorScreen.cancelTemplateDeletion() }
        SheetButton { objectName: "templateDeleteConfirm"; visible: templateAlert.confirming; text: looks.alertDeleteButton
                      tint: looks.alertDestructive; onClicked: editorScreen.confirmTemplateDeletion() }
        SheetButton { objectName: "templateDeleteOk"; visible: !templateAlert.confirming; text: looks.alertOkButton
                      onClicked: editorScreen.dismissTemplateDeletionFailure() }
    }

    // The suite row's requests open the suite dialogs and the suite analytics of the editor's
    // overlays (a program without overlays draws the editor alone).
    readonly property var suiteSheets: typeof editorOverlays !== "undefined" && editorOverlays !== null
                                       ? editorOverlays.suiteSheets : null
    function showCreateSuite() { if (suiteSheets) suiteSheets.showCreate() }
    Connections {
        target: editorScreen.suiteBar
        function onCreateSuiteRequested() { dragCanvas.showCreateSuite() }
        function onEditSuiteRequested(suiteId) { if (dragCanvas.suiteSheets) dragCanvas.suiteSheets.showEdit(suiteId) }
        function onDeleteSuiteRequested(suiteId) { if (dragCanvas.suiteSheets) dragCanvas.suiteSheets.showDelete(suiteId) }
        function onSuiteAnalyticsRequested(suiteId) {
            if (typeof editorOverlays !== "undefined" && editorOverlays !== null) editorOverlays.openSuiteAnalytics(suiteId)
        }
    }

    Connections {
        target: editorScreen.drag
        function onDragChanged() {
            if (editorScreen.drag.isDragging && !dragCanvas.dragReported) {
                dragCanvas.dragReported = true
                dragCanvas.reportFrames()
            } else if (!editorScreen.drag.isDragging) {
                dragCanvas.dragReported = false
            }
        }
    }
    property bool dragReported: false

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

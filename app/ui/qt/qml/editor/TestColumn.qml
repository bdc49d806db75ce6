import QtQuick
import QtQuick.Controls
import Quarnel

// One test as a column 300 wide: its header with the run control, then its step rows in a
// scrolling list (or the empty drop surface). While a drag is under way the column reports
// its frame, its list's viewport and each row to the drag session (from the moment it is
// built, until it is destroyed), and scrolls at the speed the session gives it near its edges.
Item {
    id: column
    objectName: "column_" + name
    property string testId
    property string name
    property string testDescription
    property var steps
    property Item canvas
    property bool executing: false
    property bool running: false
    property bool showsHeader: true
    // The models the column and its rows act on; all but the screen's are null in a window
    // without them.
    required property EditorScreenModel editorScreen
    required property EditorSheetsModel editorSheets
    required property QtObject editorOverlays
    required property QtObject authoring
    required property HealingStripModel healingStrip
    readonly property var looks: EditorLooks.editor
    readonly property bool isTarget: column.editorScreen.drag.isDragging && column.editorScreen.drag.activeTargetStackId === testId
    // This test is being healed.
    readonly property bool healing: testId !== "" && column.editorScreen.healingTestId === testId
    // The header's Run/Stop {shown, stops, enabled}; `nested` while another test runs and this
    // column is neither it nor the first of the run: the header shows the title only.
    readonly property var runControl: column.editorScreen.runControls[testId] ?? ({})
    readonly property bool nested: runControl.nested === true
    width: looks.columnWidth

    function report() {
        if (!column.editorScreen.drag.isDragging || testId === "") return
        // The stack is the panel below the header: a step let go over the header lands nowhere.
        var frame = stepPanel.mapToItem(canvas, 0, 0)
        column.editorScreen.drag.registerFrame(testId, "stack", 0, "", frame.x, frame.y, stepPanel.width, stepPanel.height)
        var view = list.mapToItem(canvas, 0, 0)
        column.editorScreen.drag.registerFrame(testId, "viewport", 0, "", view.x, view.y, list.width, list.height)
        for (var i = 0; i < rows.count; ++i) {
            var row = rows.itemAtIndex(i)
            if (row) row.report()
        }
        column.editorScreen.drag.trimRows(testId, rootCount())
    }
    function rootCount() {
        var n = 0
        for (var i = 0; i < rows.count; ++i) { var row = rows.itemAtIndex(i); if (row && !row.isChild) ++n }
        return n
    }
    // Brings a step into view (the running one, a dropped one, the one an authoring session
    // wrote): in the middle of the list, with its upper edge at the list's ("top", the gap above
    // it still showing) or its lower edge at the list's ("bottom"); or the list to its top or to
    // the rule after its last step.
    function scrollTo(stepId, anchor) {
        if (stepId === "top") {
            column.glideTo(0)
            return
        }
        // The rule after the last step, with the list's lower edge.
        if (stepId === "bottom") {
            Qt.callLater(function() { column.glideTo(Math.max(0, list.contentHeight - list.height)) })
            return
        }
        // With the lower edge: once the rows just written are laid out.
        if (anchor === "bottom") {
            Qt.callLater(function() { column.bringStep(stepId, anchor) })
            return
        }
        bringStep(stepId, anchor)
    }
    // Every scroll the column makes glides there.
    function glideTo(y) {
        listScroll.stop()
        if (!ShellConstants.animations) { list.contentY = y; return }
        listScroll.from = list.contentY
        listScroll.to = y
        listScroll.start()
    }
    NumberAnimation { id: listScroll; target: list; property: "contentY"; duration: Theme.layoutMs; easing.type: Easing.InOutQuad }
    function bringStep(stepId, anchor) {
        // A row just written is placed at the next layout: place it now.
        rows.forceLayout()
        for (var i = 0; i < rows.count; ++i) {
            var row = rows.itemAtIndex(i)
            if (!row || row.stepId !== stepId) continue
            var top = rows.y + row.y - rows.contentY
            var target = anchor === "bottom" ? top + row.height + looks.rowSpacing - list.height
                       : anchor === "top" ? top - looks.rowSpacing
                       : top - rows.y + row.height / 2 - list.height / 2
            column.glideTo(Math.max(0, Math.min(target, list.contentHeight - list.height)))
            return
        }
    }

    Connections { target: canvas; function onReportFrames() { column.report() } }
    Connections {
        target: column.editorScreen
        function onScrollToStep(test, step, anchor) { if (test === column.testId) column.scrollTo(step, anchor) }
        function onScrollToColumn(test, align) {
            if (test === column.testId && column.editorScreen.takeColumnScroll(test) !== "") column.bringIntoView(align)
        }
    }
    // The strip places a column it builds after making it, and moves it when a column before it
    // comes or goes.
    onXChanged: column.report()
    // A column made by the change that moved the run here asks once it stands in the strip.
    Component.onCompleted: {
        var align = column.editorScreen.takeColumnScroll(testId)
        if (align !== "") {
            pendingScroll.align = align
            pendingScroll.start()
        }
        // Built again after it left the strip's built range: its list where the person left it.
        if (canvas && testId !== "") {
            var y = canvas.takeListScroll(testId)
            if (y > 0) {
                rows.forceLayout()
                list.contentY = Math.min(y, Math.max(0, list.contentHeight - list.height))
            }
        }
        column.report()
    }
    Component.onDestruction: if (canvas && testId !== "") canvas.columnGone(testId, list.contentY)
    // Once the strip has laid the new column out; a timer of the column's own, so that it dies
    // with a column destroyed first and never calls into a torn-down screen.
    Timer {
        id: pendingScroll
        property string align
        interval: 0
        onTriggered: column.bringIntoView(align)
    }
    // The strip follows a run into this column: centred, or at the trailing edge, gliding there
    // from where it stood.
    function bringIntoView(align) {
        var strip = column.ListView.view
        var at = column.editorScreen.columnIndexOf(testId)
        if (!strip || at < 0) return
        var from = strip.contentX
        strip.positionViewAtIndex(at, align === "center" ? ListView.Center : ListView.End)
        // A strip whose columns all fit does not move.
        var to = strip.clampedContentX(strip.contentX)
        strip.contentX = from
        stripScroll.target = strip
        stripScroll.from = from
        stripScroll.to = to
        stripScroll.restart()
    }
    NumberAnimation { id: stripScroll; property: "contentX"; duration: Theme.layoutMs; easing.type: Easing.InOutQuad }

    // A test's suite memberships as menu entries: a colour dot, the suite's name and a checkmark
    // while the test is in it; a parent with sub-suites is a submenu (its dot and name) of its own
    // entry, a divider and theirs. Choosing an entry acts on the membership it showed; the menu is
    // filled when it is opened.
    component MembershipEntry: PlainMenuItem {
        id: entry
        required property var modelData
        property string testId
        // The row draws its own checkmark.
        objectName: "suiteEntry_" + (modelData.name !== "" ? modelData.name : modelData.kind)
        isDivider: modelData.kind === "divider"
        enabled: modelData.kind === "entry"
        // The dot and the name at the leading edge, the checkmark at the trailing one.
        contentItem: Item {
            visible: entry.modelData.kind !== "divider"
            implicitWidth: entryRow.implicitWidth + 6 + memberCheck.implicitWidth
            implicitHeight: Math.max(entryRow.implicitHeight, memberCheck.implicitHeight)
            Row {
                id: entryRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.defaultSpacing
                Rectangle {
                    visible: entry.modelData.colour !== ""
                    width: 10; height: 10; radius: 5; color: visible ? entry.modelData.colour : "transparent"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.name
                    font.pixelSize: Theme.bodySize
                    // "No suites created" stands in the secondary colour.
                    color: entry.modelData.kind === "none" ? Theme.secondaryLabel : entry.palette.windowText
                }
            }
            Symbol {
                id: memberCheck
                visible: entry.modelData.member === true
                objectName: "memberCheck"
                name: "checkmark"; size: 12; color: entry.palette.windowText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        onTriggered: column.editorScreen.testSuites.toggle(testId, modelData.suiteId, modelData.member)
    }
    component SuiteMembershipMenu: WindowMenu {
        id: membershipMenu
        property string testId
        property var entries: []
        // The entry that opens a parent's submenu: the parent's dot and name, and an arrow.
        delegate: Component { PlainMenuItem {
            id: parentEntry
            objectName: "suiteSubmenuEntry_" + (subMenu ? subMenu.title : "")
            contentItem: Row {
                spacing: 6
                Rectangle {
                    objectName: "suiteSubmenuDot"
                    width: 10; height: 10; radius: 5
                    color: parentEntry.subMenu ? parentEntry.subMenu.colour : "transparent"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: parentEntry.subMenu ? parentEntry.subMenu.title : ""
                    font.pixelSize: Theme.bodySize
                    color: parentEntry.palette.windowText
                }
                Symbol {
                    name: "chevron.right"; size: 12; color: parentEntry.palette.windowText
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        } }
        // The plain entries and the submenus take their places among the entries by their index.
        Instantiator {
            model: membershipMenu.entries
            delegate: MembershipEntry { testId: membershipMenu.testId }
            onObjectAdded: (index, object) => { if (object.modelData.kind !== "submenu") membershipMenu.insertItem(index, object) }
            onObjectRemoved: (index, object) => { if (object.modelData.kind !== "submenu") membershipMenu.removeItem(object) }
        }
        Instantiator {
            model: membershipMenu.entries
            delegate: WindowMenu {
                id: submenu
                required property var modelData
                readonly property color colour: modelData.colour !== "" ? modelData.colour : "transparent"
                objectName: "suiteSubmenu_" + modelData.name
                title: modelData.name
                Instantiator {
                    model: submenu.modelData.entries
                    delegate: MembershipEntry { testId: membershipMenu.testId }
                    onObjectAdded: (index, object) => submenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => submenu.removeItem(object)
                }
            }
            onObjectAdded: (index, object) => { if (object.modelData.kind === "submenu") membershipMenu.insertMenu(index, object) }
            onObjectRemoved: (index, object) => { if (object.modelData.kind === "submenu") membershipMenu.removeMenu(object) }
        }
    }

    Rectangle {
        id: header
        objectName: "header"
        visible: column.showsHeader
        width: parent.width
        // The title row, the test's suite badges, then the row of its actions.
        height: visible ? 2 * looks.headerPaddingY + titleRow.height
                          + (actionRow.visible ? looks.headerStackSpacing + actionRow.height : 0)
                          + (badgeRow.visible ? looks.headerStackSpacing + badgeRow.height : 0) : 0
        color: "transparent"
        // The shade behind the header, its top corners continuous, solid down to its share of
        // the height and fading out below it over the panel's top edge. The rounded top is a
        // continuous rectangle whose bottom corners lie below the clip where the fade begins.
        Item {
            id: headerShade
            objectName: "headerShade"
            width: parent.width; height: parent.height + looks.headerShadeOverhang
            readonly property real radius: looks.headerRadius
            readonly property real solidHeight: height * looks.headerShadeSolidShare
            Item {
                width: parent.width; height: headerShade.solidHeight
                clip: true
                ContinuousRectangle {
                    objectName: "headerShadeTop"
                    width: parent.width; height: parent.height + 2 * headerShade.radius
                    radius: headerShade.radius
                    color: looks.headerShade
                }
            }
            Rectangle {
                objectName: "headerShadeFade"
                y: headerShade.solidHeight
                width: parent.width; height: parent.height - headerShade.solidHeight
                gradient: Gradient {
                    GradientStop { position: 0; color: looks.headerShade }
                    GradientStop { position: 1; color: Theme.at(looks.headerShade, 0) }
                }
            }
        }
        // Inside the header's padding, as the badges and the actions are: the handle, the
        // title and its description button 4 apart, the Run/Stop at the trailing edge.
        Item {
            id: titleRow
            objectName: "titleRow"
            x: looks.headerPaddingX; y: looks.headerPaddingY
            width: parent.width - 2 * looks.headerPaddingX; height: 32
            // The handle the test is dragged by onto another test's header, which takes its
            // place; while a test is active it is drawn the same but does not drag.
            Item {
                id: dragHandle
                objectName: "dragHandle"
                visible: !column.nested
                anchors.verticalCenter: parent.verticalCenter
                width: handleSymbol.implicitWidth + 2 * looks.dragHandlePadding
                height: handleSymbol.implicitHeight + 2 * looks.dragHandlePadding
                readonly property bool dragging: handleArea.dragging
                Symbol {
                    id: handleSymbol
                    objectName: "dragHandleSymbol"
                    anchors.centerIn: parent
                    name: looks.dragHandleSymbol; size: looks.dragHandleSize; color: looks.dragHandleColour
                }
                MouseArea {
                    id: handleArea
                    anchors.fill: parent
                    // The strip of columns would take a sideways drag for a flick.
                    preventStealing: true
                    cursorShape: column.editorScreen.isAnyTestActive ? Qt.ArrowCursor : (dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor)
                    property point pressedAt
                    property bool dragging: false
                    function follow(mouse) {
                        var at = handleArea.mapToItem(column.canvas, mouse.x, mouse.y)
                        testDragPreview.x = at.x - testDragPreview.Drag.hotSpot.x
                        testDragPreview.y = at.y - testDragPreview.Drag.hotSpot.y
                    }
                    onPressed: (mouse) => { pressedAt = Qt.point(mouse.x, mouse.y) }
                    onPositionChanged: (mouse) => {
                        if (!dragging) {
                            if (column.editorScreen.isAnyTestActive) return
                            if (Math.abs(mouse.x - pressedAt.x) < Qt.styleHints.startDragDistance
                                    && Math.abs(mouse.y - pressedAt.y) < Qt.styleHints.startDragDistance) return
                            testDragPreview.payload = column.editorScreen.testDragPayload(column.testId)
                            dragging = true
                            follow(mouse)
                            testDragPreview.Drag.active = true
                            return
                        }
                        // Past the window's edge the header goes on in the platform's drag, to
                        // other windows and programs; the drag inside the window ends.
                        if (column.editorScreen.dragTestOut(handleArea, mouse.x, mouse.y, testDragPreview.payload)) {
                            dragging = false
                            column.editorScreen.testReorderTargeted = false
                            testDragPreview.Drag.cancel()
                            testDragPreview.Drag.active = false
                            return
                        }
                        follow(mouse)
                    }
                    onReleased: {
                        if (!dragging) return
                        dragging = false
                        testDragPreview.Drag.drop()
                        testDragPreview.Drag.active = false
                    }
                    onCanceled: {
                        if (!dragging) return
                        dragging = false
                        testDragPreview.Drag.cancel()
                        testDragPreview.Drag.active = false
                    }
                }
            }
            Text {
                id: title
                objectName: "testTitle"
                x: dragHandle.visible ? dragHandle.width + looks.titleRowSpacing : 0
                width: Math.max(0, (runButton.visible ? runButton.x - looks.titleRowSpacing : parent.width) - x
                                   - (descriptionButton.visible ? descriptionButton.width + looks.titleRowSpacing : 0))
                anchors.verticalCenter: parent.verticalCenter
                text: column.name; color: Theme.label; elide: Text.ElideRight
                font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight
                // The title's menu: the test saved as a template, once it has steps.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: {
                        if (column.nested) return  // a nested column's menu has no entries
                        titleSuites.entries = column.editorScreen.testSuites.menu(column.testId)
                        // The submenu is there only while the project has suites.
                        if (titleSuites.hasSuites && titleMenu.menuAt(0) !== titleSuites) titleMenu.insertMenu(0, titleSuites)
                        else if (!titleSuites.hasSuites) titleMenu.removeMenu(titleSuites)
                        if (titleSuites.hasSuites || rows.count > 0) titleMenu.popup()
                    }
                }
                SuiteMembershipMenu {
                    id: titleSuites
                    objectName: "addToSuiteMenu"
                    title: looks.addToSuiteMenuTitle
                    testId: column.testId
                    readonly property bool hasSuites: entries.length > 0 && entries[0].kind !== "none"
                }
                WindowMenu {
                    id: titleMenu
                    objectName: "titleMenu"
                    PlainMenuItem {
                        id: saveAsEntry
                        objectName: "menu_" + looks.saveAsTemplateItem
                        visible: rows.count > 0
                        height: visible ? implicitHeight : 0
                        text: looks.saveAsTemplateItem
                        contentItem: Row {
                            spacing: Theme.defaultSpacing
                            Symbol { anchors.verticalCenter: parent.verticalCenter; name: looks.saveAsTemplateSymbol; size: 14; color: saveAsEntry.palette.windowText }
                            Text { anchors.verticalCenter: parent.verticalCenter; text: looks.saveAsTemplateItem; color: saveAsEntry.palette.windowText; font.pixelSize: Theme.bodySize }
                        }
                        onTriggered: column.editorSheets.openSaveAsTemplate(column.testId)
                    }
                }
            }
            // The test's description, in a popover hanging from its button.
            Symbol {
                id: descriptionButton
                objectName: "descriptionButton"
                visible: column.testDescription !== "" && !column.nested
                x: title.x + Math.min(title.implicitWidth, title.width) + looks.titleRowSpacing
                anchors.verticalCenter: parent.verticalCenter
                name: "questionmark.circle"; size: 14; color: Theme.at(Theme.label, 0.5)
                MouseArea {
                    anchors.fill: parent; anchors.margins: -4
                    hoverEnabled: true
                    HelpTip { visible: parent.containsMouse && !descriptionPopover.visible; text: column.testDescription; delay: 800 }
                    onClicked: descriptionPopover.visible ? descriptionPopover.close() : descriptionPopover.open()
                }
                Popup {
                    id: descriptionPopover
                    objectName: "descriptionPopover"
                    // Fixed width, so its place depends on nothing it sizes itself from.
                    width: 280
                    x: (descriptionButton.width - 280) / 2; y: -implicitHeight - 6
                    padding: 12
                    background: Rectangle { radius: 8; color: looks.descriptionPopoverFill; border.color: Theme.separator }
                    contentItem: Column {
                        width: 256
                        spacing: 6
                        Text { objectName: "descriptionHeading"; text: looks.descriptionHeading; color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize; font.bold: true }
                        TextEdit {
                            objectName: "descriptionText"
                            width: 256
                            text: column.testDescription; readOnly: true; selectByMouse: true
                            wrapMode: Text.Wrap; color: Theme.label; font.pixelSize: Theme.bodySize
                        }
                    }
                }
            }
            Symbol {
                id: runButton
                objectName: "runButton"
                // None on a test without steps, on a nested column and on the test AI authors;
                // settling for a moment after each press, so a double click starts no stop.
                visible: column.runControl.shown === true
                enabled: column.runControl.enabled === true
                anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                name: column.runControl.stops ? "stop.circle.fill" : "play.circle.fill"
                size: looks.runButtonSize
                color: column.runControl.stops ? looks.stopColor : looks.runColor
                MouseArea {
                    anchors.fill: parent
                    onClicked: column.runControl.stops ? column.editorScreen.stopTests() : column.editorScreen.runTest(column.testId)
                }
            }
        }
        Row {
            id: actionRow
            objectName: "headerActions"
            visible: !column.nested
            x: looks.headerPaddingX
            y: (badgeRow.visible ? badgeRow.y + badgeRow.height : titleRow.y + titleRow.height) + looks.headerStackSpacing
            height: looks.analyticsMenuHeight
            spacing: looks.actionRowSpacing
            // The test's name, description, parameters and run settings, in the edit dialog.
            ContinuousRectangle {
                id: editButton
                objectName: "editTestButton"
                enabled: !column.editorScreen.isQueuedRunActive
                width: looks.editButtonFrame; height: looks.editButtonFrame
                anchors.verticalCenter: parent.verticalCenter
                radius: looks.editButtonRadius
                color: looks.editButtonFill
                opacity: enabled ? 1 : looks.disabledOpacity
                Symbol { anchors.centerIn: parent; name: looks.editButtonSymbol; size: looks.editButtonSymbolSize
                         color: looks.editButtonForeground }
                HelpTip { visible: editArea.containsMouse; text: looks.editButtonHelp; delay: 800 }
                MouseArea {
                    id: editArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: column.editorSheets.openEditTest(column.testId)
                }
            }
            // The test's analytics and its run history, in the editor's overlays.
            ContinuousRectangle {
                id: analyticsButton
                objectName: "analyticsMenuButton"
                // A queued run of several tests holds it, dimmed.
                enabled: !column.editorScreen.isQueuedRunActive
                width: analyticsLabel.implicitWidth + 2 * looks.analyticsMenuPaddingX
                height: looks.analyticsMenuHeight
                radius: looks.analyticsMenuRadius
                color: looks.analyticsMenuFill
                opacity: enabled ? 1 : looks.disabledOpacity
                Row {
                    id: analyticsLabel
                    anchors.centerIn: parent
                    spacing: looks.analyticsMenuSpacing
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: looks.analyticsMenuSymbol
                             size: looks.analyticsMenuSymbolSize; color: looks.analyticsMenuColour }
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: looks.analyticsMenuChevron
                             size: looks.analyticsMenuChevronSize; color: looks.analyticsMenuColour; font.bold: true }
                }
                HelpTip { visible: analyticsArea.containsMouse && !analyticsMenu.visible; text: looks.analyticsMenuHelp }
                MouseArea {
                    id: analyticsArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: analyticsMenu.popup(analyticsButton, 0, analyticsButton.height + 2)
                }
                WindowMenu {
                    id: analyticsMenu
                    objectName: "analyticsMenu"
                    // Its entries take the menu's own text colour: the window's dark menu.
                    MenuItem {
                        id: analyticsEntry
                        objectName: "menu_Analytics"
                        text: looks.analyticsItem
                        contentItem: Row {
                            spacing: Theme.defaultSpacing
                            Symbol { anchors.verticalCenter: parent.verticalCenter; name: looks.analyticsItemSymbol; size: 14; color: analyticsEntry.palette.windowText }
                            Text { anchors.verticalCenter: parent.verticalCenter; text: looks.analyticsItem; color: analyticsEntry.palette.windowText; font.pixelSize: Theme.bodySize }
                        }
                        onTriggered: if (column.editorOverlays !== null) column.editorOverlays.openTestAnalytics(column.testId)
                    }
                    MenuItem {
                        id: historyEntry
                        objectName: "menu_Run History"
                        text: looks.runHistoryItem
                        contentItem: Row {
                            spacing: Theme.defaultSpacing
                            Symbol { anchors.verticalCenter: parent.verticalCenter; name: looks.runHistoryItemSymbol; size: 14; color: historyEntry.palette.windowText }
                            Text { anchors.verticalCenter: parent.verticalCenter; text: looks.runHistoryItem; color: historyEntry.palette.windowText; font.pixelSize: Theme.bodySize }
                        }
                        onTriggered: if (column.editorOverlays !== null) column.editorOverlays.openRunHistory(column.testId)
                    }
                }
            }
            // The test's suites: a folder button whose menu puts it in or takes it out of each.
            ContinuousRectangle {
                id: suiteButton
                objectName: "suiteActionButton"
                enabled: !column.editorScreen.isQueuedRunActive
                width: looks.editButtonFrame; height: looks.editButtonFrame
                anchors.verticalCenter: parent.verticalCenter
                radius: looks.editButtonRadius
                color: looks.editButtonFill
                opacity: enabled ? 1 : looks.disabledOpacity
                Symbol { anchors.centerIn: parent; name: "folder.badge.plus"; size: looks.editButtonSymbolSize
                         color: looks.editButtonForeground }
                HelpTip { visible: suiteArea.containsMouse && !suiteMenu.visible; text: looks.addToSuiteHelp; delay: 800 }
                MouseArea {
                    id: suiteArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        suiteMenu.entries = column.editorScreen.testSuites.menu(column.testId)
                        suiteMenu.popup(suiteButton, 0, suiteButton.height + 2)
                    }
                }
                SuiteMembershipMenu { id: suiteMenu; objectName: "suiteMembershipMenu"; testId: column.testId }
            }
            // The test's self-healing mode; the pick is saved at once.
            Rectangle {
                id: healingButton
                objectName: "selfHealingButton"
                enabled: !column.editorScreen.isQueuedRunActive
                // Asked again at each revision (compared, so the compiled binding keeps the read).
                readonly property string mode: column.editorScreen.revision >= 0 ? column.editorScreen.selfHealingMode(column.testId) : ""
                width: healingLabel.implicitWidth + 2 * looks.analyticsMenuPaddingX
                height: looks.editButtonFrame
                anchors.verticalCenter: parent.verticalCenter
                radius: looks.editButtonRadius
                color: looks.editButtonFill
                opacity: enabled ? 1 : looks.disabledOpacity
                Row {
                    id: healingLabel
                    anchors.centerIn: parent
                    spacing: looks.analyticsMenuSpacing
                    Text { objectName: "selfHealingLabel"
                           anchors.verticalCenter: parent.verticalCenter; color: looks.editButtonForeground; font.pixelSize: Theme.captionSize
                           text: looks.selfHealingPrefix + (column.editorScreen.selfHealingChoices().find(c => c.mode === healingButton.mode) || {title: ""}).title }
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: looks.analyticsMenuChevron
                             size: looks.analyticsMenuChevronSize; color: looks.editButtonForeground; font.bold: true }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: healingMenu.popup(healingButton, 0, healingButton.height + 2)
                }
                WindowMenu {
                    id: healingMenu
                    objectName: "selfHealingMenu"
                    Instantiator {
                        model: column.editorScreen.selfHealingChoices()
                        delegate: MenuItem {
                            required property var modelData
                            objectName: "selfHealing_" + modelData.mode
                            text: modelData.title
                            checkable: true
                            checked: healingButton.mode === modelData.mode
                            onTriggered: column.editorScreen.setSelfHealingMode(column.testId, modelData.mode)
                        }
                        onObjectAdded: (index, object) => healingMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => healingMenu.removeItem(object)
                    }
                }
            }
        }
        // The suites holding the test: a badge each; a tap narrows the list to that suite.
        Flickable {
            id: badgeRow
            objectName: "suiteBadges"
            // Asked again at each revision (compared, so the compiled binding keeps the read).
            readonly property var badges: column.editorScreen.testSuites.revision >= 0 ? column.editorScreen.testSuites.badges(column.testId) : []
            visible: badges.length > 0 && !column.nested
            x: looks.headerPaddingX
            y: titleRow.y + titleRow.height + looks.headerStackSpacing
            width: parent.width - 2 * looks.headerPaddingX
            height: visible ? 22 : 0
            contentWidth: badgeStack.implicitWidth
            clip: true
            Row {
                id: badgeStack
                spacing: 4
                Repeater {
                    model: badgeRow.badges
                    delegate: ContinuousRectangle {
                        required property var modelData
                        objectName: "suiteBadge_" + modelData.name
                        height: 22; radius: 6
                        width: badgeContent.implicitWidth + 16
                        color: "transparent"
                        ContinuousRectangle { anchors.fill: parent; radius: 6; color: modelData.colour; opacity: 0.4 }
                        // The dot and the text take the tap as one, gaps included; the cross
                        // after them keeps its own.
                        MouseArea {
                            objectName: "badgeFilter"
                            x: badgeContent.x; width: badgeText.x + badgeText.width; height: parent.height
                            hoverEnabled: true
                            onClicked: column.editorScreen.testSuites.selectBadge(modelData.suiteId)
                            HelpTip { visible: parent.containsMouse; text: looks.filterToSuiteHelp; delay: 800 }
                        }
                        Row {
                            id: badgeContent
                            x: 8; anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Rectangle { objectName: "badgeDot"; width: 6; height: 6; radius: 3; color: modelData.colour; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                id: badgeText
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.StyledText
                                text: (modelData.parentName !== "" ? "<font color='" + Theme.at(Theme.label, 0.55) + "'>" + modelData.parentName.replace(/&/g, "&amp;").replace(/</g, "&lt;") + " / </font>" : "")
                                      + modelData.name.replace(/&/g, "&amp;").replace(/</g, "&lt;")
                                color: Theme.label; font.pixelSize: Theme.detailSize; font.weight: Font.Medium
                            }
                            Symbol {
                                objectName: "removeBadge"
                                visible: modelData.removable
                                anchors.verticalCenter: parent.verticalCenter
                                name: "xmark"; size: 8; font.bold: true; color: Theme.tertiaryLabel
                                MouseArea { anchors.fill: parent; anchors.margins: -4
                                            onClicked: column.editorScreen.testSuites.removeBadge(column.testId, modelData.suiteId) }
                            }
                        }
                    }
                }
            }
        }
    }

    // A dragged test header dropped here takes this test's place. One flag for the whole
    // screen says a dragged header hovers over a header: every header draws its outline.
    DropArea {
        id: reorderDrop
        objectName: "reorderDropArea"
        visible: column.showsHeader
        anchors.fill: header
        keys: ["public.plain-text"]
        onEntered: column.editorScreen.testReorderTargeted = true
        onExited: column.editorScreen.testReorderTargeted = false
        onDropped: (drop) => {
            column.editorScreen.testReorderTargeted = false
            if (column.editorScreen.isAnyTestActive) { drop.accepted = false; return }
            // From this window the preview carries it; from another window or program the
            // platform's drag, as its plain text.
            var payload = drop.source && drop.source.payload !== undefined ? drop.source.payload
                        : drop.formats.indexOf("public.plain-text") >= 0 ? drop.getDataAsString("public.plain-text")
                        : drop.getDataAsString("text/plain")
            drop.accepted = column.editorScreen.dropTestHeader([payload], column.testId)
        }
    }
    ContinuousRectangle {
        objectName: "reorderOutline"
        visible: column.showsHeader && column.editorScreen.testReorderTargeted
        anchors.fill: header
        radius: looks.reorderOutlineRadius
        color: "transparent"
        border.width: looks.reorderOutlineWidth; border.color: looks.reorderOutline
        z: 2
    }
    // What follows the pointer while this header is dragged, over the whole screen.
    TestDragPreview {
        id: testDragPreview
        objectName: "testDragPreview"
        parent: column.canvas
        visible: handleArea.dragging
        testName: column.name
        z: 700
    }

    // The session authoring into this test, below the header.
    Loader {
        id: authoringSlot
        objectName: "authoringSlot"
        anchors.top: header.bottom
        width: parent.width
        readonly property bool shows: column.authoring !== null
                                      && column.authoring.activeSession !== null && column.authoring.activeTestId === column.testId
                                      && column.testId !== ""
        active: shows
        height: active && item ? item.implicitHeight : 0
        sourceComponent: AuthoringOverlay { session: column.authoring.activeSession; looks: column.authoring.looks }
    }

    // The panel of the authoring overlay, the steps and the delete button: the glass panel's
    // flat fill, its tint, as the editor row draws no glass. It starts where the overlay does,
    // so that while one shows the fill's top corners stand above it, not below it.
    ContinuousRectangle {
        id: stepPanel
        objectName: "stepPanel"
        anchors.top: authoringSlot.top; anchors.bottom: parent.bottom
        width: parent.width
        radius: looks.stepListRadius
        color: looks.stepPanelFill
    }
    // Under the list, at its trailing edge: the test goes once the editor's alert confirms it.
    // A peeked test (no header) has none.
    Item {
        id: deleteRow
        objectName: "deleteRow"
        visible: column.showsHeader && !column.healing && !column.nested
        anchors.bottom: parent.bottom
        width: parent.width
        height: visible ? looks.deleteTestSymbolSize + 2 * looks.deleteTestPadding : 0
        Symbol {
            id: deleteButton
            objectName: "deleteTestButton"
            enabled: !column.editorScreen.isQueuedRunActive
            opacity: enabled ? 1 : looks.disabledOpacity
            anchors.right: parent.right; anchors.rightMargin: looks.deleteTestPadding
            anchors.verticalCenter: parent.verticalCenter
            name: looks.deleteTestSymbol; size: looks.deleteTestSymbolSize; color: Theme.label
            font.weight: Font.Thin
            // Wiggles once each time this test starts or stops awaiting the delete confirmation.
            readonly property bool pendingDeletion: column.editorScreen.testDeletion.testId === column.testId
            property int wiggles: 0
            onPendingDeletionChanged: { ++wiggles; wiggle.restart() }
            transformOrigin: Item.Center
            SequentialAnimation {
                id: wiggle
                readonly property int leg: looks.deleteWiggleMs / 8
                RotationAnimation { target: deleteButton; to: looks.deleteWiggleDegrees; duration: wiggle.leg; direction: RotationAnimation.Shortest }
                RotationAnimation { target: deleteButton; to: -looks.deleteWiggleDegrees; duration: 2 * wiggle.leg; direction: RotationAnimation.Shortest }
                RotationAnimation { target: deleteButton; to: looks.deleteWiggleDegrees; duration: 2 * wiggle.leg; direction: RotationAnimation.Shortest }
                RotationAnimation { target: deleteButton; to: -looks.deleteWiggleDegrees; duration: 2 * wiggle.leg; direction: RotationAnimation.Shortest }
                RotationAnimation { target: deleteButton; to: 0; duration: wiggle.leg; direction: RotationAnimation.Shortest }
            }
            MouseArea {
                anchors.fill: parent; anchors.margins: -6
                onClicked: column.editorScreen.requestTestDeletion(column.testId)
            }
        }
    }

    // The panel stacks the overlay, the scroll area and the delete button the platform's
    // default spacing apart (only between those that show).
    ContinuousRectangle {
        id: panel
        objectName: "stepScrollArea"
        anchors.top: authoringSlot.bottom
        anchors.topMargin: authoringSlot.height > 0 ? Theme.defaultSpacing : 0
        width: parent.width
        height: parent.height - header.height - authoringSlot.height - anchors.topMargin
                - deleteRow.height - (deleteRow.visible ? Theme.defaultSpacing : 0)
        radius: looks.stepListRadius
        color: "transparent"
        border.color: looks.stepListStroke; border.width: 1

        // A step dropped here by the platform's drag and drop goes to the end of the test: only a
        // step's own type is taken ("application/json" is the platform's name for it), never any
        // plain text; files from the file manager go to the importer as on the rest of the editor.
        DropArea {
            objectName: "columnDropArea"
            anchors.fill: parent
            enabled: column.testId !== "" && column.showsHeader
            keys: ["text/uri-list", "public.json", "application/json"]
            onDropped: (drop) => {
                var urls = column.canvas ? column.canvas.filesOf(drop) : []
                if (urls.length > 0) {
                    column.editorScreen.dropFiles(urls)
                    drop.acceptProposedAction()
                    return
                }
                // A step dragged from another window or program comes as its stored JSON; one
                // that does not read as a step is refused.
                var json = drop.formats.indexOf("public.json") >= 0 ? drop.getDataAsString("public.json")
                         : drop.formats.indexOf("application/json") >= 0 ? drop.getDataAsString("application/json")
                         : drop.source && drop.source.payload !== undefined ? drop.source.payload : ""
                drop.accepted = column.editorScreen.dropOnColumn(json !== "" ? [json] : [], column.testId)
            }
        }
        Flickable {
            id: list
            objectName: "stepList"
            anchors.fill: parent; anchors.margins: 1
            // The scroll content: the 1-point "top" anchor, the 10-point gap, then the steps'
            // list in the platform's default padding on every edge of the scroll area.
            readonly property real contentTop: looks.topAnchorSize + looks.topAnchorGap
            contentHeight: rows.y + rows.contentHeight + Theme.defaultPadding - anchors.margins
            clip: true
            // The steps are cut to the rounded panel (the authoring overlay, this list and the
            // delete button), not only to the list's square viewport: where the viewport meets a
            // corner of the panel, rows scrolled under it follow the corner's curve. The layer
            // (the viewport's size) is on only while the steps overflow and the viewport reaches
            // into a corner's curve.
            readonly property real cornerReach: 1.52866483 * looks.stepListRadius
            readonly property real panelTop: authoringSlot.height + anchors.margins
            readonly property real panelBottom: deleteRow.height + anchors.margins
            layer.enabled: ShellConstants.shaderEffectsDrawn && contentHeight > height
                           && (panelTop < cornerReach || panelBottom < cornerReach)
            layer.effect: ContinuousClip {
                objectName: "stepListClip"
                radius: looks.stepListRadius
                outline: Qt.rect(-list.anchors.margins, -list.panelTop, column.width,
                                 list.height + list.panelTop + list.panelBottom)
            }
            interactive: !column.editorScreen.drag.isDragging
            boundsBehavior: Flickable.StopAtBounds
            onContentYChanged: column.report()
            // The list's scroll indicator, in the trailing margin beside the rows; shown while the
            // list moves or is pointed at, as the desktop's overlay scroll bars are.
            PlainScrollBar { objectName: "stepListScrollBar"; flickable: list; alwaysShown: false }
            // The rows, every one built (the column scrolls, not this view): a row taken out stays
            // while it leaves, and the rows after it close up over its place. The view is as tall
            // as the rows are ever built, so that every row lies inside it, where a view animates
            // its rows, and its height never changes with theirs: a view laid out anew while a row
            // leaves drops that row at once.
            ListView {
                id: rows
                objectName: "stepRows"
                x: Theme.defaultPadding - list.anchors.margins
                y: list.contentTop + Theme.defaultPadding - list.anchors.margins
                width: list.width + 2 * list.anchors.margins - 2 * Theme.defaultPadding
                height: looks.builtRowsBuffer
                interactive: false
                cacheBuffer: looks.builtRowsBuffer
                spacing: looks.rowSpacing
                model: column.steps
                // The first layout stands still; later changes glide: briskly while a drag
                // rearranges the rows, with a soft settle otherwise. A row put in or taken out
                // fades and grows from (or shrinks to) 85 % about its top on the same motion, and
                // the rows after it make room or close up; the runtime scaffold's steps come and
                // go over the scaffold's own ease-in-out.
                property bool hasInitiallyAppeared: false
                Component.onCompleted: Qt.callLater(function() { rows.hasInitiallyAppeared = true })
                readonly property bool dragging: column.editorScreen.drag.isDragging
                // A drag from elsewhere that passed over this list and left no step in it: once it
                // ends the rows are built afresh, so none keeps what the passing gap did to it.
                // The list's own state (its first appearance among it) stays.
                property bool wasForeignTargetDuringDrag: false
                property var dragStartItemCount: undefined
                onDraggingChanged: {
                    if (dragging) {
                        wasForeignTargetDuringDrag = false
                        dragStartItemCount = count
                        return
                    }
                    if (wasForeignTargetDuringDrag && (dragStartItemCount === undefined || dragStartItemCount >= count)) {
                        model = null
                        model = Qt.binding(function() { return column.steps })
                    }
                    wasForeignTargetDuringDrag = false
                    dragStartItemCount = undefined
                }
                Connections {
                    target: column
                    function onIsTargetChanged() {
                        if (column.isTarget && rows.dragging && !column.editorScreen.drag.dragsFromTest(column.testId))
                            rows.wasForeignTargetDuringDrag = true
                    }
                }
                readonly property bool animates: rows.hasInitiallyAppeared && ShellConstants.animations
                // Once a drag ends the rows settle on its end's spring (the drop's, or the
                // cancel's) for as long as it takes one to settle; changes after that take the
                // list's own spring again.
                property string settle: ""
                readonly property var settleSpring: settle === "commit" ? Theme.dropCommitSpring : Theme.dropCancelSpring
                Connections {
                    target: column.editorScreen.drag
                    function onDraggingChanged() {
                        if (column.editorScreen.drag.isDragging) { rows.settle = ""; settleEnd.stop(); return }
                        rows.settle = column.editorScreen.drag.lastEnd
                        settleEnd.restart()
                    }
                }
                Timer { id: settleEnd; interval: looks.dragEndSettleMs; onTriggered: rows.settle = "" }
                move: dragging ? dragMove : settle === "commit" ? commitMove : settle !== "" ? cancelMove : springMove
                // A row put in without motion moves nothing: the rows after it take their new
                // places at once, laid out while the list has no glide for them.
                // The runtime scaffold's steps coming or going move the rows they displace over
                // the scaffold's ease.
                property bool stillInsertion: false
                property bool scaffoldChange: false
                displaced: dragging ? dragDisplaced : stillInsertion ? null : scaffoldChange ? scaffoldDisplaced
                           : settle === "commit" ? commitDisplaced : settle !== "" ? cancelDisplaced : springDisplaced
                Connections {
                    target: column.steps
                    ignoreUnknownSignals: true
                    function onStillRowInserted() {
                        rows.stillInsertion = true
                        rows.forceLayout()
                        rows.stillInsertion = false
                    }
                    function onScaffoldRowsChanged() {
                        rows.scaffoldChange = true
                        rows.forceLayout()
                        rows.scaffoldChange = false
                    }
                }
                readonly property Transition scaffoldDisplaced: Transition {
                    enabled: rows.hasInitiallyAppeared
                    SequentialAnimation {
                        PropertyAction { property: "gliding"; value: true }
                        NumberAnimation { properties: "y"; duration: Theme.scaffoldMs; easing.type: Easing.InOutQuad }
                        PropertyAction { property: "gliding"; value: false }
                    }
                }
                // Each glide marks its row as gliding while it runs (see the row's leave below).
                readonly property Transition dragMove: Transition {
                    enabled: rows.hasInitiallyAppeared
                    SequentialAnimation {
                        PropertyAction { property: "gliding"; value: true }
                        NumberAnimation { properties: "y"; duration: Theme.dragSettleMs; easing.type: Easing.OutQuad }
                        PropertyAction { property: "gliding"; value: false }
                    }
                }
                readonly property Transition dragDisplaced: Transition {
                    enabled: rows.hasInitiallyAppeared
                    SequentialAnimation {
                        PropertyAction { property: "gliding"; value: true }
                        NumberAnimation { properties: "y"; duration: Theme.dragSettleMs; easing.type: Easing.OutQuad }
                        PropertyAction { property: "gliding"; value: false }
                    }
                }
                readonly property Transition springMove: SpringMove { enabled: rows.hasInitiallyAppeared; spring: Theme.tileSpring }
                readonly property Transition commitMove: SpringMove { enabled: rows.hasInitiallyAppeared; spring: Theme.dropCommitSpring }
                readonly property Transition cancelMove: SpringMove { enabled: rows.hasInitiallyAppeared; spring: Theme.dropCancelSpring }
                readonly property Transition commitDisplaced: SpringMove { enabled: rows.hasInitiallyAppeared; spring: Theme.dropCommitSpring }
                readonly property Transition cancelDisplaced: SpringMove { enabled: rows.hasInitiallyAppeared; spring: Theme.dropCancelSpring }
                readonly property Transition springDisplaced: SpringMove { enabled: rows.hasInitiallyAppeared; spring: Theme.tileSpring }
                // A leaving row fades and shrinks to 85 % about its top on the list's motion while
                // the rows after it close up over its place, all at once; the view holds the row
                // until its transition ends.
                remove: dragging ? dragRemove : springRemove
                // The row's own spring, or the drag end's while the rows settle after one.
                readonly property var rowSpring: settle !== "" ? settleSpring : Theme.tileSpring
                readonly property Transition springRemove: Transition {
                    enabled: rows.animates
                    SpringAnimation { property: "springAppear"; to: 0; spring: rows.rowSpring.spring; damping: rows.rowSpring.damping; epsilon: Theme.springUnitEpsilon }
                    NumberAnimation { property: "easeAppear"; to: 0; duration: Theme.scaffoldMs; easing.type: Easing.InOutQuad }
                }
                readonly property Transition dragRemove: Transition {
                    enabled: rows.animates
                    NumberAnimation { property: "springAppear"; to: 0; duration: Theme.dragSettleMs; easing.type: Easing.OutQuad }
                    NumberAnimation { property: "easeAppear"; to: 0; duration: Theme.scaffoldMs; easing.type: Easing.InOutQuad }
                }
                delegate: StepRow {
                    id: stepRow
                    required property bool isRuntimeScaffold
                    required property bool entersWithoutMotion
                    // How far the row stands in the list, on the list's motion and on the
                    // scaffold's ease.
                    property real springAppear: 1
                    property real easeAppear: 1
                    // An exploration's evaluating tile and the wait it adds come in at once; they
                    // leave as any row does.
                    appear: leaving || !entersWithoutMotion ? (isRuntimeScaffold ? easeAppear : springAppear) : 1
                    scale: looks.rowEntryScale + (1 - looks.rowEntryScale) * appear
                    // A row put in comes in by its own animation, not by a transition of the view:
                    // the view drops at once a row taken out while a transition of its still runs,
                    // so a row removed as it comes in would skip its leave.
                    ListView.onAdd: {
                        if (!rows.animates || entersWithoutMotion) return
                        const coming = isRuntimeScaffold ? scaffoldCome : rows.dragging ? dragCome : springCome
                        if (isRuntimeScaffold) easeAppear = 0
                        else springAppear = 0
                        coming.start()
                    }
                    // Taken out, it takes no press and files no frame while the view's remove
                    // transition takes it away. The view would drop at once a row taken out in the
                    // middle of a glide: such a row is held where it stands instead, fades and
                    // shrinks there, and then the rows after it close up.
                    ListView.onRemove: {
                        springCome.stop(); dragCome.stop(); scaffoldCome.stop()
                        if (!rows.animates) return
                        stepRow.leaving = true
                        if (!gliding) return
                        stepRow.ListView.delayRemove = true
                        heldLeave.start()
                    }
                    SequentialAnimation {
                        id: heldLeave
                        ParallelAnimation {
                            SpringAnimation { target: stepRow; property: "springAppear"; to: 0; spring: Theme.tileSpring.spring; damping: Theme.tileSpring.damping; epsilon: Theme.springUnitEpsilon }
                            NumberAnimation { target: stepRow; property: "easeAppear"; to: 0; duration: Theme.scaffoldMs; easing.type: Easing.InOutQuad }
                        }
                        ScriptAction { script: stepRow.ListView.delayRemove = false }
                    }
                    SpringAnimation {
                        id: springCome
                        target: stepRow; property: "springAppear"; to: 1
                        spring: rows.rowSpring.spring; damping: rows.rowSpring.damping; epsilon: Theme.springUnitEpsilon
                    }
                    NumberAnimation { id: dragCome; target: stepRow; property: "springAppear"; to: 1; duration: Theme.dragSettleMs; easing.type: Easing.OutQuad }
                    NumberAnimation { id: scaffoldCome; target: stepRow; property: "easeAppear"; to: 1; duration: Theme.scaffoldMs; easing.type: Easing.InOutQuad }
                    width: rows.width
                    testId: column.testId
                    canvas: column.canvas
                    editorScreen: column.editorScreen
                    editorSheets: column.editorSheets
                    authoring: column.authoring
                    healingStrip: column.healingStrip
                }
                // The bottom rule after the last step; it comes in with the first step, fading in
                // as the rows do, and goes with the last.
                footer: Item {
                    width: rows.width; height: looks.rowSpacing + 1
                    Item {
                        objectName: "bottomRule"
                        y: looks.rowSpacing
                        property real appear: rows.count > 0 ? 1 : 0
                        Behavior on appear { enabled: rows.hasInitiallyAppeared && ShellConstants.animations; NumberAnimation { duration: Theme.layoutMs } }
                        opacity: appear
                        visible: appear > 0
                        width: rows.width; height: 1
                        Rectangle { anchors.centerIn: parent; width: 50; height: 1; color: Theme.gray }
                    }
                }
            }
        }

        // A test without steps that is being healed: the analysing placeholder, until the
        // healing steps arrive.
        Loader {
            objectName: "healingSlot"
            active: rows.count === 0 && column.healing
            anchors.fill: parent; anchors.topMargin: list.contentTop
            sourceComponent: HealingAnalysingState { objectName: "healingAnalysingState"; ticker: column.canvas; editorScreen: column.editorScreen }
        }

        // The empty test: the surface its first steps are dropped on. A test an authoring session
        // is filling shows its overlay above and nothing here.
        ContinuousRectangle {
            objectName: "emptyDropSurface"
            visible: rows.count === 0 && !column.healing && !authoringSlot.shows
            anchors.fill: parent; anchors.topMargin: list.contentTop
            radius: looks.stepListRadius
            color: looks.emptyColumnFill
            border.color: looks.emptyColumnStroke
            border.width: 1
            // The session's highlight: a 2-point white rim over the faint one, fading in and out.
            ContinuousRectangle {
                objectName: "emptyDropHighlight"
                anchors.fill: parent
                radius: parent.radius
                color: "transparent"
                border.color: Theme.label; border.width: 2
                opacity: column.isTarget ? looks.emptyColumnTargeted.a : 0
                Behavior on opacity { NumberAnimation { duration: looks.emptyColumnTargetMs; easing.type: Easing.InOutQuad } }
            }
            // The invitation, inside the platform's default padding: a text wider than that
            // wraps, centred, within it.
            Item {
                id: invitationArea
                anchors.fill: parent; anchors.margins: Theme.defaultPadding
                Column {
                    objectName: "emptyDropInvitation"
                    anchors.centerIn: parent; spacing: 20
                    width: Math.min(invitationText.implicitWidth, invitationArea.width)
                    Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: "tray.and.arrow.down.fill"; size: 50; color: Theme.gray }
                    Text { id: invitationText; objectName: "emptyDropText"; width: parent.width
                           horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                           text: looks.emptyColumnText; color: Theme.gray; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                }
            }
        }
    }

    // Auto-scroll near the list's edges, at the session's speed.
    ScrollViewDragAutoScrollHost { target: list; drag: column.editorScreen.drag; stackId: column.testId }
}

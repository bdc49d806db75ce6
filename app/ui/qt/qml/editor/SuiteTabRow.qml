import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Quarnel

// The suite row over the test columns: "All", one tab per top-level suite with its test count
// and, while a parent suite is expanded, a second row with the parent's chip and its sub-suites.
// Every look comes from the suite tab bar's model; a tap goes back to it. Every suite tab has a
// context menu (edit, analytics, delete) and takes a test dragged onto it; the dashed button
// after the tabs creates a suite.
Column {
    id: row
    required property EditorSuiteBarModel suiteBar
    readonly property var looks: EditorLooks.editor
    // The rows sit right on each other: the first row's bottom padding is the gap.
    spacing: 0

    component Tab: ContinuousRectangle {
        id: tab
        property var look: ({})
        // The suite of a suite tab; "" for "All" and the parent's chip, which have no menu.
        property string suiteId: ""
        signal tapped()
        signal menuRequested()
        objectName: "suiteTab_" + (look.title || "")
        height: content.implicitHeight + 2 * EditorLooks.editor.suiteTabPaddingY
        width: content.implicitWidth + 2 * EditorLooks.editor.suiteTabPaddingX
        radius: EditorLooks.editor.suiteTabRadius
        // While a dragged test is over a suite tab it wears the look the bar gives it then.
        readonly property bool targeted: suiteId !== "" && row.suiteBar.dropTargetId === suiteId
        color: look.fill || "transparent"
        border.color: (targeted ? look.targetedBorder : look.border) || "transparent"
        border.width: (targeted ? look.targetedBorderWidth : look.borderWidth) || 1
        scale: (targeted ? look.targetedScale : look.scale) || 1
        // The targeted look (scale, border and its width) comes and goes with a short ease; a
        // change of selection (fill, border, content) passes over the quick ease-in-out. The
        // border's colour follows whichever of the two changed it.
        property bool settledTargeted: false
        onTargetedChanged: Qt.callLater(function() { tab.settledTargeted = tab.targeted })
        readonly property bool targetChanging: targeted !== settledTargeted
        Behavior on scale { NumberAnimation { duration: Theme.pressMs; easing.type: Easing.InOutQuad } }
        Behavior on border.width { NumberAnimation { duration: Theme.pressMs; easing.type: Easing.InOutQuad } }
        Behavior on border.color { ColorAnimation { duration: tab.targetChanging ? Theme.pressMs : Theme.quickMs; easing.type: Easing.InOutQuad } }
        Behavior on color { ColorAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }
        Row {
            id: content
            objectName: "suiteTabContent"
            anchors.centerIn: parent
            spacing: 6
            opacity: tab.look.contentOpacity === undefined ? 1 : tab.look.contentOpacity
            Behavior on opacity { NumberAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }
            Rectangle {
                objectName: "suiteTabDot"
                visible: (tab.look.dot || "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: EditorLooks.editor.suiteTabDotSize; height: width; radius: width / 2
                color: tab.look.dot || "transparent"
            }
            Text {
                objectName: "suiteTabTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: tab.look.title || ""
                color: Theme.label
                font.pixelSize: EditorLooks.editor.suiteTabTextSize
                font.weight: tab.look.semibold ? Font.DemiBold : Font.Medium
            }
            ContinuousRectangle {
                objectName: "suiteTabCount"
                anchors.verticalCenter: parent.verticalCenter
                width: countText.implicitWidth + 2 * EditorLooks.editor.suiteCountPaddingX
                height: countText.implicitHeight + 2 * EditorLooks.editor.suiteCountPaddingY
                radius: EditorLooks.editor.suiteCountRadius
                color: tab.look.countPill || "transparent"
                Text { id: countText; anchors.centerIn: parent; text: tab.look.count === undefined ? "" : tab.look.count
                       color: Theme.label; font.pixelSize: EditorLooks.editor.suiteCountTextSize; font.weight: Font.Medium }
            }
            Symbol {
                objectName: "suiteTabChevron"
                visible: (tab.look.chevron || "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: tab.look.chevron || "chevron.right"; size: EditorLooks.editor.suiteChevronSize; color: Theme.label
                opacity: EditorLooks.editor.suiteChevronOpacity
                font.weight: Font.DemiBold
            }
        }
        // A test dragged by its header's handle and dropped here joins the suite; an empty
        // suite's tab takes it too. "All" and the parent's chip take no drop.
        DropArea {
            objectName: "suiteTabDrop"
            anchors.fill: parent
            enabled: tab.suiteId !== ""
            keys: ["public.plain-text"]
            onEntered: row.suiteBar.setDropTargeted(tab.suiteId, true)
            onExited: row.suiteBar.setDropTargeted(tab.suiteId, false)
            onDropped: (drop) => {
                row.suiteBar.setDropTargeted(tab.suiteId, false)
                const payload = drop.source && drop.source.payload !== undefined ? drop.source.payload
                                                                                 : drop.getDataAsString("text/plain")
                drop.accepted = row.suiteBar.dropOnSuite(tab.suiteId, payload ? [payload] : [])
            }
        }
        MouseArea {
            anchors.fill: parent
            // An empty suite ignores taps, but its menu still opens.
            acceptedButtons: tab.suiteId !== "" ? Qt.LeftButton | Qt.RightButton : Qt.LeftButton
            cursorShape: Qt.PointingHandCursor
            onClicked: (mouse) => {
                if (mouse.button === Qt.RightButton) {
                    tab.menuRequested()
                    return
                }
                // The tap rebuilds the tabs, this one among them: it acts once the click is over.
                if (tab.look.enabled !== false) Qt.callLater(tab.tapped)
            }
        }
    }

    // A row of tabs that scrolls sideways when it is wider than the bar, padded inside the
    // scrolled area (the padding also leaves room for a tab grown under a dragged test).
    component SideScroll: Item {
        id: side
        default property alias tabs: scrolled.data
        readonly property alias flick: flick
        property real paddingTop: row.looks.suiteBarRowPaddingY
        readonly property real paddingX: row.looks.suiteBarRowPaddingX
        readonly property real paddingBottom: row.looks.suiteBarRowPaddingY
        width: row.width
        height: scrolled.height + paddingTop + paddingBottom
        Flickable {
            id: flick
            objectName: "suiteTabsScroll"
            anchors.fill: parent
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: scrolled.width + 2 * side.paddingX
            contentHeight: height
            Item { id: scrolled; x: side.paddingX; y: side.paddingTop; width: childrenRect.width; height: childrenRect.height }
        }
        // A wheel turned over the row moves it sideways; clicks pass through to the tabs.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => {
                const delta = wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : wheel.angleDelta.y
                flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, flick.contentX - delta))
            }
        }
    }

    // Why suite changes are refused or were not saved: the suites file is kept, and the user
    // is told rather than left with changes that live in memory only.
    Text {
        objectName: "suiteStorageNotice"
        visible: text !== ""
        width: row.width
        leftPadding: row.looks.suiteBarRowPaddingX; rightPadding: row.looks.suiteBarRowPaddingX
        topPadding: row.looks.suiteBarRowPaddingY
        text: row.suiteBar.storageNotice
        color: Theme.orange
        font.pixelSize: Theme.captionSize
        wrapMode: Text.WordWrap
    }
    SideScroll {
        id: firstRow
        objectName: "suiteTabsRow"
        Row {
            objectName: "suiteTabs"
            spacing: EditorLooks.editor.suiteTabSpacing
            Tab { look: row.suiteBar.allTab; onTapped: row.suiteBar.tapAll() }
            // By place, not by the list: a new selection keeps the tabs, which then ease to
            // their new looks.
            Repeater {
                model: row.suiteBar.tabs.length
                delegate: Tab {
                    id: topTab
                    required property int index
                    readonly property var entry: row.suiteBar.tabs[index] ?? ({})
                    look: entry; suiteId: entry.id ?? ""
                    onTapped: row.suiteBar.tapSuite(entry.id)
                    onMenuRequested: suiteMenu.openFor(topTab, entry.id)
                }
            }
            // The dashed create button.
            Item {
                id: createSuite
                objectName: "createSuiteButton"
                readonly property var looks: EditorLooks.editor
                width: createLabel.implicitWidth + 2 * looks.createSuitePaddingX
                height: createLabel.implicitHeight + 2 * looks.createSuitePaddingY
                anchors.verticalCenter: parent.verticalCenter
                Shape {
                    anchors.fill: parent
                    ShapePath {
                        id: dash
                        readonly property real r: createSuite.looks.createSuiteRadius
                        readonly property real w: createSuite.width - 0.5
                        readonly property real h: createSuite.height - 0.5
                        strokeColor: createSuite.looks.createSuiteStroke
                        strokeWidth: 1
                        fillColor: "transparent"
                        strokeStyle: ShapePath.DashLine
                        // The pattern is in stroke widths: 4 drawn, 4 apart.
                        dashPattern: [createSuite.looks.createSuiteDash, createSuite.looks.createSuiteDash]
                        capStyle: ShapePath.FlatCap
                        joinStyle: ShapePath.MiterJoin
                        // The continuous outline of the window's rounded shapes, on the
                        // stroke's centre line.
                        PathSvg { objectName: "createSuiteOutline"; path: ContinuousCorners.svgPath(0.5, 0.5, dash.w - 0.5, dash.h - 0.5, dash.r) }
                    }
                }
                Row {
                    id: createLabel
                    anchors.centerIn: parent
                    spacing: createSuite.looks.createSuiteSpacing
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: createSuite.looks.createSuiteSymbol
                             size: createSuite.looks.createSuiteSymbolSize; color: createSuite.looks.createSuiteForeground; font.weight: Font.DemiBold }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: createSuite.looks.createSuiteTitle
                           color: createSuite.looks.createSuiteForeground; font.pixelSize: createSuite.looks.createSuiteTextSize; font.weight: Font.Medium }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.suiteBar.tapCreate()
                }
            }
        }
    }
    SideScroll {
        id: subSuiteRow
        objectName: "subSuiteTabsRow"
        paddingTop: 0
        // The second row slides down into place and fades in when a suite with sub-suites is
        // chosen, and back up when none is; its tabs fade in and move aside as they change.
        readonly property Presence motion: Presence {
            shown: row.suiteBar.subTabs.length > 0
            distance: -subSuiteRow.height
        }
        visible: motion.present
        opacity: motion.progress
        transform: Translate { y: subSuiteRow.motion.offset }
        Row {
            objectName: "subSuiteTabs"
            add: Transition {
                enabled: ShellConstants.animations
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
            }
            move: Transition {
                enabled: ShellConstants.animations
                NumberAnimation { properties: "x"; duration: Theme.quickMs; easing.type: Easing.InOutQuad }
            }
            spacing: EditorLooks.editor.suiteTabSpacing
            Repeater {
                model: row.suiteBar.subTabs.length
                delegate: Tab {
                    id: subTab
                    required property int index
                    readonly property var entry: row.suiteBar.subTabs[index] ?? ({})
                    look: entry
                    suiteId: entry.isParentChip ? "" : (entry.id ?? "")
                    onMenuRequested: suiteMenu.openFor(subTab, entry.id)
                    onTapped: entry.isParentChip ? row.suiteBar.tapChip(entry.id) : row.suiteBar.tapSuite(entry.id)
                }
            }
        }
    }
    // The context menu of a suite tab, opened under the tab it belongs to.
    WindowMenu {
        id: suiteMenu
        objectName: "suiteMenu"
        property string suiteId: ""
        function openFor(tab, id) {
            suiteId = id
            popup(tab, 0, tab.height + 2)
        }
        Instantiator {
            model: row.suiteBar.menu
            // Its entries take the menu's own text colour (the window's dark menu), red for a
            // destructive one.
            delegate: MenuItem {
                id: suiteEntry
                required property var modelData
                required property int index
                objectName: "suiteMenu_" + modelData.title
                // The divider before an entry is a line over it.
                topPadding: modelData.dividerBefore ? 9 : padding
                contentItem: Row {
                    spacing: Theme.defaultSpacing
                    Symbol { anchors.verticalCenter: parent.verticalCenter; name: modelData.symbol; size: 14
                             color: modelData.destructive ? EditorLooks.editor.systemRed : suiteEntry.palette.windowText }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: modelData.title; font.pixelSize: Theme.bodySize
                           color: modelData.destructive ? EditorLooks.editor.systemRed : suiteEntry.palette.windowText }
                }
                PlatformDivider { objectName: "suiteMenuDivider"; visible: modelData.dividerBefore; y: 3; width: parent.width; height: Theme.dividerThickness }
                text: modelData.title
                onTriggered: row.suiteBar.chooseMenu(suiteMenu.suiteId, index)
            }
            onObjectAdded: (index, object) => suiteMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => suiteMenu.removeItem(object)
        }
    }
}

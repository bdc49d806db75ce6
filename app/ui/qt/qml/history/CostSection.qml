import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The "Credit Usage" block of an analytics screen over one section map (testCostSection or
// suiteCostSection): the header, then either the empty text or the stat boxes and the lists
// that have rows, each list after a divider. The section has no actions of its own.
ContinuousRectangle {
    id: block
    objectName: "costSection"
    required property var section
    readonly property color secondary: Theme.secondaryLabel
    readonly property color cyan: Theme.accent
    readonly property bool empty: block.section.emptyText !== ""
    Layout.fillWidth: true
    implicitHeight: stack.implicitHeight + 2 * Theme.defaultPadding
    radius: 8
    color: Theme.at(Theme.secondaryLabel, 0.08)
    clip: true

    component Divider: PlatformDivider { objectName: "costDivider"; Layout.fillWidth: true }
    // A step, self-healing, average or test row.
    component CostRow: RowLayout {
        id: row
        required property var modelData
        objectName: "costRow_" + modelData.id
        width: parent ? parent.width : 0
        spacing: Theme.defaultSpacing
        Item {
            implicitWidth: 20; implicitHeight: rowSymbol.implicitHeight
            Symbol { id: rowSymbol; anchors.centerIn: parent; name: row.modelData.symbol; size: 13; color: row.modelData.symbolColour }
        }
        Text {
            objectName: "costRowTitle"
            Layout.fillWidth: true
            text: row.modelData.title; color: Theme.label; font.pixelSize: Theme.bodySize
            maximumLineCount: row.modelData.lineLimit; wrapMode: Text.Wrap; elide: Text.ElideRight
        }
        Text { objectName: "costRowRequests"; visible: row.modelData.requestCount !== ""; text: row.modelData.requestCount
               color: block.secondary; font.pixelSize: Theme.bodySize }
        Text { objectName: "costRowValue"; text: row.modelData.value; color: row.modelData.valueColour
               font.family: "monospace"; font.pixelSize: Theme.bodySize }
    }
    // A list that scrolls inside `maxHeight`, or grows with its rows when it is 0.
    component RowList: Flickable {
        id: list
        property var rows: []
        property real maxHeight: 0
        Layout.fillWidth: true
        implicitHeight: maxHeight > 0 ? Math.min(column.implicitHeight, maxHeight) : column.implicitHeight
        contentWidth: width; contentHeight: column.implicitHeight
        interactive: contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: list.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        Column {
            id: column
            width: list.width - (list.interactive ? 12 : 0)
            spacing: 6
            Repeater { model: list.rows; delegate: CostRow {} }
        }
    }

    ColumnLayout {
        id: stack
        x: Theme.defaultPadding; y: Theme.defaultPadding
        width: block.width - 2 * Theme.defaultPadding
        spacing: 12

        RowLayout {
            spacing: Theme.defaultSpacing
            CoinsIcon { size: 18; color: block.cyan }
            Text { text: block.section.title; color: Theme.label; font.pixelSize: Theme.bodySize; font.bold: true }
            Item { Layout.fillWidth: true }
        }

        RowLayout {
            objectName: "costEmpty"
            visible: block.empty
            Layout.topMargin: 4; Layout.bottomMargin: 4
            spacing: Theme.defaultSpacing
            Symbol { objectName: "costEmptySymbol"; name: "chart.bar"; size: Theme.bodySize; color: block.secondary }
            Text { objectName: "costEmptyText"; text: block.section.emptyText; color: block.secondary; font.pixelSize: Theme.bodySize }
        }

        GridLayout {
            visible: !block.empty
            Layout.fillWidth: true
            columns: block.section.columns
            // Rows 12 apart; the columns keep a grid's default gap.
            columnSpacing: 8; rowSpacing: 12
            Repeater {
                model: block.empty ? [] : block.section.statBoxes
                delegate: ContinuousRectangle {
                    required property var modelData
                    objectName: "costStatBox_" + modelData.title
                    Layout.fillWidth: true
                    Layout.minimumWidth: 10
                    Layout.preferredWidth: 10
                    implicitHeight: box.implicitHeight + 16
                    radius: 6
                    color: Theme.at(Theme.secondaryLabel, 0.05)
                    Column {
                        id: box
                        x: 8; y: 8
                        spacing: 4
                        Row {
                            spacing: 4
                            Loader {
                                anchors.verticalCenter: parent.verticalCenter
                                sourceComponent: modelData.coin ? coinGlyph : symbolGlyph
                                Component { id: coinGlyph; CoinsIcon { objectName: "statCoin"; size: 12; color: modelData.colour; opacity: 0.8 } }
                                Component { id: symbolGlyph; Symbol { name: modelData.icon; size: 13; color: modelData.colour; opacity: 0.8 } }
                            }
                            Text { text: modelData.title; color: block.secondary; font.pixelSize: Theme.bodySize }
                        }
                        Text { objectName: "costStatValue"; text: modelData.value; color: Theme.label
                               font.family: "monospace"; font.pixelSize: Theme.title3Size; font.weight: Font.DemiBold }
                    }
                }
            }
        }

        // The latest run's steps, at most 150 high.
        Divider { visible: lastRun.visible }
        ColumnLayout {
            id: lastRun
            visible: !block.empty && block.section.lastRunRows.length > 0
            Layout.fillWidth: true
            spacing: Theme.defaultSpacing
            Text { text: block.section.lastRunTitle ?? ""; color: block.secondary; font.pixelSize: Theme.bodySize }
            RowList { objectName: "lastRunList"; rows: block.section.lastRunRows; maxHeight: block.section.lastRunMaxHeight ?? 0 }
        }

        // The latest run's self-healing, by the step it started from, at most 120 high.
        Divider { visible: healing.visible }
        ColumnLayout {
            id: healing
            visible: !block.empty && block.section.selfHealingRows.length > 0
            Layout.fillWidth: true
            spacing: Theme.defaultSpacing
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.defaultSpacing
                Symbol { name: "cross.case.fill"; size: 13; color: Theme.mint }
                Text { text: block.section.selfHealingTitle ?? ""; color: block.secondary; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                Item { Layout.fillWidth: true }
                MonospacedDigitsText { objectName: "selfHealingTotal"; text: block.section.selfHealingTotal; color: Theme.mint
                                       font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
            }
            Text { text: block.section.selfHealingSubtitle ?? ""; color: block.secondary; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
            RowList { objectName: "selfHealingList"; rows: block.section.selfHealingRows; maxHeight: block.section.selfHealingMaxHeight ?? 0 }
        }

        // The averages by type, or a suite's credits by test: every row, no scrolling.
        Divider { visible: fullList.visible }
        ColumnLayout {
            id: fullList
            visible: !block.empty && block.section.listRows.length > 0
            Layout.fillWidth: true
            spacing: Theme.defaultSpacing
            Text { text: block.section.listTitle; color: block.secondary; font.pixelSize: Theme.bodySize }
            RowList { objectName: "costList"; rows: block.section.listRows }
        }
    }
}

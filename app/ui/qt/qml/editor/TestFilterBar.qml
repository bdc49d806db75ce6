import QtQuick
import QtQuick.Controls
import Quarnel

// The search and status filter of the tests section: the search field with its clear button,
// the filter button with its badge and its popover of status chips, and "Clear" while any
// filter is set. The criteria live in the filter service; this only shows and edits them.
Row {
    id: bar
    required property EditorFilterBarModel filterBar
    objectName: "testFilterBar"
    readonly property alias popover: popover
    readonly property var looks: EditorLooks.editor
    readonly property color secondary: Theme.secondaryLabel
    spacing: looks.filterBarSpacing
    // The width the row it stands in leaves it: the search field is the part that gives way,
    // down to its minimum, as a field in a toolbar does; the buttons keep their sizes.
    required property real room
    readonly property real buttonsWidth: filterButton.width + spacing
                                         + (clearFilters.visible ? clearFilters.width + spacing : 0)

    ContinuousRectangle {
        id: searchField
        objectName: "testSearchField"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(bar.looks.searchFieldMinimumWidth,
                        Math.min(bar.looks.searchFieldMaximumWidth, bar.room - bar.buttonsWidth))
        height: searchRow.implicitHeight + 2 * bar.looks.filterPaddingY
        radius: bar.looks.filterControlRadius
        color: Theme.softShadow
        Row {
            id: searchRow
            x: bar.looks.filterPaddingX; anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.defaultSpacing
            Symbol { anchors.verticalCenter: parent.verticalCenter; name: "magnifyingglass"; size: 13; color: bar.secondary }
            TextField {
                id: searchInput
                objectName: "testSearchInput"
                anchors.verticalCenter: parent.verticalCenter
                width: searchField.width - 2 * bar.looks.filterPaddingX - 21
                       - (clearSearch.visible ? clearSearch.width + 8 : 0)
                padding: 0
                background: null
                color: Theme.label
                placeholderText: bar.filterBar.placeholder
                placeholderTextColor: Theme.quaternaryLabel
                font.pixelSize: bar.looks.filterTextSize
                text: bar.filterBar.searchText
                onTextEdited: bar.filterBar.searchText = text
            }
            Symbol {
                id: clearSearch
                objectName: "clearTestSearch"
                visible: bar.filterBar.showsClearSearch
                anchors.verticalCenter: parent.verticalCenter
                name: "xmark.circle.fill"; size: 13; color: bar.secondary
                MouseArea { anchors.fill: parent; onClicked: bar.filterBar.clearSearch() }
            }
        }
    }

    ContinuousRectangle {
        id: filterButton
        objectName: "filterButton"
        anchors.verticalCenter: parent.verticalCenter
        width: filterLabel.implicitWidth + 2 * bar.looks.filterPaddingX
        height: Math.max(filterLabel.implicitHeight + 2 * bar.looks.filterPaddingY, searchField.height)
        radius: bar.looks.filterControlRadius
        color: bar.filterBar.badge === "" ? Theme.softShadow
                                               : Qt.rgba(bar.blue.r, bar.blue.g, bar.blue.b, 0.2)
        Row {
            id: filterLabel
            anchors.centerIn: parent; spacing: 4
            Symbol { objectName: "filterSymbol"; anchors.verticalCenter: parent.verticalCenter; name: "line.3.horizontal.decrease.circle"; size: Theme.title2Size; color: Theme.label }
            ContinuousRectangle {
                objectName: "filterBadge"
                visible: bar.filterBar.badge !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 12; height: badgeText.implicitHeight + 4
                radius: bar.looks.filterBadgeRadius
                color: bar.blue
                Text { id: badgeText; anchors.centerIn: parent; text: bar.filterBar.badge
                       color: Theme.label; font.pixelSize: bar.looks.filterTextSize; font.weight: Font.Bold }
            }
        }
        MouseArea { anchors.fill: parent; onClicked: bar.filterBar.showsPopover = !bar.filterBar.showsPopover }

        Popup {
            id: popover
            objectName: "filterPopover"
            y: -height - 8
            padding: bar.looks.filterPopoverPadding
            visible: bar.filterBar.showsPopover
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            onClosed: bar.filterBar.showsPopover = false
            background: Rectangle { radius: 12; color: Theme.fieldFill; border.color: Theme.edge }
            contentItem: Column {
                width: Math.max(bar.looks.filterPopoverMinimumWidth - 2 * bar.looks.filterPopoverPadding, chips.implicitWidth)
                spacing: bar.looks.filterPopoverSpacing
                Text { text: bar.looks.filtersTitle; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                Column {
                    spacing: Theme.defaultSpacing
                    Text { text: bar.looks.statusHeading; color: bar.secondary; font.pixelSize: bar.looks.filterTextSize; font.weight: Font.Bold }
                    Row {
                        id: chips
                        spacing: Theme.defaultSpacing
                        Repeater {
                            model: bar.filterBar.chips
                            delegate: ContinuousRectangle {
                                objectName: "filterChip_" + modelData.status
                                width: Math.max(bar.looks.filterChipMinimumWidth, chipLabel.implicitWidth + 2 * bar.looks.filterPaddingX)
                                height: chipLabel.implicitHeight + 2 * bar.looks.filterPaddingY
                                radius: bar.looks.filterControlRadius
                                color: modelData.background
                                border.color: modelData.selected ? modelData.colour : "transparent"; border.width: 1
                                Row {
                                    id: chipLabel
                                    anchors.centerIn: parent; spacing: 4
                                    Text { text: modelData.title; color: modelData.selected ? modelData.colour : Theme.label
                                           font.pixelSize: bar.looks.filterTextSize }
                                    Text { text: modelData.countText; color: bar.secondary; font.pixelSize: bar.looks.filterTextSize }
                                }
                                // The chips are rebuilt by the tap: it acts once the click is over.
                                MouseArea { anchors.fill: parent; onClicked: Qt.callLater(bar.filterBar.tapChip, modelData.status) }
                            }
                        }
                    }
                }
                Item {
                    width: parent.width; height: Math.max(resultLine.implicitHeight, clearAll.implicitHeight)
                    Text { id: resultLine; objectName: "filterResultLine"; anchors.verticalCenter: parent.verticalCenter
                           text: bar.filterBar.resultLine; color: bar.secondary; font.pixelSize: bar.looks.filterTextSize }
                    SheetButton {
                        id: clearAll
                        objectName: "clearAllFilters"
                        visible: bar.filterBar.showsClearFilters
                        anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                        text: bar.looks.clearAllFilters
                        onClicked: bar.filterBar.clearFilters()
                    }
                }
            }
        }
    }

    ContinuousRectangle {
        id: clearFilters
        objectName: "clearFilters"
        visible: bar.filterBar.showsClearFilters
        anchors.verticalCenter: parent.verticalCenter
        width: clearLabel.implicitWidth + 2 * bar.looks.filterPaddingX
        height: clearLabel.implicitHeight + 2 * bar.looks.filterPaddingY
        radius: bar.looks.filterControlRadius
        color: Qt.rgba(bar.red.r, bar.red.g, bar.red.b, 0.1)
        Row {
            id: clearLabel
            anchors.centerIn: parent; spacing: 4
            // The mark takes the label's body style with its title.
            Symbol { objectName: "clearFiltersMark"; anchors.verticalCenter: parent.verticalCenter; name: "xmark"; size: bar.looks.filterTextSize; color: Theme.label }
            Text { text: bar.looks.clearFilterButton; color: Theme.label; font.pixelSize: bar.looks.filterTextSize }
        }
        MouseArea { anchors.fill: parent; onClicked: bar.filterBar.clearFilters() }
    }

    readonly property color blue: looks.systemBlue
    readonly property color red: looks.systemRed
}

import QtQuick
import QtQuick.Controls
import Quarnel

// A quick-connect pop-up picker. Closed, it is one line: the chosen row's text, or the
// placeholder while nothing is chosen. A click opens its rows above the panel: the placeholder
// first, which chooses nothing again, then its sections (a heading is drawn only for a section
// that has one). A row ends with the orange "In use by …" of another window's claim; choosing
// a row writes its tag and closes the rows. However many rows there are, the picker stays one
// line high in the card, and the open rows scroll inside the window.
Rectangle {
    id: picker
    required property var looks
    property string placeholder
    property string selected
    // [{ heading: "", rows: [{ tag, text, inUse }] }]: a heading "" is not drawn.
    property var sections: []
    property string rowPrefix
    // A selection no row carries shows its tag when true (an AVD's name is its text, and the
    // chosen AVD need not be listed), else nothing.
    property bool showsUnlistedTag: false
    readonly property alias popup: rowsPopup
    signal chosen(string tag)

    readonly property var selectedRow: {
        for (const section of picker.sections)
            for (const row of section.rows)
                if (row.tag === picker.selected) return row
        return null
    }
    // The open picker's lines in order: the placeholder (tag ""), then each section's heading
    // (when it has one) and rows.
    readonly property var entries: {
        const list = [{ tag: "", text: picker.placeholder, inUse: "" }]
        for (const section of picker.sections) {
            if (section.heading !== "") list.push({ heading: section.heading })
            for (const row of section.rows) list.push({ tag: row.tag, text: row.text, inUse: row.inUse })
        }
        return list
    }
    readonly property string shownText: picker.selected === "" ? picker.placeholder
        : picker.selectedRow !== null ? picker.selectedRow.text
        : picker.showsUnlistedTag ? picker.selected : ""

    implicitHeight: 32
    radius: 6
    color: face.pressed || rowsPopup.visible ? Theme.edge : Theme.subtleFill

    Text {
        objectName: picker.rowPrefix + "PickerText"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - chevrons.width - 20
        elide: Text.ElideRight
        text: picker.shownText
        font.pixelSize: looks.bodySize
        color: picker.selected === "" ? looks.statusTextColor : Theme.label
    }
    Symbol {
        id: chevrons
        anchors.right: parent.right; anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.up.chevron.down"; size: looks.captionSize; color: looks.sectionTitleColor
    }
    MouseArea {
        id: face
        objectName: picker.rowPrefix + "PickerFace"
        anchors.fill: parent
        onClicked: rowsPopup.visible ? rowsPopup.close() : rowsPopup.open()
    }

    Popup {
        id: rowsPopup
        objectName: picker.rowPrefix + "PickerPopup"
        y: picker.height + 2
        width: picker.width
        // Kept inside the window: moved up or shortened (the rows then scroll) where the
        // window's edge would cut it.
        margins: 8
        padding: 4
        // Follows the rows as they change while the picker exists (a refresh lists more AVDs):
        // a popup sized once would keep its first height and hide the rows past it.
        implicitHeight: rows.implicitHeight + topPadding + bottomPadding
        focus: true
        // A press on the closed line itself closes through its click, not twice.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle { radius: 6; color: Theme.menuFill; border.color: Theme.edge; border.width: 1 }
        contentItem: Flickable {
            id: scroller
            implicitHeight: rows.implicitHeight
            contentHeight: rows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            PlainScrollBar { flickable: scroller; alwaysShown: false }
            Column {
                id: rows
                width: scroller.width
                Repeater {
                    model: picker.entries
                    delegate: Rectangle {
                        id: entry
                        required property var modelData
                        readonly property bool heading: modelData.heading !== undefined
                        readonly property bool placeholderRow: !heading && modelData.tag === ""
                        objectName: heading ? picker.rowPrefix + "Heading_" + modelData.heading
                                  : placeholderRow ? picker.rowPrefix + "PlaceholderRow"
                                  : picker.rowPrefix + "Row_" + modelData.tag
                        width: rows.width; height: heading ? 20 : 24
                        radius: 4
                        color: heading ? "transparent" : rowArea.containsMouse ? Theme.selectedFill
                             : !placeholderRow && picker.selected === modelData.tag ? Theme.edge : "transparent"
                        Text {
                            x: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - (inUseText.visible ? inUseText.implicitWidth + 16 : 12)
                            elide: Text.ElideRight
                            text: entry.heading ? entry.modelData.heading : entry.modelData.text
                            font.pixelSize: entry.heading ? looks.bodySize - 2 : looks.bodySize
                            font.weight: entry.heading ? Font.DemiBold : Font.Normal
                            color: entry.heading ? looks.sectionTitleColor : entry.placeholderRow ? looks.statusTextColor : Theme.label
                        }
                        Text {
                            id: inUseText
                            anchors.right: parent.right; anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !entry.heading && (entry.modelData.inUse || "") !== ""
                            text: entry.modelData.inUse || ""
                            font.pixelSize: looks.bodySize
                            color: looks.orange
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            enabled: !entry.heading
                            hoverEnabled: true
                            onClicked: {
                                rowsPopup.close()
                                picker.chosen(entry.modelData.tag)
                            }
                        }
                    }
                }
            }
        }
    }
}

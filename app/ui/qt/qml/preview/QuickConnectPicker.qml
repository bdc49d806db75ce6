import QtQuick
import Quarnel

// A quick-connect picker drawn open: the placeholder while nothing is chosen, then its
// sections of rows (a heading is drawn only for a section that has one). A row ends with the
// orange "In use by …" of another window's claim; a click writes the row's tag.
Rectangle {
    id: picker
    required property var looks
    property string placeholder
    property string selected
    // [{ heading: "", rows: [PickerRowView] }]: a heading "" is not drawn.
    property var sections: []
    property string rowPrefix
    signal chosen(string tag)

    height: rows.implicitHeight + 8
    radius: 6
    color: Theme.subtleFill
    Column {
        id: rows
        x: 4; y: 4
        width: parent.width - 8
        Text {
            visible: picker.selected === ""
            leftPadding: 6
            height: 24
            verticalAlignment: Text.AlignVCenter
            text: picker.placeholder
            font.pixelSize: looks.bodySize
            color: looks.statusTextColor
        }
        Repeater {
            model: picker.sections
            delegate: Column {
                id: group
                required property var modelData
                width: rows.width
                Text {
                    objectName: picker.rowPrefix + "Heading_" + group.modelData.heading
                    visible: group.modelData.heading !== ""
                    leftPadding: 6
                    height: 20
                    verticalAlignment: Text.AlignVCenter
                    text: group.modelData.heading
                    font.pixelSize: looks.bodySize - 2
                    font.weight: Font.DemiBold
                    color: looks.sectionTitleColor
                }
                Repeater {
                    model: group.modelData.rows
                    delegate: Rectangle {
                        required property var modelData
                        objectName: picker.rowPrefix + "Row_" + modelData.tag
                        width: group.width; height: 24
                        radius: 4
                        color: picker.selected === modelData.tag ? Theme.edge : "transparent"
                        Text {
                            x: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - (inUse.visible ? inUse.implicitWidth + 16 : 12)
                            elide: Text.ElideRight
                            text: modelData.text
                            font.pixelSize: looks.bodySize
                            color: Theme.label
                        }
                        Text {
                            id: inUse
                            anchors.right: parent.right; anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            visible: modelData.inUse !== ""
                            text: modelData.inUse
                            font.pixelSize: looks.bodySize
                            color: looks.orange
                        }
                        MouseArea { anchors.fill: parent; onClicked: picker.chosen(modelData.tag) }
                    }
                }
            }
        }
    }
}

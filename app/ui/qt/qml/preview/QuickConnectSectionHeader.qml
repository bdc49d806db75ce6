import QtQuick

// A quick-connect section's title with its refresh button at the far end.
Item {
    id: header
    required property var looks
    property string title
    property string refreshName
    signal refresh()
    height: looks.refreshSize
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        font.pixelSize: looks.bodySize
        color: looks.sectionTitleColor
    }
    Item {
        objectName: header.refreshName
        anchors.right: parent.right
        width: looks.refreshSize; height: looks.refreshSize
        Symbol { objectName: "refreshSymbol"; anchors.centerIn: parent; name: "arrow.clockwise"; size: 12; color: looks.sectionTitleColor
                 font.weight: Font.Medium }
        MouseArea { anchors.fill: parent; onClicked: header.refresh() }
    }
}

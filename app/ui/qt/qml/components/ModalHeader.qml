import QtQuick
import QtQuick.Layouts
import Quarnel

// A modal's title row: icon, title, the caller's trailing controls and a close button.
Item {
    id: header
    property string systemImage
    property string title
    property color iconTint: ComponentLooks.accent
    default property alias trailing: trailingSlot.data
    signal closed()
    readonly property var looks: ComponentLooks.modal
    implicitWidth: row.implicitWidth + looks.headerLeft + looks.headerRight
    implicitHeight: row.implicitHeight + looks.headerTop + looks.headerBottom

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: header.looks.headerLeft
        anchors.rightMargin: header.looks.headerRight
        anchors.topMargin: header.looks.headerTop
        anchors.bottomMargin: header.looks.headerBottom
        spacing: Theme.defaultSpacing
        Symbol { objectName: "modalIcon"; name: header.systemImage; size: Theme.title2Size; color: header.iconTint }
        Text { objectName: "modalTitle"; text: header.title; color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold }
        Item { Layout.fillWidth: true }
        Row { id: trailingSlot }
        Symbol {
            objectName: "modalClose"
            name: header.looks.closeSymbol
            size: Theme.title2Size
            color: Theme.secondaryLabel
            MouseArea { anchors.fill: parent; onClicked: header.closed() }
        }
    }
}

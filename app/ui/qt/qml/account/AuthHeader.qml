import QtQuick
import QtQuick.Layouts
import Quarnel

// The title block at the top of each account form: an optional icon tile, the title, an
// optional subtitle and an optional address in the accent colour.
ColumnLayout {
    id: header
    property string icon
    property string title
    property string subtitle
    property string email
    spacing: 8
    BrandIconTile {
        visible: header.icon !== ""
        Layout.alignment: Qt.AlignHCenter; Layout.bottomMargin: 2
        systemName: header.icon; size: 56; iconSize: 28
    }
    Text { Layout.alignment: Qt.AlignHCenter; text: header.title; color: Theme.label; font.pixelSize: Theme.largeTitleSize; font.weight: Font.DemiBold }
    Text { visible: header.subtitle !== ""; Layout.alignment: Qt.AlignHCenter; Layout.maximumWidth: 324
           text: header.subtitle; color: Theme.tertiaryLabel; font.pixelSize: Theme.bodySize; wrapMode: Text.WordWrap
           horizontalAlignment: Text.AlignHCenter }
    Text { objectName: "headerEmail"; visible: header.email !== ""; Layout.alignment: Qt.AlignHCenter
           text: header.email; color: ComponentLooks.accent; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
    Item { implicitHeight: 0; Layout.bottomMargin: 8 }
}
